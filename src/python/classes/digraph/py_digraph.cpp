// The state of a `DiGraph`: row display, the store events its row mirrors follow, the live row
// dicts of both sides, the ordered edge dicts and the collector support.

#include "python/classes/digraph/py_digraph.hpp"

#include "python/classes/common/binding_state_impl.hpp"
#include "python/classes/common/row_fill.hpp"
#include "python/classes/common/row_key_dicts.hpp"
#include "python/py/errors.hpp"
#include "python/py/traverse.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Keeps the dicts handed out to Python in step with a directed store. An edge shows up in two
// rows, its source's successor row and its target's predecessor row, so rows are built, extended
// and trimmed per side with the endpoints swapped. Adding an edge means probing the cached rows,
// which may raise, then changing the store, then extending the rows; removal trims the rows first.
// Live rows and the ordered list draw their edge dicts from the same materialize calls.
template struct BindingState<qvx_classes::DiGraph>;

PyDiGraph::PyDiGraph(qvx::runtime::RuntimePolicy policy) : BindingState(std::move(policy)) {}

std::unique_ptr<PyDiGraph> PyDiGraph::new_state_for_mode(qvx::runtime::CompatibilityMode mode) {
  return std::make_unique<PyDiGraph>(qvx::runtime::RuntimePolicy(mode));
}

// ---- display ----

namespace {

// Empties the cell before its dicts go: releasing one may run Python code that reaches the graph.
void drop_ordered(std::optional<OrderedEdgeDicts>& cell) {
  std::optional<OrderedEdgeDicts> old;
  old.swap(cell);
}

}  // namespace

// ---- store events ----

void PyDiGraph::node_removed(std::uint64_t slot) noexcept {
  BindingState::node_removed(slot);
  succ_row_dicts.node_removed(slot);
  pred_row_dicts.node_removed(slot);
  succ_row_key_dicts.node_removed(slot);
  pred_row_key_dicts.node_removed(slot);
}

// The mirrors are keyed by slot, so all four must take the same renumbering as the base; one left
// out would answer for a slot with another node's row.
void PyDiGraph::slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept {
  BindingState::slots_compacted(old_to_new);
  succ_row_dicts.slots_compacted(old_to_new);
  pred_row_dicts.slots_compacted(old_to_new);
  succ_row_key_dicts.slots_compacted(old_to_new);
  pred_row_key_dicts.slots_compacted(old_to_new);
}

void PyDiGraph::release_dropped() noexcept {
  BindingState::release_dropped();
  succ_row_dicts.release_dropped();
  pred_row_dicts.release_dropped();
  succ_row_key_dicts.release_dropped();
  pred_row_key_dicts.release_dropped();
}

// ---- collector support ----

int PyDiGraph::traverse(visitproc visit, void* arg) {
  // A non-zero result from the visitor ends the walk at once and is passed back. A reference held
  // here but not visited looks external to the collector, so a cycle through it would never be
  // freed.
  if (int r = traverse_common(visit, arg)) return r;
  if (int r = traverse_row_cells(visit, arg)) return r;
  if (ordered_edge_dicts)
    for (const py::Ref& d : ordered_edge_dicts->dicts) Py_VISIT(d.get());
  if (dict_of_dicts_cache)
    if (int r = dict_of_dicts_cache->traverse(visit, arg)) return r;
  if (int r = succ_row_dicts.traverse(visit, arg)) return r;
  if (int r = traverse_edge_emissions(visit, arg)) return r;
  if (int r = succ_row_key_dicts.traverse(visit, arg)) return r;
  if (int r = pred_row_key_dicts.traverse(visit, arg)) return r;
  return pred_row_dicts.traverse(visit, arg);
}

void PyDiGraph::release_python_objects() {
  release_common();
  release_row_cells();
  drop_ordered(ordered_edge_dicts);
  { auto c = std::move(dict_of_dicts_cache); }
  succ_row_dicts.release_all();
  pred_row_dicts.release_all();
  succ_row_key_dicts.release_all();
  pred_row_key_dicts.release_all();
  forget_edge_emissions();
}

// ---- rows ----

py::Ref PyDiGraph::live_row_dict(RowSide side, std::uint64_t slot) {
  // A hit returns the very dict handed out before, so a caller still holding it sees the edges
  // that extend_cached_rows adds later.
  SlotMirror& cache = row_dict_cache(side);
  if (PyObject* hit = cache.at(slot)) return py::Ref::borrow(hit);
  if (!inner.node_table().is_live(slot)) qvx::internal_failure(kInvalidRowSlot);
  const bool succ = side == RowSide::Succ;
  const qvx_classes::Row& row = (succ ? inner.succ_rows() : inner.pred_rows()).row(slot);
  if (!row.empty()) mark_mirror_dirty();
  py::Ref d = py::checked(PyDict_New());
  fill_row_dict<true>(
      *this, slot, row, succ ? inner.succ_row_positions() : inner.pred_row_positions(),
      (succ ? succ_py_keys : pred_py_keys).empty(), d.get(),
      [&](std::string_view owner, std::string_view member) { return row_key_object(side, owner, member); },
      [&](std::uint64_t a, std::uint64_t b) {
        // The store looks edges up as source, target. In the predecessor row of slot 5, member 2
        // stands for the edge 2 -> 5, so the pair (5, 2) is swapped to (2, 5).
        return succ ? inner.edge_position_slots(a, b) : inner.edge_position_slots(b, a);
      },
      [&](std::size_t pos) { return materialize_edge_at(pos); });
  // Stored only once filled, so an exception during the fill leaves no half-built row in the
  // cache.
  cache.put(slot, d.get());
  return d;
}

py::Ref PyDiGraph::row_key_dict(RowSide side, std::uint64_t slot) {
  const bool succ = side == RowSide::Succ;
  return cached_row_key_dict(
      *this, row_key_cache(side), slot, succ ? inner.succ_rows() : inner.pred_rows(),
      (succ ? succ_py_keys : pred_py_keys).empty(),
      [&](std::string_view owner, std::string_view member) { return row_key_object(side, owner, member); });
}

void PyDiGraph::probe_cached_rows(std::string_view u, std::string_view v, PyObject* gu, PyObject* gv) const {
  if (!rows_cached()) return;
  // An endpoint without a slot is a new node and has no cached row to probe. For a -> b, a's
  // successor rows are tried with b's display object, and below b's predecessor rows with a's.
  if (auto su = slot_of(u); su && (succ_row_key_dicts.at(*su) != nullptr || succ_row_dicts.at(*su) != nullptr)) {
    py::Ref shown = row_cell_object_for(*this, succ_py_keys, u, v, gv);
    // The qualified name is needed: unqualified lookup would stop at this member function of the
    // same name.
    qvx::python::probe_cached_rows(succ_row_key_dicts, succ_row_dicts, *su, shown.get());
  }
  if (auto sv = slot_of(v); sv && (pred_row_key_dicts.at(*sv) != nullptr || pred_row_dicts.at(*sv) != nullptr)) {
    py::Ref shown = row_cell_object_for(*this, pred_py_keys, v, u, gu);
    qvx::python::probe_cached_rows(pred_row_key_dicts, pred_row_dicts, *sv, shown.get());
  }
}

void PyDiGraph::extend_cached_rows(std::string_view u, std::string_view v) {
  if (!rows_cached()) return;
  auto su = slot_of(u), sv = slot_of(v);
  if (!su || !sv) return;
  if (succ_row_key_dicts.at(*su) != nullptr)
    extend_cached_row(succ_row_key_dicts, *su, succ_row_key_object(u, v).get(), Py_None);
  if (pred_row_key_dicts.at(*sv) != nullptr)
    extend_cached_row(pred_row_key_dicts, *sv, pred_row_key_object(v, u).get(), Py_None);
  // Key rows hold None and are finished by now, so the edge dict is made only if a live row needs
  // it.
  if (succ_row_dicts.at(*su) == nullptr && pred_row_dicts.at(*sv) == nullptr) return;
  // One dict goes into both rows, so an edit made through the successor side shows on the
  // predecessor side too.
  py::Ref d = materialize_edge_py_attrs(u, v);
  if (succ_row_dicts.at(*su) != nullptr)
    extend_cached_row(succ_row_dicts, *su, succ_row_key_object(u, v).get(), d.get());
  if (pred_row_dicts.at(*sv) != nullptr)
    extend_cached_row(pred_row_dicts, *sv, pred_row_key_object(v, u).get(), d.get());
}

void PyDiGraph::forget_cached_row_cells(std::string_view u, std::string_view v) noexcept {
  forget_row_cell(RowSide::Succ, u, v);
  forget_row_cell(RowSide::Pred, v, u);
}

void PyDiGraph::forget_row_cell(RowSide side, std::string_view owner, std::string_view member) noexcept {
  const SlotMirror& live = row_dict_cache(side);
  const SlotMirror& keys = row_key_cache(side);
  if (live.empty() && keys.empty()) return;
  // Building the display object can throw, and an exception leaving a noexcept function would end
  // the process.
  try {
    auto slot = slot_of(owner);
    if (!slot) return;
    for (const SlotMirror* m : {&live, &keys})
      if (py::Ref row = m->get(*slot)) {
        py::Ref o = row_key_object(side, owner, member);
        // Deletion hashes and compares keys, which may run Python code; the owned reference in
        // `row` keeps the dict alive meanwhile. A member that is absent raises KeyError, cleared
        // here.
        if (PyDict_DelItem(row.get(), o.get()) < 0) PyErr_Clear();
      }
  } catch (...) {
    PyErr_Clear();
  }
}

std::vector<py::Ref> PyDiGraph::ordered_edge_attr_dicts() {
  if (!ordered_edge_dicts || ordered_edge_dicts->nodes_seq != nodes_seq || ordered_edge_dicts->edges_seq != edges_seq) {
    OrderedEdgeDicts fresh{nodes_seq, edges_seq, {}};
    const auto walk = inner.dense_edges_with_positions();
    fresh.dicts.reserve(walk.size());
    for (const auto& e : walk) fresh.dicts.push_back(materialize_edge_at(e.pos));
    // The swap installs the new list first; the stale dicts are released at the end of this block,
    // when the cell is already valid again.
    std::optional<OrderedEdgeDicts> old(std::move(fresh));
    old.swap(ordered_edge_dicts);
  }
  // Runs on cache hits too, since each call hands the dicts out for possible editing; an empty
  // list exposes nothing.
  if (!ordered_edge_dicts->dicts.empty()) mark_mirror_dirty();
  // Returns a copy with its own references, so the caller's list outlives a later replacement of
  // the cell.
  return ordered_edge_dicts->dicts;
}

// ---- contents ----

void PyDiGraph::replace_contents(qvx::runtime::RuntimePolicy policy) {
  replace_common_contents(std::move(policy));
  release_all(succ_py_keys);
  release_all(pred_py_keys);
  succ_row_dicts.release_all();
  pred_row_dicts.release_all();
  succ_row_key_dicts.release_all();
  pred_row_key_dicts.release_all();
  drop_ordered(ordered_edge_dicts);
  forget_edge_emissions();
  note_node_mutation();
  note_edge_mutation();
}

void PyDiGraph::adopt_contents(PyDiGraph& built) {
  succ_py_keys.swap(built.succ_py_keys);
  pred_py_keys.swap(built.pred_py_keys);
  // These rows are keyed by the slots of the store being replaced; kept, they would be found for
  // unrelated nodes of the adopted one.
  succ_row_dicts.release_all();
  pred_row_dicts.release_all();
  succ_row_key_dicts.release_all();
  pred_row_key_dicts.release_all();
  // The list holds the dicts of the edges going away, whatever the counters say.
  drop_ordered(ordered_edge_dicts);
  forget_edge_emissions();
  adopt_common_contents(built);
}

}  // namespace qvx::python
