// The private protocol the package's Python layer uses: the node-key mirror, row reordering,
// recovery records, the evidence ledger and the attribute syncs.

#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/decision_records_py.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/record_text.hpp"

namespace qvx::python::graph_methods {

namespace {

// Rows the Python layer may hold as live dicts must not be reordered under it.
bool row_mirror_handed_out(const PyGraph& s) {
  return !s.row_dicts.empty() || !s.row_key_dicts.empty() || s.dict_of_dicts_cache != nullptr;
}

PyObject* py_bool(bool b) { return py::Ref::borrow(b ? Py_True : Py_False).release(); }

}  // namespace

QVX_GRAPH_NOARGS(native_node_iter) {
  return py::guarded_object([&] { return graph_node_iter(self).release(); });
}

const py::Signature kSetRowOrdersSig("Graph._qvx_set_row_orders", {{"rows", true}});
QVX_GRAPH_FASTCALL(set_row_orders) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSetRowOrdersSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) {
      if (row_mirror_handed_out(s)) return py_bool(false);
      std::vector<qvx_classes::Row> rows;
      py::Ref outer = py::checked(PyObject_GetIter(a[0]));
      while (py::Ref item = py::Ref::steal(PyIter_Next(outer.get()))) {
        qvx_classes::Row row;
        py::Ref inner_it = py::checked(PyObject_GetIter(item.get()));
        while (py::Ref x = py::Ref::steal(PyIter_Next(inner_it.get()))) {
          NodeKeyBuffer buf;
          auto idx = s.inner.node_table().index_of(node_key_to_string_inline(x.get(), buf));
          if (!idx) return py_bool(false);  // nothing read past a stranger
          row.push_back(*idx);
        }
        if (PyErr_Occurred()) py::throw_already_set();
        rows.push_back(std::move(row));
      }
      if (PyErr_Occurred()) py::throw_already_set();
      std::uint64_t before = s.inner.revision();
      if (!s.inner.set_row_orders(rows)) return py_bool(false);
      if (s.inner.revision() != before) s.note_edge_mutation();
      return py_bool(true);
    });
  });
}

const py::Signature kReorderSig("Graph._qvx_reorder_rows_like", {{"source", true}});
QVX_GRAPH_FASTCALL(reorder_rows_like) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kReorderSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) {
      if (!is_graph(a[0])) py::argument_error("source", py::cannot_convert(a[0], "Graph"));
      GraphObject* src = reinterpret_cast<GraphObject*>(a[0]);
      py::SharedBorrow b(src->borrow);
      if (row_mirror_handed_out(s)) return py_bool(false);
      std::uint64_t before = s.inner.revision();
      s.inner.reorder_rows_like(src->state->inner);
      if (s.inner.revision() != before) s.note_edge_mutation();
      return py_bool(true);
    });
  });
}

}  // namespace qvx::python::graph_methods
