// The stand-in's trait descriptor; the module sees only pointers to it.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

class BTrait {
public:
    explicit BTrait(std::string trait_name) : name(std::move(trait_name)), key(name) {}
    const std::string name;
    const pybind11::str key;  // the name as the key of trait values
};
