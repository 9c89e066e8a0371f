// The private protocol of `DiGraph` that is its own: the row orders of both sides, given explicitly
// or copied from another graph, and the live dict of every edge in edge order.

#include "python/classes/common/private_protocol.hpp"
#include "python/classes/common/row_orders.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::digraph_methods {

namespace sm = shared_methods;

namespace {

// Rows the Python layer may hold as live dicts must not be reordered under it.
bool row_mirror_handed_out(const PyDiGraph& s) { return s.rows_cached() || s.dict_of_dicts_cache != nullptr; }

}  // namespace

QVX_DIGRAPH_FASTCALL(set_row_orders) {
  static const py::Signature sig("DiGraph._qvx_set_row_orders", {{"succ_rows", true}, {"pred_rows", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      if (row_mirror_handed_out(s)) return sm::bool_result(false);
      const qvx_classes::NodeTable& nodes = s.inner.node_table();
      // Both sides are read in full before either is judged, so an error of the second is raised
      // even when the first named a stranger.
      auto succ = collect_index_rows(a[0], nodes);
      auto pred = collect_index_rows(a[1], nodes);
      if (!succ || !pred) return sm::bool_result(false);
      return sm::bool_result(sm::reorder_store_rows(s, [&] { return s.inner.set_row_orders(*succ, *pred); }));
    });
  });
}

QVX_DIGRAPH_FASTCALL(reorder_rows_like) {
  static const py::Signature sig("DiGraph._qvx_reorder_rows_like", {{"source", true}, {"swap", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      DiGraphObject* src = sm::row_source_arg<PyDiGraph>(a[0], "source");
      py::SharedBorrow held(src->borrow);
      const bool swap = py::arg_bool(a[1], "swap");
      if (row_mirror_handed_out(s)) return sm::bool_result(false);
      return sm::bool_result(sm::reorder_store_rows(s, [&] {
        s.inner.reorder_rows_like(src->state->inner, swap);
        return true;
      }));
    });
  });
}

QVX_DIGRAPH_NOARGS(ordered_edge_attr_dicts) {
  return py::guarded_object([&] {
    return with_exclusive_as<PyDiGraph>(self, [](PyDiGraph& s) {
      const std::vector<py::Ref> dicts = s.ordered_edge_attr_dicts();
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(dicts.size())));
      for (std::size_t i = 0; i < dicts.size(); ++i)
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), py::Ref(dicts[i]).release());
      return out.release();
    });
  });
}

}  // namespace qvx::python::digraph_methods
