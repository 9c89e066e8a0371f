// The breadth-first traversal functions of the module: bfs_edges and bfs_tree.
//
// Every traversal entry point has one shape: extract the arguments, take the graph argument (a
// shared borrow for the whole call), convert the source once and check it on the graph's own store,
// run the kernel with the interpreter lock released, then show the tree through the graph's mirrors
// (traversal_display_map). The graph classes plug in through TraversalRules.

#include <Python.h>

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// The arguments every breadth-first tree function takes, read in the order the errors are told.
struct BfsArgs {
  PyObject* graph;
  PyObject* source;
  bool reverse = false;
  std::uint64_t depth_limit = algo::kNoDepthLimit;
  // `sort_neighbors` is accepted and not read: searches follow the stored row order.
};

BfsArgs bfs_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<5> a;
  py::bind(sig, args, nargs, kwnames, a);
  BfsArgs out{a[0], a[1]};
  if (a[2] != nullptr) out.reverse = py::arg_bool(a[2], "reverse");
  if (a.has(3)) out.depth_limit = py::arg_u64(a[3], "depth_limit");
  return out;
}

// What a breadth-first call has once its search ran: the tree edges, the source's dense index and
// the objects that show the tree's nodes.
struct BfsRun {
  algo::TreeEdges edges;
  std::uint64_t source;
  TraversalDisplayMap shown;
};

// The front part every breadth-first function shares, then finish(state, args, key, run) builds the
// result. The interpreter lock is released around the kernel only.
template <class Finish>
PyObject* bfs_call(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   Finish&& finish) {
  return py::guarded_object([&]() -> PyObject* {
    const BfsArgs a = bfs_args(sig, args, nargs, kwnames);
    return with_checked_source(a.graph, a.source, [&](GraphRef&, auto& s, const auto& checked) -> PyObject* {
      const std::string& key = *checked;
      using Rules = TraversalRules<std::remove_reference_t<decltype(s)>>;
      const std::uint64_t source = *Rules::nodes(s).index_of(key);
      algo::TreeEdges edges;
      {
        py::ReleaseGil nogil;
        edges = Rules::bfs(s, key, a.reverse, a.depth_limit);
      }
      TraversalDisplayMap shown = traversal_display_map(s, edges, TraversalSource{source, a.source}, a.reverse);
      const BfsRun run{std::move(edges), source, std::move(shown)};
      return finish(s, a, key, run);
    });
  });
}

const py::Signature kBfsEdgesSig("bfs_edges",
                                 {{"g", true}, {"source", true}, {"reverse"}, {"depth_limit"}, {"sort_neighbors"}});
const py::Signature kBfsTreeSig("bfs_tree",
                                {{"g", true}, {"source", true}, {"reverse"}, {"depth_limit"}, {"sort_neighbors"}});

PyObject* bfs_edges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bfs_call(kBfsEdgesSig, args, nargs, kwnames, [](auto&, const BfsArgs&, std::string_view, const BfsRun& run) {
    return edge_tuple_list(run.edges, run.shown);
  });
}

// The tree's nodes as positions: the source at 0, the child of pair k at k + 1. A breadth-first
// search expands its nodes in discovery order, so the parents of the pairs come in that order too
// and one cursor finds each parent's position.
std::vector<std::pair<std::uint64_t, std::uint64_t>> tree_positions(std::span<const algo::TreeEdge> edges,
                                                                    std::uint64_t source) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  out.reserve(edges.size());
  std::uint64_t at = 0;  // position of the current parent
  auto node_at = [&](std::uint64_t pos) { return pos == 0 ? source : edges[pos - 1].child; };
  for (std::size_t k = 0; k < edges.size(); ++k) {
    while (node_at(at) != edges[k].parent) {
      if (++at > k) qvx::internal_failure("BFS parent must be discovered before its child");
    }
    out.emplace_back(at, k + 1);
  }
  return out;
}

PyObject* bfs_tree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bfs_call(kBfsTreeSig, args, nargs, kwnames,
                  [](auto& s, const BfsArgs& a, std::string_view key, const BfsRun& run) -> PyObject* {
                    const auto& nodes = TraversalRules<std::remove_reference_t<decltype(s)>>::nodes(s);
                    // The tree: the source, then the children in discovery order, each shown as its parent's row
                    // shows it; the edges parent -> child. Its ledger holds one add_node and one batch record.
                    std::unique_ptr<PyDiGraph> tree = PyDiGraph::new_state_for_mode(s.inner.mode());
                    tree->inner.add_node(key, {});
                    std::vector<std::string_view> names;
                    names.reserve(run.edges.size() + 1);
                    names.push_back(key);
                    tree->node_key_map.reserve(run.edges.size() + 1);
                    tree->node_key_map.try_emplace(key, py::Ref::borrow(a.source));
                    for (const algo::TreeEdge& e : run.edges) {
                      auto name = nodes.name_at(e.child);
                      if (!name) qvx::internal_failure("tree edge names a node the table lacks");
                      names.push_back(*name);
                      tree->node_key_map.try_emplace(*name, py::Ref::borrow(run.shown.at(e.child)));
                    }
                    tree->inner.extend_positional_edges_unrecorded(names, tree_positions(run.edges, run.source));
                    return new_digraph_object(digraph_type(), std::move(tree)).release();
                  });
}

// ---- registration, in the module's traversal block ----
PyMethodDef kTraversalFunctions[] = {
    {"bfs_edges", py::as_cfunction(&bfs_edges), METH_FASTCALL | METH_KEYWORDS,
     "bfs_edges(g, source, reverse=False, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "The tree edges (parent, child) of a breadth-first search from source, in discovery order."},
    {"bfs_tree", py::as_cfunction(&bfs_tree), METH_FASTCALL | METH_KEYWORDS,
     "bfs_tree(g, source, reverse=False, depth_limit=None, sort_neighbors=None)\n--\n\n"
     "The breadth-first search tree from source as a new DiGraph, edges pointing away from it."},
};

const FunctionTableRegistration kRegisterTraversalFunctions(kTraversalFunctions);

}  // namespace

}  // namespace qvx::python
