#pragma once
// The classic and Erdős–Rényi generator kernels on integer nodes 0..n-1. Each takes the new graph's
// policy (its mode decides the gates), writes its records into it and returns the store with a copy
// of it; failures throw qvx_classes::FailClosed. Seeded kernels draw from the caller's stream.

#include <cstdint>

#include "generators/generator_framework.hpp"
#include "runtime/python_random.hpp"

namespace qvx::gen {

using GraphReport = GeneratorReport<qvx_classes::Graph>;
using DiGraphReport = GeneratorReport<qvx_classes::DiGraph>;
using qvx::runtime::PythonRandom;

// Complexity: O(n) each.
GraphReport path_graph_kernel(RuntimePolicy& policy, std::uint64_t n);
GraphReport star_graph_kernel(RuntimePolicy& policy, std::uint64_t n);
GraphReport cycle_graph_kernel(RuntimePolicy& policy, std::uint64_t n);
GraphReport empty_graph_kernel(RuntimePolicy& policy, std::uint64_t n);
// Complexity: O(n^2).
GraphReport complete_graph_kernel(RuntimePolicy& policy, std::uint64_t n);

// Rejection sampling of m distinct pairs by two randbelow(n) draws each; the complete graph when m
// reaches the number of pairs. Complexity: O(n + m) expected while m stays well below the maximum.
GraphReport gnm_random_graph_kernel(RuntimePolicy& policy, std::uint64_t n, std::uint64_t m, PythonRandom& rng);
DiGraphReport gnm_random_digraph_kernel(RuntimePolicy& policy, std::uint64_t n, std::uint64_t m,
                                        PythonRandom& rng);
// One random() per candidate pair, r < p keeps it. Complexity: O(n^2).
GraphReport gnp_random_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p);
DiGraphReport gnp_random_digraph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p);
// Geometric gaps between edges, one random() per gap. Complexity: O(n + m) expected.
GraphReport fast_gnp_random_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p);
DiGraphReport fast_gnp_random_digraph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p);

}  // namespace qvx::gen
