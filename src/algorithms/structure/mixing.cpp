// Degree pairs of the edges, mixing counts by degree and by attribute text, and neighbour-degree
// averages. Per-node values are computed once; the edges are walked once.

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include "algorithms/structure/cell_walk.hpp"
#include "algorithms/structure/detail.hpp"
#include "algorithms/structure/mixing.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

using structure_detail::loop_twice_degrees;
using structure_detail::pred_of;
using structure_detail::row_of;
using structure_detail::for_each_counted_edge;
using structure_detail::pair_times;
using structure_detail::succ_of;

struct PairHash {
  std::size_t operator()(const DegreePair& p) const noexcept {
    std::uint64_t h = p.first * 0x9E3779B97F4A7C15ull ^ (p.second + 0x632BE59BD9B4E019ull + (p.first << 6));
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
  }
};

// Counts in order of each key's first occurrence. Keys whose two components stay below `bound`
// are counted in a dense grid while bound^2 is small (the common case: few degrees, few colours),
// else in a hash map.
template <class Key>
class FirstSeenCounts {
 public:
  explicit FirstSeenCounts(std::uint64_t bound) : bound_(bound) {
    if (bound_ <= kGridSide) grid_.assign(bound_ * bound_, 0);
    else index_.reserve(1024);
  }
  template <class MakeKey>
  void add(const DegreePair& key, MakeKey&& make_key, std::uint64_t times = 1) {
    std::size_t at;
    if (!grid_.empty()) {
      std::uint32_t& cell = grid_[key.first * bound_ + key.second];
      if (cell == 0) {
        out_.emplace_back(make_key(), 0);
        cell = static_cast<std::uint32_t>(out_.size());
      }
      at = cell - 1;
    } else {
      auto [it, fresh] = index_.try_emplace(key, out_.size());
      if (fresh) out_.emplace_back(make_key(), 0);
      at = it->second;
    }
    out_[at].second += times;
  }
  std::vector<std::pair<Key, std::uint64_t>> take() { return std::move(out_); }

 private:
  static constexpr std::uint64_t kGridSide = 2048;  // a grid of at most 16 MiB
  std::uint64_t bound_;
  std::vector<std::uint32_t> grid_;  // 1 + the key's place in out_, 0 for unseen
  std::unordered_map<DegreePair, std::size_t, PairHash> index_;
  std::vector<std::pair<Key, std::uint64_t>> out_;
};

std::uint64_t bound_of(const std::vector<std::uint64_t>& values) {
  std::uint64_t top = 0;
  for (std::uint64_t v : values) top = std::max(top, v);
  return top + 1;
}

// Row sums of the pair counts: a self-loop once per loop.
std::vector<std::uint64_t> row_degrees(const qvx_classes::Graph& g, const PairCount* count, const RowCounts* laid) {
  std::vector<std::uint64_t> d(g.node_count());
  for (std::uint64_t i = 0; i < d.size(); ++i) {
    if (laid != nullptr) {
      const std::uint32_t* c = laid->row(i);
      for (std::size_t e = 0, len = row_of(g, i).size(); e < len; ++e) d[i] += c[e];
      continue;
    }
    if (count == nullptr) {
      d[i] = row_of(g, i).size();
      continue;
    }
    for (std::uint64_t w : row_of(g, i)) d[i] += (*count)(i, w);
  }
  return d;
}

// Degrees with a self-loop counting twice, parallel edges apart.
std::vector<std::uint64_t> counted_degrees(const qvx_classes::Graph& g, const PairCount* count, const RowCounts* laid) {
  if (count == nullptr && laid == nullptr) return loop_twice_degrees(g);
  std::vector<std::uint64_t> d(g.node_count());
  for (std::uint64_t i = 0; i < d.size(); ++i) {
    const std::uint32_t* c = laid != nullptr ? laid->row(i) : nullptr;
    for (std::uint64_t w : row_of(g, i)) d[i] += (w == i ? 2 : 1) * (c != nullptr ? *c++ : (*count)(i, w));
  }
  return d;
}

std::vector<std::uint64_t> out_degrees(const qvx_classes::DiGraph& g, const PairCount* count, const RowCounts* laid) {
  std::vector<std::uint64_t> d(g.node_count());
  for (std::uint64_t i = 0; i < d.size(); ++i) {
    const std::uint32_t* c = laid != nullptr ? laid->row(i) : nullptr;
    for (std::uint64_t t : succ_of(g, i)) d[i] += c != nullptr ? *c++ : pair_times(count, i, t);
  }
  return d;
}

std::vector<std::uint64_t> in_degrees(const qvx_classes::DiGraph& g, const PairCount* count, const RowCounts* laid) {
  std::vector<std::uint64_t> d(g.node_count());
  if (laid != nullptr) {
    // Integer sums: the arcs counted from their sources' rows.
    for (std::uint64_t s = 0; s < d.size(); ++s) {
      const std::uint32_t* c = laid->row(s);
      for (std::uint64_t t : succ_of(g, s)) d[t] += *c++;
    }
    return d;
  }
  for (std::uint64_t i = 0; i < d.size(); ++i)
    for (std::uint64_t s : pred_of(g, i)) d[i] += pair_times(count, s, i);
  return d;
}

}  // namespace

std::vector<DegreePair> node_degree_xy_kernel(const qvx_classes::Graph& g, const PairCount* count,
                                              const RowCounts* laid) {
  laid = laid_along(laid, g);
  const std::vector<std::uint64_t> len = row_degrees(g, count, laid);
  std::vector<DegreePair> out;
  out.reserve(g.edge_count());
  for_each_counted_edge(
      g, count, laid, [&] { out.clear(); },
      [&](std::uint64_t u, std::uint64_t v, std::uint64_t c) {
        for (; c > 0; --c) out.emplace_back(len[u], len[v]);
      });
  return out;
}

std::vector<DegreePair> node_degree_xy_directed_kernel(const qvx_classes::DiGraph& g, std::string_view x,
                                                       std::string_view y, const PairCount* count,
                                                       const RowCounts* laid) {
  laid = laid_along(laid, g);
  const std::vector<std::uint64_t> out_d = out_degrees(g, count, laid), in_d = in_degrees(g, count, laid);
  const auto pick = [&](std::string_view side, std::uint64_t i) {
    if (side == "in") return in_d[i];
    if (side == "out") return out_d[i];
    return in_d[i] + out_d[i];
  };
  std::vector<DegreePair> out;
  out.reserve(g.edge_count());
  for (std::uint64_t s = 0; s < out_d.size(); ++s) {
    const std::uint32_t* laid_row = laid != nullptr ? laid->row(s) : nullptr;
    for (std::uint64_t t : succ_of(g, s))
      for (std::uint64_t c = laid_row != nullptr ? *laid_row++ : pair_times(count, s, t); c > 0; --c)
        out.emplace_back(pick(x, s), pick(y, t));
  }
  return out;
}

std::vector<std::pair<DegreePair, std::uint64_t>> degree_mixing_kernel(const qvx_classes::Graph& g,
                                                                       const PairCount* count, const RowCounts* laid) {
  laid = laid_along(laid, g);
  const std::vector<std::uint64_t> d = counted_degrees(g, count, laid);
  const std::uint64_t bound = bound_of(d);
  if (bound <= std::numeric_limits<std::uint32_t>::max()) {
    // The degrees are the values the pairs are made of: the attribute walk counts them.
    return attribute_mixing_of_numbers(g, std::vector<std::uint32_t>(d.begin(), d.end()), bound, count, laid);
  }
  std::optional<FirstSeenCounts<DegreePair>> counts(std::in_place, bound);
  for_each_counted_edge(
      g, count, laid, [&] { counts.emplace(bound); },
      [&](std::uint64_t u, std::uint64_t v, std::uint64_t c) {
        const DegreePair uv{d[u], d[v]}, vu{d[v], d[u]};
        counts->add(uv, [&] { return uv; }, c);
        if (u != v) counts->add(vu, [&] { return vu; }, c);
      });
  return counts->take();
}

std::vector<std::pair<DegreePair, std::uint64_t>> degree_mixing_directed_kernel(const qvx_classes::DiGraph& g,
                                                                                const PairCount* count,
                                                                                const RowCounts* laid) {
  laid = laid_along(laid, g);
  const std::vector<std::uint64_t> out_d = out_degrees(g, count, laid), in_d = in_degrees(g, count, laid);
  FirstSeenCounts<DegreePair> counts(std::max(bound_of(out_d), bound_of(in_d)));
  for (std::uint64_t s = 0; s < out_d.size(); ++s) {
    const std::uint32_t* laid_row = laid != nullptr ? laid->row(s) : nullptr;
    for (std::uint64_t t : succ_of(g, s)) {
      const DegreePair key{out_d[s], in_d[t]};
      counts.add(key, [&] { return key; }, laid_row != nullptr ? *laid_row++ : pair_times(count, s, t));
    }
  }
  return counts.take();
}

std::vector<std::pair<TextPair, std::uint64_t>> attribute_mixing_kernel(const qvx_classes::Graph& g,
                                                                        std::string_view attribute,
                                                                        const PairCount* count) {
  // Every node's text, numbered by first occurrence in node order; pairs are counted by number.
  const std::vector<std::string_view> names = g.node_table().live_names();
  std::vector<std::string> texts;
  std::unordered_map<std::string, std::uint32_t> number_of;
  std::vector<std::uint32_t> number(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const qvx::runtime::AttrMap* attrs = g.node_attrs(names[i]);
    const qvx::runtime::CgseValue* v = attrs != nullptr ? attrs->get(attribute) : nullptr;
    std::string text = v != nullptr ? v->to_text() : std::string();
    auto [it, fresh] = number_of.try_emplace(text, static_cast<std::uint32_t>(texts.size()));
    if (fresh) texts.push_back(std::move(text));
    number[i] = it->second;
  }
  const auto counts = attribute_mixing_of_numbers(g, number, texts.size(), count);
  std::vector<std::pair<TextPair, std::uint64_t>> out;
  out.reserve(counts.size());
  for (const auto& [key, c] : counts) out.emplace_back(TextPair{texts[key.first], texts[key.second]}, c);
  return out;
}

namespace {

// Where the canonical walk (count_row_cells') first counts an entry in each cell, for the cells of
// the pairs of numbers `c` counts: the walk's prefix up to where every such pair, either way round,
// is met. A cell first met past that prefix stays unmet: the other orientation of its pair was met
// before it, and only the earlier of the two is read. False where the rows never meet some pair.
bool first_met_prefix(const qvx_classes::Graph& g, const std::vector<std::uint32_t>& number, std::uint64_t k,
                      const std::vector<std::uint64_t>& c, std::vector<std::uint64_t>& first) {
  std::vector<std::uint8_t> unmet(k * k, 0);
  std::uint64_t left = 0;
  for (std::uint64_t a = 0; a < k; ++a)
    for (std::uint64_t b = a; b < k; ++b)
      if (c[a * k + b] != 0) {
        unmet[a * k + b] = 1;
        ++left;
      }
  const std::vector<qvx_classes::Row>& rows = g.adj_indices();
  const std::uint64_t n = number.size();
  // Branch-free within a row, as count_row_cells walks (an entry behind its row's node weighs 0),
  // the stop tested once a row.
  for (std::uint64_t s = 0; s < n && left != 0; ++s) {
    const std::uint64_t a = number[s];
    std::uint64_t at = structure_detail::walk_place(s, 0);
    for (const qvx_classes::RowEntry t : rows[s]) {
      if (t >= n) qvx::internal_failure("index out of bounds");
      const std::uint64_t w = t >= s ? 1 : 0, b = number[t], cell = a * k + b;
      first[cell] = std::min(first[cell], w != 0 ? at : structure_detail::kNeverMet);
      const std::uint64_t pair = a < b ? a * k + b : b * k + a;
      const std::uint8_t hit = static_cast<std::uint8_t>(unmet[pair] & w);
      unmet[pair] = static_cast<std::uint8_t>(unmet[pair] - hit);
      left -= hit;
      ++at;
    }
  }
  return left == 0;
}

}  // namespace

std::vector<std::pair<DegreePair, std::uint64_t>> attribute_mixing_of_numbers(const qvx_classes::Graph& g,
                                                                              const std::vector<std::uint32_t>& number,
                                                                              std::uint64_t values,
                                                                              const PairCount* count,
                                                                              const RowCounts* laid) {
  if (number.size() != g.node_count()) qvx::internal_failure("one value number per node");
  laid = laid_along(laid, g);
  // Few values over rows without holes: the counts and where each cell is first met from the
  // branch-free walk, the pairs then put in the order the walk meets them.
  constexpr std::uint64_t kFastSide = 256;
  if ((count == nullptr || laid != nullptr) && values <= kFastSide && structure_detail::rows_walk_densely(g)) {
    const std::uint64_t k = values;
    std::vector<std::uint64_t> cells(k * k, 0), loops(k, 0), first(k * k, structure_detail::kNeverMet);
    // Below the pool's share of a walk the counts of few values come from the edge store's entries,
    // and the places where the walk first meets each cell from the prefix of the walk that meets
    // them all.
    // Few values: the prefix that meets every pair is short.
    constexpr std::uint64_t kEntriesSide = 16;
    const bool by_entries = count == nullptr && laid == nullptr && k <= kEntriesSide &&
                            structure_detail::edge_entries_on.load(std::memory_order_relaxed) &&
                            2 * g.edge_count() < structure_detail::kCellWalkParallelEntries &&
                            structure_detail::count_entry_cells(g, number.data(), k, cells.data(), loops.data());
    if (by_entries || structure_detail::count_row_cells(g, number, k, cells.data(), loops.data(), first.data(), laid)) {
      // Both orientations of an edge between two nodes, a self-loop once.
      std::vector<std::uint64_t> c(k * k, 0);
      std::uint64_t counted = 0;
      for (std::uint64_t a = 0; a < k; ++a)
        for (std::uint64_t b = 0; b < k; ++b) {
          c[a * k + b] = a == b ? 2 * cells[a * k + a] - loops[a] : cells[a * k + b] + cells[b * k + a];
          counted += c[a * k + b] != 0 ? 1 : 0;
        }
      // Rows that never meet a counted cell disagree with the store: its recovered walk below.
      if (!by_entries || first_met_prefix(g, number, k, c, first)) {
        // Where the walk first counts each cell: (a, b) at the first entry counted in it, (b, a) just
        // after the first entry counted in (a, b), a != b (a self-loop adds no reverse).
        struct Met {
          std::uint64_t place, after;  // walk_place, then 0 for the entry's own orientation, 1 for its reverse
          DegreePair cell;
        };
        std::vector<Met> met;
        met.reserve(counted);
        for (std::uint64_t a = 0; a < k; ++a)
          for (std::uint64_t b = 0; b < k; ++b) {
            if (c[a * k + b] == 0) continue;
            Met m{first[a * k + b], 0, {a, b}};
            if (a != b && first[b * k + a] < m.place) m = Met{first[b * k + a], 1, {a, b}};
            met.push_back(m);
          }
        std::sort(met.begin(), met.end(),
                  [](const Met& x, const Met& y) { return x.place != y.place ? x.place < y.place : x.after < y.after; });
        std::vector<std::pair<DegreePair, std::uint64_t>> out;
        out.reserve(counted);
        for (const Met& m : met) out.push_back({m.cell, c[m.cell.first * k + m.cell.second]});
        if (out.size() != counted) qvx::internal_failure("every counted cell met by the walk");
        return out;
      }
    }
  }
  std::optional<FirstSeenCounts<DegreePair>> counts(std::in_place, values);
  for_each_counted_edge(
      g, count, laid, [&] { counts.emplace(values); },
      [&](std::uint64_t u, std::uint64_t v, std::uint64_t c) {
        const std::uint64_t a = number[u], b = number[v];
        counts->add({a, b}, [&] { return DegreePair{a, b}; }, c);
        if (u != v) counts->add({b, a}, [&] { return DegreePair{b, a}; }, c);
      });
  return counts->take();
}

KernelOutput<std::vector<double>> average_neighbor_degree_kernel(const qvx_classes::Graph& g,
                                                                 const PairCount* count, const RowCounts* laid) {
  KernelOutput<std::vector<double>> out{{}, "average_neighbor_degree", "O(|V| * deg)"};
  const std::uint64_t n = g.node_count();
  laid = laid_along(laid, g);
  const std::vector<std::uint64_t> d = counted_degrees(g, count, laid);
  out.value.resize(n, 0.0);
  std::uint64_t read = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    if (d[j] == 0) continue;
    std::uint64_t sum = 0;
    const std::uint32_t* c = laid != nullptr ? laid->row(j) : nullptr;
    for (std::uint64_t w : row_of(g, j)) {
      sum += (c != nullptr ? *c++ : pair_times(count, j, w)) * d[w];
      ++read;
    }
    out.value[j] = static_cast<double>(sum) / static_cast<double>(d[j]);
  }
  out.nodes_touched = n;
  out.edges_scanned = read;
  return out;
}

std::vector<std::pair<std::uint64_t, double>> average_degree_connectivity_kernel(const qvx_classes::Graph& g,
                                                                                 const PairCount* count,
                                                                                 const RowCounts* laid) {
  std::vector<std::pair<std::uint64_t, double>> out;
  const std::uint64_t n = g.node_count();
  if (n == 0) return out;
  laid = laid_along(laid, g);
  const std::vector<std::uint64_t> d = counted_degrees(g, count, laid);
  std::uint64_t top = 0;
  for (std::uint64_t k : d) top = std::max(top, k);
  std::vector<double> sum(top + 1, 0.0);
  std::vector<std::uint64_t> norm(top + 1, 0);
  std::vector<std::uint8_t> present(top + 1, 0);
  for (std::uint64_t j = 0; j < n; ++j) {
    const std::uint64_t k = d[j];
    present[k] = 1;
    norm[k] += k;
    double s = -0.0;
    // Each parallel edge adds its end's degree on its own.
    const std::uint32_t* times_of = laid != nullptr ? laid->row(j) : nullptr;
    for (std::uint64_t w : row_of(g, j))
      for (std::uint64_t c = times_of != nullptr ? *times_of++ : pair_times(count, j, w); c > 0; --c)
        s += static_cast<double>(d[w]);
    sum[k] = s + sum[k];
  }
  for (std::uint64_t k = 0; k <= top; ++k)
    if (present[k] != 0) out.emplace_back(k, norm[k] != 0 ? sum[k] / static_cast<double>(norm[k]) : sum[k]);
  return out;
}

}  // namespace qvx::algo
