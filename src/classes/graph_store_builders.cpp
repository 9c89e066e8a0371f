// Bulk builders of the Graph store: complete graphs, grids and Kneser graphs, built in one pass with
// every order fixed by construction.

#include <algorithm>
#include <charconv>
#include <new>
#include <stdexcept>
#include <string>

#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/huge_pages.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/tuple_name_run.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory_room.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;

namespace {

constexpr std::uint64_t kMax = ~std::uint64_t{0};

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kMax : r;
}
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept { return b > kMax - a ? kMax : a + b; }

std::string decimal(std::uint64_t v) { return std::move(qvx::runtime::index_label(v)).into_string(); }

// A graph too large for memory is an ordinary error of the call, not the end of the process.
template <class F>
Graph build_or_memory_error(const char* what, F&& build) {
  try {
    return build();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  qvx::throw_error(qvx::ErrorKind::Memory, std::string("not enough memory to build ") + what);
}

// The row-walk edge list: each edge once, from its endpoint walked first, in row order.
std::vector<SlotPair> row_walk_edges(const std::vector<Row>& rows) {
  std::vector<SlotPair> out;
  std::size_t entries = 0;
  for (const Row& r : rows) entries += r.size();
  out.reserve(entries / 2 + 1);
  for (std::uint64_t i = 0; i < rows.size(); ++i)
    for (std::uint64_t j : rows[i])
      if (j >= i) out.emplace_back(i, j);
  return out;
}

std::vector<Row> path_or_cycle_factor(std::uint64_t c, bool periodic) {
  std::vector<Row> rows(c);
  for (std::uint64_t i = 0; i + 1 < c; ++i) {
    rows[i].push_back(i + 1);
    rows[i + 1].push_back(i);
  }
  if (periodic && c == 1) rows[0].push_back(0);
  // For c == 2 the closing edge is the one already present.
  if (periodic && c > 2) {
    rows[c - 1].push_back(0);
    rows[0].push_back(c - 1);
  }
  return rows;
}

}  // namespace

Graph Graph::complete_graph(CompatibilityMode mode, std::uint64_t n) {
  return build_or_memory_error("the complete graph", [&] {
    const std::uint64_t e = sat_mul(n, n == 0 ? 0 : n - 1) / 2;
    if (!qvx::runtime::graph_fits(n, e)) throw std::bad_alloc();
    Graph g(mode);
    std::vector<std::string> names;
    names.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) names.push_back(decimal(i));
    g.nodes_ = NodeTable::from_names(std::move(names));
    g.node_attr_maps_.resize(n);
    std::vector<Row>& rows = g.adj_.rows_mut();
    rows.resize(n);
    for (Row& r : rows) r.reserve(n - 1);
    g.edge_flipped_.reserve(e);
    // Every pair once: the index is left to the first lookup.
    g.edge_store_.reserve_entries(e);
    qvx::runtime::InterruptTicker ticker;
    for (std::uint64_t i = 0; i < n; ++i) {
      ticker.advance(n - i);
      for (std::uint64_t j = i + 1; j < n; ++j) {
        rows[i].push_back(j);
        rows[j].push_back(i);
        g.push_orientation(SlotPair{i, j});
        g.edge_store_.append_new(SlotPair{i, j});
      }
    }
    g.revision_ = sat_add(n, e);
    EvidenceTerms ev;
    ev.push_back(detail::term("nodes", detail::count_text(n), 0.0));
    g.record_decision(RecordText::fixed("complete_graph_bulk"), false, std::move(ev), 0.0);
    return g;
  });
}

Graph Graph::grid_2d(CompatibilityMode mode, std::uint64_t m, std::uint64_t n) {
  return build_or_memory_error("the grid", [&] {
    const std::uint64_t nodes = sat_mul(m, n);
    const std::uint64_t down = sat_mul(m == 0 ? 0 : m - 1, n), across = sat_mul(n == 0 ? 0 : n - 1, m);
    const std::uint64_t e = sat_add(down, across);
    if (!qvx::runtime::graph_fits(nodes, e)) throw std::bad_alloc();
    Graph g(mode);
    if (nodes != 0) {
      const std::uint64_t sides[2] = {m, n};
      detail::TupleNameRun names(sides);
      g.nodes_ = *NodeTable::from_name_run(nodes, [&](std::size_t) { return names.next(); }, true);
    }
    detail::take_kept_block(g.node_attr_maps_, static_cast<std::size_t>(nodes));
    detail::reserve_more_advised(g.node_attr_maps_, nodes);
    g.node_attr_maps_.resize(nodes);
    // The edges go in as every (i, j) linked to (i - 1, j), then every (i, j) to (i, j - 1), each
    // read from (i, j): a row lists up, down, left, right, and every edge reads from its higher slot.
    // Every row fits its inline room, so each is written once, in slot order.
    std::vector<Row>& rows = g.adj_.rows_mut();
    detail::take_kept_block(rows, static_cast<std::size_t>(nodes));
    detail::reserve_more_advised(rows, nodes);
    RowEntry row[4];
    for (std::uint64_t i = 0; i < m; ++i)
      for (std::uint64_t j = 0; j < n; ++j) {
        const std::uint64_t v = i * n + j;
        std::size_t k = 0;
        if (i > 0) row[k++] = static_cast<RowEntry>(v - n);
        if (i + 1 < m) row[k++] = static_cast<RowEntry>(v + n);
        if (j > 0) row[k++] = static_cast<RowEntry>(v - 1);
        if (j + 1 < n) row[k++] = static_cast<RowEntry>(v + 1);
        rows.emplace_back(row, row + k);
      }
    // The edges are distinct and their slots are the node table's (which refuses slots past the
    // stored range): they go in without their index, which the first lookup builds in one pass.
    // Room for both runs at once: the second would otherwise move the first to a block twice its size.
    g.edge_store_.reserve_entries(static_cast<std::size_t>(e));
    g.edge_store_.append_new_run(down, [&](std::size_t k) { return SlotPair{k, k + n}; });
    std::uint64_t at = 1;  // (i, j) of the next edge across, as the slot i * n + j
    std::uint64_t j = 1;
    g.edge_store_.append_new_run(across, [&](std::size_t) {
      const SlotPair key{at - 1, at};
      if (++j < n) {
        ++at;
      } else {
        j = 1;
        at += 2;
      }
      return key;
    });
    g.edge_flipped_.assign(e, true);
    g.revision_ = sat_add(nodes, e);
    EvidenceTerms ev;
    ev.push_back(detail::term("nodes", detail::count_text(nodes), 0.0));
    g.record_decision(RecordText::fixed("grid_2d_bulk"), false, std::move(ev), 0.0);
    return g;
  });
}

Graph Graph::grid_nd(CompatibilityMode mode, const std::vector<std::uint64_t>& sizes, const std::vector<bool>& periodic) {
  if (sizes.size() != periodic.size())
    throw FailClosed("grid_nd", "periodic flag count " + decimal(periodic.size()) + " does not match dimension count " +
                                    decimal(sizes.size()));
  if (sizes.empty()) return Graph(mode);
  // The node count is checked before any factor is built, so an impossible grid allocates nothing.
  std::uint64_t count = sizes[0];
  for (std::size_t w = 1; w < sizes.size(); ++w) {
    std::uint64_t next;
    if (__builtin_mul_overflow(count, sizes[w], &next))
      throw FailClosed("grid_nd", "node count overflow during cartesian product");
    count = next;
  }
  return build_or_memory_error("the grid", [&] {
    if (!qvx::runtime::graph_fits(count, 0)) throw std::bad_alloc();
    const bool open = std::none_of(periodic.begin(), periodic.end(), [](bool p) { return p; }) &&
                      std::none_of(sizes.begin(), sizes.end(), [](std::uint64_t s) { return s == 0; });
    if (open && sizes.size() >= 2) {
      // Without a periodic dimension the product below ends in rows known point by point (dimension
      // k steps by stride k, the first fastest): the lower neighbours in increasing order, then the
      // higher ones from the last dimension to the first, each row written once where it stands.
      const std::size_t d = sizes.size();
      std::vector<std::uint64_t> stride(d, 1);
      for (std::size_t k = 1; k < d; ++k) stride[k] = stride[k - 1] * sizes[k - 1];
      std::uint64_t e = 0;
      for (const std::uint64_t side : sizes) e = sat_add(e, count / side * (side - 1));
      if (!qvx::runtime::graph_fits(count, e)) throw std::bad_alloc();
      Graph g(mode);
      std::vector<std::uint64_t> sides(sizes.rbegin(), sizes.rend());
      detail::TupleNameRun names(sides);
      g.nodes_ = *NodeTable::from_name_run(count, [&](std::size_t) { return names.next(); }, true);
      detail::take_kept_block(g.node_attr_maps_, static_cast<std::size_t>(count));
      g.node_attr_maps_.resize(count);
      std::vector<Row>& rows = g.adj_.rows_mut();
      detail::take_kept_block(rows, static_cast<std::size_t>(count));
      detail::reserve_more_advised(rows, count);
      std::vector<std::uint64_t> c(d, 0);
      std::vector<RowEntry> row(2 * d);
      for (std::uint64_t v = 0; v < count; ++v) {
        std::size_t k = 0;
        for (std::size_t w = d; w-- > 0;)
          if (c[w] > 0) row[k++] = static_cast<RowEntry>(v - stride[w]);
        for (std::size_t w = d; w-- > 0;)
          if (c[w] + 1 < sizes[w]) row[k++] = static_cast<RowEntry>(v + stride[w]);
        rows.emplace_back(row.data(), row.data() + k);
        for (std::size_t w = 0; w < d && ++c[w] == sizes[w]; ++w) c[w] = 0;
      }
      // The row walk: each edge from its lower end, in row order.
      std::uint64_t v = 0;
      std::size_t k = 0;
      g.edge_store_.reserve_entries(static_cast<std::size_t>(e));
      g.edge_store_.append_new_run(e, [&](std::size_t) {
        while (true) {
          const Row& r = rows[v];
          while (k < r.size() && r[k] < v) ++k;
          if (k < r.size()) return SlotPair{v, r[k++]};
          ++v;
          k = 0;
        }
      });
      g.edge_flipped_.assign(e, false);
      g.revision_ = sat_add(count, e);
      EvidenceTerms ev;
      ev.push_back(detail::term("nodes", detail::count_text(count), 0.0));
      g.record_decision(RecordText::fixed("grid_nd_bulk"), false, std::move(ev), 0.0);
      return g;
    }
    std::vector<Row> cur = path_or_cycle_factor(sizes[0], periodic[0]);
    for (std::size_t w = 1; w < sizes.size(); ++w) {
      const std::uint64_t gn = cur.size();
      if (gn == 0 || sizes[w] == 0) {
        cur.clear();
        continue;
      }
      const std::vector<Row> h = path_or_cycle_factor(sizes[w], periodic[w]);
      const std::vector<SlotPair> eh = row_walk_edges(h);
      const std::vector<SlotPair> eg = row_walk_edges(cur);
      std::vector<Row> next(sizes[w] * gn);
      // Edges along one dimension never coincide with edges along another; only self-loops (from a
      // periodic factor of size 1 in both) can meet twice.
      std::vector<bool> looped(next.size(), false);
      auto add = [&](std::uint64_t u, std::uint64_t v) {
        if (u == v) {
          if (looped[u]) return;
          looped[u] = true;
          next[u].push_back(u);
          return;
        }
        next[u].push_back(v);
        next[v].push_back(u);
      };
      for (const auto& [a, b] : eh)
        for (std::uint64_t x = 0; x < gn; ++x) add(a * gn + x, b * gn + x);
      for (std::uint64_t s = 0; s < h.size(); ++s)
        for (const auto& [a, b] : eg) add(a + s * gn, b + s * gn);
      cur = std::move(next);
    }
    const std::uint64_t n = cur.size();
    Graph g(mode);
    if (sizes.size() == 1) {
      g.nodes_.reserve(n);
      for (std::uint64_t x = 0; x < n; ++x) g.nodes_.insert_slot(decimal(x));
    } else if (n != 0) {
      // Node x's coordinates, first dimension first, are its digits in the mixed radix of the sizes
      // with the first dimension fastest: the names list the last dimension first.
      std::vector<std::uint64_t> sides(sizes.rbegin(), sizes.rend());
      detail::TupleNameRun names(sides);
      g.nodes_ = *NodeTable::from_name_run(n, [&](std::size_t) { return names.next(); }, true);
    }
    detail::take_kept_block(g.node_attr_maps_, static_cast<std::size_t>(n));
    g.node_attr_maps_.resize(n);
    // The edges are the row walk of the product's rows: each edge once, from its endpoint walked
    // first, in row order, read from that endpoint. Listed in that order, they leave in the row of v
    // first its neighbours below v, in increasing order (their rows come first), then its own walk
    // (neighbours at or above v, v itself once for a self-loop) in product row order: each row is
    // put in that order where it stands.
    std::uint64_t edge_count = 0;
    std::vector<RowEntry> high;
    for (std::uint64_t v = 0; v < n; ++v) {
      Row& r = cur[v];
      high.clear();
      std::size_t low = 0;
      for (const RowEntry x : r) {
        if (x < v)
          r[low++] = x;
        else
          high.push_back(x);
      }
      std::sort(r.begin(), r.begin() + low);
      std::copy(high.begin(), high.end(), r.begin() + low);
      edge_count += high.size();
      if (std::find(high.begin(), high.end(), static_cast<RowEntry>(v)) != high.end()) g.may_have_self_loops_ = true;
    }
    std::uint64_t v = 0;
    std::size_t k = 0;
    auto next_high = [&] {
      // The next entry at or above its row's own slot, rows in slot order.
      while (true) {
        const Row& r = cur[v];
        while (k < r.size() && r[k] < v) ++k;
        if (k < r.size()) return SlotPair{v, r[k++]};
        ++v;
        k = 0;
      }
    };
    g.edge_store_.append_new_run(edge_count, [&](std::size_t) { return next_high(); });
    g.edge_flipped_.assign(edge_count, false);
    g.adj_.rows_mut() = std::move(cur);
    g.revision_ = sat_add(n, edge_count);
    EvidenceTerms ev;
    ev.push_back(detail::term("nodes", detail::count_text(n), 0.0));
    g.record_decision(RecordText::fixed("grid_nd_bulk"), false, std::move(ev), 0.0);
    return g;
  });
}

namespace {

// C(n, k), or the largest value when it passes 64 bits.
std::uint64_t subset_count(std::uint64_t n, std::uint64_t k) noexcept {
  if (k > n) return 0;
  if (k > n - k) k = n - k;
  unsigned __int128 c = 1;
  for (std::uint64_t i = 1; i <= k; ++i) {
    c = c * (n - k + i) / i;  // C(n - k + i, i), exact
    if (c > kMax) return kMax;
  }
  return static_cast<std::uint64_t>(c);
}

// All k-subsets of 0..n-1 in lexicographic order, as one flat vector of k entries each.
std::vector<std::uint64_t> lex_subsets(std::uint64_t n, std::uint64_t k) {
  std::vector<std::uint64_t> out;
  if (k > n) return out;
  std::vector<std::uint64_t> c(k);
  for (std::uint64_t i = 0; i < k; ++i) c[i] = i;
  while (true) {
    out.insert(out.end(), c.begin(), c.end());
    if (k == 0) break;
    std::uint64_t p = k;
    while (p > 0 && c[p - 1] == n - k + (p - 1)) --p;
    if (p == 0) break;
    ++c[p - 1];
    for (std::uint64_t q = p; q < k; ++q) c[q] = c[q - 1] + 1;
  }
  return out;
}

std::string subset_name(const std::uint64_t* s, std::uint64_t k) {
  std::string name = "(";
  for (std::uint64_t i = 0; i < k; ++i) {
    if (i) name += ", ";
    name += decimal(s[i]);
  }
  if (k == 1) name += ",";
  return name + ")";
}

}  // namespace

Graph Graph::kneser(CompatibilityMode mode, std::uint64_t n, std::uint64_t k) {
  return build_or_memory_error("the Kneser graph", [&] {
    // The subsets are listed whole: their count (and the edges') is checked against memory first.
    const std::uint64_t count_bound = subset_count(n, k), partner_bound = k > n ? 0 : subset_count(n - k, k);
    if (!qvx::runtime::items_fit(count_bound, sat_mul(k == 0 ? 1 : k, 8)) ||
        !qvx::runtime::graph_fits(count_bound, sat_mul(count_bound, partner_bound) / 2))
      throw std::bad_alloc();
    Graph g(mode);
    const std::vector<std::uint64_t> subsets = lex_subsets(n, k);
    const std::uint64_t count = k == 0 ? 1 : subsets.size() / k;
    if (k > n || k > n - k) {
      g.nodes_.reserve(count);
      for (std::uint64_t i = 0; i < count; ++i) g.nodes_.insert_slot(subset_name(subsets.data() + i * k, k));
      g.node_attr_maps_.resize(count);
      g.adj_.rows_mut().resize(count);
      g.revision_ = count;
      return g;
    }
    // binom[a][b] = C(a, b) for a <= n, b <= k; the lexicographic rank of a subset d is
    // C(n, k) - 1 - sum_p C(n - 1 - d_p, k - p).
    std::vector<std::vector<std::uint64_t>> binom(n + 1, std::vector<std::uint64_t>(k + 1, 0));
    for (std::uint64_t a = 0; a <= n; ++a) {
      binom[a][0] = 1;
      for (std::uint64_t b = 1; b <= std::min(a, k); ++b) binom[a][b] = binom[a - 1][b - 1] + (b <= a - 1 ? binom[a - 1][b] : 0);
    }
    const std::vector<std::uint64_t> partners = lex_subsets(n - k, k);
    const std::uint64_t partner_count = k == 0 ? 1 : partners.size() / k;
    std::vector<std::uint64_t> slot_of(count, kNoSlot);
    g.nodes_.reserve(count);
    std::vector<Row>& rows = g.adj_.rows_mut();
    auto touch = [&](std::uint64_t i) {
      if (slot_of[i] != kNoSlot) return slot_of[i];
      slot_of[i] = g.create_node(subset_name(subsets.data() + i * k, k), AttrMap());
      return slot_of[i];
    };
    std::vector<std::uint64_t> complement(n - k);
    std::vector<bool> in_set(n);
    qvx::runtime::InterruptTicker ticker;
    for (std::uint64_t i = 0; i < count; ++i) {
      ticker.advance(partner_count);
      const std::uint64_t* s = subsets.data() + i * k;
      std::fill(in_set.begin(), in_set.end(), false);
      for (std::uint64_t p = 0; p < k; ++p) in_set[s[p]] = true;
      std::uint64_t c = 0;
      for (std::uint64_t v = 0; v < n; ++v)
        if (!in_set[v]) complement[c++] = v;
      for (std::uint64_t t = 0; t < partner_count; ++t) {
        std::uint64_t rank = count - 1;
        for (std::uint64_t p = 0; p < k; ++p) rank -= binom[n - 1 - complement[partners[t * k + p]]][k - p];
        // Disjointness is symmetric: a partner ranked lower already met this subset.
        if (rank < i) continue;
        const std::uint64_t si = touch(i), sj = touch(rank);
        rows[si].push_back(sj);
        if (si != sj) rows[sj].push_back(si);
        g.push_orientation(SlotPair{si, sj});
        if (si == sj) g.may_have_self_loops_ = true;
        g.edge_store_.append_new(SlotPair{std::min(si, sj), std::max(si, sj)});  // each pair met once
      }
    }
    g.revision_ = sat_add(g.nodes_.live_count(), g.edge_store_.size());
    return g;
  });
}

}  // namespace qvx_classes
