#pragma once
// The stored map of an edge brought up to its owner's live dict before a merge: the merge, its
// record and its judgement of a change then start from what the owner shows.

#include <utility>

#include "runtime/attr_map.hpp"

namespace qvx_classes::detail {

// Writes `caught_up` (none: null) over `stored`; whether the map changed.
inline bool catch_up_stored(qvx::runtime::AttrMap& stored, qvx::runtime::AttrMap* caught_up) {
  if (caught_up == nullptr || stored == *caught_up) return false;
  stored = std::move(*caught_up);
  return true;
}

}  // namespace qvx_classes::detail
