#pragma once
// Community detection kernels: the Louvain levels (their arithmetic is the interpreter's, bit for
// bit, so that the package's Python layer can replay the moves), the modularity of a partition, the
// greedy modularity merge sequence, label propagation and the k-clique communities. No kernel
// touches a Python object; all run without the interpreter lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/community/detail.hpp"
#include "classes/store_fwd.hpp"
#include "runtime/mixed_sum.hpp"
#include "runtime/python_random.hpp"

namespace qvx::runtime {
class AttrMap;
}

namespace qvx::algo::community {

// ---- the interpreter's sums ----

// The running interpreter's summation rule (its `sum` over ints and floats started from 0).
using SumFlavour = qvx::runtime::SumRule;

// A quantity as the interpreter holds it: an int (integral, exact below 2^53) or a float.
struct LevelWeight {
  double value = 0.0;
  bool integral = true;
};

// sum(terms) with the start value 0 under `flavour`. Every integral term and partial sum must stay
// within 2^53 (the callers' integer limit guarantees it); an unknown flavour takes integral terms only.
// Complexity: O(terms).
LevelWeight interpreter_sum(std::span<const LevelWeight> terms, SumFlavour flavour);

// The same fed term by term.
class InterpreterSum {
 public:
  explicit InterpreterSum(SumFlavour flavour) noexcept : sum_(flavour) {}
  void add(const LevelWeight& w) noexcept;
  LevelWeight result() const noexcept;

 private:
  qvx::runtime::MixedSum sum_;
};

// ---- the weighted graph of one Louvain level ----

struct LevelEntry {
  std::uint32_t nbr;
  std::uint32_t edge;
};

class LevelGraph {
 public:
  LevelGraph(std::uint64_t n, bool directed, SumFlavour flavour);

  // Appends the edge (rows are built by `finish`, in the order the edges were added).
  std::uint32_t add_edge(std::uint64_t u, std::uint64_t v, bool integral, double value);
  // Builds the rows: an undirected edge u-v stands in both rows, a self-loop once; a directed edge
  // stands in the out-row of u and the in-row of v. Complexity: O(n + edges).
  void finish();

  std::uint64_t n() const noexcept { return n_; }
  bool directed() const noexcept { return directed_; }
  SumFlavour flavour() const noexcept { return flavour_; }
  std::span<const LevelWeight> edges() const noexcept { return edges_; }
  LevelWeight& edge(std::uint32_t e) { return edges_.at(e); }
  std::span<const LevelEntry> row(std::uint64_t u) const noexcept {
    return {row_entries_.data() + row_offsets_[u], row_entries_.data() + row_offsets_[u + 1]};
  }
  std::span<const LevelEntry> in_row(std::uint64_t u) const noexcept {
    return {in_entries_.data() + in_offsets_[u], in_entries_.data() + in_offsets_[u + 1]};
  }

  // Weighted degree per position: undirected the row sum plus a self-loop's weight once more,
  // directed out-sum plus in-sum. Complexity: O(n + edges).
  std::vector<LevelWeight> degrees() const;
  // (out-degrees, in-degrees); undirected (degrees, empty).
  std::pair<std::vector<LevelWeight>, std::vector<LevelWeight>> out_in_degrees() const;
  // The level modularity of `communities` (each a list of positions). Complexity: O(n + edges).
  double modularity(const std::vector<std::vector<std::uint64_t>>& communities, double resolution) const;

 private:
  std::uint64_t n_;
  bool directed_;
  SumFlavour flavour_;
  std::vector<LevelWeight> edges_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends_;
  std::vector<std::uint64_t> row_offsets_, in_offsets_;
  std::vector<LevelEntry> row_entries_, in_entries_;
};

// The first level graph read from a store, weights by `weight`: none when a weight cannot be
// reproduced (text, a map, an int beyond 2^53). Parallel edges of the multigraphs merge into one.
// Complexity: O(n + edges), hashing per edge only for the multigraphs.
std::optional<LevelGraph> level_graph_from_store(const qvx_classes::Graph& g, std::string_view weight, SumFlavour f);
std::optional<LevelGraph> level_graph_from_store(const qvx_classes::DiGraph& g, std::string_view weight, SumFlavour f);
std::optional<LevelGraph> level_graph_from_store(const qvx_classes::MultiGraph& g, std::string_view weight,
                                                 SumFlavour f);
std::optional<LevelGraph> level_graph_from_store(const qvx_classes::MultiDiGraph& g, std::string_view weight,
                                                 SumFlavour f);

// The weight gate over the stored weights of every edge (each parallel edge apart): a bool counts
// 1 whatever its value, an int its magnitude, a float 0, a missing weight 0; text or a map refuses,
// and so does a total above `limit`. The edges without a live dict are seen only here.
// Complexity: O(n + edges).
bool stored_weights_within_gate(const qvx_classes::Graph& g, std::string_view weight, std::uint64_t limit);
bool stored_weights_within_gate(const qvx_classes::DiGraph& g, std::string_view weight, std::uint64_t limit);
bool stored_weights_within_gate(const qvx_classes::MultiGraph& g, std::string_view weight, std::uint64_t limit);
bool stored_weights_within_gate(const qvx_classes::MultiDiGraph& g, std::string_view weight, std::uint64_t limit);

// ---- Louvain levels ----

struct LouvainMove {
  std::uint64_t node;
  std::uint64_t from;
  std::uint64_t to;
};

enum class LouvainState : std::uint8_t { NoEdges, FirstLevel, NextLevel, Exhausted };

// One run: each resume makes one level (aggregating the previous level's communities first from the
// second level on) and keeps its moves.
class LouvainLevels {
 public:
  // None where the interpreter's arithmetic cannot be reproduced (see the integer limit and the
  // zero-total checks in the source). Complexity: O(n + edges).
  static std::optional<LouvainLevels> create(LevelGraph graph, double resolution, double threshold);

  // One resume: true with this level's moves in `moves()`, false once the run is exhausted. With a
  // generator the visiting order of every level is its shuffle; without, position order.
  // Complexity: O((n + edges) * passes) per level, plus the aggregation.
  bool resume(qvx::runtime::PythonRandom* rng);

  const std::vector<LouvainMove>& moves() const noexcept { return moves_; }
  LouvainState state() const noexcept { return state_; }
  double m() const noexcept { return m_; }
  double modularity() const noexcept { return modularity_; }
  const std::vector<std::vector<std::uint64_t>>& inner_partition() const noexcept { return inner_; }
  const LevelGraph& graph() const noexcept { return graph_; }

 private:
  explicit LouvainLevels(LevelGraph graph) : graph_(std::move(graph)) {}
  void one_level(qvx::runtime::PythonRandom* rng);

  LevelGraph graph_;
  std::vector<std::vector<std::uint64_t>> inner_;
  std::vector<LouvainMove> moves_;
  double m_ = 0.0;
  double resolution_ = 1.0;
  double threshold_ = 0.0;
  double modularity_ = 0.0;
  LouvainState state_ = LouvainState::NoEdges;
};

// Every level of a run (the first `max_level` when given; 0 counts as 1), or none where the run
// cannot be built. Complexity: the sum of the levels.
std::optional<std::vector<std::vector<LouvainMove>>> louvain_level_moves(LevelGraph graph,
                                                                        std::optional<std::uint64_t> max_level,
                                                                        double resolution, double threshold,
                                                                        qvx::runtime::PythonRandom* rng);

// ---- modularity of a partition ----

// Whether the communities (dense positions, or none for a member that is not a node) hold every
// one of the n nodes exactly once. Complexity: O(n + members).
bool is_partition_kernel(std::uint64_t n, const std::vector<std::vector<std::optional<std::uint64_t>>>& communities);

// An edge whose weight is not a finite non-negative number (positions of the view, row order).
struct UnusableEdge {
  std::uint64_t u;
  std::uint64_t v;
};

struct ModularityOutcome {
  enum class Kind : std::uint8_t { Value, NotAPartition, Unusable } kind = Kind::Value;
  double value = 0.0;
  UnusableEdge edge{};
  // The refused edge's attributes (of that parallel edge in a multigraph), owned by the store.
  const qvx::runtime::AttrMap* attrs = nullptr;
};

// The modularity of a partition. Undirected: (1/T) * sum over communities of
// (2 * L_c - resolution * d_c^2 / T), where T is the total weighted degree (a self-loop counted
// twice), L_c the weight inside community c (a loop once) and d_c its total degree. Directed (the
// form Louvain optimises): (1/m) * sum over communities of (L_c - resolution * out_c * in_c / m),
// m the total arc weight. Every parallel edge of a multigraph counts with its own weight, as
// Louvain sums them. A missing weight is 1; any other value that is not a finite non-negative
// number is reported. Complexity: O(n + edges + members).
ModularityOutcome modularity_kernel(const qvx_classes::Graph& g,
                                    const std::vector<std::vector<std::optional<std::uint64_t>>>& communities,
                                    std::string_view weight, double resolution);
ModularityOutcome modularity_kernel(const qvx_classes::DiGraph& g,
                                    const std::vector<std::vector<std::optional<std::uint64_t>>>& communities,
                                    std::string_view weight, double resolution);
ModularityOutcome modularity_kernel(const qvx_classes::MultiGraph& g,
                                    const std::vector<std::vector<std::optional<std::uint64_t>>>& communities,
                                    std::string_view weight, double resolution);
ModularityOutcome modularity_kernel(const qvx_classes::MultiDiGraph& g,
                                    const std::vector<std::vector<std::optional<std::uint64_t>>>& communities,
                                    std::string_view weight, double resolution);

// ---- greedy modularity merges ----

struct MergeCandidate {
  double priority;  // the negated gain
  std::uint64_t row;
  std::uint64_t col;
};

// A binary min-heap of candidates with the position of every (row, column) key.
class IndexedGainHeap {
 public:
  void heapify(std::vector<MergeCandidate> items);
  void push(const MergeCandidate& c);
  std::optional<MergeCandidate> pop();
  std::optional<MergeCandidate> top() const;
  bool remove(std::uint64_t row, std::uint64_t col);
  bool update(std::uint64_t row, std::uint64_t col, const MergeCandidate& c);
  bool contains(std::uint64_t row, std::uint64_t col) const;
  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  void clear() noexcept;

 private:
  // Ids below 2^32 (the caller checks): one 64-bit key per (row, column).
  static std::uint64_t key(std::uint64_t row, std::uint64_t col) noexcept { return (row << 32) | col; }
  void sift(std::size_t pos, std::size_t lower);
  void set_at(std::size_t pos, const MergeCandidate& c);
  std::vector<MergeCandidate> items_;
  FlatU64Map<std::size_t> positions_;
};

enum class GreedyMergeError : std::uint8_t { NanGain, Inconsistent };

struct GreedyEdge {
  std::uint64_t source;
  std::uint64_t target;
  double weight;
};

struct GreedyMergeResult {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> merges;
  bool exhausted = false;
  std::optional<GreedyMergeError> error;
};

// The Clauset-Newman-Moore merge sequence over dense ids 0 .. a.size() - 1.
// Complexity: O(edges log n) merges and heap updates.
GreedyMergeResult rodozezu_greedy_modularity_merges_kernel(const std::vector<GreedyEdge>& edges,
                                                           const std::vector<double>& a,
                                                           const std::vector<double>* b, double q0,
                                                           double resolution, double cutoff, double best_n);

// ---- label propagation and k-clique communities ----

// Semi-synchronous label propagation over a greedy colouring, at most 100 sweeps; communities of
// dense positions, members and communities in key byte order. Complexity: O((n + edges) * sweeps).
std::vector<std::vector<std::uint64_t>> label_propagation_communities_kernel(const qvx_classes::Graph& g);

// The k-clique communities (k >= 2; below it none), members in key byte order, communities in the
// order of their lowest-numbered clique. Complexity: the clique enumeration, plus O(c^2 * size)
// for c cliques of at least k members.
std::vector<std::vector<std::uint64_t>> k_clique_communities_kernel(const qvx_classes::Graph& g, std::uint64_t k);

}  // namespace qvx::algo::community
