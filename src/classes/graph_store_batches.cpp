// Batch inserts of the Graph store: no per-item records, one summary record per call, one
// compaction and one reservation up front. Every batch whose values changed advances the revision,
// so revision-stamped caches never outlive a change.

#include <algorithm>

#include "classes/detail/graph_store_evidence.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;
using detail::count_text;
using detail::term;
using detail::merge_changes;

std::optional<std::uint64_t> Graph::resolve_or_create(std::string_view name, bool& created) {
  if (auto slot = nodes_.slot_of(name)) return slot;
  created = true;
  return create_node(name, AttrMap());
}

void Graph::record_edge_batch(std::uint64_t created_edges, bool changed) {
  if (created_edges == 0 && !changed) return;
  advance(created_edges);
  std::vector<EvidenceTerm> ev;
  ev.push_back(term("batch_edge_count", count_text(created_edges), -1.0));
  record_decision(RecordText::fixed("extend_edges_unrecorded"), false, std::move(ev), 0.0);
}

namespace {

void record_node_batch(Graph& g, std::string_view op, std::uint64_t created) {
  std::vector<qvx::runtime::EvidenceTerm> ev;
  ev.push_back(term("batch_node_count", count_text(created), -1.0));
  g.record_decision(RecordText::fixed(op), false, std::move(ev), 0.0);
}

}  // namespace

namespace {
std::string_view view_of(std::string_view v) { return v; }
std::string_view view_of(const qvx::runtime::IndexLabel& l) { return l.view(); }
}  // namespace

template <class NameAt>
void Graph::extend_plain_nodes(std::size_t count, NameAt&& name_at, const char* operation) {
  compact_if_holes();
  nodes_.reserve(count);
  node_attr_maps_.reserve(node_attr_maps_.size() + count);
  std::uint64_t created = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto name = name_at(i);
    const std::string_view n = view_of(name);
    if (nodes_.slot_of(n)) continue;
    create_node(n, AttrMap());
    ++created;
  }
  if (created == 0) return;
  advance(created);
  record_node_batch(*this, operation, created);
}

void Graph::extend_nodes_unrecorded(std::vector<std::string>&& names) {
  // The owned form copies like the borrowed one: the node table keeps its own compact texts.
  extend_plain_nodes(names.size(), [&](std::size_t i) { return std::string_view(names[i]); }, "extend_nodes_unrecorded");
}

void Graph::extend_nodes_unrecorded(std::span<const std::string_view> names) {
  extend_plain_nodes(names.size(), [&](std::size_t i) { return names[i]; }, "extend_nodes_unrecorded");
}

void Graph::extend_nodes_unrecorded(std::uint64_t count) {
  extend_plain_nodes(
      static_cast<std::size_t>(count), [](std::size_t i) { return qvx::runtime::index_label(i); },
      "extend_nodes_unrecorded");
}

void Graph::extend_nodes_with_attrs_unrecorded(std::vector<std::pair<std::string, AttrMap>>&& items) {
  compact_if_holes();
  nodes_.reserve(items.size());
  node_attr_maps_.reserve(node_attr_maps_.size() + items.size());
  std::uint64_t created = 0;
  bool merged_change = false;
  for (auto& [name, attrs] : items) {
    if (auto slot = nodes_.slot_of(name)) {
      AttrMap& stored = node_attr_maps_[*slot];
      if (!merged_change && merge_changes(stored, attrs)) merged_change = true;
      stored.extend(std::move(attrs));
      continue;
    }
    create_node(name, std::move(attrs));
    ++created;
  }
  // Merged values are a change too: one step per batch, so stamped caches go stale.
  if (merged_change) advance();
  if (created == 0) return;
  advance(created);
  record_node_batch(*this, "extend_nodes_with_attrs_unrecorded", created);
}

void Graph::extend_nodes_with_attrs_unrecorded(std::span<const std::string_view> names) {
  extend_plain_nodes(names.size(), [&](std::size_t i) { return names[i]; }, "extend_nodes_with_attrs_unrecorded");
}

void Graph::extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  compact_if_holes();
  nodes_.reserve(pairs.size());
  edge_store_.reserve(edge_store_.size() + pairs.size());
  edge_order_.reserve(edge_order_.size() + pairs.size());
  bool created_nodes = false;
  std::uint64_t created = 0;
  for (const auto& [u, v] : pairs) {
    const std::uint64_t su = *resolve_or_create(u, created_nodes);
    const std::uint64_t sv = u == v ? su : *resolve_or_create(v, created_nodes);
    if (emplace_edge(su, sv).second) ++created;
  }
  record_edge_batch(created, created_nodes);
}

void Graph::extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>&& pairs) {
  std::vector<std::pair<std::string_view, std::string_view>> views;
  views.reserve(pairs.size());
  for (const auto& [u, v] : pairs) views.emplace_back(u, v);
  extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>>(views));
}

void Graph::extend_attr_edges_unrecorded(std::vector<std::tuple<std::string, std::string, AttrMap>>&& items) {
  compact_if_holes();
  nodes_.reserve(items.size());
  edge_store_.reserve(edge_store_.size() + items.size());
  edge_order_.reserve(edge_order_.size() + items.size());
  bool created_nodes = false, attrs_changed = false;
  std::uint64_t created = 0;
  for (auto& [u, v, attrs] : items) {
    const std::uint64_t su = *resolve_or_create(u, created_nodes);
    const std::uint64_t sv = u == v ? su : *resolve_or_create(v, created_nodes);
    auto [stored, inserted] = emplace_edge(su, sv);
    if (inserted) {
      *stored = std::move(attrs);
      ++created;
    } else if (detail::merge_into(*stored, std::move(attrs))) {
      attrs_changed = true;
    }
  }
  if (attrs_changed) advance();
  record_edge_batch(created, attrs_changed || created_nodes);
}

namespace {

constexpr const char* kLeftIndex = "validated left node index";
constexpr const char* kRightIndex = "validated right node index";

}  // namespace

void Graph::extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs) {
  compact_if_holes();
  // Without holes a dense index is its slot.
  detail::validate_indices(nodes_, pairs, [](const auto& p) { return p; }, kLeftIndex, kRightIndex);
  edge_store_.reserve(edge_store_.size() + pairs.size());
  edge_order_.reserve(edge_order_.size() + pairs.size());
  std::uint64_t created = 0;
  for (const auto& [a, b] : pairs) {
    if (emplace_edge(a, b).second) ++created;
  }
  record_edge_batch(created, false);
}

void Graph::extend_index_edges_unrecorded(std::uint64_t a, std::uint64_t b) {
  const std::pair<std::uint64_t, std::uint64_t> one{a, b};
  extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>(&one, 1));
}

void Graph::extend_index_attr_edges_unrecorded(std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items) {
  compact_if_holes();
  detail::validate_indices(
      nodes_, items, [](const auto& t) { return std::pair{std::get<0>(t), std::get<1>(t)}; }, kLeftIndex, kRightIndex);
  edge_store_.reserve(edge_store_.size() + items.size());
  edge_order_.reserve(edge_order_.size() + items.size());
  std::uint64_t created = 0;
  bool attrs_changed = false;
  for (auto& [a, b, attrs] : items) {
    auto [stored, inserted] = emplace_edge(a, b);
    if (inserted) {
      *stored = std::move(attrs);
      ++created;
    } else if (detail::merge_into(*stored, std::move(attrs))) {
      attrs_changed = true;
    }
  }
  if (attrs_changed) advance();
  record_edge_batch(created, attrs_changed);
}

void Graph::extend_fresh_index_edges_unrecorded(std::vector<std::string>&& names,
                                                std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges) {
  if (nodes_.live_count() != 0 || adj_.size() != 0 || !edge_store_.empty() || !edge_order_.empty()) return;
  const std::uint64_t m = names.size();
  nodes_ = NodeTable::from_names(std::move(names));
  node_attr_maps_.assign(m, AttrMap());
  adj_.rows_mut().assign(m, Row());
  edge_store_.reserve(edges.size());
  edge_order_.reserve(edges.size());
  std::uint64_t created = 0;
  bool attrs_changed = false;
  for (auto& [a, b, attrs] : edges) {
    if (a >= m || b >= m) continue;
    auto [stored, inserted] = emplace_edge(a, b);
    if (inserted) {
      *stored = std::move(attrs);
      ++created;
    } else if (detail::merge_into(*stored, std::move(attrs))) {
      attrs_changed = true;
    }
  }
  // The nodes made here are a change as well; merged values add one step.
  advance(m);
  if (attrs_changed) advance();
  record_edge_batch(created, m > 0 || attrs_changed);
}

}  // namespace qvx_classes
