#pragma once
// The Bellman-Ford runs as the entry points (and the shortest-path dispatch) start them: with the
// interpreter lock released, inside a recording of the rows the run reads. With a budget the run
// records into a fresh trace of that limit (none comes back when the run outgrew it); without one
// no trace is installed, so the run neither feeds nor is cut short by a trace an enclosing call
// installed. The thread's slot holds afterwards what it held before. Call with the lock held.

#include <cstdint>
#include <optional>
#include <string_view>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::python {

using BellmanFordPathRun = qvx::algo::RecordedRun<qvx::algo::KernelOutput<qvx::algo::BellmanFordRun>>;
using BellmanFordLengthRun = qvx::algo::RecordedRun<qvx::algo::BellmanFordRun>;

// `bellman_ford_shortest_paths(_directed)` from the source key.
BellmanFordPathRun bellman_ford_path_undirected_nogil(std::optional<std::uint64_t> budget,
                                                      const qvx_classes::Graph& g, std::string_view source,
                                                      std::string_view weight);
BellmanFordPathRun bellman_ford_path_directed_nogil(std::optional<std::uint64_t> budget,
                                                    const qvx_classes::DiGraph& g, std::string_view source,
                                                    std::string_view weight);
// `bellman_ford_spfa_lengths(_directed)` from the source's dense index.
BellmanFordLengthRun bellman_ford_spfa_lengths_nogil(std::optional<std::uint64_t> budget,
                                                     const qvx_classes::Graph& g, std::uint32_t source,
                                                     std::string_view weight);
BellmanFordLengthRun bellman_ford_spfa_lengths_directed_nogil(std::optional<std::uint64_t> budget,
                                                              const qvx_classes::DiGraph& g, std::uint32_t source,
                                                              std::string_view weight);

}  // namespace qvx::python
