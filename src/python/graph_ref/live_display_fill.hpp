#pragma once
// The walk shared by the deferred fills of display maps: the live names of a node table below a
// stop slot, handed to the fill as a count and an accessor, with the collector paused meanwhile.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "classes/node_table.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python {

// Calls body(count, name_at) with the live names of the slots below `stop`, in slot order;
// name_at(i) gives the i-th. Nothing the fill makes can be garbage, and with no collection no code
// of others runs while it fills.
template <class Body>
void with_live_names_below(const qvx_classes::NodeTable& table, std::uint64_t stop, Body&& body) {
  stop = std::min(stop, table.slot_count());
  // The live slots below the stop, listed only when there are holes among them (the stored slots
  // fit 32 bits).
  std::vector<std::uint32_t> live;
  bool holes = false;
  for (std::uint64_t slot = 0; slot < stop && !holes; ++slot) holes = !table.is_live(slot);
  if (holes)
    for (std::uint64_t slot = 0; slot < stop; ++slot)
      if (table.is_live(slot)) live.push_back(static_cast<std::uint32_t>(slot));
  const std::size_t count = holes ? live.size() : static_cast<std::size_t>(stop);
  auto name_at = [&](std::size_t i) -> std::string_view { return *table.name_in_slot(holes ? live[i] : i); };
  py::GcPause pause;
  body(count, name_at);
}

}  // namespace qvx::python
