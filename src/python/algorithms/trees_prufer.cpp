// Prüfer coding of the module: `to_prufer_sequence_rust` over the graph's undirected simple form,
// `from_prufer_sequence_rust` from a sequence of labels. The kernels run without the interpreter lock.

#include <Python.h>

#include <cstdint>
#include <vector>

#include "algorithms/trees/tree_queries.hpp"
#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Translates in both directions between a tree and its Prüfer sequence, the list of n - 2 labels
// that stands for a tree on n nodes. Each binding turns its Python argument into C++ data with the
// interpreter lock held, lets it go for the kernel, and takes it back to raise an error or build
// the result list. Kernel errors come back as values, so they can be raised once the lock is held
// again.
const py::Signature kToSig("to_prufer_sequence_rust", {{"g", true}});
const py::Signature kFromSig("from_prufer_sequence_rust", {{"sequence", true}});

// Gives a new reference, which the callers below pass on to a list or tuple.
py::Ref int_object(std::uint64_t v) { return py::made_or_panic(PyLong_FromUnsignedLongLong(v), "int"); }

PyObject* to_prufer_sequence_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kToSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& s = g.undirected();
    // Tested ahead of the tree check, so an empty graph or a single node gets this error and not
    // the one for graphs that are no tree. Two joined nodes are the smallest input and have an
    // empty sequence.
    if (s.node_count() < 2)
      qvx::throw_error(ErrorKind::GraphPointlessConcept, "Prüfer sequence undefined for trees with fewer than two nodes");
    bool tree = false;
    {
      py::ReleaseGil nogil;
      tree = algo::is_tree_kernel(s).value;
    }
    // The coding kernel is called only after this test has passed, since it takes a tree for
    // granted. The exception is thrown outside the block above, with the lock held.
    if (!tree) qvx::throw_error(ErrorKind::NotATree, "provided graph is not a tree");
    algo::CodingResult<std::vector<std::uint64_t>> r;
    {
      py::ReleaseGil nogil;
      r = algo::prufer_sequence_of_tree(s);
    }
    if (r.error) qvx::throw_error(ErrorKind::Key, *r.error);
    py::Ref list = py::made_or_panic(PyList_New(static_cast<Py_ssize_t>(r.value.size())), "list");
    // PyList_SET_ITEM takes over the reference and fills a slot that PyList_New left null, so each
    // index is written exactly once.
    for (std::size_t i = 0; i < r.value.size(); ++i)
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), int_object(r.value[i]).release());
    return list.release();
  });
}

PyObject* from_prufer_sequence_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kFromSig, args, nargs, kwnames, a);
    std::vector<std::uint64_t> seq;
    {
      // The item references live only in this block; once the labels are copied as unsigned
      // integers, the kernel needs nothing from Python.
      const std::vector<py::Ref> items = py::arg_sequence_items(a[0], "sequence");
      seq.reserve(items.size());
      for (const auto& item : items) seq.push_back(py::arg_u64(item.get(), "sequence"));
    }
    algo::CodingResult<std::vector<std::pair<std::uint64_t, std::uint64_t>>> r;
    {
      py::ReleaseGil nogil;
      r = algo::from_prufer_sequence_kernel(seq);
    }
    // Here a kernel error becomes a graph error, while the opposite direction reports its own as a
    // key error.
    if (r.error) qvx::throw_error(ErrorKind::GraphError, *r.error);
    py::Ref list = py::made_or_panic(PyList_New(static_cast<Py_ssize_t>(r.value.size())), "list");
    for (std::size_t i = 0; i < r.value.size(); ++i) {
      // Both integers exist before the tuple is made. From the release of the tuple to its place
      // in the list nothing can throw, so the bare pointer t cannot leak.
      py::Ref u = int_object(r.value[i].first);
      py::Ref v = int_object(r.value[i].second);
      PyObject* t = py::made_or_panic(PyTuple_New(2), "tuple").release();
      PyTuple_SET_ITEM(t, 0, u.release());
      PyTuple_SET_ITEM(t, 1, v.release());
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), t);
    }
    return list.release();
  });
}

PyMethodDef kPruferFunctions[] = {
    {"to_prufer_sequence_rust", py::as_cfunction(&to_prufer_sequence_rust), METH_FASTCALL | METH_KEYWORDS,
     "to_prufer_sequence_rust(g)\n--\n\nThe Prüfer sequence of a tree labelled 0..n-1."},
    {"from_prufer_sequence_rust", py::as_cfunction(&from_prufer_sequence_rust), METH_FASTCALL | METH_KEYWORDS,
     "from_prufer_sequence_rust(sequence)\n--\n\nThe edges of the tree a Prüfer sequence codes."},
};

const FunctionTableRegistration kRegisterPrufer(kPruferFunctions);

}  // namespace

}  // namespace qvx::python
