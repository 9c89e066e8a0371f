// The private protocol the package's Python layer uses that is Graph's own: row reordering.

#include "python/classes/common/private_protocol.hpp"
#include "python/classes/common/row_orders.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python::graph_methods {

namespace sm = shared_methods;

namespace {

// Rows the Python layer may hold as live dicts must not be reordered under it.
bool row_mirror_handed_out(const PyGraph& s) {
  // One cached row of a single node is enough to refuse, whichever of the three holds it.
  return !s.row_dicts.empty() || !s.row_key_dicts.empty() || s.dict_of_dicts_cache != nullptr;
}

}  // namespace

const py::Signature kSetRowOrdersSig("Graph._qvx_set_row_orders", {{"rows", true}});
QVX_GRAPH_FASTCALL(set_row_orders) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSetRowOrdersSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) {
      // Tested inside the exclusive access that also covers the reordering. A False result here
      // leaves the row order as it was.
      if (row_mirror_handed_out(s)) return sm::bool_result(false);
      auto rows = collect_index_rows(a[0], s.inner.node_table());
      // Rows that cannot be collected against the node table give False too, before the store is
      // touched.
      if (!rows) return sm::bool_result(false);
      return sm::bool_result(sm::reorder_store_rows(s, [&] { return s.inner.set_row_orders(*rows); }));
    });
  });
}

const py::Signature kReorderSig("Graph._qvx_reorder_rows_like", {{"source", true}});
QVX_GRAPH_FASTCALL(reorder_rows_like) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kReorderSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) {
      GraphObject* src = sm::row_source_arg<PyGraph>(a[0], "source");
      // The source stays borrowed until the reordering ends, because the lambda below reads its
      // store. Resolving and borrowing it come before the mirror check, so an error there is
      // raised even where the answer would have been False.
      py::SharedBorrow held(src->borrow);
      if (row_mirror_handed_out(s)) return sm::bool_result(false);
      return sm::bool_result(sm::reorder_store_rows(s, [&] {
        // This call reports no refusal, unlike set_row_orders, so the lambda answers true itself.
        s.inner.reorder_rows_like(src->state->inner);
        return true;
      }));
    });
  });
}

}  // namespace qvx::python::graph_methods
