#pragma once
// Centralities read from a node's own neighbourhood: degree centralities, VoteRank, local and
// global reaching centrality, Burt's constraint and effective size (undirected and directed).
// Every kernel works by dense index over the store's rows and hands its values back in node order
// (VoteRank: the elected dense indices in election order). Pure native code, no Python object;
// run with the interpreter lock released, on the calling thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/pair_count.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// ---- degree centralities ----

// The undirected degree of the node at a dense index: its row length, a self-loop counted twice.
// The row is scanned for the loop, which on sparse rows is cheaper than an edge-store probe.
// Complexity: O(degree).
std::uint64_t undirected_degree_at(const qvx_classes::Graph& g, std::uint64_t dense);

// degree × (1.0 / (n − 1)), the reciprocal formed once; n = 1 gives 1.0. Counters: n, the degree
// sum, 0. Complexity: O(n + m).
KernelOutput<std::vector<double>> degree_centrality_kernel(const qvx_classes::Graph& g);
// (in-degree + out-degree) × (1.0 / (n − 1)), a self-loop adding 2. Complexity: O(n).
KernelOutput<std::vector<double>> degree_centrality_directed(const qvx_classes::DiGraph& g);
// in-degree / (n − 1), divided (not multiplied by the reciprocal). Complexity: O(n).
std::vector<double> in_degree_centrality_kernel(const qvx_classes::DiGraph& g);

// ---- VoteRank ----

// Spreaders elected one ballot at a time: every unelected node gives its ability to its unelected
// neighbours (successors), the most voted node wins (ties to the smallest key by bytes, a proper
// prefix first), and its neighbours' abilities drop by 1 / average degree. Stops after `limit`
// elections (n when none), or when no node is voted for or the best vote is not positive.
// Counters: n, the row entries the voting passes scanned, 0.
// The average degree is 2 `edges` / n, `edges` the store's edge count when none is given (a
// multigraph's count of keyed edges, its parallel edges apart, where the store is its simple form).
// Complexity: O(L (n + m) + ties · key length) for L elections.
KernelOutput<std::vector<std::uint64_t>> voterank_kernel(const qvx_classes::Graph& g,
                                                         std::optional<std::uint64_t> limit,
                                                         std::optional<std::uint64_t> edges = std::nullopt);
KernelOutput<std::vector<std::uint64_t>> voterank_kernel_directed(const qvx_classes::DiGraph& g,
                                                                  std::optional<std::uint64_t> limit,
                                                                  std::optional<std::uint64_t> edges = std::nullopt);

// ---- reaching centralities ----

// The share of the other nodes a breadth-first search from `key` reaches (adjacency rows,
// successor rows); 0.0 for n <= 1 or a key that names no node. Complexity: O(n + m).
double local_reaching_centrality_bfs_undirected(const qvx_classes::Graph& g, std::string_view key);
double local_reaching_centrality_bfs(const qvx_classes::DiGraph& g, std::string_view key);
// Σ (c_max − c(i)) / (n − 1) in node order from −0.0 over the local values c(i); 0.0 for n <= 1.
// Directed: n searches, 256 at a time on the bit-parallel engine, O(n (n + m) / 64) word steps;
// undirected: the local values are the component sizes, one search per component, O(n + m).
double global_reaching_centrality_kernel(const qvx_classes::Graph& g);
double global_reaching_centrality_kernel_directed(const qvx_classes::DiGraph& g);

// ---- Burt's structural holes ----

// The tie strength of a pair of a multigraph's simple form: its number of parallel edges (a directed
// store: arcs a -> b), common/pair_count.hpp. Absent, every edge is a tie of strength 1.
using TieCount = PairCount;

// Constraint by dense index: Σ over v in row(e) of (p(e) + Σ_f p(e) p(f) [v in row(f), f ≠ v])²
// with p(i) = 1 / row length; an isolated node 0.0. Terms in row order.
// Complexity: O(Σ_e Σ_{f in row(e)} deg(f)) time, O(n) scratch.
// With tie strengths c the shares are p(e, f) = c(e, f) / Σ_{row(e)} c, the same sums otherwise.
std::vector<double> constraint_kernel(const qvx_classes::Graph& g, const TieCount* ties = nullptr);
// The constraint the tie to v puts on u: (direct + Σ_w p(u) p(w))² over the common neighbours w
// other than u and v, the direct share p(u) only when u and v are tied. 0.0 when u is no node, is
// isolated, or v is no node. Complexity: O(deg(u)) edge probes, no allocation.
double local_constraint_kernel(const qvx_classes::Graph& g, std::string_view u, std::string_view v,
                              const TieCount* ties = nullptr);
// deg(j) − 2t / deg(j), t = (ordered neighbour pairs of j that are tied) / 2; an isolated node 0.0.
// Complexity: O(Σ_j Σ_{a in row(j)} deg(a)) time, O(n) scratch.
// With tie strengths: Burt's weighted form over the neighbours but e itself, Σ_a (1 − Σ_b p(e, b)
// m(a, b)), b over the common neighbours of e and a, p(e, b) = c(e, b) / Σ c(e, ·) and m(a, b) =
// c(a, b) / max c(a, ·); an isolated node 0.0.
std::vector<double> effective_size_kernel(const qvx_classes::Graph& g, const TieCount* ties = nullptr);

// Directed constraint: over the neighbours N(t) (successors and predecessors but t, ascending),
// with mutual weights m = a(x, y) + a(y, x) and shares m / T(x), Σ_u (P(t, u) + Σ_b P(t, b) P(b, u))²;
// NaN for a node without a successor other than itself. Complexity: O(Σ_b |N(b)|^2 + m log m).
std::vector<double> constraint_directed_kernel(const qvx_classes::DiGraph& g, const TieCount* ties = nullptr);
// Directed effective size: Σ over m in N(e) of 1 − Σ_{w in N(e) ∩ N(m)} m(e, w) m(m, w) / (T(e) M(m)),
// M the largest mutual weight; NaN for a node without neighbours. Complexity: O(Σ_e Σ_{m in N(e)}
// (|N(e)| + |N(m)|) + m log m).
std::vector<double> effective_size_directed_kernel(const qvx_classes::DiGraph& g, const TieCount* ties = nullptr);

}  // namespace qvx::algo
