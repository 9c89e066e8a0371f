// The growing network digraphs GN, GNC and GNR: nodes 0..n-1 first, each source then linking to
// older nodes; the arcs go in as one distinct-arc batch after the last draw.

#include <algorithm>
#include <bit>

#include "classes/digraph_store_distinct_arcs.hpp"
#include "generators/growth_models.hpp"
#include "runtime/float_text.hpp"

namespace qvx::gen {

namespace {

constexpr std::uint64_t kGrowthLimit = 100000;

// GN's degree prefix sums. The degrees are integers, so every partial sum is exact in a double and
// (S / total) < r is monotone in S: a descent over the tree finds the same count of table entries
// below r that the bisection of the rebuilt table finds.
class DegreeTree {
 public:
  explicit DegreeTree(std::uint64_t n) {
    reserve_or_memory_error(tree_, n + 1, "the degree tree");
    tree_.assign(static_cast<std::size_t>(n) + 1, 0);
    top_ = n == 0 ? 0 : std::bit_floor(static_cast<std::size_t>(n));
  }
  void add(std::uint64_t k, std::uint64_t by) {
    for (std::size_t i = static_cast<std::size_t>(k) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += by;
  }
  // The number of prefixes (of one element or more) whose sum S has S / total < r.
  std::uint64_t below(double r, double total) const {
    std::size_t pos = 0;
    std::uint64_t acc = 0;
    for (std::size_t step = top_; step != 0; step >>= 1) {
      const std::size_t next = pos + step;
      if (next < tree_.size() && static_cast<double>(acc + tree_[next]) / total < r) {
        pos = next;
        acc += tree_[next];
      }
    }
    return pos;
  }

 private:
  std::vector<std::uint64_t> tree_;
  std::size_t top_ = 0;
};

// The cumulative table of the GN model, rebuilt for `i` nodes, and the bisection over it.
std::uint64_t literal_gn_target(const std::vector<double>& ds, std::uint64_t i, double r, std::vector<double>& c) {
  double total = 0.0;
  for (std::uint64_t k = 0; k < i; ++k) total += ds[k];
  c.assign(1, 0.0);
  double partial = 0.0;
  for (std::uint64_t k = 0; k < i; ++k) {
    partial += ds[k];
    c.push_back(partial / total);
  }
  const auto w = static_cast<std::uint64_t>(std::lower_bound(c.begin(), c.end(), r) - c.begin());
  return w == 0 ? i - 1 : w - 1;
}

// A growth model's arcs: `count` of them, which each(emit) hands to emit(source, target) in
// insertion order, from the model's own tables (no second list).
template <class Each>
struct ArcWalk {
  std::size_t count;
  Each each;
};

// Every source links only to older nodes, and to each at most once: the arcs are distinct and none
// is a loop, so they go in through the distinct-arc batch (the edge index is built on first lookup).
template <class Loop>
DiGraphGrowth grow(RuntimePolicy& policy, std::string_view op, std::uint64_t n, const std::string& text,
                   Loop&& loop) {
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, op, n, kGrowthLimit, warnings);
  qvx_classes::DiGraph g = integer_node_digraph(policy.mode(), n);
  if (n <= 1) {
    generator_rationale(policy, op, DecisionAction::allow, std::string(op) + " n=" + std::to_string(n), 0.05);
    return finish_generator_report(policy, std::move(g), std::move(warnings));
  }
  const auto arcs = loop(n);
  g.extend_distinct_index_edges(arcs.count, arcs.each, true);
  generator_rationale(policy, op, DecisionAction::allow,
                      "generated " + std::string(op) + ": n=" + std::to_string(n) + text, 0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

}  // namespace

IndexPairs gn_edges(std::uint64_t n, PythonRandom& rng, bool literal) {
  IndexPairs edges;
  reserve_or_memory_error(edges, n - 1, "the gn edges");
  edges.emplace_back(1, 0);
  if (literal) {
    std::vector<double> ds{1.0, 1.0}, c;
    runtime::InterruptTicker ticker;
    for (std::uint64_t source = 2; source < n; ++source) {
      ticker.advance(source);
      const std::uint64_t target = literal_gn_target(ds, source, rng.random(), c);
      edges.emplace_back(source, target);
      ds.push_back(1.0);
      ds[target] += 1.0;
    }
    return edges;
  }
  DegreeTree tree(n);
  tree.add(0, 1);
  tree.add(1, 1);
  std::uint64_t total = 2;  // 2 (source - 1) after each source: both ends of every edge
  runtime::InterruptTicker ticker;
  for (std::uint64_t source = 2; source < n; ++source) {
    ticker.tick();
    const double r = rng.random();
    const std::uint64_t target = r == 0.0 ? source - 1 : tree.below(r, static_cast<double>(total));
    edges.emplace_back(source, target);
    tree.add(source, 1);
    tree.add(target, 1);
    total += 2;
  }
  return edges;
}

DiGraphGrowth gn_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng) {
  return grow(policy, "gn_graph", n, ", seed=" + rng.seed_label(), [&](std::uint64_t k) {
    IndexPairs edges = gn_edges(k, rng, false);
    const std::size_t count = edges.size();
    return ArcWalk{count, [edges = std::move(edges)](auto&& emit) {
                     for (const auto& [s, t] : edges) emit(s, t);
                   }};
  });
}

DiGraphGrowth gnc_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng) {
  return grow(policy, "gnc_graph", n, ", seed=" + rng.seed_label(), [&](std::uint64_t k) {
    // Every node's targets in production order, as one flat list with a start per node: node
    // `source`'s arcs are its run, in the order they were made. A source copies the targets of t (all
    // older than t, distinct) and adds t itself, so its run holds no repeat.
    std::vector<std::uint64_t> targets, start;
    reserve_or_memory_error(start, k + 1, "the gnc successor lists");
    start.push_back(0);
    start.push_back(0);  // node 0 has no target
    runtime::InterruptTicker ticker;
    for (std::uint64_t source = 1; source < k; ++source) {
      const std::uint64_t t = rng.randbelow(source);
      ticker.advance(start[t + 1] - start[t] + 1);
      for (std::uint64_t i = start[t]; i < start[t + 1]; ++i) {
        const std::uint64_t s = targets[static_cast<std::size_t>(i)];
        targets.push_back(s);
      }
      targets.push_back(t);
      start.push_back(targets.size());
    }
    const std::size_t count = targets.size();
    return ArcWalk{count, [targets = std::move(targets), start = std::move(start), k](auto&& emit) {
                     for (std::uint64_t source = 1; source < k; ++source)
                       for (std::uint64_t i = start[source]; i < start[source + 1]; ++i)
                         emit(source, targets[static_cast<std::size_t>(i)]);
                   }};
  });
}

DiGraphGrowth gnr_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p) {
  return grow(policy, "gnr_graph", n, ", p=" + runtime::float_to_positional(p) + ", seed=" + rng.seed_label(),
              [&](std::uint64_t k) {
                // Node `source`'s one arc goes to successor[source].
                std::vector<std::uint64_t> successor;
                reserve_or_memory_error(successor, k, "the gnr targets");
                successor.assign(static_cast<std::size_t>(k), 0);
                runtime::InterruptTicker ticker;
                for (std::uint64_t source = 1; source < k; ++source) {
                  ticker.tick();
                  std::uint64_t t = rng.randbelow(source);
                  if (rng.random() < p && t != 0) t = successor[t];
                  successor[source] = t;
                }
                return ArcWalk{static_cast<std::size_t>(k - 1), [successor = std::move(successor), k](auto&& emit) {
                                 for (std::uint64_t source = 1; source < k; ++source) emit(source, successor[source]);
                               }};
              });
}

}  // namespace qvx::gen
