// A reader of a DiGraph's whole state as Python values, for tests of the paths that build one
// before its own query methods exist: nodes and both row sides with the objects they show, the
// live dicts where there are any, and the stored maps beside them (no sync).

#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/error.hpp"

namespace qvx::python::test_hooks {
namespace {

PyObject* or_none(PyObject* o) { return o != nullptr ? o : Py_None; }

// (shown object, live dict or None, stored map as a dict) for each entry of `slot`'s row on `side`.
py::Ref row_contents(PyDiGraph& s, RowSide side, std::uint64_t slot) {
  const auto& table = s.inner.node_table();
  const bool succ = side == RowSide::Succ;
  const qvx_classes::Row& row = (succ ? s.inner.succ_rows() : s.inner.pred_rows()).row(slot);
  const std::string_view owner = *table.name_in_slot(slot);
  py::Ref out = py::checked(PyList_New(0));
  for (std::uint64_t other : row) {
    const std::string_view member = *table.name_in_slot(other);
    auto pos = succ ? s.inner.edge_position_slots(slot, other) : s.inner.edge_position_slots(other, slot);
    if (!pos) qvx::internal_failure("a row entry names an edge of the store");
    py::Ref shown = s.row_key_object(side, owner, member);
    py::Ref stored = attr_map_to_py_dict(s.inner.edge_store().at_position(*pos).second);
    py::Ref cell = py::checked(Py_BuildValue("(OOO)", shown.get(), or_none(s.edge_dicts.at(*pos)), stored.get()));
    if (PyList_Append(out.get(), cell.get()) < 0) py::throw_already_set();
  }
  return out;
}

// digraph_contents(D) -> {"nodes": [(display, live dict or None, stored)], "succ": [[cell]],
// "pred": [[cell]]}, nodes and rows in node order.
PyObject* digraph_contents(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    DiGraphObject* o = as_digraph(g);
    py::SharedBorrow b(o->borrow);
    PyDiGraph& s = *o->state;
    const auto& table = s.inner.node_table();
    py::Ref nodes = py::checked(PyList_New(0));
    py::Ref succ = py::checked(PyList_New(0));
    py::Ref pred = py::checked(PyList_New(0));
    for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
      auto name = table.name_in_slot(slot);
      if (!name) continue;
      py::Ref shown = s.py_node_key(*name);
      py::Ref stored = attr_map_to_py_dict(s.inner.node_attr_maps()[slot]);
      py::Ref node = py::checked(Py_BuildValue("(OOO)", shown.get(), or_none(s.node_dicts.at(slot)), stored.get()));
      if (PyList_Append(nodes.get(), node.get()) < 0) py::throw_already_set();
      if (PyList_Append(succ.get(), row_contents(s, RowSide::Succ, slot).get()) < 0) py::throw_already_set();
      if (PyList_Append(pred.get(), row_contents(s, RowSide::Pred, slot).get()) < 0) py::throw_already_set();
    }
    return py::checked(Py_BuildValue("{sOsOsO}", "nodes", nodes.get(), "succ", succ.get(), "pred", pred.get()))
        .release();
  });
}

}  // namespace

QVX_TEST_HOOK("digraph_contents", digraph_contents, METH_O);

}  // namespace qvx::python::test_hooks
