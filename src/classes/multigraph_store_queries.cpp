// Node, row and keyed-edge lookups of the MultiGraph store.

#include <algorithm>

#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

// Turns a slot taken from a row into its name. Removing a node also drops its slot from its
// neighbours' rows, so a slot without a name here means rows and node table disagree, which is an
// internal failure and not a missing result.
std::string_view MultiGraph::live_neighbor_name(std::uint64_t slot) const {
  auto name = nodes_.name_in_slot(slot);
  if (!name) qvx::internal_failure("row references a live slot");
  return *name;
}

// True when the name at position i reads as the decimal number i. One leading plus and leading
// zeros are accepted, so "+7" and "007" both match at position 7; a minus sign fails as a
// non-digit.
bool MultiGraph::node_index_matches_int(std::uint64_t i) const {
  auto name = node_at(i);
  // A lone "+" must be turned away here: with its sign stripped no digits remain, the loop would
  // leave value at 0, and it would match position 0.
  if (!name || name->empty() || *name == "+" || *name == "-") return false;
  std::string_view digits = *name;
  if (digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    // A number past 64 bits is refused before it can wrap: 18446744073709551616 passes the
    // multiplication but overflows on adding its last digit, 6.
    if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value))
      return false;
  }
  return value == i;
}

std::optional<std::vector<std::string_view>> MultiGraph::neighbors(std::string_view name) const {
  auto s = nodes_.slot_of(name);
  if (!s) return std::nullopt;
  std::vector<std::string_view> out;
  out.reserve(rows()[*s].size());
  for (const auto& e : rows()[*s]) out.push_back(live_neighbor_name(e.first));
  return out;
}

// Reads the row in place, one entry per call, so the graph and the row must outlive the iterator
// and stay unchanged while it runs.
std::optional<std::string_view> MultiGraph::RowNameIter::next() {
  if (pos_ >= row_->size()) return std::nullopt;
  return g_->live_neighbor_name(row_->at_position(pos_++).first);
}

std::optional<MultiGraph::RowNameIter> MultiGraph::row_names(std::string_view name) const {
  auto s = nodes_.slot_of(name);
  if (!s) return std::nullopt;
  return RowNameIter(this, &rows()[*s]);
}

std::optional<MultiGraph::AdjacencyIter> MultiGraph::adjacency_iter(std::string_view name) const {
  auto s = nodes_.slot_of(name);
  if (!s) return std::nullopt;
  return AdjacencyIter{&rows()[*s], &nodes_};
}

// A self-loop puts the node in its own row, so such a node is not an isolate; an unknown name also
// gives false.
bool MultiGraph::is_isolate(std::string_view name) const {
  auto s = nodes_.slot_of(name);
  return s && rows()[*s].empty();
}

std::vector<std::string> MultiGraph::isolates() const {
  std::vector<std::string> out;
  for (std::uint64_t s : nodes_.order()) {
    // Holes in the node order carry kNoSlot, which must not be used to index the rows.
    if (s == kNoSlot) continue;
    auto name = nodes_.name_in_slot(s);
    if (!name) qvx::internal_failure("live entry");
    if (rows()[s].empty()) out.emplace_back(*name);
  }
  return out;
}

const AttrMap* MultiGraph::node_attrs(std::string_view name) const {
  auto s = nodes_.slot_of(name);
  return s ? &node_attr_maps_[*s] : nullptr;
}

// The smaller slot goes first, the form under which the edge store keys pairs: ends in slots 7 and
// 3 give {3, 7} either way round. A result says only that both names exist, not that an edge joins
// them.
std::optional<SlotPair> MultiGraph::pair_of(std::string_view u, std::string_view v) const {
  auto su = nodes_.slot_of(u);
  if (!su) return std::nullopt;
  auto sv = u == v ? su : nodes_.slot_of(v);
  if (!sv) return std::nullopt;
  return SlotPair{std::min(*su, *sv), std::max(*su, *sv)};
}

const KeyedCell* MultiGraph::pair_cell(std::string_view u, std::string_view v) const {
  auto p = pair_of(u, v);
  if (!p) return nullptr;
  const KeyedCell* c = edge_store_.get(*p);
  // A cell without keys counts as no edge, so callers can take a non-null cell to hold at least
  // one key.
  return c && c->size() > 0 ? c : nullptr;
}

// Here i and j are node positions, not slots; they are translated first because the edge store is
// keyed by slot.
const KeyedCell* MultiGraph::pair_cell_dense(std::uint64_t i, std::uint64_t j) const {
  auto si = nodes_.slot_at(i);
  auto sj = nodes_.slot_at(j);
  if (!si || !sj) return nullptr;
  const KeyedCell* c = edge_store_.get(SlotPair{std::min(*si, *sj), std::max(*si, *sj)});
  return c && c->size() > 0 ? c : nullptr;
}

std::optional<std::vector<std::uint64_t>> MultiGraph::edge_keys(std::string_view u, std::string_view v) const {
  const KeyedCell* c = pair_cell(u, v);
  if (!c) return std::nullopt;
  return c->keys();
}

std::vector<std::uint64_t> MultiGraph::edge_keys_or_empty(std::string_view u, std::string_view v) const {
  const KeyedCell* c = pair_cell(u, v);
  return c ? c->keys() : std::vector<std::uint64_t>{};
}

// The attribute pointers lead into the store's own cell, so they are to be used before the next
// change to the graph.
std::optional<std::vector<std::pair<std::uint64_t, const AttrMap*>>> MultiGraph::keyed_edges_between(
    std::string_view u, std::string_view v) const {
  const KeyedCell* c = pair_cell(u, v);
  if (!c) return std::nullopt;
  std::vector<std::pair<std::uint64_t, const AttrMap*>> out;
  out.reserve(c->size());
  c->for_each([&](std::uint64_t k, const AttrMap& m) { out.emplace_back(k, &m); });
  return out;
}

const AttrMap* MultiGraph::edge_attrs(std::string_view u, std::string_view v, std::uint64_t key) const {
  const KeyedCell* c = pair_cell(u, v);
  return c ? c->get(key) : nullptr;
}

const AttrMap* MultiGraph::edge_attrs_dense(std::uint64_t i, std::uint64_t j, std::uint64_t key) const {
  const KeyedCell* c = pair_cell_dense(i, j);
  return c ? c->get(key) : nullptr;
}

}  // namespace qvx_classes
