// Read operations of the DiGraph store. All are const and safe under shared access; what they fill
// lazily sits in the node table's cells, the row tables' dense rows and the two stamped cells.

#include "classes/decimal_names.hpp"
#include "classes/detail/edge_admission.hpp"
#include "classes/detail/fresh_build_records.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/row_store_walk.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;

// Each edge sits in exactly one successor row, so the walk needs no visited flags: sources in slot
// order, each row in row order. `emit(s, t, attrs)` gets slots.
template <class Emit>
void DiGraph::source_major_walk(Emit&& emit) const {
  // The walk takes a row for each slot, so a row table shorter than the name table must stop here,
  // before anything is read past its end.
  if (succ_.size() < nodes_.slot_count()) qvx::internal_failure("index out of bounds");
  detail::walk_rows_with_store<detail::RowSide::Out>(nodes_, succ_.rows(), edge_store_, emit);
}

namespace {

// A row may name only live slots. A number past the table and a hole left by a removed node both
// count as a broken store and fail, so callers can use the name without testing it.
std::string_view live_target_name(const NodeTable& nodes, std::uint64_t t) {
  if (t >= nodes.slot_count()) qvx::internal_failure("index out of bounds");
  auto name = nodes.name_in_slot(t);
  if (!name) qvx::internal_failure("valid target slot");
  return *name;
}

// The dense table has an entry per slot; this guards the index before dense[t] is read. Unlike
// live_target_name it does not test for a hole.
void check_target_slot(const std::vector<std::uint64_t>& dense, std::uint64_t t) {
  if (t >= dense.size()) qvx::internal_failure("index out of bounds");
}

}  // namespace

void DiGraph::record_replayed_inserts() {
  static constexpr std::string_view kCreated[2] = {"source_autocreated", "target_autocreated"};
  detail::record_replayed_inserts(
      *this, nodes_, node_attr_maps_, runtime_policy_,
      [&](auto&& visit) {
        source_major_walk([&](std::uint64_t s, std::uint64_t t, const AttrMap* attrs) {
          // Called for its checks alone; the name is dropped. A bad target fails before visit sees
          // the edge.
          live_target_name(nodes_, t);
          visit(s, t, attrs);
        });
      },
      kCreated);
}

// Copies no attribute map: the triples point into the edge store, so they must not be kept across
// a change to the graph. The store size is the exact number of triples, as each edge is met once.
std::vector<EdgeTriple> DiGraph::edges_ordered() const {
  std::vector<EdgeTriple> out;
  out.reserve(edge_store_.size());
  source_major_walk([&](std::uint64_t s, std::uint64_t t, const AttrMap* attrs) {
    const std::string_view target = live_target_name(nodes_, t);
    out.push_back(EdgeTriple{*nodes_.name_in_slot(s), target, attrs});
  });
  return out;
}

// Copies names and attributes, so the result outlives later changes, at the price of two strings
// and a map per edge.
std::vector<OwnedEdgeTriple> DiGraph::edges_ordered_owned() const {
  std::vector<OwnedEdgeTriple> out;
  out.reserve(edge_store_.size());
  source_major_walk([&](std::uint64_t s, std::uint64_t t, const AttrMap* attrs) {
    const std::string_view target = live_target_name(nodes_, t);
    out.push_back(OwnedEdgeTriple{std::string(*nodes_.name_in_slot(s)), std::string(target), *attrs});
  });
  return out;
}

std::vector<DenseTriple> DiGraph::dense_edges_with_attrs() const {
  // Turns slot numbers into positions among live nodes. It is computed once up front, so each edge
  // costs two array reads.
  const std::vector<std::uint64_t> dense = detail::dense_positions(nodes_);
  std::vector<DenseTriple> out;
  out.reserve(edge_store_.size());
  source_major_walk([&](std::uint64_t s, std::uint64_t t, const AttrMap* attrs) {
    check_target_slot(dense, t);
    out.push_back(DenseTriple{dense[s], dense[t], attrs});
  });
  return out;
}

// The pairs hold dense positions, not slot numbers, in the same order as dense_edges_with_attrs.
std::vector<DensePair> DiGraph::edge_slot_pairs() const {
  const std::vector<std::uint64_t> dense = detail::dense_positions(nodes_);
  std::vector<DensePair> out;
  out.reserve(edge_store_.size());
  source_major_walk([&](std::uint64_t s, std::uint64_t t, const AttrMap*) {
    check_target_slot(dense, t);
    out.push_back(DensePair{dense[s], dense[t]});
  });
  return out;
}

std::shared_ptr<const CsrSnapshot> DiGraph::csr_snapshot() const {
  // The snapshot is kept under the revision, so a change that did not advance would keep serving
  // the old one. Asking for the predecessor rows inside the builder means a cache hit never has to
  // make them.
  return csr_cache_.get_or_build(revision_, [&] { return build_csr_snapshot(nodes_, succ_, pred_rows()); });
}

namespace {

// No value means the name is unknown; an empty vector means a node without neighbours.
std::optional<std::vector<std::string_view>> row_names_of(const NodeTable& nodes, const RowTable& rows,
                                                          std::string_view name) {
  auto slot = nodes.slot_of(name);
  if (!slot) return std::nullopt;
  if (*slot >= rows.size()) qvx::internal_failure("index out of bounds");
  const Row& row = rows.row(*slot);
  // All targets are range-checked before row_names turns them into names.
  for (std::uint64_t t : row)
    if (t >= nodes.slot_count()) qvx::internal_failure("index out of bounds");
  return rows.row_names(nodes, RowSpan(row.data(), row.size()));
}

// Gives 0 for a missing slot and for a hole, so a degree of 0 does not prove that the node exists.
std::uint64_t row_length(const NodeTable& nodes, const RowTable& rows, std::optional<std::uint64_t> slot) {
  if (!slot || !nodes.is_live(*slot)) return 0;
  if (*slot >= rows.size()) qvx::internal_failure("index out of bounds");
  return rows.row(*slot).size();
}

}  // namespace

std::optional<std::vector<std::string_view>> DiGraph::successors(std::string_view name) const {
  return row_names_of(nodes_, succ_, name);
}

// Reads through pred_rows() and not the table itself, since the predecessor rows may still be
// pending.
std::optional<std::vector<std::string_view>> DiGraph::predecessors(std::string_view name) const {
  return row_names_of(nodes_, pred_rows(), name);
}

// Returns null for an unknown name. The iterator walks the row in place, so the graph must not
// change while it is in use.
std::unique_ptr<RowNameIter> DiGraph::successor_iter(std::string_view name) const {
  auto slot = nodes_.slot_of(name);
  if (!slot) return nullptr;
  if (*slot >= succ_.size()) qvx::internal_failure("index out of bounds");
  const Row& row = succ_.row(*slot);
  return std::make_unique<RowNameIter>(nodes_, RowSpan(row.data(), row.size()));
}

// Like successor_iter, but yields slots; the cursor keeps a pointer to this graph and a view of
// its row, so it must not outlive either.
std::optional<SuccessorCursor> DiGraph::successor_slots(std::string_view name) const {
  auto slot = nodes_.slot_of(name);
  if (!slot) return std::nullopt;
  if (*slot >= succ_.size()) qvx::internal_failure("index out of bounds");
  const Row& row = succ_.row(*slot);
  return SuccessorCursor{RowSpan(row.data(), row.size()), this};
}

// A self-loop has one entry in each direction, so it adds 1 here and 1 to in_degree.
std::uint64_t DiGraph::out_degree(std::string_view name) const {
  return row_length(nodes_, succ_, nodes_.slot_of(name));
}

std::uint64_t DiGraph::in_degree(std::string_view name) const {
  return row_length(nodes_, pred_rows(), nodes_.slot_of(name));
}

// The dense position is first turned into a slot; a position without one gives 0.
std::uint64_t DiGraph::out_degree_at(std::uint64_t dense) const {
  return row_length(nodes_, succ_, nodes_.slot_at(dense));
}

std::uint64_t DiGraph::in_degree_at(std::uint64_t dense) const {
  return row_length(nodes_, pred_rows(), nodes_.slot_at(dense));
}

// Null when either name is unknown. Direction matters: the pair is (u, v), so an edge from v to u
// is not found.
const AttrMap* DiGraph::edge_attrs(std::string_view u, std::string_view v) const {
  const auto s = nodes_.slot_of(u), t = nodes_.slot_of(v);
  if (!s || !t) return nullptr;
  return edge_store_.get(SlotPair{*s, *t});
}

const AttrMap* DiGraph::node_attrs(std::string_view name) const {
  return node_attrs_in_column(nodes_, node_attr_maps_, name);
}

qvx::runtime::WeightReading DiGraph::edge_weight_reading(std::string_view u, std::string_view v,
                                                         std::optional<std::string_view> attr) const {
  // With no attribute named, the weight is 1.0 without any lookup, so this does not show whether
  // the edge exists.
  if (!attr) return {qvx::runtime::WeightStatus::Default, 1.0};
  return qvx::runtime::read_weight(edge_attrs(u, v), attr);
}

qvx::runtime::WeightReading DiGraph::edge_weight_reading_by_index(std::uint64_t a, std::uint64_t b,
                                                                  std::optional<std::string_view> attr) const {
  if (!attr) return {qvx::runtime::WeightStatus::Default, 1.0};
  return qvx::runtime::read_weight(edge_attrs_at_positions(a, b), attr);
}

// Drops the status, so a default of 1.0 and a stored 1.0 look the same; callers that must tell
// them apart need edge_weight_reading.
double DiGraph::edge_weight(std::string_view u, std::string_view v, std::optional<std::string_view> attr) const {
  return edge_weight_reading(u, v, attr).value;
}

double DiGraph::edge_weight_by_index(std::uint64_t a, std::uint64_t b, std::optional<std::string_view> attr) const {
  return edge_weight_reading_by_index(a, b, attr).value;
}

bool DiGraph::edge_weights_all_int_cached(std::string_view attr) const {
  // The answer is cached with the revision, so attribute changes must advance it or a stale answer
  // would be returned.
  return detail::edge_weights_all_int(query_cache_, revision_, edge_store_, attr);
}

bool DiGraph::node_index_matches_int(std::uint64_t dense) const {
  return qvx_classes::node_index_matches_int(nodes_, dense);
}

}  // namespace qvx_classes
