#pragma once
// One change a MultiDiGraph's arc journal notes (multidigraph_store.hpp): arcs s -> t added or taken.

#include <cstdint>

namespace qvx_classes {

struct ArcChange {
  std::uint64_t s, t;
  std::int64_t arcs;  // +1 inserted, -1 removed
};

}  // namespace qvx_classes
