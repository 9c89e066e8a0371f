// Tree broadcasting of the module over the undirected simple form of a Graph or MultiGraph. The tree
// test and the broadcast kernel run in two sections without the interpreter lock.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>

#include "algorithms/trees/tree_queries.hpp"
#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Answers two questions about a tree: its least broadcast time with the nodes that attain it, and
// the broadcast time of the tree or of one node. Both entry points extract a `GraphRef`, pass it
// through `tree_store` and run their kernel on the store it returns. That store is held by
// reference, so the `GraphRef` must stay in scope until the last use. Results are turned into
// Python objects after the lock is retaken.
const py::Signature kCenterSig("tree_broadcast_center", {{"g", true}});
const py::Signature kTimeSig("tree_broadcast_time", {{"g", true}, {"node", false}});

// The gates both functions share: undirected only, non-empty, a tree.
const qvx_classes::Graph& tree_store(GraphRef& g) {
  // The kind is tested before the undirected form is requested, and emptiness before the tree
  // test, so an empty graph gets its own error instead of "not a tree".
  if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
  const qvx_classes::Graph& s = g.undirected();
  if (s.node_count() == 0) qvx::throw_error(ErrorKind::GraphPointlessConcept, "G has no nodes.");
  bool tree = false;
  {
    // The answer is copied out of the scope so that the error below is raised with the lock held.
    py::ReleaseGil nogil;
    tree = algo::is_tree_kernel(s).value;
  }
  if (!tree) qvx::throw_error(ErrorKind::NotATree, "G is not a tree");
  return s;
}

PyObject* tree_broadcast_center(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kCenterSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& s = tree_store(g);
    std::optional<algo::BroadcastCenter> c;
    {
      py::ReleaseGil nogil;
      c = algo::tree_broadcast_center_kernel(s);
    }
    // `tree_store` has already ruled out empty graphs and non-trees, so a missing center counts as
    // an internal failure, not as bad input.
    if (!c) qvx::internal_failure("non-empty tree should have a broadcast center");
    py::Ref set = py::made_or_panic(PySet_New(nullptr), "set");
    const auto& nodes = s.node_table();
    for (const auto i : c->centers) {
      // Centers are dense indices: each is mapped to its key through the node table, then to the
      // object the graph displays for it.
      const auto name = nodes.name_at(i);
      if (!name) qvx::internal_failure("a broadcast center is a node");
      py::Ref node = g.node_display(*name);
      // `PySet_Add` hashes the object, which may run Python code and fail; the error is then
      // already set and only needs to be carried out. It takes its own reference, so `node` keeps
      // and drops its own.
      if (PySet_Add(set.get(), node.get()) < 0) throw py::ErrorAlreadySet{};
    }
    py::Ref time = py::made_or_panic(PyLong_FromUnsignedLongLong(c->time), "int");
    return py::made_or_panic(PyTuple_Pack(2, time.get(), set.get()), "tuple").release();
  });
}

PyObject* tree_broadcast_time(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kTimeSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& s = tree_store(g);
    std::optional<std::string> key;
    // Omitting `node` and passing `None` both ask for the time of the whole tree. The lookup
    // follows `tree_store`, so a graph that is no tree is reported before an unknown node.
    if (a[1] != nullptr && a[1] != Py_None) {
      key = node_key_to_string(a[1]);
      if (!g.has_node_key(*key)) qvx::throw_error(ErrorKind::NodeNotFound, "node " + *key + " not in G");
    }
    std::optional<std::uint64_t> t;
    {
      py::ReleaseGil nogil;
      // The view points into `key`, which outlives the call.
      t = algo::tree_broadcast_time_kernel(s, key ? std::optional<std::string_view>(*key) : std::nullopt);
    }
    if (!t) qvx::throw_error(ErrorKind::GraphError, "G is not a tree");
    return py::made_or_panic(PyLong_FromUnsignedLongLong(*t), "int").release();
  });
}

PyMethodDef kBroadcastFunctions[] = {
    {"tree_broadcast_center", py::as_cfunction(&tree_broadcast_center), METH_FASTCALL | METH_KEYWORDS,
     "tree_broadcast_center(g)\n--\n\nThe least broadcast time of a tree and the nodes that reach it."},
    {"tree_broadcast_time", py::as_cfunction(&tree_broadcast_time), METH_FASTCALL | METH_KEYWORDS,
     "tree_broadcast_time(g, node=None)\n--\n\nThe broadcast time of a tree, or of one of its nodes."},
};

const FunctionTableRegistration kRegisterBroadcast(kBroadcastFunctions);

}  // namespace

}  // namespace qvx::python
