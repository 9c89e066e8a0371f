// Edge boundaries, cut sizes and normalized cut sizes of the undirected and directed simple stores,
// written once over the store kind. Counts run over dense indices with byte flags; only the
// weighted forms walk the boundary edges to read their weights.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "algorithms/common/row_edge_maps.hpp"
#include "algorithms/connectivity/cut_sets.hpp"
#include "algorithms/connectivity/cuts.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

template <class Store>
constexpr bool kDirected = std::is_same_v<Store, qvx_classes::DiGraph>;

// The two-set walk: each node of `a` (distinct, in order) walks its row once; u -> v is taken when
// v is in B, or v is in A and u is in B. An undirected edge between two members of A is decided
// from the member that walked first (a self-loop once). `take(u, v, k)`: v is entry k of u's row.
template <class Store, class Take>
void two_set_walk(const Store& g, const detail::DenseNodeSet& a, const std::vector<std::uint8_t>& b_flags,
                  Take&& take) {
  const detail::IndexRows rows = detail::out_rows(g);
  std::vector<std::uint8_t> walked;
  if constexpr (!kDirected<Store>) walked.assign(a.flags.size(), 0);
  for (const std::uint64_t u : a.list) {
    if constexpr (!kDirected<Store>) walked[u] = 1;
    const auto row = rows.row(u);
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::uint64_t v = row[k];
      if constexpr (!kDirected<Store>)
        if (v != u && walked[v] != 0) continue;
      if (b_flags[v] != 0 || (a.flags[v] != 0 && b_flags[u] != 0)) take(u, v, k);
    }
  }
}

template <class Store>
Pairs boundary_pairs(const Store& g, CutKeys s, const std::vector<std::string>* t) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const detail::DenseNodeSet a = detail::dense_node_set(nodes, s);
  Pairs out;
  auto take = [&](std::uint64_t u, std::uint64_t v, std::size_t = 0) { out.emplace_back(u, v); };
  if (t != nullptr) {
    two_set_walk(g, a, detail::dense_node_set(nodes, *t).flags, take);
    return out;
  }
  // Against the rest: every occurrence of a key walks its row again.
  const detail::IndexRows rows = detail::out_rows(g);
  for (const std::string& k : s) {
    const std::optional<std::uint64_t> u = nodes.index_of(k);
    if (!u) continue;
    for (const std::uint64_t v : rows.row(*u))
      if (a.flags[v] == 0) take(*u, v);
  }
  return out;
}


// Σ from -0.0 of the weights of the edges the two-set walk from `a` takes, in walk order.
template <class Store>
std::variant<double, UnusableCutWeight> weighted_walk_sum(const Store& g, const detail::DenseNodeSet& a,
                                                          const std::vector<std::uint8_t>& b_flags,
                                                          std::string_view weight) {
  const detail::RowEdgeMaps maps(g);
  double sum = -0.0;
  std::optional<UnusableCutWeight> refused;
  two_set_walk(g, a, b_flags, [&](std::uint64_t u, std::uint64_t v, std::size_t k) {
    if (refused) return;
    const std::optional<double> w = detail::cut_weight(maps.at(u, k, v), weight);
    if (!w) refused = UnusableCutWeight{u, v};
    else sum += *w;
  });
  if (refused) return *refused;
  return sum;
}

std::uint64_t undirected_cut_count(const qvx_classes::Graph& g, const detail::DenseNodeSet& s,
                                   const std::vector<std::uint8_t>& t_flags) {
  const detail::IndexRows rows = detail::out_rows(g);
  std::uint64_t count = 0;
  // Without branches on the flags, which a random set makes unpredictable: v outside S counts when
  // in T; both ends in S (the pair met twice, decided once, from the lower index) when either is
  // in T; a self-loop when u is in T.
  for (const std::uint64_t u : s.list) {
    const unsigned tu = t_flags[u];
    for (const std::uint64_t v : rows.row(u)) {
      const unsigned in_s = s.flags[v], tv = t_flags[v];
      const unsigned outside = tv & (in_s ^ 1u);
      const unsigned inside = in_s & static_cast<unsigned>(u < v) & (tu | tv);
      const unsigned loop = static_cast<unsigned>(v == u) & tu;
      count += outside | inside | loop;
    }
  }
  return count;
}

// Out-edges of A taken when v is in B, or v is in A and u is in B.
std::uint64_t directed_boundary_edge_count(const qvx_classes::DiGraph& g, const detail::DenseNodeSet& a,
                                           const std::vector<std::uint8_t>& b_flags) {
  // The two-set walk's rule, without branches on the flags.
  const detail::IndexRows rows = detail::out_rows(g);
  std::uint64_t count = 0;
  for (const std::uint64_t u : a.list) {
    const unsigned bu = b_flags[u];
    for (const std::uint64_t v : rows.row(u)) count += b_flags[v] | (a.flags[v] & bu);
  }
  return count;
}

template <class Store>
CutSizeResult cut_of(const Store& g, const detail::DenseNodeSet& s, const detail::DenseNodeSet& t,
                     std::optional<std::string_view> weight) {
  if (!weight) {
    if constexpr (kDirected<Store>)
      return static_cast<double>(directed_boundary_edge_count(g, s, t.flags) +
                                 directed_boundary_edge_count(g, t, s.flags));
    else
      return static_cast<double>(undirected_cut_count(g, s, t.flags));
  }
  const std::variant<double, UnusableCutWeight> first = weighted_walk_sum(g, s, t.flags, *weight);
  if constexpr (!kDirected<Store>) {
    return first;
  } else {
    if (std::holds_alternative<UnusableCutWeight>(first)) return first;
    const std::variant<double, UnusableCutWeight> second = weighted_walk_sum(g, t, s.flags, *weight);
    if (std::holds_alternative<UnusableCutWeight>(second)) return second;
    return std::get<double>(first) + std::get<double>(second);
  }
}

template <class Store>
CutSizeResult cut_size_of(const Store& g, CutKeys s, const std::vector<std::string>* t,
                          std::optional<std::string_view> weight) {
  const detail::DenseNodeSet a = detail::dense_node_set(g.node_table(), s);
  // Only the directed forms walk T's members.
  const bool t_walked = kDirected<Store>;
  return cut_of(g, a, detail::other_side(g.node_table(), a, t, t_walked), weight);
}

// Degrees summed over the distinct members (out-degrees when directed): an undirected self-loop
// counts twice, as in the degree.
template <class Store>
std::uint64_t unweighted_volume(const Store& g, const detail::DenseNodeSet& set) {
  const detail::IndexRows rows = detail::out_rows(g);
  std::uint64_t vol = 0;
  for (const std::uint64_t u : set.list) {
    const auto row = rows.row(u);
    vol += row.size();
    if constexpr (!kDirected<Store>)
      if (std::find(row.begin(), row.end(), u) != row.end()) ++vol;
  }
  return vol;
}

// Per member in first-appearance order, its subtotal from -0.0 over its row in row order (an
// undirected self-loop's weight added once more at the end, as the weighted degree does), added to
// a total from 0.0.
template <class Store>
std::variant<double, UnusableCutWeight> weighted_volume(const Store& g, const detail::DenseNodeSet& set,
                                                        std::string_view weight) {
  const detail::IndexRows rows = detail::out_rows(g);
  const detail::RowEdgeMaps maps(g);
  double total = 0.0;
  for (const std::uint64_t u : set.list) {
    double sub = -0.0;
    std::optional<double> loop;
    const auto row = rows.row(u);
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::uint64_t v = row[k];
      const std::optional<double> w = detail::cut_weight(maps.at(u, k, v), weight);
      if (!w) return UnusableCutWeight{u, v};
      sub += *w;
      if (v == u) loop = *w;
    }
    if constexpr (!kDirected<Store>)
      if (loop) sub += *loop;
    total += sub;
  }
  return total;
}

template <class Store>
NormalizedCutResult normalized_cut_of(const Store& g, CutKeys s, const std::vector<std::string>* t,
                                      std::optional<std::string_view> weight) {
  const detail::DenseNodeSet a = detail::dense_node_set(g.node_table(), s);
  const detail::DenseNodeSet b = detail::other_side(g.node_table(), a, t);
  double vol_s = 0.0, vol_t = 0.0;
  if (!weight) {
    vol_s = static_cast<double>(unweighted_volume(g, a));
    vol_t = static_cast<double>(unweighted_volume(g, b));
  } else {
    const std::variant<double, UnusableCutWeight> vs = weighted_volume(g, a, *weight);
    if (const auto* r = std::get_if<UnusableCutWeight>(&vs)) return *r;
    const std::variant<double, UnusableCutWeight> vt = weighted_volume(g, b, *weight);
    if (const auto* r = std::get_if<UnusableCutWeight>(&vt)) return *r;
    vol_s = std::get<double>(vs);
    vol_t = std::get<double>(vt);
  }
  if (vol_s == 0.0 || vol_t == 0.0) return std::optional<double>{};
  const CutSizeResult cut = cut_of(g, a, b, weight);
  if (const auto* r = std::get_if<UnusableCutWeight>(&cut)) return *r;
  return std::optional<double>((1.0 / vol_t + 1.0 / vol_s) * std::get<double>(cut));
}

}  // namespace

Pairs edge_boundary_kernel(const qvx_classes::Graph& g, CutKeys s, const std::vector<std::string>* t) {
  return boundary_pairs(g, s, t);
}
Pairs edge_boundary_directed_kernel(const qvx_classes::DiGraph& g, CutKeys s, const std::vector<std::string>* t) {
  return boundary_pairs(g, s, t);
}

CutSizeResult cut_size_kernel(const qvx_classes::Graph& g, CutKeys s, const std::vector<std::string>* t,
                              std::optional<std::string_view> weight) {
  return cut_size_of(g, s, t, weight);
}
CutSizeResult cut_size_directed_kernel(const qvx_classes::DiGraph& g, CutKeys s, const std::vector<std::string>* t,
                                       std::optional<std::string_view> weight) {
  return cut_size_of(g, s, t, weight);
}

NormalizedCutResult normalized_cut_size_kernel(const qvx_classes::Graph& g, CutKeys s,
                                               const std::vector<std::string>* t,
                                               std::optional<std::string_view> weight) {
  return normalized_cut_of(g, s, t, weight);
}
NormalizedCutResult normalized_cut_size_directed_kernel(const qvx_classes::DiGraph& g, CutKeys s,
                                                        const std::vector<std::string>* t,
                                                        std::optional<std::string_view> weight) {
  return normalized_cut_of(g, s, t, weight);
}

}  // namespace qvx::algo
