// The set operators: two undirected operands through their undirected forms, the result rebuilt
// node by node and edge by edge over the operands' own node objects; two directed ones through their
// directed forms, arc by arc. Multigraph operands are refused: a simple result cannot hold them.

#include <Python.h>

#include <optional>

#include "algorithms/operators/operators.hpp"
#include "algorithms/operators/set_plans.hpp"
#include "python/algorithms/operators_results.hpp"
#include "python/algorithms/operators_set_results.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using operators::DirectedKernel;
using operators::Kernel;

// Two directed operands combine arc by arc into a DiGraph; an arc read as an undirected edge would
// make (u, v) and (v, u) one edge, so a directed operand beside an undirected one is refused.
PyObject* set_operator(const py::Signature& sig, const char* mixed_kinds, algo::SetOperator op, Kernel kernel,
                       DirectedKernel directed, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    // The kernels copy node and edge attributes: pending edits are pushed first.
    GraphRef g = operators::operand(a[0], operators::Reads::AllAttrs);
    GraphRef h = operators::operand(a[1], operators::Reads::AllAttrs);
    if (g.is_directed() != h.is_directed()) qvx::throw_error(ErrorKind::GraphError, mixed_kinds);
    // The results are simple graphs, which would keep one edge of each parallel bundle.
    if (g.is_multigraph() || h.is_multigraph())
      qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
    if (g.is_directed()) {
      const qvx_classes::DiGraph& gs = *g.directed();
      const qvx_classes::DiGraph& hs = *h.directed();
      std::optional<algo::DirectedSetPlan> plan;
      {
        py::ReleaseGil nogil;
        plan = algo::directed_set_plan(op, gs, hs);
      }
      if (plan) return operators::planned_directed_result(std::move(*plan), g, h).release();
      // The kernel's lists for rows that disagree with their store.
      return operators::kernel_directed_result(directed, g, h).release();
    }
    const qvx_classes::Graph& gs = g.undirected();
    const qvx_classes::Graph& hs = h.undirected();
    // The result straight from the operands, built in one batch; the kernel's store rebuilt for what
    // the plan does not cover (rows that disagree with their store, renamed nodes).
    std::optional<algo::SetOperatorPlan> plan;
    {
      py::ReleaseGil nogil;
      plan = algo::undirected_set_plan(op, gs, hs);
    }
    if (plan)
      if (std::optional<py::Ref> r = operators::planned_set_result(std::move(*plan), g, h)) return r->release();
    return operators::kernel_set_result(kernel, g, h).release();
  });
}

#define QVX_SET_OPERATOR(name, op)                                                                   \
  const py::Signature k_##name##_sig(#name, {{"g", true}, {"h", true}});                           \
  PyObject* name##_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) { \
    return set_operator(k_##name##_sig,                                                           \
                        #name " requires both graphs to be of the same type (both directed or both undirected)", \
                        algo::SetOperator::op, &algo::name##_kernel, &algo::name##_directed, args, nargs, \
                        kwnames);                                                                 \
  }

QVX_SET_OPERATOR(union, Union)
QVX_SET_OPERATOR(compose, Compose)
QVX_SET_OPERATOR(difference, Difference)
QVX_SET_OPERATOR(intersection, Intersection)
QVX_SET_OPERATOR(symmetric_difference, SymmetricDifference)

#undef QVX_SET_OPERATOR

PyMethodDef kOperatorSetFunctions[] = {
    {"union", py::as_cfunction(&union_entry), METH_FASTCALL | METH_KEYWORDS,
     "union(g, h)\n--\n\nA new Graph (DiGraph for two directed graphs) with the nodes and edges of both graphs (g's first)."},
    {"compose", py::as_cfunction(&compose_entry), METH_FASTCALL | METH_KEYWORDS,
     "compose(g, h)\n--\n\nA new Graph (DiGraph for two directed graphs) with the nodes and edges of both graphs (h's first)."},
    {"difference", py::as_cfunction(&difference_entry), METH_FASTCALL | METH_KEYWORDS,
     "difference(g, h)\n--\n\nA new Graph (DiGraph for two directed graphs) with g's nodes and the edges of g that h lacks."},
    {"intersection", py::as_cfunction(&intersection_entry), METH_FASTCALL | METH_KEYWORDS,
     "intersection(g, h)\n--\n\nA new Graph (DiGraph for two directed graphs) with the nodes and edges both graphs have."},
    {"symmetric_difference", py::as_cfunction(&symmetric_difference_entry), METH_FASTCALL | METH_KEYWORDS,
     "symmetric_difference(g, h)\n--\n\nA new Graph (DiGraph for two directed graphs) with the nodes of both and the edges only one of them has."},
};

const FunctionTableRegistration kRegisterOperatorSet(kOperatorSetFunctions);

}  // namespace

}  // namespace qvx::python
