// One node's row and whole-graph row snapshots of `DiGraph` in one call each: the live successor
// and predecessor row dicts, the iterator over a node's predecessors, every node's predecessors as
// lists, and the probes of the row display overrides and of the row tables.

#include <cstdint>
#include <string_view>

#include "python/classes/common/row_emitters.hpp"
#include "python/classes/common/row_lists.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python::digraph_methods {

namespace {

// Gives Python one node's row of a directed graph, or every predecessor row at once, plus yes/no
// probes of the state behind them. The per-node entry points bind one argument and pass a
// slot-to-dict getter to the shared row emitters, which differ only in the row side they ask for.
// Those rows come from live_row_dict, so they are the graph's live dicts, whereas the bulk call
// builds lists from the native rows. The bulk call and the probes run under a shared borrow.
PyObject* row_dict_of(const py::Signature& sig, RowSide side, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return row_emitters::node_row_dict<PyDiGraph>(
        self, a[0], [side](PyDiGraph& s, std::uint64_t slot) { return s.live_row_dict(side, slot); });
  });
}

using row_emitters::py_bool;

}  // namespace

const py::Signature kAdjacencyRowDictSig("DiGraph._native_adjacency_row_dict", {{"node", true}});
QVX_DIGRAPH_FASTCALL(native_adjacency_row_dict) {
  // Reads the same successor side as native_successor_row_dict; only the signature, and so the
  // name it carries, differs.
  return row_dict_of(kAdjacencyRowDictSig, RowSide::Succ, self, args, nargs, kwnames);
}

const py::Signature kSuccessorRowDictSig("DiGraph._native_successor_row_dict", {{"node", true}});
QVX_DIGRAPH_FASTCALL(native_successor_row_dict) {
  return row_dict_of(kSuccessorRowDictSig, RowSide::Succ, self, args, nargs, kwnames);
}

const py::Signature kPredecessorRowDictSig("DiGraph._native_predecessor_row_dict", {{"node", true}});
QVX_DIGRAPH_FASTCALL(native_predecessor_row_dict) {
  return row_dict_of(kPredecessorRowDictSig, RowSide::Pred, self, args, nargs, kwnames);
}

const py::Signature kPredecessorsIterSig("DiGraph._native_predecessors_iter", {{"n", true}});
QVX_DIGRAPH_FASTCALL(native_predecessors_iter) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kPredecessorsIterSig, args, nargs, kwnames, a);
    return row_emitters::node_row_iter<PyDiGraph>(
        self, a[0], "pred", "digraph",
        [](PyDiGraph& s, std::uint64_t slot) { return s.live_row_dict(RowSide::Pred, slot); });
  });
}

QVX_DIGRAPH_NOARGS(native_predecessor_keys_bulk) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) {
      // The row's own node comes first, then the neighbour: the arc 1 -> 2 sits in the row of 2
      // and is looked up as (2, 1), the order in which pred_py_keys is keyed.
      auto shown = [&](std::string_view v, std::string_view u) { return s.pred_row_key_object(v, u); };
      return adjacency_list(s, s.inner.pred_rows(), s.pred_py_keys.empty(), shown).release();
    });
  });
}

QVX_DIGRAPH_NOARGS(native_has_succ_py_keys) {
  return py::guarded_object(
      [&] { return with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) { return py_bool(!s.succ_py_keys.empty()); }); });
}

QVX_DIGRAPH_NOARGS(native_has_pred_py_keys) {
  return py::guarded_object(
      [&] { return with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) { return py_bool(!s.pred_py_keys.empty()); }); });
}

QVX_DIGRAPH_NOARGS(debug_index_rows_consistent) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) {
      // Slots are counted, not live nodes, because a slot may hold no node: with 5 slots and 4
      // nodes both tables need 5 rows. Only the sizes are compared, not what the rows contain.
      const std::size_t slots = s.inner.node_table().slot_count();
      return py_bool(s.inner.succ_rows().size() == slots && s.inner.pred_rows().size() == slots);
    });
  });
}

}  // namespace qvx::python::digraph_methods
