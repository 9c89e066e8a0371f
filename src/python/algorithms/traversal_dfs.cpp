// The depth-first traversal functions of the module: dfs_edges, dfs_tree, dfs_successors,
// dfs_predecessors, dfs_preorder_nodes and dfs_postorder_nodes, from one source or over the whole
// graph (a tree from every node not yet reached, in the graph's node order), on every class.
//
// The shape is that of every traversal entry point (traversal.cpp): arguments in the order their
// errors are told, the graph argument borrowed for the call, the source checked on the graph's own
// store, kernels with the interpreter lock released, and nodes shown through traversal_display_map:
// the source as the caller's object, a forest's roots as the graph shows them, every other node as
// its parent's row shows it.

#include <Python.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algorithms/traversal/dfs.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/member_fetch.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"
#include "runtime/witness.hpp"

namespace qvx::python {

namespace {

// One call once its arguments are checked: the graph, its binding state, and the source's key and
// dense index when one was given.
template <class S>
struct DfsCall {
  using Rules = TraversalRules<S>;
  GraphRef& g;
  S& s;
  const SearchArgs& a;
  std::optional<std::string> key;
  std::uint64_t source = 0;

  bool forest() const noexcept { return !key.has_value(); }
  std::uint64_t node_count() const { return Rules::nodes(s).live_count(); }

  // The tree edges of the search on the graph's own rows; an empty forest releases nothing.
  algo::TreeEdges tree_edges() const {
    if (forest() && node_count() == 0) return {};
    py::ReleaseGil nogil;
    return forest() ? Rules::dfs_forest(s, a.depth_limit).edges : Rules::dfs(s, *key, a.depth_limit);
  }
  // How the search shows the nodes of `edges`.
  TraversalDisplayMap shown(std::span<const algo::TreeEdge> edges) const {
    std::optional<TraversalSource> src;
    if (!forest()) src = TraversalSource{source, a.source};
    return traversal_display_map(s, edges, src, false);
  }
  // The graph's own display objects, whatever showed them in the search.
  TraversalDisplayMap displayed() const { return traversal_display_map(s, {}, std::nullopt, false); }
};

template <class Finish>
PyObject* dfs_call(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   Finish&& finish) {
  return py::guarded_object([&]() -> PyObject* {
    const SearchArgs a = search_args(sig, args, nargs, kwnames);
    return with_checked_source(a.graph, a.optional_source(), [&](GraphRef& g, auto& s, const auto& key) -> PyObject* {
      using S = std::remove_reference_t<decltype(s)>;
      DfsCall<S> c{g, s, a, key};
      if (c.key) c.source = *TraversalRules<S>::nodes(s).index_of(*c.key);
      return finish(c);
    });
  });
}

PyObject* object_list(std::span<const std::uint64_t> order, const TraversalDisplayMap& shown) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(order.size())));
  PyObject* const tuple = shown.plain_tuple();
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (tuple != nullptr) fetch_member_ahead(tuple, order, i);  // a search order is scattered
    PyObject* o = shown.at(order[i]);
    Py_INCREF(o);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), o);
  }
  return out.release();
}

const py::Signature kDfsEdgesSig("dfs_edges", {{"g", true}, {"source"}, {"depth_limit"}, {"sort_neighbors"}});
const py::Signature kDfsTreeSig("dfs_tree", {{"g", true}, {"source"}, {"depth_limit"}, {"sort_neighbors"}});
const py::Signature kDfsSuccessorsSig("dfs_successors", {{"g", true}, {"source"}, {"depth_limit"}, {"sort_neighbors"}});
const py::Signature kDfsPredecessorsSig("dfs_predecessors",
                                        {{"g", true}, {"source"}, {"depth_limit"}, {"sort_neighbors"}});
const py::Signature kDfsPreorderSig("dfs_preorder_nodes",
                                    {{"g", true}, {"source"}, {"depth_limit"}, {"sort_neighbors"}});
const py::Signature kDfsPostorderSig("dfs_postorder_nodes",
                                     {{"g", true}, {"source"}, {"depth_limit"}, {"sort_neighbors"}});

PyObject* dfs_edges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return dfs_call(kDfsEdgesSig, args, nargs, kwnames, [](const auto& c) {
    const algo::TreeEdges edges = c.tree_edges();
    return edge_tuple_list(edges, c.shown(edges));
  });
}

// The children grouped by parent: a parent's group opens at its first tree edge, groups in that
// order, children in edge order.
PyObject* dfs_successors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return dfs_call(kDfsSuccessorsSig, args, nargs, kwnames, [](const auto& c) -> PyObject* {
    const algo::TreeEdges edges = c.tree_edges();
    const TraversalDisplayMap shown = c.shown(edges);
    std::vector<std::uint64_t> parents;
    std::vector<std::vector<std::uint64_t>> children;
    std::unordered_map<std::uint64_t, std::size_t> group;
    group.reserve(edges.size());
    for (const algo::TreeEdge& e : edges) {
      auto [it, fresh] = group.try_emplace(e.parent, parents.size());
      if (fresh) {
        parents.push_back(e.parent);
        children.emplace_back();
      }
      children[it->second].push_back(e.child);
    }
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t k = 0; k < parents.size(); ++k) {
      py::Ref list = py::Ref::steal(object_list(children[k], shown));
      if (PyDict_SetItem(out.get(), shown.at(parents[k]), list.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// Each reached node with its parent, both shown as the graph shows them; in discovery order.
PyObject* dfs_predecessors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return dfs_call(kDfsPredecessorsSig, args, nargs, kwnames, [](const auto& c) -> PyObject* {
    using Rules = typename std::remove_reference_t<decltype(c)>::Rules;
    py::Ref out = py::checked(PyDict_New());
    std::vector<std::uint64_t> flat;  // child, parent, child, parent, ...
    if (c.forest()) {
      for (const algo::TreeEdge& e : c.tree_edges()) {
        flat.push_back(e.child);
        flat.push_back(e.parent);
      }
    } else {
      const auto& simple = Rules::simple_store(c.g, c.s);  // a projection is built with the lock held
      algo::PredecessorMap found;
      {
        py::ReleaseGil nogil;
        found = algo::dfs_predecessors_of(simple, *c.key, c.a.depth_limit);
      }
      flat.reserve(2 * found.size());
      for (const algo::Predecessor& p : found) {
        flat.push_back(p.child);
        flat.push_back(p.parent);
      }
      to_own_indices(simple.node_table(), Rules::nodes(c.s), flat);
    }
    const TraversalDisplayMap shown = c.displayed();
    for (std::size_t i = 0; i < flat.size(); i += 2)
      if (PyDict_SetItem(out.get(), shown.at(flat[i]), shown.at(flat[i + 1])) < 0) py::throw_already_set();
    return out.release();
  });
}

// The preorder: with a source by the witnessed kernel of the simple store, then the tree edges on
// the graph's own rows to learn how each node was reached; a forest has both from one walk.
PyObject* dfs_preorder_nodes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return dfs_call(kDfsPreorderSig, args, nargs, kwnames, [](const auto& c) -> PyObject* {
    using Rules = typename std::remove_reference_t<decltype(c)>::Rules;
    if (c.forest()) {
      if (c.node_count() == 0) return py::checked(PyList_New(0)).release();
      algo::DfsForest f;
      {
        py::ReleaseGil nogil;
        f = Rules::dfs_forest(c.s, c.a.depth_limit);
      }
      return object_list(f.preorder, c.shown(f.edges));
    }
    const auto& simple = Rules::simple_store(c.g, c.s);
    // On the graph's own store both searches walk the same rows and give the same tree, so unless
    // the thread collects witnesses (one per search) the display edges are the order's own.
    if (static_cast<const void*>(&simple) == static_cast<const void*>(&c.s.inner) &&
        !runtime::witness_collection_enabled()) {
      const algo::TreeEdges edges = c.tree_edges();
      std::vector<std::uint64_t> order;
      order.reserve(edges.size() + 1);
      order.push_back(c.source);
      for (const algo::TreeEdge& e : edges) order.push_back(e.child);
      return object_list(order, c.shown(edges));
    }
    std::vector<std::uint64_t> order;
    {
      py::ReleaseGil nogil;
      order = algo::dfs_preorder_of(simple, *c.key, c.a.depth_limit);
    }
    to_own_indices(simple.node_table(), Rules::nodes(c.s), order);
    const algo::TreeEdges edges = c.tree_edges();
    return object_list(order, c.shown(edges));
  });
}

// The postorder: nodes as the search finishes them, the roots and the nodes above the depth
// limit only; shown as the tree edges of the same search reached them.
PyObject* dfs_postorder_nodes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return dfs_call(kDfsPostorderSig, args, nargs, kwnames, [](const auto& c) -> PyObject* {
    using Rules = typename std::remove_reference_t<decltype(c)>::Rules;
    if (c.forest() && c.node_count() == 0) return py::checked(PyList_New(0)).release();
    std::vector<std::uint64_t> order;
    {
      py::ReleaseGil nogil;
      order = Rules::dfs_postorder(c.s, c.forest() ? std::string_view() : std::string_view(*c.key), c.forest(),
                                   c.a.depth_limit);
    }
    const algo::TreeEdges edges = c.tree_edges();
    return object_list(order, c.shown(edges));
  });
}

// The tree's nodes as positions in `names` (the source at 0, the child of pair k at k + 1). In
// depth-first discovery order a pair's parent lies on the path from the source to the node found
// just before its child, so a stack of that path finds every parent.
std::vector<std::pair<std::uint64_t, std::uint64_t>> dfs_tree_positions(std::span<const algo::TreeEdge> edges,
                                                                        std::uint64_t source) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  out.reserve(edges.size());
  auto node_at = [&](std::uint64_t pos) { return pos == 0 ? source : edges[pos - 1].child; };
  std::vector<std::uint64_t> path{0};
  for (std::size_t k = 0; k < edges.size(); ++k) {
    while (node_at(path.back()) != edges[k].parent) {
      path.pop_back();
      if (path.empty()) qvx::internal_failure("DFS parent must lie on the path to its child");
    }
    out.emplace_back(path.back(), k + 1);
    path.push_back(k + 1);
  }
  return out;
}

// The tree as a new DiGraph, edges parent -> child, in the graph's compatibility mode, without
// attributes. With a source: the source (one add_node record), then the reached nodes in discovery
// order, each shown as its parent's row shows it. Without: every node of the graph in its node
// order, shown as the graph shows them (one extend_nodes_unrecorded record when there is one).
// Either way one extend_edges_unrecorded record when there are edges.
PyObject* dfs_tree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return dfs_call(kDfsTreeSig, args, nargs, kwnames, [](const auto& c) -> PyObject* {
    using Rules = typename std::remove_reference_t<decltype(c)>::Rules;
    const auto& nodes = Rules::nodes(c.s);
    const algo::TreeEdges edges = c.tree_edges();
    const TraversalDisplayMap shown = c.shown(edges);
    std::unique_ptr<PyDiGraph> tree = PyDiGraph::new_state_for_mode(c.s.inner.mode());
    auto name_of = [&](std::uint64_t i) {
      auto name = nodes.name_at(i);
      if (!name) qvx::internal_failure("tree edge names a node the table lacks");
      return *name;
    };
    std::vector<std::string_view> names;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> positions;
    if (c.forest()) {
      const std::uint64_t n = c.node_count();
      names.reserve(n);
      tree->node_key_map.reserve(n);
      for (std::uint64_t i = 0; i < n; ++i) {
        names.push_back(name_of(i));
        tree->node_key_map.try_emplace(names.back(), py::Ref::borrow(shown.at(i)));
      }
      tree->inner.extend_nodes_unrecorded(std::span<const std::string_view>(names));
      positions.reserve(edges.size());
      for (const algo::TreeEdge& e : edges) positions.emplace_back(e.parent, e.child);  // names are in dense order
    } else {
      tree->inner.add_node(*c.key, {});
      names.reserve(edges.size() + 1);
      names.push_back(*c.key);
      tree->node_key_map.reserve(edges.size() + 1);
      tree->node_key_map.try_emplace(*c.key, py::Ref::borrow(c.a.source));
      for (const algo::TreeEdge& e : edges) {
        names.push_back(name_of(e.child));
        tree->node_key_map.try_emplace(names.back(), py::Ref::borrow(shown.at(e.child)));
      }
      positions = dfs_tree_positions(edges, c.source);
    }
    tree->inner.extend_positional_edges_unrecorded(names, positions);
    return new_digraph_object(digraph_type(), std::move(tree)).release();
  });
}

// ---- registration, in the module's traversal block ----
PyMethodDef kDfsFunctions[] = {
    {"dfs_edges", py::as_cfunction(&dfs_edges), METH_FASTCALL | METH_KEYWORDS,
     "dfs_edges(g, source=None, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "The tree edges (parent, child) of a depth-first search from source, or over the whole graph, in "
     "discovery order."},
    {"dfs_tree", py::as_cfunction(&dfs_tree), METH_FASTCALL | METH_KEYWORDS,
     "dfs_tree(g, source=None, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "The depth-first search tree (forest without a source) as a new DiGraph, edges pointing away from "
     "the roots."},
    {"dfs_predecessors", py::as_cfunction(&dfs_predecessors), METH_FASTCALL | METH_KEYWORDS,
     "dfs_predecessors(g, source=None, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "A dict from every node a depth-first search reached to its parent, in discovery order."},
    {"dfs_successors", py::as_cfunction(&dfs_successors), METH_FASTCALL | METH_KEYWORDS,
     "dfs_successors(g, source=None, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "A dict from every parent of a depth-first search tree to the list of its children."},
    {"dfs_preorder_nodes", py::as_cfunction(&dfs_preorder_nodes), METH_FASTCALL | METH_KEYWORDS,
     "dfs_preorder_nodes(g, source=None, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "The nodes of a depth-first search in the order it discovers them."},
    {"dfs_postorder_nodes", py::as_cfunction(&dfs_postorder_nodes), METH_FASTCALL | METH_KEYWORDS,
     "dfs_postorder_nodes(g, source=None, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "The nodes of a depth-first search in the order it finishes them; nodes at the depth limit are "
     "left out."},
};

const FunctionTableRegistration kRegisterDfsFunctions(kDfsFunctions);

}  // namespace

}  // namespace qvx::python
