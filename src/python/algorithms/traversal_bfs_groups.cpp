// The breadth-first trees of one source read another way: bfs_successors (each parent with its
// children), bfs_predecessors (each reached node with its parent), and the sets of ancestors and
// descendants of a node.
//
// Grouped trees of the multigraphs search their simple projection, with the witnessed kernel of the
// simple store; results are in discovery order, so every call gives the same list. Nodes are shown
// through traversal_display_map: the source as the caller's object, every other node as its
// parent's row shows it.

#include <Python.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

algo::TreeEdges as_tree_edges(const algo::PredecessorMap& found) {
  algo::TreeEdges edges;
  edges.reserve(found.size());
  for (const algo::Predecessor& p : found) edges.push_back(algo::TreeEdge{p.parent, p.child});
  return edges;
}

algo::SuccessorGroups successors_on(const qvx_classes::Graph& g, std::string_view s, std::uint64_t l) {
  return algo::bfs_successors_kernel(g, s, l);
}
algo::SuccessorGroups successors_on(const qvx_classes::DiGraph& g, std::string_view s, std::uint64_t l) {
  return algo::bfs_successors_kernel_directed(g, s, l);
}
// The predecessor map read back as the tree edges it came from, which the display map takes.
algo::TreeEdges predecessors_on(const qvx_classes::Graph& g, std::string_view s, std::uint64_t l) {
  return as_tree_edges(algo::bfs_predecessors_kernel(g, s, l));
}
algo::TreeEdges predecessors_on(const qvx_classes::DiGraph& g, std::string_view s, std::uint64_t l) {
  return as_tree_edges(algo::bfs_predecessors_kernel_directed(g, s, l));
}

algo::TreeEdges& edges_of(algo::SuccessorGroups& r) { return r.edges; }
algo::TreeEdges& edges_of(algo::TreeEdges& r) { return r; }

// The front part of the two groupings: arguments, the checked source, the search on the class's
// simple store (a projection is built with the lock held, the lock released around the kernel),
// its edges as indices of the graph's own store, then finish(result, display map).
template <class Search, class Finish>
PyObject* grouping_call(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Search&& search, Finish&& finish) {
  return py::guarded_object([&]() -> PyObject* {
    const SearchArgs a = search_args(sig, args, nargs, kwnames);
    return with_checked_source(a.graph, a.source, [&](GraphRef& g, auto& s, const auto& key) -> PyObject* {
      using Rules = TraversalRules<std::remove_reference_t<decltype(s)>>;
      const auto& simple = Rules::simple_store(g, s);
      const TraversalSource source{*Rules::nodes(s).index_of(*key), a.source};
      auto found = [&] {
        py::ReleaseGil nogil;
        return search(simple, *key, a.depth_limit);
      }();
      to_own_indices(simple.node_table(), Rules::nodes(s), edges_of(found));
      return finish(found, traversal_display_map(s, edges_of(found), source, false));
    });
  });
}

PyObject* new_tuple2(PyObject* first, PyObject* second) {
  PyObject* t = PyTuple_New(2);
  if (t == nullptr) {
    Py_DECREF(first);
    Py_DECREF(second);
    py::throw_already_set();
  }
  PyTuple_SET_ITEM(t, 0, first);
  PyTuple_SET_ITEM(t, 1, second);
  return t;
}

PyObject* new_ref(PyObject* o) {
  Py_INCREF(o);
  return o;
}

const py::Signature kBfsSuccessorsSig("bfs_successors",
                                      {{"g", true}, {"source", true}, {"depth_limit"}, {"sort_neighbors"}});
const py::Signature kBfsPredecessorsSig("bfs_predecessors",
                                        {{"g", true}, {"source", true}, {"depth_limit"}, {"sort_neighbors"}});

// [(parent, [children...]), ...]: parents in discovery order, children in the parent's row order.
PyObject* bfs_successors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return grouping_call(
      kBfsSuccessorsSig, args, nargs, kwnames,
      [](const auto& simple, std::string_view key, std::uint64_t limit) { return successors_on(simple, key, limit); },
      [](const algo::SuccessorGroups& groups, const TraversalDisplayMap& shown) -> PyObject* {
        py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(groups.runs.size())));
        for (std::size_t k = 0; k < groups.runs.size(); ++k) {
          const auto [begin, end] = groups.runs[k];
          py::Ref children = py::checked(PyList_New(static_cast<Py_ssize_t>(end - begin)));
          for (std::size_t i = begin; i < end; ++i)
            PyList_SET_ITEM(children.get(), static_cast<Py_ssize_t>(i - begin),
                            new_ref(shown.at(groups.edges[i].child)));
          PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k),
                          new_tuple2(new_ref(shown.at(groups.edges[begin].parent)), children.release()));
        }
        return out.release();
      });
}

// [(node, parent), ...] for every node reached but the source, in discovery order.
PyObject* bfs_predecessors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return grouping_call(
      kBfsPredecessorsSig, args, nargs, kwnames,
      [](const auto& simple, std::string_view key, std::uint64_t limit) { return predecessors_on(simple, key, limit); },
      [](const algo::TreeEdges& edges, const TraversalDisplayMap& shown) -> PyObject* {
        py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(edges.size())));
        for (std::size_t i = 0; i < edges.size(); ++i)
          PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i),
                          new_tuple2(new_ref(shown.at(edges[i].child)), new_ref(shown.at(edges[i].parent))));
        return out.release();
      });
}

// ---- ancestors and descendants ----

// The nodes reached from the source (against the edges for ancestors), each the object the row
// that reached it shows; the undirected classes search their simple store (a multigraph its
// projection), the directed ones their own rows.
template <class S>
algo::TreeEdges reach_edges(GraphRef& g, S& s, std::string_view key, bool ancestors) {
  using Rules = TraversalRules<S>;
  if constexpr (std::is_base_of_v<UndirectedTraversalRules<S>, Rules>) {
    const qvx_classes::Graph& simple = Rules::simple_store(g, s);
    algo::TreeEdges edges;
    {
      py::ReleaseGil nogil;
      edges = algo::bfs_edge_list(simple, key, algo::kNoDepthLimit);
    }
    to_own_indices(simple.node_table(), Rules::nodes(s), edges);
    return edges;
  } else {
    py::ReleaseGil nogil;
    return Rules::bfs(s, key, ancestors, algo::kNoDepthLimit);
  }
}

PyObject* reach_call(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     bool ancestors) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const std::string key = node_key_to_string(a[1]);
    if (!g.has_node_key(key)) {
      std::string m = "The node ";
      m.append(py::str_of(a[1])).append(" is not in the ").append(g.is_directed() ? "digraph." : "graph.");
      qvx::throw_error(ErrorKind::GraphError, std::move(m));
    }
    return with_traversal_state(g, [&](auto& s) -> PyObject* {
      const algo::TreeEdges edges = reach_edges(g, s, key, ancestors);
      const TraversalDisplayMap shown = traversal_display_map(s, edges, std::nullopt, ancestors);
      // One array of the objects, then the set filled in search order.
      std::vector<py::Ref> objects;
      objects.reserve(edges.size());
      for (const algo::TreeEdge& e : edges) objects.push_back(py::Ref::borrow(shown.at(e.child)));
      py::Ref out = py::checked(PySet_New(nullptr));
      for (const py::Ref& o : objects)
        if (PySet_Add(out.get(), o.get()) < 0) py::throw_already_set();
      return out.release();
    });
  });
}

const py::Signature kAncestorsSig("ancestors", {{"g", true}, {"source", true}});
const py::Signature kDescendantsSig("descendants", {{"g", true}, {"source", true}});

PyObject* ancestors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return reach_call(kAncestorsSig, args, nargs, kwnames, true);
}

PyObject* descendants(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return reach_call(kDescendantsSig, args, nargs, kwnames, false);
}

// ---- registration, in the module's traversal block ----
PyMethodDef kBfsGroupFunctions[] = {
    {"bfs_predecessors", py::as_cfunction(&bfs_predecessors), METH_FASTCALL | METH_KEYWORDS,
     "bfs_predecessors(g, source, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "A list of (node, parent) for every node a breadth-first search from source reaches, in discovery "
     "order."},
    {"bfs_successors", py::as_cfunction(&bfs_successors), METH_FASTCALL | METH_KEYWORDS,
     "bfs_successors(g, source, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "A list of (node, children) for every node of a breadth-first search tree from source that has "
     "children."},
    {"ancestors", py::as_cfunction(&ancestors), METH_FASTCALL | METH_KEYWORDS,
     "ancestors(g, source)\n--\n\nReturn all ancestors of node in the directed graph."},
    {"descendants", py::as_cfunction(&descendants), METH_FASTCALL | METH_KEYWORDS,
     "descendants(g, source)\n--\n\nReturn all descendants of node in the directed graph."},
};
const FunctionTableRegistration kRegisterBfsGroupFunctions(kBfsGroupFunctions);

}  // namespace

}  // namespace qvx::python
