#pragma once
// Cuts of the simple stores: the Stoer-Wagner minimum cut and its phase record, edge boundaries and
// the adjacency rows at a node set's border, cut sizes and normalized cut sizes, and the node-set
// measures (volume, conductance, expansions). Node sets are lists of canonical keys as the caller
// gave them: repeats and keys that name no node stay in the list and each kernel says what they do.
// Results name nodes by dense index; entry points show them. A weight these kernels cannot use is
// reported with the edge that holds it, never read as a stand-in.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::runtime {
class AttrMap;
}

namespace qvx::algo {

using CutKeys = std::span<const std::string>;

// An edge whose stored weight a kernel refused: its dense endpoints in the direction it was read.
struct UnusableCutWeight {
  std::uint64_t u = 0;
  std::uint64_t v = 0;
};

// ---- Stoer-Wagner minimum cut ----

// A weight is its attribute's number when finite and not negative (-0.0 included), 1.0 when the
// attribute is absent; any other value is refused. Self-loops are never read.
struct StoerWagnerCut {
  double value = 0.0;
  std::vector<std::uint64_t> side_a;  // the side merged into the last node of the best phase, node order
  std::vector<std::uint64_t> side_b;  // every other node, node order
};
// Empty: fewer than two nodes, or no phase cut below the largest finite double.
using StoerWagnerResult = std::variant<std::optional<StoerWagnerCut>, UnusableCutWeight>;
// n - 1 phases, each growing A by the most tightly connected node (ties to the lowest index) and
// merging the last two; the first strictly smallest phase cut wins. A disconnected graph cuts 0.0.
// Complexity: O(n (n + m) log n) on sparse graphs, O(n^3) on dense ones.
StoerWagnerResult stoer_wagner_kernel(const qvx_classes::Graph& g, std::string_view weight);
// The weight stoer_wagner_kernel reads from an edge's map; none for one it refuses. Complexity: O(1)
// plus the text parse.
std::optional<double> stoer_wagner_weight(const qvx::runtime::AttrMap* attrs, std::string_view weight);

// ---- Stoer-Wagner phase record ----

// One node of the working copy: the dense index of its node and, when it was first met in another
// node's row, that node's dense index.
struct CopyNode {
  std::uint64_t node = 0;
  std::optional<std::uint64_t> row;
};
struct StoerWagnerPhases {
  double cut_value = 0.0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> contractions;  // copy indices, one pair per phase
  std::uint64_t best_phase = 0;
  std::vector<CopyNode> copy_nodes;  // creation order
};
enum class PhasesFailure : std::uint8_t { Negative, TooSmall, Disconnected };
using StoerWagnerPhasesResult = std::variant<StoerWagnerPhases, PhasesFailure, UnusableCutWeight>;
// A weight is its attribute's number (negatives and infinities kept), 1.0 when absent; a value that
// is no number (text that does not parse, a map) and NaN are refused. Refusals come first, then a
// negative weight between two nodes, then a copy of fewer than two nodes, then a disconnected one.
// Complexity: O(n + m log m) per phase plus the contractions' list scans.
StoerWagnerPhasesResult stoer_wagner_phases_kernel(const qvx_classes::Graph& g, std::string_view weight);
// The weight stoer_wagner_phases_kernel reads from an edge's map; none for one it refuses.
// Complexity: O(1) plus the text parse.
std::optional<double> stoer_wagner_phase_weight(const qvx::runtime::AttrMap* attrs, std::string_view weight);

// ---- edge boundaries ----

// The edges from a node of S to a node outside S (T absent) or to a node of T, as dense pairs
// (member of S first). Without T each occurrence of a key walks its node's row; with T each node of
// S walks once and an undirected edge is reported from its end met first in S's list. A directed
// store reports out-edges of S only. Complexity: O(keys + rows walked).
std::vector<std::pair<std::uint64_t, std::uint64_t>> edge_boundary_kernel(const qvx_classes::Graph& g, CutKeys s,
                                                                          const std::vector<std::string>* t);
std::vector<std::pair<std::uint64_t, std::uint64_t>> edge_boundary_directed_kernel(const qvx_classes::DiGraph& g,
                                                                                   CutKeys s,
                                                                                   const std::vector<std::string>* t);

// ---- cut sizes ----

// The number of edges joining S and T (T absent: every node outside S), or with a weight their
// summed weights from -0.0 in boundary order. A directed cut counts S -> T and T -> S. A weight is
// its attribute's finite number (negatives kept), 1.0 when absent; other values are refused.
// Complexity: O(keys + n + rows walked).
using CutSizeResult = std::variant<double, UnusableCutWeight>;
CutSizeResult cut_size_kernel(const qvx_classes::Graph& g, CutKeys s, const std::vector<std::string>* t,
                              std::optional<std::string_view> weight);
CutSizeResult cut_size_directed_kernel(const qvx_classes::DiGraph& g, CutKeys s, const std::vector<std::string>* t,
                                       std::optional<std::string_view> weight);
// cut * (1/vol(T) + 1/vol(S)), the reciprocals summed first; none when a volume is zero (the cut is
// then not formed). A volume is the sum of the degrees (out-degrees when directed) of the distinct
// nodes, weighted when a weight is given; an undirected self-loop counts twice either way, and the
// weighted subtotals are added in first-appearance order. Complexity: as the cut plus the volumes' rows.
using NormalizedCutResult = std::variant<std::optional<double>, UnusableCutWeight>;
NormalizedCutResult normalized_cut_size_kernel(const qvx_classes::Graph& g, CutKeys s,
                                               const std::vector<std::string>* t,
                                               std::optional<std::string_view> weight);
NormalizedCutResult normalized_cut_size_directed_kernel(const qvx_classes::DiGraph& g, CutKeys s,
                                                        const std::vector<std::string>* t,
                                                        std::optional<std::string_view> weight);

// ---- node-set measures (undirected; a node's size is its row length, a self-loop once) ----

// With `count`, each row entry stands for as many edges as the number its edge holds under that
// attribute (1 when it holds none): a multigraph's parallel edges folded into one.
// Complexity of each: O(keys + rows of the members), conductance O(n + m).
std::uint64_t volume_kernel(const qvx_classes::Graph& g, CutKeys nodes,
                            std::optional<std::string_view> count = std::nullopt);
double conductance_kernel(const qvx_classes::Graph& g, CutKeys nodes,
                          std::optional<std::string_view> count = std::nullopt);
double edge_expansion_kernel(const qvx_classes::Graph& g, CutKeys nodes,
                             std::optional<std::string_view> count = std::nullopt);
double node_expansion_kernel(const qvx_classes::Graph& g, CutKeys nodes);
// 0.0 also when there are more distinct keys than nodes.
double mixing_expansion_kernel(const qvx_classes::Graph& g, CutKeys nodes,
                               std::optional<std::string_view> count = std::nullopt);
double boundary_expansion_kernel(const qvx_classes::Graph& g, CutKeys nodes,
                                 std::optional<std::string_view> count = std::nullopt);

}  // namespace qvx::algo
