#include "classes/multigraph_store.hpp"

#include <limits>

#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/keyed_row_adds.hpp"
#include "classes/detail/keyed_row_copies.hpp"
#include "classes/detail/reserve_more.hpp"

#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

MultiGraph::MultiGraph(CompatibilityMode mode) : runtime_policy_(mode), mode_(mode) {}

MultiGraph MultiGraph::with_policy(RuntimePolicy policy) {
  MultiGraph g(policy.mode());
  g.runtime_policy_ = std::move(policy);
  return g;
}

MultiGraph MultiGraph::clone() const {
  // Member by member as the copy constructor would (a fresh policy and empty caches), with the rows
  // copied loading ahead.
  MultiGraph out(mode_);
  out.nodes_ = nodes_;
  detail::copy_into_kept_block(out.node_attr_maps_, node_attr_maps_);
  // Pending rows stay pending in the copy: its edge store gives them as this one's does.
  rows_turn_.read_settled([&](bool pending) {
    out.rows_ = detail::copy_keyed_rows(rows_);
    out.rows_turn_.set_pending(pending);
  });
  out.edge_store_ = edge_store_;
  out.key_total_ = key_total_;
  out.revision_ = revision_;
  out.edge_count_ = edge_count_;
  return out;
}

void MultiGraph::advance_revision(std::uint64_t k) noexcept {
  if (k == 0) return;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  revision_ = revision_ > kMax - k ? kMax : revision_ + k;
}

void MultiGraph::reserve_nodes(std::size_t n, bool decimal_names) {
  ready_rows();
  if (decimal_names)
    nodes_.reserve_decimals(n);
  else
    nodes_.reserve(n);
  detail::reserve_more(node_attr_maps_, n);
  detail::reserve_more(rows(), n);
}

std::uint64_t MultiGraph::ensure_node_slot(std::string_view name) {
  ready_rows();
  if (auto s = nodes_.slot_of(name)) return *s;
  return create_node_slot(name);
}

std::uint64_t MultiGraph::create_node_slot(std::string_view name) {
  ready_rows();
  // Room first (grown as the appends would grow it): a node the table holds always has its row and
  // attribute map, however memory runs out.
  detail::reserve_more(rows(), 1);
  detail::reserve_more(node_attr_maps_, 1);
  const MultiNodeTable::Inserted ins = nodes_.insert_slot(name);
  if (ins.appended) {
    rows().emplace_back();
    node_attr_maps_.emplace_back();
  } else {
    node_attr_maps_[ins.slot] = AttrMap();
  }
  return ins.slot;
}

namespace {

bool merge_changes(const AttrMap& stored, const AttrMap& incoming) {
  for (const AttrMap::Entry& e : incoming)
    if (qvx::runtime::attr_map_differs_at(stored, e.key(), e.value())) return true;
  return false;
}

}  // namespace

MultiGraph::Upserted MultiGraph::upsert_node(std::string_view name, AttrMap attrs) {
  ready_rows();
  Upserted out{};
  auto existing = nodes_.slot_of(name);
  out.preexisting = existing.has_value();
  out.changed = !existing || (!attrs.empty() && merge_changes(node_attr_maps_[*existing], attrs));
  const std::uint64_t slot = existing ? *existing : ensure_node_slot(name);
  AttrMap& map = node_attr_maps_[slot];
  if (map.empty() && !existing)
    map = std::move(attrs);
  else if (!attrs.empty())
    map.extend(std::move(attrs));
  out.attr_count = map.size();
  return out;
}

void MultiGraph::add_row_key(MultiRow& row, std::uint64_t neighbor, std::uint64_t key) {
  auto [ks, inserted] = row.try_emplace(neighbor, key);
  if (!inserted) ks->add(key);
}

void MultiGraph::ready_row_key_removal(MultiRow& row, std::uint64_t neighbor, std::uint64_t key) {
  row.own_for_change();  // an emptied key set takes the entry out of the row
  if (KeySet* ks = row.get_mut(neighbor)) ks->ready_for_remove(key);
}

void MultiGraph::remove_row_key(MultiRow& row, std::uint64_t neighbor, std::uint64_t key) {
  KeySet* ks = row.get_mut(neighbor);
  if (ks && ks->remove(key)) row.shift_remove(neighbor);
}

bool MultiGraph::insert_keyed_edge(std::uint64_t u, std::uint64_t v, std::uint64_t key, AttrMap attrs) {
  ready_rows();
  if (u >= rows().size() || v >= rows().size()) qvx::internal_failure("index out of bounds");
  const SlotPair pair{u < v ? u : v, u < v ? v : u};
  KeyedCell* cell = edge_store_.get_mut(pair);
  const bool pair_new = cell == nullptr;
  if (!pair_new && !cell->insert(key, std::move(attrs))) return false;  // both rows list a known key already
  if (pair_new) edge_store_.try_emplace(pair, key, std::move(attrs));
  try {
    if (pair_new) {  // neither row lists the other end yet
      rows()[u].append_absent(v, key);
      if (u != v) rows()[v].append_absent(u, key);
    } else {
      add_row_key(rows()[u], v, key);
      if (u != v) add_row_key(rows()[v], u, key);
    }
  } catch (...) {
    // Memory ran out listing the key: it leaves the rows and the store, so no edge stays unlisted.
    detail::take_back_row_key(rows()[u], v, key);
    if (u != v) detail::take_back_row_key(rows()[v], u, key);
    if (pair_new)
      edge_store_.swap_remove(pair);  // the last pair
    else
      cell->remove(key);
    throw;
  }
  ++key_total_;
  return true;
}

DecisionAction MultiGraph::record_decision(std::string_view operation, double x, bool forced,
                                           EvidenceTerms&& evidence) {
  return runtime_policy_.record_decision(RecordText::fixed(operation), x, forced, std::move(evidence));
}

}  // namespace qvx_classes
