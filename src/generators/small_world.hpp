#pragma once
// Powerlaw cluster (Holme–Kim) graphs, random regular graphs and the small-world family (Watts–
// Strogatz, Newman–Watts–Strogatz, connected Watts–Strogatz). Every kernel draws from the caller's
// stream in the order its model fixes and inserts its edges in an order fixed by the seed.
// Failures throw qvx_classes::FailClosed (raised as ValueError with its debug text); a list beyond
// memory is a MemoryError.

#include <cstdint>
#include <utility>
#include <vector>

#include "generators/generator_framework.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/python_random.hpp"

namespace qvx::gen {

using qvx::runtime::PythonRandom;
using EdgePairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// ---- powerlaw cluster ----
// Per new node: m distinct degree-proportional candidates, popped in the order the interpreter's set
// of them iterates; after the first link each further edge closes a triangle when random() < p.
// Complexity: O(n m (m + row length)) expected.
GeneratorReport<qvx_classes::Graph> powerlaw_cluster_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                 std::uint64_t m, PythonRandom& rng, double p);

// ---- random regular ----
// Stub pairing with repair passes (stubs node-major, leftovers pooled by ascending node), at most 100
// attempts; the edges go in in the order they were accepted. Complexity: O(n d) expected per attempt.
GeneratorReport<qvx_classes::Graph> random_regular_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                               std::uint64_t d, PythonRandom& rng);
// The accepted pairs (u < v) of the interpreter-ordered variant: stubs node-minor, leftovers pooled
// in first-seen order, attempts until one succeeds; empty without a draw when n or d is 0. Requires
// d < n and n d even when both are non-zero (else it would never finish). Complexity: O(n d)
// expected per attempt.
EdgePairs random_regular_edges_kernel(std::uint64_t n, std::uint64_t d, PythonRandom& rng);

// ---- small world ----
// (i, (i + j) mod n) for j = 1..h outside, i = 0..n-1 inside.
EdgePairs ring_lattice_edges(std::uint64_t n, std::uint64_t h);
// The ring lattice with every pair rewired with probability p; rows in the working order.
// Complexity: O(n h (h + 1)) expected.
qvx_classes::Graph build_watts_strogatz_store(qvx::runtime::CompatibilityMode mode, std::uint64_t n,
                                              std::uint64_t h, PythonRandom& rng, double p);
GeneratorReport<qvx_classes::Graph> watts_strogatz_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                               std::uint64_t k, PythonRandom& rng, double p);
// The ring lattice plus, per lattice edge, a shortcut with probability p. Complexity: O(n k) expected.
GeneratorReport<qvx_classes::Graph> newman_watts_strogatz_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                      std::uint64_t k, PythonRandom& rng,
                                                                      double p);
// Watts–Strogatz stores from one stream until one is connected, at most `tries`.
GeneratorReport<qvx_classes::Graph> connected_watts_strogatz_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                         std::uint64_t k, std::uint64_t tries,
                                                                         PythonRandom& rng, double p);

}  // namespace qvx::gen
