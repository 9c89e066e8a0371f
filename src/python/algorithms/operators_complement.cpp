// The complement of a Graph or DiGraph and the full join of any two graphs.

#include <Python.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/operators/operators.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/operators_results.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

const py::Signature kComplementSig("complement", {{"g", true}});
const py::Signature kFullJoinSig("full_join_rust", {{"g1", true}, {"g2", true}});

// The pairs are found without the lock; the result is assembled with it, node by node.
template <class Store, class Kernel, class Build>
py::Ref complement_of(const GraphRef& g, const Store& s, Kernel&& kernel, Build&& build) {
  std::optional<algo::IndexPairs> pairs;
  {
    py::ReleaseGil nogil;
    pairs.emplace(kernel(s));
  }
  const std::vector<std::string_view> names = s.node_table().live_names();
  return build(s.runtime_policy().clone(), names, operators::form_displays(g, s), *pairs);
}

PyObject* complement(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kComplementSig, args, nargs, kwnames, a);
    // A Graph or DiGraph in the middle of a mutation is still one: its borrow conflict, not the
    // class refusal, is what the caller hears.
    if (!is_graph(a[0]) && !is_digraph(a[0])) qvx::type_error("expected Graph or DiGraph");
    GraphRef g = downcast_graph_ref(a[0]);
    if (const qvx_classes::Graph* s = g.graph_store())
      return complement_of(g, *s, &algo::complement_kernel, &operators::rebuilt_graph).release();
    if (const qvx_classes::DiGraph* s = g.digraph_store())
      return complement_of(g, *s, &algo::complement_directed_kernel, &operators::rebuilt_digraph).release();
    qvx::type_error("expected Graph or DiGraph");
  });
}

PyObject* full_join_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kFullJoinSig, args, nargs, kwnames, a);
    // Edge attributes are carried: pending edits are pushed first.
    GraphRef g1 = operators::operand(a[0], operators::Reads::EdgeAttrs);
    GraphRef g2 = operators::operand(a[1], operators::Reads::EdgeAttrs);
    const qvx_classes::Graph& s1 = g1.undirected();
    const qvx_classes::Graph& s2 = g2.undirected();
    std::optional<qvx_classes::Graph> joined;
    {
      py::ReleaseGil nogil;
      joined.emplace(algo::full_join_kernel(s1, s2));
    }
    return operators::operand_nodes_result(std::move(*joined), g1, g2).release();
  });
}

PyMethodDef kOperatorComplementFunctions[] = {
    {"complement", py::as_cfunction(&complement), METH_FASTCALL | METH_KEYWORDS,
     "complement(g)\n--\n\nA new Graph or DiGraph with g's nodes and an edge exactly where g has none."},
    {"full_join_rust", py::as_cfunction(&full_join_rust), METH_FASTCALL | METH_KEYWORDS,
     "full_join_rust(g1, g2)\n--\n\nA new Graph with both graphs and an edge from every node of g1 to every node "
     "of g2."},
};

const FunctionTableRegistration kRegisterOperatorComplement(kOperatorComplementFunctions);

}  // namespace

}  // namespace qvx::python
