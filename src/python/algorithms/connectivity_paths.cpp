// Disjoint paths between two nodes, and node connectivity over many pairs: the average and the
// all-pairs table (exact), the approximate count of one pair (and of the pairs of a node subset).

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "algorithms/connectivity/pair_counts.hpp"
#include "algorithms/connectivity/unit_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/node_table.hpp"
#include "python/algorithms/flow_entry.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Answers Python calls about disjoint paths and node connectivity by running C++ kernels on the
// graph's native stores. An entry binds its arguments against a signature constant, takes a
// GraphRef, picks the store for the graph's class and runs the kernel inside a scope that gives up
// the GIL. Python objects are touched outside that scope, so node keys are copied to C++ strings
// beforehand and results are converted afterwards. The two disjoint-path entries share one
// template and one converter, while the connectivity entries build their number or dict
// themselves. The function table at the end makes the entries known to the module.
const py::Signature kEdgePathsSig("edge_disjoint_paths_rust", {{"g", true}, {"source", true}, {"target", true}});
const py::Signature kNodePathsSig("node_disjoint_paths_rust", {{"g", true}, {"source", true}, {"target", true}});
const py::Signature kAverageSig("average_node_connectivity", {{"g", true}});
const py::Signature kAllPairsSig("all_pairs_node_connectivity_rust", {{"g", true}, {"nbunch"}});
const py::Signature kApproxSig("approx_local_node_connectivity_undirected_rust",
                               {{"g", true}, {"source", true}, {"target", true}, {"cutoff"}});

// The paths as lists of the nodes' display objects; None when there is none; the failures raised.
// A missing node is named by str() of the object given.
py::Ref disjoint_paths_to_py(const algo::KeyPaths& found, GraphRef& g, PyObject* source, std::string_view source_key,
                             PyObject* target) {
  // The raising cases have no break because they leave by exception. NodeMissing relies on
  // err_node_not_in_graph not returning; otherwise control would run on into NoPath and give None.
  switch (found.failure) {
    case algo::DisjointPathsFailure::NodeMissing: {
      // The source is tested first: if its key is present, the missing node must be the target.
      // With both missing, the source is the one named.
      py::Ref text = py::checked(PyObject_Str(g.has_node_key(source_key) ? target : source));
      Py_ssize_t size = 0;
      // The bytes belong to the string object held by text, so text has to stay alive until the
      // error is raised. The call yields null for a string that has no UTF-8 form, such as one
      // with a lone surrogate.
      const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
      if (data == nullptr) py::throw_already_set();
      err_node_not_in_graph(std::string_view(data, static_cast<std::size_t>(size)));
    }
    case algo::DisjointPathsFailure::NoPath:
      return py::Ref::borrow(Py_None);
    case algo::DisjointPathsFailure::SameNode:
      qvx::throw_error(ErrorKind::GraphError, "source and sink are the same node");
    case algo::DisjointPathsFailure::None:
      break;
  }
  // A new list has null slots until they are filled. If a later step throws, the Ref drops the
  // half-filled list, which CPython can free with empty slots.
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(found.paths.size())));
  for (std::size_t i = 0; i < found.paths.size(); ++i) {
    const algo::KeyPath& p = found.paths[i];
    py::Ref path = py::checked(PyList_New(static_cast<Py_ssize_t>(p.size())));
    // PyList_SET_ITEM takes over the reference it is given, hence release(); keeping the Ref as
    // owner too would drop the count twice.
    for (std::size_t j = 0; j < p.size(); ++j)
      PyList_SET_ITEM(path.get(), static_cast<Py_ssize_t>(j), g.node_display(p[j]).release());
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), path.release());
  }
  return out;
}

// Common body of both path entries. EdgeDisjoint selects the kernel, and the graph's class selects
// the store; each branch fills found, and a single conversion follows the switch. The tests on
// EdgeDisjoint are plain ifs, so both kernel calls must compile in both instantiations.
template <bool EdgeDisjoint>
PyObject* disjoint_paths(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Keys are made while the GIL is held, since the kernels run without it and can work only on
    // these strings.
    const std::string s = node_key_to_string(a[1]);
    const std::string t = node_key_to_string(a[2]);
    algo::KeyPaths found;
    switch (g.kind()) {
      case GraphKind::Graph:
      case GraphKind::MultiGraph: {
        // Two parallel edges between source and target are two edge-disjoint paths, so this case
        // needs the multigraph's own store. Node-disjoint paths go on to the projection below,
        // which holds one edge per pair.
        if (EdgeDisjoint && g.kind() == GraphKind::MultiGraph) {
          // Every parallel edge is an edge of its own.
          const qvx_classes::MultiGraph& store = *g.multigraph_store();
          // The store reference is taken before the GIL is given up, and the guard ends with the
          // enclosing braces. By the time the switch is left, the GIL is held again for the
          // conversion.
          py::ReleaseGil nogil;
          found = algo::edge_disjoint_paths_kernel(store, s, t);
          break;
        }
        const qvx_classes::Graph& store = g.undirected();
        py::ReleaseGil nogil;
        found = EdgeDisjoint ? algo::edge_disjoint_paths_kernel(store, s, t)
                             : algo::node_disjoint_paths_kernel(store, s, t);
        break;
      }
      case GraphKind::DiGraph:
      case GraphKind::MultiDiGraph: {
        // Same split as above for arcs: parallel arcs count separately for edge-disjoint paths,
        // and node-disjoint paths use g.directed().
        if (EdgeDisjoint && g.kind() == GraphKind::MultiDiGraph) {
          const qvx_classes::MultiDiGraph& store = *g.multidigraph_store();
          py::ReleaseGil nogil;
          found = algo::edge_disjoint_paths_directed(store, s, t);
          break;
        }
        const qvx_classes::DiGraph& store = *g.directed();
        py::ReleaseGil nogil;
        found = EdgeDisjoint ? algo::edge_disjoint_paths_directed(store, s, t)
                             : algo::node_disjoint_paths_directed(store, s, t);
        break;
      }
    }
    // The original source and target objects go along with the results because an error message
    // shows the caller's object, not the key.
    return disjoint_paths_to_py(found, g, a[1], s, a[2]).release();
  });
}

PyObject* edge_disjoint_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return disjoint_paths<true>(kEdgePathsSig, args, nargs, kwnames);
}

PyObject* node_disjoint_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return disjoint_paths<false>(kNodePathsSig, args, nargs, kwnames);
}

PyObject* average_node_connectivity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kAverageSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    double value = 0.0;
    // Directed graphs of both kinds share one store type here, and undirected ones another, so
    // parallel edges are not told apart in the average.
    if (g.is_directed()) {
      const qvx_classes::DiGraph& store = *g.directed();
      py::ReleaseGil nogil;
      value = algo::average_node_connectivity_directed(store);
    } else {
      const qvx_classes::Graph& store = g.undirected();
      py::ReleaseGil nogil;
      value = algo::average_node_connectivity_kernel(store);
    }
    return py::checked(PyFloat_FromDouble(value)).release();
  });
}

PyObject* all_pairs_node_connectivity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kAllPairsSig, args, nargs, kwnames, a);
    // The optional keeps an absent nbunch apart from an empty one: absent runs the kernel over the
    // whole graph, empty runs the subset kernel on an empty list.
    std::optional<std::vector<py::Ref>> nbunch;
    if (a.has(1)) nbunch = py::arg_sequence_items(a[1], "nbunch");
    GraphRef g = extract_graph_ref(a[0]);
    std::vector<std::string> keys;
    if (nbunch) {
      keys.reserve(nbunch->size());
      // All items are turned into keys before the first one is looked up. An item that cannot be
      // converted is therefore reported ahead of an earlier item that is not in the graph.
      for (const py::Ref& item : *nbunch) keys.push_back(node_key_to_string(item.get()));
      for (const std::string& key : keys) require_node_in_store(g, key, "Node");
    }
    const qvx_classes::Graph& store = g.undirected();
    std::vector<algo::PairCount> counts;
    if (nbunch) {
      std::vector<std::uint64_t> dense;
      dense.reserve(keys.size());
      for (const std::string& key : keys) {
        // The subset kernel takes positions in this store's node table, not names. The names were
        // checked against g just above, so a failed lookup means that g and the projection
        // disagree, which is an internal error rather than a caller's mistake. Repeated items stay
        // repeated in dense.
        const auto i = store.node_table().index_of(key);
        if (!i) qvx::internal_failure("validated nbunch nodes exist");
        dense.push_back(*i);
      }
      py::ReleaseGil nogil;
      counts = algo::all_pairs_node_connectivity_subset(store, dense);
    } else {
      py::ReleaseGil nogil;
      counts = algo::all_pairs_node_connectivity_kernel(store);
    }
    // The display objects are indexed by the same dense numbers that the counts carry, so they
    // must come from the very store the kernel ran on.
    const std::vector<py::Ref> shown = flow::shown_nodes(g, store);
    py::Ref out = py::checked(PyDict_New());
    for (const algo::PairCount& c : counts) {
      // PyTuple_Pack adds its own references, leaving those in shown untouched. Should a pair
      // occur twice in counts, the later value replaces the earlier one in the dict.
      py::Ref key = py::checked(PyTuple_Pack(2, shown[c.u].get(), shown[c.v].get()));
      py::Ref value = py::checked(PyLong_FromUnsignedLongLong(c.count));
      if (PyDict_SetItem(out.get(), key.get(), value.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// Gives the node's key once it is known to be in the graph. The message shows the key text, unlike
// the path entries, which show str() of the object.
std::string require_approx_terminal(const GraphRef& g, PyObject* node) {
  std::string key = node_key_to_string(node);
  if (!g.has_node_key(key)) qvx::throw_error(ErrorKind::GraphError, "Node " + key + " is not in the graph.");
  return key;
}

PyObject* approx_local_node_connectivity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kApproxSig, args, nargs, kwnames, a);
    // An empty cutoff is handed to the kernel as no limit given. It is parsed before the graph, so
    // a bad cutoff is reported ahead of an unsupported graph class.
    std::optional<std::uint64_t> cutoff;
    if (a.has(3)) cutoff = py::arg_u64(a[3], "cutoff");
    GraphRef g = extract_graph_ref(a[0]);
    if (g.kind() != GraphKind::Graph)
      qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed or multigraph type");
    const std::string s = require_approx_terminal(g, a[1]);
    const std::string t = require_approx_terminal(g, a[2]);
    // Keys are compared, not objects: two distinct Python objects with the same key count as one
    // node.
    if (s == t) qvx::throw_error(ErrorKind::GraphError, "source and target have to be different nodes.");
    const qvx_classes::Graph& store = *g.graph_store();
    std::uint64_t count = 0;
    {
      py::ReleaseGil nogil;
      // These lookups need only C++ strings and the node table, so they can run without the GIL.
      // Both keys were checked earlier; if an index were still absent, the count would stay 0.
      const auto si = store.node_table().index_of(s);
      const auto ti = store.node_table().index_of(t);
      if (si && ti) count = algo::approx_local_node_connectivity_kernel(store, *si, *ti, cutoff);
    }
    return py::checked(PyLong_FromUnsignedLongLong(count)).release();
  });
}

// The flags fix the calling shape: an argument array, its length and a tuple of keyword names, as
// the entries declare. The part of each docstring before the "--" line is what CPython shows as
// the text signature.
PyMethodDef kConnectivityPathsFunctions[] = {
    {"edge_disjoint_paths_rust", py::as_cfunction(&edge_disjoint_paths), METH_FASTCALL | METH_KEYWORDS,
     "edge_disjoint_paths_rust(g, source, target)\n--\n\nA largest set of paths from source to target of which no "
     "two share an edge, or None when there is no path."},
    {"node_disjoint_paths_rust", py::as_cfunction(&node_disjoint_paths), METH_FASTCALL | METH_KEYWORDS,
     "node_disjoint_paths_rust(g, source, target)\n--\n\nA largest set of paths from source to target of which no "
     "two share a node but their ends, or None when there is no path."},
    {"average_node_connectivity", py::as_cfunction(&average_node_connectivity), METH_FASTCALL | METH_KEYWORDS,
     "average_node_connectivity(g)\n--\n\nThe mean over all node pairs of their node connectivity."},
    {"all_pairs_node_connectivity_rust", py::as_cfunction(&all_pairs_node_connectivity),
     METH_FASTCALL | METH_KEYWORDS,
     "all_pairs_node_connectivity_rust(g, nbunch=None)\n--\n\nThe node connectivity of every ordered pair of nodes "
     "(approximate, of the pairs of nbunch, when given), as a dict keyed by (u, v)."},
    {"approx_local_node_connectivity_undirected_rust", py::as_cfunction(&approx_local_node_connectivity),
     METH_FASTCALL | METH_KEYWORDS,
     "approx_local_node_connectivity_undirected_rust(g, source, target, cutoff=None)\n--\n\nA greedy lower bound on "
     "the number of paths between source and target that share no node but their ends."},
};

// Being a namespace-scope object, it hands over the table during static initialisation, without a
// call from elsewhere in this code.
const FunctionTableRegistration kRegisterConnectivityPaths(kConnectivityPathsFunctions);

}  // namespace

}  // namespace qvx::python
