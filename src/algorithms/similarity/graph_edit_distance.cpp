// The assignment search. Preserved edges are counted as nodes are assigned, so a complete map is
// evaluated in O(1); the lower bound assumes every node still open is mapped and every g1 edge with
// an open end is preserved, as far as g2's unmatched edges allow.

#include "algorithms/similarity/graph_edit_distance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvx::algo::similarity {

namespace {

// Slack for comparing costs. Costs are whole numbers under unit edits, so it never merges two
// different ones of ordinary size.
constexpr double kTie = 1e-12;

// Self-loops are taken out because kept_with compares only distinct nodes and so never counts a
// loop as preserved.
template <class Store>
std::uint64_t loop_free_edges(const Store& g, std::uint64_t n) {
  std::uint64_t loops = 0;
  for (std::uint64_t i = 0; i < n; ++i) loops += g.has_edge_dense(i, i) ? 1 : 0;
  return g.edge_count() - loops;
}

// Depth-first search over g1's positions: visit gives position d each free image in g2 and then
// the deletion, carrying the mapped and preserved counts down so that no leaf has to recount.
// assign_ and used_ are shared by all levels and restored on the way back. The stores are held by
// reference and must outlive the search.
template <class Store, bool Directed>
class Search {
 public:
  Search(const Store& g1, const Store& g2, std::optional<double> bound, bool prune)
      : g1_(g1), g2_(g2), n1_(g1.node_table().live_count()), n2_(g2.node_table().live_count()),
        e_(static_cast<std::int64_t>(g1.edge_count() + g2.edge_count())), bound_(bound), prune_(prune),
        assign_(n1_, kDeleted), used_(n2_, 0), open_edges_(n1_ + 1, 0) {
    e2_free_ = loop_free_edges(g2, n2_);
    // open_edges_[d]: loop-free g1 edges with an end at position d or later.
    for (std::uint64_t d = n1_; d-- > 0;) {
      std::uint64_t later = 0;
      for (std::uint64_t k = 0; k <= d; ++k) {
        if (k == d) continue;
        later += g1.has_edge_dense(d, k) ? 1 : 0;
        if constexpr (Directed) later += g1.has_edge_dense(k, d) ? 1 : 0;
      }
      open_edges_[d] = open_edges_[d + 1] + later;
    }
  }

  // Meant for a single call, since the result is moved out. Before the first complete map best is
  // infinite, so nothing is pruned against it. kDeleted is the largest 64-bit value, which makes
  // the sort place deletions last.
  GedResult run() {
    out_.best = std::numeric_limits<double>::infinity();
    visit(0, 0, 0);
    std::sort(out_.optimal.begin(), out_.optimal.end());
    return std::move(out_);
  }

 private:
  // A mapped pair saves one deletion and one insertion, and so does a preserved edge, hence the
  // factor 2. With 3 nodes on each side, 3 + 2 edges, all nodes mapped and 2 edges preserved, the
  // cost is (5 - 4) + (6 - 6) = 1.
  double cost(std::uint64_t mapped, std::uint64_t preserved) const {
    const std::int64_t nodes = static_cast<std::int64_t>(n1_ + n2_) - 2 * static_cast<std::int64_t>(mapped);
    const std::int64_t edges = e_ - 2 * static_cast<std::int64_t>(preserved);
    return static_cast<double>(edges) + static_cast<double>(nodes);
  }

  bool hopeless(std::uint64_t d, std::uint64_t mapped, std::uint64_t preserved) const {
    if (!prune_) return false;
    // Neither subtraction can wrap: images are distinct, so mapped stays within n2_, and preserved
    // counts distinct loop-free edges of g2.
    const std::uint64_t more_nodes = std::min(n1_ - d, n2_ - mapped);
    const std::uint64_t more_edges = std::min(open_edges_[d], e2_free_ - preserved);
    const double lb = cost(mapped + more_nodes, preserved + more_edges);
    // Strictly above, so a branch that can still tie with the best is explored and its optimal
    // maps are collected.
    if (lb > out_.best + kTie) return true;
    return bound_.has_value() && lb > *bound_;
  }

  void evaluate(std::uint64_t mapped, std::uint64_t preserved) {
    // Counted before the bound check, so maps over the bound are included.
    ++out_.evaluated;
    const double c = cost(mapped, preserved);
    if (bound_.has_value() && c > *bound_) return;
    // A real improvement discards the maps kept so far, while a tie adds to them.
    if (out_.best > c + kTie) {
      out_.best = c;
      out_.optimal.assign(1, assign_);
    } else if (std::fabs(c - out_.best) <= kTie) {
      out_.optimal.push_back(assign_);
    }
  }

  // Edges between d (imaged to j) and the mapped nodes before it that the map keeps.
  std::uint64_t kept_with(std::uint64_t d, std::uint64_t j) const {
    // Only positions below d are compared, so each edge is counted once, when its later end is
    // assigned. In the directed case the two directions count separately.
    std::uint64_t kept = 0;
    for (std::uint64_t k = 0; k < d; ++k) {
      const std::uint64_t img = assign_[k];
      if (img == kDeleted) continue;
      kept += (g1_.has_edge_dense(d, k) && g2_.has_edge_dense(j, img)) ? 1 : 0;
      if constexpr (Directed) kept += (g1_.has_edge_dense(k, d) && g2_.has_edge_dense(img, j)) ? 1 : 0;
    }
    return kept;
  }

  void visit(std::uint64_t d, std::uint64_t mapped, std::uint64_t preserved) {
    // With an empty g2 every position stays kDeleted from construction, so the one complete map is
    // evaluated without descending.
    if (d == n1_ || n2_ == 0) {
      evaluate(mapped, preserved);
      return;
    }
    if (hopeless(d, mapped, preserved)) return;
    for (std::uint64_t j = 0; j < n2_; ++j) {
      if (used_[j]) continue;
      assign_[d] = j;
      used_[j] = 1;
      visit(d + 1, mapped + 1, preserved + kept_with(d, j));
      used_[j] = 0;
      assign_[d] = kDeleted;
    }
    // The deletion branch needs no write, as assign_[d] is kDeleted again after the loop. Trying
    // it last tends to find cheap maps early, which sharpens the pruning.
    visit(d + 1, mapped, preserved);
  }

  const Store& g1_;
  const Store& g2_;
  // Declared ahead of assign_, used_ and open_edges_, whose initialisers read these sizes.
  std::uint64_t n1_, n2_;
  std::int64_t e_;
  std::uint64_t e2_free_ = 0;
  std::optional<double> bound_;
  bool prune_;
  std::vector<std::uint64_t> assign_;
  std::vector<std::uint8_t> used_;
  std::vector<std::uint64_t> open_edges_;
  GedResult out_;
};

}  // namespace

GedResult ged_assignment_search(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2,
                                std::optional<double> upper_bound, bool prune) {
  return Search<qvx_classes::Graph, false>(g1, g2, upper_bound, prune).run();
}

GedResult ged_assignment_search_digraph(const qvx_classes::DiGraph& g1, const qvx_classes::DiGraph& g2,
                                        std::optional<double> upper_bound, bool prune) {
  return Search<qvx_classes::DiGraph, true>(g1, g2, upper_bound, prune).run();
}

}  // namespace qvx::algo::similarity
