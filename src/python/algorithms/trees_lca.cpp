// Lowest common ancestors of the module over the graph's directed simple form: `all_pairs_lca_rust`
// by ancestor sets, `tree_all_pairs_lca_rust` by Tarjan's offline method from a root. Keys are made
// with the interpreter lock held; the kernels run without it.

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "algorithms/trees/tree_queries.hpp"
#include "classes/digraph_store.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/node_pair_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Answers lowest common ancestor queries on directed graphs. Both entry points follow one path:
// parse the arguments, obtain the directed store, turn node objects into string keys, run the
// kernel with the interpreter lock released, and let lca_list map the resulting indices back to
// node objects. The store is borrowed from the GraphRef, which therefore has to live until the
// list is built.
const py::Signature kAllSig("all_pairs_lca_rust", {{"g", true}, {"pairs", true}});
const py::Signature kTreeSig("tree_all_pairs_lca_rust", {{"g", true}, {"root", true}, {"pairs", false}});

// The caller supplies the refusal text so that each function names itself. An undirected graph is
// a user error, while a directed one without a directed form is an internal failure. The returned
// reference is tied to g.
const qvx_classes::DiGraph& directed_store(GraphRef& g, const char* refusal) {
  if (!g.is_directed()) qvx::throw_error(ErrorKind::GraphError, refusal);
  const qvx_classes::DiGraph* s = g.directed();
  if (s == nullptr) qvx::internal_failure("a directed graph has a directed form");
  return *s;
}

// [((u, v), lca), ...] with the graph's own node objects.
PyObject* lca_list(const GraphRef& g, const qvx_classes::DiGraph& s, const std::vector<algo::LcaEntry>& entries) {
  const auto& nodes = s.node_table();
  // Goes from index to key to g's own object. The indices are valid only for the store the kernel
  // ran on, so the same s must be passed here.
  const auto name = [&](std::uint64_t i) {
    const auto n = nodes.name_at(i);
    if (!n) qvx::internal_failure("an LCA entry names a node");
    return g.node_display(*n);
  };
  py::Ref list = py::made_or_panic(PyList_New(static_cast<Py_ssize_t>(entries.size())), "list");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An entry holds the indices of u, v and their ancestor, in that order. With nodes a, b, c at
    // 0, 1, 2 the entry {0, 1, 2} becomes (('a', 'b'), 'c').
    py::Ref u = name(entries[i][0]);
    py::Ref v = name(entries[i][1]);
    py::Ref l = name(entries[i][2]);
    // PyTuple_Pack takes its own references, so the Refs may drop theirs at the end of each round.
    // PyList_SET_ITEM instead takes over the one it is given, hence the release().
    py::Ref pair = py::made_or_panic(PyTuple_Pack(2, u.get(), v.get()), "tuple");
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                    py::made_or_panic(PyTuple_Pack(2, pair.get(), l.get()), "tuple").release());
  }
  return list.release();
}

PyObject* all_pairs_lca_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kAllSig, args, nargs, kwnames, a);
    // The pairs are read before the graph, so a malformed `pairs` is reported even when the graph
    // is also of the wrong kind.
    const NodePairItems items = arg_node_pairs(a[1], "pairs");
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::DiGraph& s = directed_store(g, "LCA requires DiGraph");
    const NodeKeyPairs keys = collect_node_pair_keys(items);
    std::vector<algo::LcaEntry> entries;
    {
      // The inner block ends the release before lca_list, which creates Python objects and needs
      // the lock again.
      py::ReleaseGil nogil;
      entries = algo::all_pairs_lca_kernel(s, keys);
    }
    return lca_list(g, s, entries);
  });
}

PyObject* tree_all_pairs_lca_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kTreeSig, args, nargs, kwnames, a);
    std::optional<NodePairItems> items;
    // None and an omitted argument both leave `items` unset.
    if (a[2] != nullptr && a[2] != Py_None) items = arg_node_pairs(a[2], "pairs");
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::DiGraph& s = directed_store(g, "Tree LCA requires DiGraph");
    const std::string root = node_key_to_string(a[1]);
    std::optional<NodeKeyPairs> keys;
    if (items) keys = collect_node_pair_keys(*items);
    std::vector<algo::LcaEntry> entries;
    {
      py::ReleaseGil nogil;
      // The kernel gets a null pointer when no pairs were given, which differs from a pointer to
      // an empty collection when the caller passed an empty list.
      entries = algo::tree_all_pairs_lca_kernel(s, root, keys ? &*keys : nullptr);
    }
    return lca_list(g, s, entries);
  });
}

PyMethodDef kLcaFunctions[] = {
    {"all_pairs_lca_rust", py::as_cfunction(&all_pairs_lca_rust), METH_FASTCALL | METH_KEYWORDS,
     "all_pairs_lca_rust(g, pairs)\n--\n\nThe lowest common ancestor of each pair, by ancestor sets."},
    {"tree_all_pairs_lca_rust", py::as_cfunction(&tree_all_pairs_lca_rust), METH_FASTCALL | METH_KEYWORDS,
     "tree_all_pairs_lca_rust(g, root, pairs=None)\n--\n\nLowest common ancestors below a root, by Tarjan's "
     "offline method."},
};

const FunctionTableRegistration kRegisterLca(kLcaFunctions);

}  // namespace

}  // namespace qvx::python
