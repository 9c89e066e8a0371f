/*
 * Starts the Bellman-Ford kernels without the interpreter lock. Each entry point wraps its kernel
 * call in a lambda and passes it to one helper, which releases the lock and runs it under the
 * given budget. The graph and the text views are borrowed, so the caller keeps them alive and
 * unchanged until the call returns.
 */
#include "python/algorithms/bellman_ford_nogil.hpp"

#include "python/py/gil.hpp"

namespace qvx::python {

namespace {

template <class Kernel>
auto unlocked_recorded(std::optional<std::uint64_t> budget, Kernel&& kernel) {
  // The guard lives until the result has been built, and its destructor also runs when the kernel
  // throws. Nothing inside the kernel may touch a Python object.
  py::ReleaseGil unlocked;
  return qvx::algo::run_recorded(budget, kernel);
}

}  // namespace

BellmanFordPathRun bellman_ford_path_undirected_nogil(std::optional<std::uint64_t> budget,
                                                      const qvx_classes::Graph& g, std::string_view source,
                                                      std::string_view weight) {
  // A negative cycle or an unusable weight comes back inside the run, so the caller has to check
  // for both before using its entries.
  return unlocked_recorded(budget, [&] { return qvx::algo::bellman_ford_shortest_paths(g, source, weight); });
}

BellmanFordPathRun bellman_ford_path_directed_nogil(std::optional<std::uint64_t> budget,
                                                    const qvx_classes::DiGraph& g, std::string_view source,
                                                    std::string_view weight) {
  return unlocked_recorded(budget,
                           [&] { return qvx::algo::bellman_ford_shortest_paths_directed(g, source, weight); });
}

BellmanFordLengthRun bellman_ford_spfa_lengths_nogil(std::optional<std::uint64_t> budget,
                                                     const qvx_classes::Graph& g, std::uint32_t source,
                                                     std::string_view weight) {
  return unlocked_recorded(budget, [&] { return qvx::algo::bellman_ford_spfa_lengths(g, source, weight); });
}

BellmanFordLengthRun bellman_ford_spfa_lengths_directed_nogil(std::optional<std::uint64_t> budget,
                                                              const qvx_classes::DiGraph& g, std::uint32_t source,
                                                              std::string_view weight) {
  return unlocked_recorded(budget,
                           [&] { return qvx::algo::bellman_ford_spfa_lengths_directed(g, source, weight); });
}

}  // namespace qvx::python
