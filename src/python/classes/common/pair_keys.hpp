#pragma once
// Maps keyed by a pair of canonical node keys: the row display overrides of the graph classes.

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "python/py/ref.hpp"

namespace qvx::python {

using KeyPair = std::pair<std::string, std::string>;

struct KeyPairHash {
  std::size_t operator()(const KeyPair& p) const noexcept {
    std::size_t a = std::hash<std::string>{}(p.first), b = std::hash<std::string>{}(p.second);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

using PairRefMap = std::unordered_map<KeyPair, py::Ref, KeyPairHash>;

}  // namespace qvx::python
