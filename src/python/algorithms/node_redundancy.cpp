// node_redundancy_overlaps(g): per node of an undirected simple graph, the neighbour-pair count
// behind the bipartite node-redundancy coefficient, with the degree.

#include <Python.h>

#include "algorithms/bipartite/node_redundancy.hpp"
#include "classes/graph_store.hpp"
#include "classes/projection_rows.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

const py::Signature kSig("node_redundancy_overlaps", {{"g", true}});

PyObject* node_redundancy_overlaps(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Other graph classes get None instead of an error. The test also has to come before
    // graph_store() is dereferenced below.
    if (g.kind() != GraphKind::Graph) Py_RETURN_NONE;
    // Declared outside the block so that the counts outlive it. The block ends before any Python
    // object is built, which needs the interpreter lock back.
    std::vector<qvx::algo::RedundancyOverlap> result;
    {
      py::ReleaseGil nogil;
      const qvx_classes::Graph& store = *g.graph_store();
      // Kept in a named local because the kernel receives only a span over these rows.
      const auto rows = qvx_classes::dense_adjacency_rows(store);
      result = qvx::algo::node_redundancy_overlaps(std::span<const qvx_classes::RowSpan>(rows));
    }
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(result.size())));
    for (std::size_t i = 0; i < result.size(); ++i) {
      // The format K reads an unsigned long long from a variadic call, where no conversion to that
      // type takes place, hence the explicit casts.
      PyObject* t = Py_BuildValue("(KK)", static_cast<unsigned long long>(result[i].overlap),
                                  static_cast<unsigned long long>(result[i].deg));
      if (t == nullptr) py::throw_already_set();
      // Takes over the reference to t, so t must not be released here. If a later tuple fails, out
      // drops the tuples already stored.
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), t);
    }
    return out.release();
  });
}

PyMethodDef g_def{"node_redundancy_overlaps", py::as_cfunction(&node_redundancy_overlaps),
                  METH_FASTCALL | METH_KEYWORDS,
                  "node_redundancy_overlaps(g)\n--\n\n"
                  "Per node, in node order, (overlap, degree): the neighbour pairs sharing another neighbour."};
QVX_REGISTER_FUNCTION(g_def);

}  // namespace

}  // namespace qvx::python
