// Staged reads: walk orders by stable counting, and the fill of a store from a staged graph.

#include "readwrite/staged_graph.hpp"

#include <algorithm>
#include <string>

#include "classes/detail/huge_pages.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::io {

namespace {

// The scatter loops below read a bucket's next position and write where it points, both at random
// past a few hundred thousand nodes: a bucket's counter is asked for kFar edges ahead and the
// destination it names kNear edges ahead, so that the misses overlap.
constexpr std::size_t kNear = 16;
constexpr std::size_t kFar = 32;

template <class Key, class T>
void prefetch_scatter(const std::vector<StagedEdge>& edges, std::size_t i, const std::vector<std::size_t>& start, Key& key,
                      T* dest) {
  const std::size_t m = edges.size();
  if (i + kFar < m) qvx::runtime::detail::prefetch_line(start.data() + key(edges[i + kFar]));
  if (i + kNear < m) qvx::runtime::detail::prefetch_line(dest + start[key(edges[i + kNear])]);
}

// Where each bucket by key(edge) starts in a stable counting sort of the edges (n + 1 entries).
template <class Key>
std::vector<std::size_t> bucket_starts(const std::vector<StagedEdge>& edges, std::size_t n, Key& key) {
  std::vector<std::size_t> start(n + 1, 0);
  for (const auto& e : edges) {
    const std::uint64_t k = key(e);
    if (k >= n) qvx::internal_failure("a staged edge names a node of the read");
    ++start[k + 1];
  }
  for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  return start;
}

// Moves the edges into buckets by key(edge), stable; `oriented` turns each as the walk lists it.
// The bucket order is found first as positions (small writes), then the edges are moved out in it,
// each constructed in place: no scattered read of a destination.
template <class Key, class Orient>
std::vector<StagedEdge> bucket_by(std::vector<StagedEdge>&& edges, std::size_t n, Key&& key, Orient&& oriented,
                                  std::vector<std::uint8_t>* counts = nullptr) {
  const std::size_t m = edges.size();
  std::vector<std::size_t> start = bucket_starts(edges, n, key);
  std::vector<std::size_t> order;
  order.reserve(m);
  qvx_classes::detail::advise_huge_pages_of(order);
  order.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    prefetch_scatter(edges, i, start, key, order.data());
    order[start[key(edges[i])]++] = i;
  }
  std::vector<std::size_t>().swap(start);
  constexpr std::size_t kAhead = 16;
  std::vector<StagedEdge> out;
  out.reserve(m);
  qvx_classes::detail::advise_huge_pages_of(out);
  for (std::size_t j = 0; j < m; ++j) {
    if (j + kAhead < m) __builtin_prefetch(&edges[order[j + kAhead]]);
    StagedEdge& e = edges[order[j]];
    const auto [a, b] = oriented(std::get<0>(e), std::get<1>(e));
    out.emplace_back(a, b, std::move(std::get<2>(e)));
  }
  if (counts != nullptr) {
    std::vector<std::uint8_t> moved(m);
    for (std::size_t j = 0; j < m; ++j) moved[j] = (*counts)[order[j]];
    *counts = std::move(moved);
  }
  return out;
}

// The walk of edges that all hold empty maps between fewer than 2^32 nodes, sorted as packed
// (first, second) words: one small scattered write per edge, the tuples then made in order.
template <class Key, class Orient>
std::vector<StagedEdge> bucket_plain(const std::vector<StagedEdge>& edges, std::size_t n, Key&& key, Orient&& oriented,
                                     bool may_repeat) {
  const std::size_t m = edges.size();
  std::vector<std::size_t> start = bucket_starts(edges, n, key);
  std::vector<std::uint64_t> packed(m);
  for (std::size_t i = 0; i < m; ++i) {
    prefetch_scatter(edges, i, start, key, packed.data());
    const StagedEdge& e = edges[i];
    const auto [a, b] = oriented(std::get<0>(e), std::get<1>(e));
    packed[start[key(e)]++] = a << 32 | b;
  }
  std::vector<std::size_t>().swap(start);
  std::vector<StagedEdge> out;
  out.reserve(m);
  if (!may_repeat) {
    for (const std::uint64_t p : packed) out.emplace_back(p >> 32, p & 0xFFFFFFFFu, AttrMap());
    return out;
  }
  // Within a group every edge shares its first end: a repeat is found by its second end alone,
  // stamped with the group it was last seen in (the maps are empty: nothing to merge).
  std::vector<std::uint32_t> seen_in(n, 0xFFFFFFFFu);
  for (std::size_t j = 0; j < m; ++j) {
    if (j + kNear < m) qvx::runtime::detail::prefetch_line(seen_in.data() + (packed[j + kNear] & 0xFFFFFFFFu));
    const std::uint64_t p = packed[j];
    const auto a = static_cast<std::uint32_t>(p >> 32), b = static_cast<std::uint32_t>(p);
    if (seen_in[b] == a) continue;
    seen_in[b] = a;
    out.emplace_back(a, b, AttrMap());
  }
  return out;
}

bool all_plain(const std::vector<StagedEdge>& edges, std::size_t n) {
  if (n >= 0xFFFFFFFFu) return false;
  for (const auto& e : edges)
    if (!std::get<2>(e).empty()) return false;
  return true;
}

std::uint64_t lower_end(const StagedEdge& e) { return std::min(std::get<0>(e), std::get<1>(e)); }
std::pair<std::uint64_t, std::uint64_t> low_high(std::uint64_t a, std::uint64_t b) { return {std::min(a, b), std::max(a, b)}; }

}  // namespace

namespace {

std::vector<StagedEdge> undirected_walk(std::vector<StagedEdge>&& edges, std::size_t n, bool may_repeat,
                                        std::vector<std::uint8_t>* counts) {
  if (counts != nullptr && counts->size() != edges.size()) qvx::internal_failure("one staged map count per edge");
  if (all_plain(edges, n)) {
    std::vector<StagedEdge> out = bucket_plain(edges, n, lower_end, low_high, may_repeat);
    std::vector<StagedEdge>().swap(edges);
    if (counts != nullptr) counts->assign(out.size(), 0);
    return out;
  }
  std::vector<StagedEdge> out = bucket_by(
      std::move(edges), n, [](const StagedEdge& e) { return std::min(std::get<0>(e), std::get<1>(e)); },
      [](std::uint64_t a, std::uint64_t b) { return std::pair{std::min(a, b), std::max(a, b)}; }, counts);
  std::vector<StagedEdge>().swap(edges);
  if (!may_repeat || out.empty()) return out;
  // Within a group every edge shares its lower end: a repeat is found by its higher end alone,
  // stamped with the group it was last seen in.
  struct Seen {
    std::uint64_t group = ~std::uint64_t{0};
    std::size_t kept_at = 0;
  };
  std::vector<Seen> seen(n);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i + kNear < out.size()) qvx::runtime::detail::prefetch_line(seen.data() + std::get<1>(out[i + kNear]));
    const std::uint64_t lo = std::get<0>(out[i]);
    Seen& s = seen[std::get<1>(out[i])];
    if (s.group == lo) {
      AttrMap& into = std::get<2>(out[s.kept_at]);
      qvx_classes::detail::merge_into(into, std::move(std::get<2>(out[i])));
      if (counts != nullptr) (*counts)[s.kept_at] = staged_map_count(into.size());
      continue;
    }
    s = Seen{lo, kept};
    if (kept != i) {
      out[kept] = std::move(out[i]);
      if (counts != nullptr) (*counts)[kept] = (*counts)[i];
    }
    ++kept;
  }
  out.resize(kept);
  if (counts != nullptr) counts->resize(kept);
  return out;
}

}  // namespace

std::vector<StagedEdge> undirected_walk_order(std::vector<StagedEdge>&& edges, std::size_t n, bool may_repeat) {
  return undirected_walk(std::move(edges), n, may_repeat, nullptr);
}

std::vector<StagedEdge> undirected_walk_order(std::vector<StagedEdge>&& edges, std::size_t n, bool may_repeat,
                                              std::vector<std::uint8_t>& counts) {
  return undirected_walk(std::move(edges), n, may_repeat, &counts);
}

std::vector<StagedEdge> directed_walk_order(std::vector<StagedEdge>&& edges, std::size_t n) {
  if (all_plain(edges, n)) {
    std::vector<StagedEdge> out = bucket_plain(
        edges, n, [](const StagedEdge& e) { return std::get<0>(e); },
        [](std::uint64_t a, std::uint64_t b) { return std::pair{a, b}; }, false);
    std::vector<StagedEdge>().swap(edges);
    return out;
  }
  return bucket_by(
      std::move(edges), n, [](const StagedEdge& e) { return std::get<0>(e); },
      [](std::uint64_t a, std::uint64_t b) { return std::pair{a, b}; });
}

namespace {

template <class Store>
void fill(ReadReport<Store>& report) {
  if (!report.staged) return;
  StagedGraph g = std::move(*report.staged);
  report.staged.reset();
  if (report.store.node_count() != 0) qvx::internal_failure("a staged graph fills an empty store");
  // The batches below write their records into the store's policy: the reader's is put back after.
  qvx::runtime::RuntimePolicy policy = report.store.runtime_policy().clone();
  std::vector<std::pair<std::string, AttrMap>> nodes;
  nodes.reserve(g.names.size());
  for (std::size_t i = 0; i < g.names.size(); ++i)
    nodes.emplace_back(std::string(g.names[i]), i < g.node_attrs.size() ? std::move(g.node_attrs[i]) : AttrMap());
  report.store.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  report.store.extend_index_attr_edges_unrecorded(std::move(g.edges));
  report.store.set_runtime_policy(std::move(policy));
}

}  // namespace

void fill_store_from_staged(ReadReport<qvx_classes::Graph>& report) { fill(report); }
void fill_store_from_staged(ReadReport<qvx_classes::DiGraph>& report) { fill(report); }

}  // namespace qvx::io
