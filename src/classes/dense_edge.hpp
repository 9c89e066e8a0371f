#pragma once
// An edge of a simple store by the dense positions of its endpoints, with or without its position in
// the edge store: what the walks for kernels and for the binding's dense mirrors hand out.

#include <cstddef>
#include <cstdint>

namespace qvx_classes {

struct DensePair {
  std::uint64_t u;
  std::uint64_t v;
  friend bool operator==(const DensePair&, const DensePair&) = default;
};

struct DenseEdge {
  std::uint64_t u;
  std::uint64_t v;
  std::size_t pos;
};

}  // namespace qvx_classes
