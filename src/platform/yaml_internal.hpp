#pragma once

// What the units of the YAML layer share beyond yaml.hpp: the value's hash and the full reader's nesting
// limit.

#include "platform/yaml.hpp"

#include <cstddef>

namespace vrw::yaml::detail {

// Deeper nesting is refused: the tree and everything that walks it recurse once per level.
constexpr std::size_t k_max_depth = 512;

// A hash consistent with Value's equality, for finding repeated mapping keys without comparing every pair.
std::size_t hash_of(const Value &value);

} // namespace vrw::yaml::detail
