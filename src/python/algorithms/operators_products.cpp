// The line graph and the tensor and cartesian products: one kernel per kind on the operands' simple
// forms, the result's nodes shown as tuples of the operands' own node objects.

#include <Python.h>

#include <optional>
#include <utility>

#include "algorithms/operators/operators.hpp"
#include "python/algorithms/operators_results.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using operators::PairMembers;
using operators::Reads;

// The entries below read these slots without a null test, so each argument has to stay marked
// true, the mark that makes it required.
const py::Signature kLineGraphSig("line_graph", {{"g", true}});
const py::Signature kTensorSig("tensor_product", {{"g", true}, {"h", true}});
const py::Signature kCartesianSig("cartesian_product", {{"g", true}, {"h", true}});

// Called once the operand is extracted and before its member texts are prepared, so a refused
// graph costs no per-node work.
void refuse_multigraph_operand(const GraphRef& g) {
  if (g.is_multigraph()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
}

// Runs kernel with the interpreter lock given up and hands back its result. The kernel must touch
// no Python object, which is why the callers prepare member texts first and let the lambda capture
// plain C++ data. If it throws, leaving the inner scope takes the lock back before guarded_object
// sees the error.
template <class Kernel, class... Stores>
auto without_lock(Kernel&& kernel, Stores&&... args) {
  // The optional is declared outside the unlocked scope so the result outlives it, and the result
  // type needs no default constructor.
  std::optional<decltype(kernel(args...))> out;
  {
    py::ReleaseGil nogil;
    out.emplace(kernel(args...));
  }
  return std::move(*out);
}

// An edge's two endpoints both come from g, so the same PairMembers serves as first and second
// factor in pair_result. The directed and undirected kernels differ, but both return index pairs
// into that one table.
PyObject* line_graph_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kLineGraphSig, args, nargs, kwnames, a);
    // Only the structure is read, so pending attribute edits need not be pushed first.
    GraphRef g = operators::operand(a[0], Reads::Structure);
    // Its nodes are named by endpoint pairs, which cannot tell parallel edges apart.
    refuse_multigraph_operand(g);
    if (g.is_directed()) {
      const qvx_classes::DiGraph& s = *g.directed();
      // Built while the lock is held, because it works on Python objects. It must outlive the
      // kernel, which reads m.texts, and pair_result, which reads m.shown.
      const PairMembers m = operators::pair_members(g, s);
      auto r = without_lock([&] { return algo::line_graph_directed(s, m.texts); });
      return operators::pair_result(std::move(r), m, m).release();
    }
    const qvx_classes::Graph& s = g.undirected();
    const PairMembers m = operators::pair_members(g, s);
    auto r = without_lock([&] { return algo::line_graph_kernel(s, m.texts); });
    return operators::pair_result(std::move(r), m, m).release();
  });
}

}  // namespace

// The undirected products' kernels with the interpreter lock released around them.
algo::PairResult<qvx_classes::Graph> tensor_product_nogil(const qvx_classes::Graph& g, const qvx_classes::Graph& h,
                                                          algo::MemberTexts gt, algo::MemberTexts ht) {
  // Call this with the interpreter lock held and do not wrap it in another release: the lock is
  // given up and retaken inside.
  return without_lock([&] { return algo::tensor_product_kernel(g, h, gt, ht); });
}

algo::PairResult<qvx_classes::Graph> cartesian_product_nogil(const qvx_classes::Graph& g,
                                                             const qvx_classes::Graph& h, algo::MemberTexts gt,
                                                             algo::MemberTexts ht) {
  return without_lock([&] { return algo::cartesian_product_kernel(g, h, gt, ht); });
}

namespace {

using UndirectedProduct = algo::PairResult<qvx_classes::Graph> (*)(const qvx_classes::Graph&,
                                                                   const qvx_classes::Graph&, algo::MemberTexts,
                                                                   algo::MemberTexts);
using DirectedProduct = algo::PairResult<qvx_classes::DiGraph> (*)(const qvx_classes::DiGraph&,
                                                                   const qvx_classes::DiGraph&, algo::MemberTexts,
                                                                   algo::MemberTexts);

// The shared body of both products; the entries supply the signature, the error text and the two
// kernels. The two kernel pointers follow different rules: the undirected one releases the lock
// itself, the directed one is a plain kernel and is released here.
PyObject* product(const py::Signature& sig, const char* mixed_kinds, UndirectedProduct undirected,
                  DirectedProduct directed, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = operators::operand(a[0], Reads::Structure);
    GraphRef h = operators::operand(a[1], Reads::Structure);
    // Checked before the multigraph test, so a directed multigraph paired with an undirected graph
    // reports the mixed kinds, not the multigraph.
    if (g.is_directed() != h.is_directed()) qvx::throw_error(ErrorKind::GraphError, mixed_kinds);
    // A product of a multigraph factor has parallel edges; the Graph or DiGraph built here has none.
    refuse_multigraph_operand(g);
    refuse_multigraph_operand(h);
    // Both operands are of one kind by now, so testing g settles it for h too.
    if (g.is_directed()) {
      const qvx_classes::DiGraph& gs = *g.directed();
      const qvx_classes::DiGraph& hs = *h.directed();
      // Kept as separate tables because a result node (i, j) takes i from g's nodes and j from
      // h's.
      const PairMembers gm = operators::pair_members(g, gs), hm = operators::pair_members(h, hs);
      auto r = without_lock([&] { return directed(gs, hs, gm.texts, hm.texts); });
      return operators::pair_result(std::move(r), gm, hm).release();
    }
    const qvx_classes::Graph& gs = g.undirected();
    const qvx_classes::Graph& hs = h.undirected();
    const PairMembers gm = operators::pair_members(g, gs), hm = operators::pair_members(h, hs);
    // No without_lock here: the pointer is one of the nogil wrappers, and a second release would
    // give up a lock this thread no longer holds.
    return operators::pair_result(undirected(gs, hs, gm.texts, hm.texts), gm, hm).release();
  });
}

PyObject* tensor_product_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return product(kTensorSig,
                 "tensor_product requires both graphs to be of the same type (both directed or both undirected)",
                 &tensor_product_nogil, &algo::tensor_product_directed, args, nargs, kwnames);
}

PyObject* cartesian_product_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return product(kCartesianSig,
                 "cartesian_product requires both graphs to be of the same type (both directed or both undirected)",
                 &cartesian_product_nogil, &algo::cartesian_product_directed, args, nargs, kwnames);
}

// The flags must match the entries' four-parameter form with a keyword-name tuple. In each
// docstring the part before the "--" line is what Python exposes as the text signature, so it
// should agree with the Signature above.
PyMethodDef kOperatorProductFunctions[] = {
    {"line_graph", py::as_cfunction(&line_graph_entry), METH_FASTCALL | METH_KEYWORDS,
     "line_graph(g)\n--\n\nA new graph with one node per edge of g (a tuple of its endpoints), adjacent where "
     "edges meet."},
    {"tensor_product", py::as_cfunction(&tensor_product_entry), METH_FASTCALL | METH_KEYWORDS,
     "tensor_product(g, h)\n--\n\nThe tensor product of two graphs of the same kind; nodes are tuples (u, v)."},
    {"cartesian_product", py::as_cfunction(&cartesian_product_entry), METH_FASTCALL | METH_KEYWORDS,
     "cartesian_product(g, h)\n--\n\nThe cartesian product of two graphs of the same kind; nodes are tuples (u, v)."},
};

// Registration happens in this object's constructor during static initialisation; no other code
// here refers to the table.
const FunctionTableRegistration kRegisterOperatorProducts(kOperatorProductFunctions);

}  // namespace

}  // namespace qvx::python
