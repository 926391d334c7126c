#pragma once

#include <cstdint>
#include <vector>

namespace ostrel {

// Product of all values, wrapping modulo 2^64 like two's-complement hardware;
// the multiplication is unsigned because signed overflow is undefined.
inline std::int64_t product(const std::vector<std::int64_t> &values) {
    std::uint64_t result = 1;
    for (std::int64_t value : values) {
        result *= static_cast<std::uint64_t>(value);
    }
    return static_cast<std::int64_t>(result);
}

}  // namespace ostrel
