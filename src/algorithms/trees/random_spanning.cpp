// The random spanning tree by contraction and deletion: each shuffled edge is kept with its chance
// of being in the tree given the edges kept (contracted) and refused (deleted) before it, a ratio
// of totals of the contracted multigraph, which is rebuilt from the input store for every edge.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/key_order.hpp"
#include "algorithms/trees/spanning_counts.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr double kTiny = 1e-12;

struct InputEdge {
  std::uint32_t u;  // as the edge walk orients it
  std::uint32_t v;
  double weight;
};

class Sampler {
 public:
  Sampler(const qvx_classes::Graph& g, std::optional<std::string_view> weight) : g_(g) {
    const auto& nodes = g.node_table();
    n_ = static_cast<std::uint32_t>(nodes.live_count());
    names_ = nodes.live_names();
    std::vector<std::uint32_t> by_name(n_);
    std::iota(by_name.begin(), by_name.end(), 0u);
    std::sort(by_name.begin(), by_name.end(), [&](std::uint32_t a, std::uint32_t b) { return names_[a] < names_[b]; });
    rank_.resize(n_);
    for (std::uint32_t r = 0; r < n_; ++r) rank_[by_name[r]] = r;
    by_rank_ = std::move(by_name);
    position_of_.assign(g.edge_count(), kNone);
    for (const qvx_classes::DenseEdge& e : g.dense_edges_with_positions()) {
      double w = 1.0;
      if (weight && e.u != e.v) {
        const auto r = qvx::runtime::read_weight(&g.edge_store().at_position(e.pos).second, weight);
        if (r.status == qvx::runtime::WeightStatus::Unusable) qvx::internal_failure("sampler weights are checked first");
        w = r.value;
      }
      position_of_[e.pos] = static_cast<std::uint32_t>(walk_.size());
      walk_.push_back({static_cast<std::uint32_t>(e.u), static_cast<std::uint32_t>(e.v), w});
    }
    allowed_.assign(walk_.size(), 1);
    parent_.resize(n_);
  }

  std::uint32_t node_count() const noexcept { return n_; }
  const std::vector<std::uint32_t>& rank() const noexcept { return rank_; }
  std::string_view name(std::uint32_t x) const { return names_[x]; }

  // The walk index of the edge between u and v; none when they are not adjacent.
  std::optional<std::uint32_t> edge_between(std::uint32_t u, std::uint32_t v) const {
    const auto pos = g_.edge_position_dense(u, v);
    if (!pos || *pos >= position_of_.size() || position_of_[*pos] == kNone) return std::nullopt;
    return position_of_[*pos];
  }
  double weight_of(std::uint32_t e) const noexcept { return walk_[e].weight; }
  void refuse(std::uint32_t e) noexcept { allowed_[e] = 0; }
  // Kept edges as (smaller name, larger name) label pairs, in the order they were kept.
  void keep(std::uint32_t u, std::uint32_t v) {
    if (rank_[v] < rank_[u]) std::swap(u, v);
    contractions_.emplace_back(u, v);
  }

  // The contracted multigraph of the allowed edges under the kept ones, and the representatives.
  ContractedMultigraph build() {
    std::iota(parent_.begin(), parent_.end(), 0u);
    for (const auto& [x, y] : contractions_) {
      const std::uint32_t rx = find(x), ry = find(y);
      if (rx != ry) parent_[ry] = rx;
    }
    ContractedMultigraph out;
    std::vector<char> listed(n_, 0);
    for (std::uint32_t x = 0; x < n_; ++x) {
      const std::uint32_t r = find(x);
      if (!listed[r]) {
        listed[r] = 1;
        out.nodes.push_back(r);
      }
    }
    // Keyed by the entry's (rank, rank) and sorted stably, so an entry's weights are added in edge order.
    met_.clear();
    for (std::size_t e = 0; e < walk_.size(); ++e) {
      if (!allowed_[e]) continue;
      std::uint32_t ru = find(walk_[e].u), rv = find(walk_[e].v);
      if (ru == rv) continue;
      if (rank_[rv] < rank_[ru]) std::swap(ru, rv);
      met_.push_back({(std::uint64_t{rank_[ru]} << 32) | rank_[rv], ru, static_cast<std::uint32_t>(e)});
    }
    stable_sort_by_key(met_);
    for (const KeyedPair& k : met_) {
      const std::uint32_t a = k.a, b = by_rank_[static_cast<std::uint32_t>(k.key)];
      if (out.edges.empty() || out.edges.back().a != a || out.edges.back().b != b) out.edges.push_back({a, b, 0.0, 0});
      out.edges.back().weight_sum += walk_[k.b].weight;
      out.edges.back().multiplicity += 1;
    }
    return out;
  }

  std::uint32_t find(std::uint32_t x) {
    std::uint32_t r = x;
    while (parent_[r] != r) r = parent_[r];
    while (parent_[x] != r) {
      const std::uint32_t next = parent_[x];
      parent_[x] = r;
      x = next;
    }
    return r;
  }

  // Over the trees of g: the sum of the weight products, or of the weight sums.
  double total_weight(const ContractedMultigraph& g, bool multiplicative) const {
    if (multiplicative) return contracted_spanning_total(g, true);
    if (g.edges.empty()) return 0.0;
    std::uint64_t edges = 0;
    for (const ContractedEdge& e : g.edges) edges += e.multiplicity;
    if (edges == 1) return g.edges.front().weight_sum;
    double sum = 0.0;
    for (const ContractedEdge& e : g.edges)
      sum += e.weight_sum * contracted_spanning_total(contract_pair(g, e.a, e.b, rank_), false);
    return sum;
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  const qvx_classes::Graph& g_;
  std::uint32_t n_ = 0;
  std::vector<std::string_view> names_;
  std::vector<std::uint32_t> rank_;
  std::vector<std::uint32_t> by_rank_;    // rank -> label
  std::vector<KeyedPair> met_;            // scratch of build()
  std::vector<InputEdge> walk_;            // the edges in edge order
  std::vector<std::uint32_t> position_of_;  // edge-store position -> walk index
  std::vector<char> allowed_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> contractions_;
  std::vector<std::uint32_t> parent_;
};

}  // namespace

SpanningDraw random_spanning_tree_kernel(const qvx_classes::Graph& g, std::optional<std::string_view> weight,
                                         bool multiplicative,
                                         const std::vector<std::pair<std::uint32_t, std::uint32_t>>& shuffled,
                                         const std::vector<double>& draws) {
  SpanningDraw out;
  qvx_classes::Graph tree = qvx_classes::Graph::with_policy(g.runtime_policy().clone());
  {
    const std::vector<std::string_view> names = g.nodes();
    tree.extend_nodes_unrecorded(std::span<const std::string_view>(names));
  }
  const std::uint64_t n = g.node_count();
  auto fail = [&](SpanningDrawError e) {
    out.error = e;
    return std::move(out);
  };
  auto finish = [&]() {
    for (const qvx_classes::EdgeTriple& e : tree.edges_ordered()) out.edges.emplace_back(e.u, e.v);
    return std::move(out);
  };
  if (n <= 1) return finish();
  if (shuffled.empty()) return fail(SpanningDrawError::AssemblyFailed);
  Sampler s(g, weight);
  std::uint64_t kept = 0;
  double total = 0.0;
  for (std::size_t q = 0; q < shuffled.size(); ++q) {
    if (q >= draws.size()) return fail(SpanningDrawError::MissingSample);
    const double r = draws[q];
    const auto [u, v] = shuffled[q];
    const auto e = s.edge_between(u, v);
    if (!e) qvx::internal_failure("shuffled pairs are edges of the store");
    const ContractedMultigraph g1 = s.build();
    const double w = s.weight_of(*e);
    const std::uint32_t ru = s.find(u), rv = s.find(v);
    if (ru == rv) {  // a self-loop, or both ends joined already: its total is not needed
      s.refuse(*e);
      continue;
    }
    const double t0 = s.total_weight(g1, multiplicative);
    if (std::fabs(t0) <= kTiny) return fail(SpanningDrawError::DivisionByZero);
    // Totals past the double range would make the ratio NaN and keep every edge that joins two parts.
    if (!std::isfinite(t0)) return fail(SpanningDrawError::Overflow);
    const ContractedMultigraph g2 = contract_pair(g1, ru, rv, s.rank());
    const double t1 = s.total_weight(g2, multiplicative);
    if (!std::isfinite(t1)) return fail(SpanningDrawError::Overflow);
    double p;
    if (multiplicative) {
      p = (t1 * w) / t0;
    } else {
      const double a1 = contracted_spanning_total(g1, false), a2 = contracted_spanning_total(g2, false);
      const double d = t0 + a1 * total;
      if (std::fabs(d) <= kTiny) return fail(SpanningDrawError::DivisionByZero);
      if (!std::isfinite(d)) return fail(SpanningDrawError::Overflow);
      p = (t1 + (total + w) * a2) / d;
    }
    if (!std::isfinite(p)) return fail(SpanningDrawError::Overflow);
    if (r > p) {
      s.refuse(*e);
      continue;
    }
    s.keep(u, v);
    std::string_view a = s.name(u), b = s.name(v);
    if (b < a) std::swap(a, b);
    const qvx::runtime::AttrMap* attrs = g.edge_attrs(a, b);
    try {
      tree.add_edge(a, b, attrs != nullptr ? *attrs : qvx::runtime::AttrMap{});
    } catch (const qvx_classes::FailClosed&) {
      return fail(SpanningDrawError::AssemblyFailed);
    }
    if (++kept == n - 1) return finish();
    total += w;
  }
  return fail(SpanningDrawError::AssemblyFailed);
}

}  // namespace qvx::algo
