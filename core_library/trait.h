// The stand-in's trait descriptor; the module sees only pointers to it.
#pragma once

#include <string>

class BTrait {
public:
    explicit BTrait(std::string trait_name) : name(std::move(trait_name)) {}
    const std::string name;
};
