// Graph's two-operand graph operations: the bodies every class shares (common/set_operations.hpp)
// with the rules of Graph's rows, and the node-disjointness test.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "python/classes/common/set_operations.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// What Graph's rows keep of a composition: an operand's rows may show neighbour objects of their own,
// and an edge new in the result shows, in both its rows, the objects its operand's rows show.
struct GraphSetRules {
  static bool compose_declines(const PyGraph&) { return false; }
  static bool has_overrides(const PyGraph& s) { return !s.adj_py_keys.empty(); }
  static bool new_edge_cells(PyGraph& out, PyGraph& s, std::string_view x, std::string_view y, bool alike) {
    if (s.adj_py_keys.empty() && alike) return true;
    out.record_adj_cell_display(x, y, s.adj_row_key_object(x, y).get());
    out.record_adj_cell_display(y, x, s.adj_row_key_object(y, x).get());
    return true;
  }
};

PyObject* operand_arg(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return set_operations::detail::operand_arg(sig, args, nargs, kwnames);
}

GraphObject* graph_operand(PyObject* o, const char* name) {
  return set_operations::detail::graph_operand<PyGraph>(o, name);
}

}  // namespace

namespace graph_methods {

QVX_GRAPH_FASTCALL(native_compose) {
  return set_operations::native_compose<PyGraph, GraphSetRules>(self, args, nargs, kwnames);
}

QVX_GRAPH_FASTCALL(native_disjoint_union) {
  return set_operations::native_disjoint_union<PyGraph>(self, args, nargs, kwnames);
}

QVX_GRAPH_FASTCALL(native_difference) {
  return set_operations::native_difference<PyGraph, GraphSetRules>(self, args, nargs, kwnames);
}

QVX_GRAPH_FASTCALL(native_symmetric_difference) {
  return set_operations::native_symmetric_difference<PyGraph, GraphSetRules>(self, args, nargs, kwnames);
}

const py::Signature kNodesDisjointSig("Graph._native_nodes_disjoint", {{"other", true}});
QVX_GRAPH_FASTCALL(native_nodes_disjoint) {
  return py::guarded_object([&] {
    GraphObject* other = graph_operand(operand_arg(kNodesDisjointSig, args, nargs, kwnames), "other");
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      py::SharedBorrow b(other->borrow);
      const qvx_classes::Graph* small = &s.inner;
      const qvx_classes::Graph* large = &other->state->inner;
      if (large->node_count() < small->node_count()) std::swap(small, large);
      bool shared = false;
      small->node_table().for_each_live_name([&](std::string_view name) {
        if (!shared && large->node_table().slot_of(name)) shared = true;
      });
      return py::Ref::borrow(shared ? Py_False : Py_True).release();
    });
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
