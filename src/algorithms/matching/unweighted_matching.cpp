// The unweighted matchings: the greedy maximal matching in node order, and Hopcroft-Karp on flat
// arrays with one reused queue, its augmenting search on an explicit stack (a layered path can be
// as long as the graph).

#include <string_view>

#include "algorithms/matching/matching.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

// Walks the live nodes in dense order and pairs each still free node with the first free later
// neighbour in its row. The result is maximal but need not be the largest: with edges 0-1, 0-2 and
// 1-3 and row 0 listing 1 first, it takes 0-1 and leaves 2 and 3 free, while 0-2 and 1-3 would
// cover all four.
KernelOutput<std::vector<KeyPair>> greedy_maximal_matching(const qvx_classes::Graph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  KernelOutput<std::vector<KeyPair>> out{{}, "greedy_maximal_matching", "O(|E|)", n, g.edge_count(), 0};
  if (n == 0) return out;
  const std::vector<std::string_view> names = nodes.live_names();
  const detail::IndexRows rows(nodes, g.row_table());
  std::vector<std::uint8_t> matched(n, 0);
  for (std::uint64_t u = 0; u < n; ++u) {
    if (matched[u] != 0) continue;
    // A lower unmatched neighbour would already have taken u, so only later ones are looked at.
    for (const auto entry : rows.row(u)) {
      const std::uint64_t v = entry;
      if (v >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      // The test v <= u drops self-loops as well.
      if (v <= u || matched[v] != 0) continue;
      matched[u] = matched[v] = 1;
      out.value.emplace_back(std::string(names[u]), std::string(names[v]));
      break;
    }
  }
  return out;
}

namespace {

// Marks a free node. It cannot clash with a partner, because indices are checked to be below n.
constexpr std::uint64_t kNone = ~std::uint64_t{0};
// The layer of a left node that the current phase has not reached or whose search has failed.
constexpr std::uint64_t kInfinity = std::uint64_t{1} << 60;

// Saturates, so that a step beyond infinity still compares equal to kInfinity.
std::uint64_t next_layer(std::uint64_t layer) { return layer >= kInfinity - 1 ? kInfinity : layer + 1; }

// Both partner arrays span all n nodes and are indexed by dense index, so the two sides need no
// renumbering. Layers are kept for left nodes alone; a right node is passed through by way of its
// partner.
class HopcroftKarp {
 public:
  HopcroftKarp(const qvx_classes::Graph& g, std::uint64_t n)
      : rows_(g.node_table(), g.row_table()), n_(n), left_partner_(n, kNone), right_partner_(n, kNone),
        layer_(n, 0) {}

  // Each round layers the left nodes breadth-first from the free ones, then augments along
  // shortest paths. Expects `left` to be one side of a bipartition.
  void run(const std::vector<std::uint64_t>& left) {
    for (;;) {
      queue_.clear();
      for (const std::uint64_t u : left) {
        if (left_partner_[u] == kNone) {
          layer_[u] = 0;
          queue_.push_back(u);
        } else {
          layer_[u] = kInfinity;
        }
      }
      if (queue_.empty()) return;
      free_layer_ = kInfinity;
      // Indexed rather than iterated, because the loop appends to the queue and may reallocate it.
      for (std::size_t head = 0; head < queue_.size(); ++head) {
        const std::uint64_t u = queue_[head];
        // Expanding this node could only give paths longer than the shortest one found.
        if (layer_[u] >= free_layer_) continue;
        for (const std::uint64_t v : rows_.row(u)) {
          if (v >= n_) qvx::internal_failure("adj_indices entries are valid node slots");
          const std::uint64_t w = right_partner_[v];
          if (w != kNone && layer_[w] == kInfinity) {
            layer_[w] = next_layer(layer_[u]);
            queue_.push_back(w);
          }
          // Layers leave the queue in non-decreasing order, so the first free right node fixes the
          // shortest length: 1 when it touches a free left node, 2 when one matched pair lies
          // between.
          if (w == kNone && free_layer_ == kInfinity) free_layer_ = next_layer(layer_[u]);
        }
      }
      // Without an augmenting path the matching is already maximum.
      if (free_layer_ == kInfinity) return;
      for (const std::uint64_t u : left)
        if (left_partner_[u] == kNone) augment(u);
    }
  }

  std::uint64_t left_partner(std::uint64_t u) const { return left_partner_[u]; }
  std::uint64_t right_partner(std::uint64_t v) const { return right_partner_[v]; }

 private:
  struct Frame {
    std::uint64_t u;
    std::size_t next;  // row position to try next
  };

  // Depth-first along the layers from the free left node `root`; a node that fails is set to
  // infinity so later searches of the phase skip it.
  bool augment(std::uint64_t root) {
    stack_.clear();
    stack_.push_back({root, 0});
    // With `child_done`, stands in for the return value of a recursive call.
    bool returned = false;  // the outcome of the frame just left
    bool child_done = false;
    const auto finish = [&](bool ok) {
      stack_.pop_back();
      returned = ok;
      child_done = true;
    };
    while (!stack_.empty()) {
      // The reference dies on any push or pop, so each branch uses `f` first and then continues or
      // ends the pass.
      Frame& f = stack_.back();
      const qvx_classes::RowSpan r = rows_.row(f.u);
      if (child_done) {
        child_done = false;
        if (returned) {
          // The child has just moved to another right node, so `f.u` takes the one it gave up.
          take(f.u, r[f.next - 1]);
          finish(true);
          continue;
        }
      }
      const std::uint64_t next = next_layer(layer_[f.u]);
      bool descended = false;
      bool accepted = false;
      while (f.next < r.size()) {
        const std::uint64_t v = r[f.next++];
        if (v >= n_) qvx::internal_failure("adj_indices entries are valid node slots");
        const std::uint64_t w = right_partner_[v];
        if (w == kNone) {
          // A free node at another depth is passed over, which keeps the paths of a phase equally
          // short.
          if (next == free_layer_) {
            accepted = true;
            break;
          }
        } else if (layer_[w] == next) {
          descended = true;
          break;
        }
      }
      if (descended) {
        const std::uint64_t w = right_partner_[r[f.next - 1]];
        stack_.push_back({w, 0});
        continue;
      }
      if (accepted) {
        take(f.u, r[f.next - 1]);
        finish(true);
        continue;
      }
      layer_[f.u] = kInfinity;
      finish(false);
    }
    return returned;
  }

  // Does not clear v's former partner: on an augmenting path that node has already taken its new
  // one.
  void take(std::uint64_t u, std::uint64_t v) {
    right_partner_[v] = u;
    left_partner_[u] = v;
  }

  detail::IndexRows rows_;
  std::uint64_t n_;
  std::vector<std::uint64_t> left_partner_;
  std::vector<std::uint64_t> right_partner_;
  std::vector<std::uint64_t> layer_;
  std::vector<std::uint64_t> queue_;
  std::vector<Frame> stack_;
  std::uint64_t free_layer_ = kInfinity;
};

}  // namespace

// Reports each matched pair from both sides, first in `left` order and then in `right` order: a
// pair 0-3 gives (0, 3) and later (3, 0).
std::vector<std::pair<std::uint64_t, std::uint64_t>> bipartite_hopcroft_karp_matching_kernel(
    const qvx_classes::Graph& g, const std::vector<std::uint64_t>& left, const std::vector<std::uint64_t>& right) {
  const std::uint64_t n = g.node_count();
  for (const auto* side : {&left, &right})
    for (const std::uint64_t i : *side)
      if (i >= n)
        qvx::internal_failure("index out of bounds: the index is " + std::to_string(i) + " but the node count is " +
                              std::to_string(n));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  if (left.empty()) return out;
  HopcroftKarp hk(g, n);
  hk.run(left);
  for (const std::uint64_t u : left)
    if (hk.left_partner(u) != kNone) out.emplace_back(u, hk.left_partner(u));
  for (const std::uint64_t v : right)
    if (hk.right_partner(v) != kNone) out.emplace_back(v, hk.right_partner(v));
  return out;
}

}  // namespace qvx::algo
