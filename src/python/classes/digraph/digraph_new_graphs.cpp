// New graphs made natively from a `DiGraph` for the package layer: the constructor's copy into an
// existing object, the deep copies (directed and undirected), the induced subgraph copy, the
// relabelled copy and the two-operand operations. The bodies are the ones every class shares
// (common/native_copies.hpp, relabel_copy.hpp, set_operations.hpp) over DiGraph's own copies and
// rules.

#include <memory>
#include <string_view>
#include <utility>

#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/relabel_copy.hpp"
#include "python/classes/common/set_operations.hpp"
#include "python/classes/digraph/digraph_copy.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python {

namespace {

// What DiGraph's rows keep of a set operation: a graph whose rows show objects of their own is left
// to the caller, and so is a composition whose new arc would show, in a row of the result, a node
// object other than the result's (rows of this class keep no per-cell objects of their own here).
struct DiGraphSetRules {
  static bool has_overrides(const PyDiGraph& s) { return !s.succ_py_keys.empty() || !s.pred_py_keys.empty(); }
  static bool compose_declines(const PyDiGraph& s) { return has_overrides(s); }
  static bool new_edge_cells(PyDiGraph&, PyDiGraph&, std::string_view, std::string_view, bool alike) { return alike; }
};

}  // namespace

namespace digraph_methods {

QVX_DIGRAPH_FASTCALL(native_relabel_copy) {
  return relabel::native_relabel_copy<PyDiGraph>(self, args, nargs, kwnames, DiGraphSetRules::has_overrides);
}

QVX_DIGRAPH_FASTCALL(native_compose) {
  return set_operations::native_compose<PyDiGraph, DiGraphSetRules>(self, args, nargs, kwnames);
}

QVX_DIGRAPH_FASTCALL(native_disjoint_union) {
  return set_operations::native_disjoint_union<PyDiGraph>(self, args, nargs, kwnames);
}

QVX_DIGRAPH_FASTCALL(native_difference) {
  return set_operations::native_difference<PyDiGraph, DiGraphSetRules>(self, args, nargs, kwnames);
}

QVX_DIGRAPH_FASTCALL(native_symmetric_difference) {
  return set_operations::native_symmetric_difference<PyDiGraph, DiGraphSetRules>(self, args, nargs, kwnames);
}

QVX_DIGRAPH_FASTCALL(absorb_copy) {
  return copies::absorb_copy<PyDiGraph>(self, args, nargs, kwnames, digraph_copy_state,
                                        [](PyDiGraph& s, qvx::runtime::RuntimePolicy p) { reset_for_state(s, std::move(p)); });
}

QVX_DIGRAPH_FASTCALL(native_deepcopy) {
  return copies::native_deepcopy<PyDiGraph>(self, args, nargs, kwnames, digraph_clone_structure_verbatim);
}

QVX_DIGRAPH_FASTCALL(native_induced_subgraph_copy) {
  // Successor rows keep the overrides of the kept arcs; predecessor rows are rebuilt and show the
  // display objects.
  return copies::native_induced_subgraph_copy<PyDiGraph>(self, args, nargs, kwnames, keep_succ_overrides);
}

QVX_DIGRAPH_FASTCALL(native_to_undirected_deepcopy) {
  static const py::Signature sig("DiGraph._native_to_undirected_deepcopy", {{"reciprocal"}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const bool reciprocal = a.has(0) && py::arg_bool(a[0], "reciprocal");
    auto state = with_shared_as<PyDiGraph>(
        self, [&](PyDiGraph& s) { return undirected_deepcopy_state(s, copy_deepcopy().get(), reciprocal); });
    return new_graph_object(graph_type(), std::move(state)).release();
  });
}

}  // namespace digraph_methods

}  // namespace qvx::python
