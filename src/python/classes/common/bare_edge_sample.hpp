#pragma once
// The map passes of the keyed absorbs skip the edges without attributes (their new cells start
// without any), which spares a bare graph a write to a random cell per edge; the test that finds
// them costs a graph whose every edge has attributes a few percent. A few positions spread over the
// store pick the loop; both loops give the same result.

#include <cstddef>

namespace qvx::python {

// Whether unwritten(pos) holds at one of a few positions spread evenly over [0, count).
template <class Unwritten>
bool sample_finds_unwritten(std::size_t count, Unwritten&& unwritten) {
  constexpr std::size_t kSamples = 32;
  for (std::size_t s = 0; count != 0 && s < kSamples; ++s)
    if (unwritten(s * count / kSamples)) return true;
  return false;
}

// Whether no edge of `src` carries attributes: no live dict held and no stored map with a body. The
// keyed absorbs then place the edges alone, with neither the walk's places nor a pass over the maps;
// the scan stops at the first map, so a graph with attributes pays one test.
template <class Src>
bool edges_bare(const Src& src) {
  if (!src.edge_dicts.empty()) return false;
  const auto& store = src.inner.edge_store();
  const std::size_t n = store.size();
  // Eight maps a step, tested together, the store loaded some steps ahead: a scan of a bare
  // store waits on its lines rather than on a branch per map.
  constexpr std::size_t kStep = 8, kAhead = 8 * kStep;
  std::size_t pos = 0;
  for (; pos + kStep <= n; pos += kStep) {
    store.prefetch_position(pos + kAhead);  // a position past the end loads nothing
    store.prefetch_position(pos + kAhead + kStep / 2);
    bool any = false;
    for (std::size_t k = 0; k < kStep; ++k) any |= store.at_position(pos + k).second.has_body();
    if (any) return false;
  }
  for (; pos < n; ++pos)
    if (store.at_position(pos).second.has_body()) return false;
  return true;
}

}  // namespace qvx::python
