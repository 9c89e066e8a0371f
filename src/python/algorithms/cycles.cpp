// Cycle finding of the module: find_cycle (depth-first, rows in node order) and the two edge-walk
// fast paths of the package's Python layer, find_cycle_simple and find_cycle_multigraph_simple.

#include <Python.h>

#include "algorithms/cycles/cycles.hpp"
#include "python/algorithms/euler_entry.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace euler;

// Finds one cycle and reports it as a Python list of edge tuples. The graph's kind picks the
// kernel, which runs on dense indices with the interpreter lock released; the conversion to node
// objects follows once the lock is held again. Kernels answer either with a walk of nodes, which
// is cut into consecutive pairs, or with a list of edges carrying tail, head and key. A graph
// without a cycle is an exception in find_cycle but None in the other two entries.
const py::Signature kFindCycleSig("find_cycle", {{"g", true}});
const py::Signature kSimpleSig("find_cycle_simple", {{"g", true}});
const py::Signature kMultiSig("find_cycle_multigraph_simple", {{"g", true}});

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Pairs each node with its predecessor, so the closing edge appears only if the walk repeats its
// first node at the end: 4, 7, 9, 4 gives (4,7), (7,9), (9,4). Starting at 1 makes an empty or
// one-node walk yield no pairs.
Pairs walk_pairs(const std::vector<std::uint64_t>& walk) {
  Pairs out;
  for (std::size_t j = 1; j < walk.size(); ++j) out.emplace_back(walk[j - 1], walk[j]);
  return out;
}

// Keeps the order and direction of the walked edges and drops their keys, which the two-element
// tuples have no place for.
Pairs cycle_pairs(const algo::WalkedCycle& c) {
  Pairs out;
  out.reserve(c.size());
  for (const auto& e : c) out.emplace_back(e.tail, e.head);
  return out;
}

PyObject* find_cycle(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = clustering::graph_of(kFindCycleSig, args, nargs, kwnames);
    std::optional<std::vector<std::uint64_t>> walk;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> parallel;
    if (g.is_directed()) {
      const qvx_classes::DiGraph& d = *g.directed();
      // Declared after the store is resolved and released at the end of the branch, so the lock is
      // held again for the error or the result below.
      py::ReleaseGil nogil;
      walk = algo::find_cycle_directed_kernel(d);
    } else {
      const qvx_classes::Graph& u = g.undirected();
      py::ReleaseGil nogil;
      walk = algo::find_cycle_kernel(u);
      // The collapse hides a multigraph's parallel edges, which are a cycle of their own.
      if (!walk && g.multigraph_store() != nullptr) parallel = algo::first_parallel_pair(*g.multigraph_store());
    }
    // Two parallel edges form a cycle of length two, shown there and back: the pair (2,5) becomes
    // (2,5), (5,2).
    if (parallel) return shown_pairs(g, {*parallel, {parallel->second, parallel->first}});
    if (!walk) qvx::throw_error(ErrorKind::GraphNoCycle, "No cycle found.");
    return shown_pairs(g, walk_pairs(*walk));
  });
}

PyObject* find_cycle_simple(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = clustering::graph_of(kSimpleSig, args, nargs, kwnames);
    std::optional<algo::WalkedCycle> found;
    if (g.is_directed()) {
      const qvx_classes::DiGraph& d = *g.directed();
      py::ReleaseGil nogil;
      found = algo::find_cycle_simple_directed_kernel(d);
    } else {
      // There is no second look for parallel edges as in find_cycle, so an undirected multigraph
      // is judged by its collapsed form alone.
      const qvx_classes::Graph& u = g.undirected();
      py::ReleaseGil nogil;
      found = algo::find_cycle_simple_kernel(u);
    }
    if (!found) Py_RETURN_NONE;
    return shown_pairs(g, cycle_pairs(*found));
  });
}

// [(shown(t), shown(h), key object), ...]: the user's own key objects, by the edge's canonical keys.
template <class State, class NameAt>
PyObject* keyed_cycle(const GraphRef& g, const State& s, const algo::WalkedCycle& c, NameAt&& name_at) {
  const Shown shown(g);
  // Holds off garbage collection while many tuples are allocated, none of which can be garbage
  // yet.
  py::GcPause pause;
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(c.size())));
  for (std::size_t k = 0; k < c.size(); ++k) {
    const auto t = name_at(c[k].tail), h = name_at(c[k].head);
    // The indices came from a kernel run on this same graph, so a missing name is a broken
    // invariant and not bad user input.
    if (!t || !h) qvx::internal_failure("a cycle names nodes of the graph");
    // Fetched before the tuple is allocated: the tuple is a raw pointer that no Ref owns, so a
    // throw at this point has nothing to leak.
    py::Ref key = s.py_edge_key_object(*t, *h, c[k].key);
    PyObject* item = PyTuple_New(3);
    if (item == nullptr) py::throw_already_set();
    // Setting a tuple item takes over a reference. The shown nodes are borrowed and need a new
    // one, while the key gives up its own.
    PyTuple_SET_ITEM(item, 0, Py_NewRef(shown.at(c[k].tail)));
    PyTuple_SET_ITEM(item, 1, Py_NewRef(shown.at(c[k].head)));
    PyTuple_SET_ITEM(item, 2, key.release());
    // The list now owns the tuple. If a later round throws, the slots still unset are null, which
    // list deallocation accepts.
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), item);
  }
  return out.release();
}

PyObject* find_cycle_multigraph_simple(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = clustering::graph_of(kMultiSig, args, nargs, kwnames);
    std::optional<algo::WalkedCycle> found;
    // The store pointer is null for other kinds of graph, so these two tests choose the kernel and
    // the simple classes fall through to None.
    if (auto* m = g.multigraph_store()) {
      {
        py::ReleaseGil nogil;
        found = algo::find_cycle_multigraph_kernel(*m);
      }
      if (!found) Py_RETURN_NONE;
      // The store supplies the cycle and the node names, while the state supplies the Python key
      // objects, so both must belong to the same graph.
      return keyed_cycle(g, *g.multigraph_state(), *found, [m](std::uint64_t i) { return m->node_at(i); });
    }
    if (auto* m = g.multidigraph_store()) {
      {
        py::ReleaseGil nogil;
        found = algo::find_cycle_multidigraph_kernel(*m);
      }
      if (!found) Py_RETURN_NONE;
      return keyed_cycle(g, *g.multidigraph_state(), *found,
                         [m](std::uint64_t i) { return m->node_table().name_at(i); });
    }
    // The fast path is for multigraphs only.
    Py_RETURN_NONE;
  });
}

// The docstrings also state the result's shape, which differs between entries: pairs for the first
// two, triples with a key for the last.
PyMethodDef kCycleFunctions[] = {
    {"find_cycle", py::as_cfunction(&find_cycle), METH_FASTCALL | METH_KEYWORDS,
     "find_cycle(g)\n--\n\nOne cycle of g as (u, v) tuples, by a depth-first search in node order."},
    {"find_cycle_simple", py::as_cfunction(&find_cycle_simple), METH_FASTCALL | METH_KEYWORDS,
     "find_cycle_simple(g)\n--\n\nThe first cycle of an edge walk in row order as (u, v) tuples, or None."},
    {"find_cycle_multigraph_simple", py::as_cfunction(&find_cycle_multigraph_simple), METH_FASTCALL | METH_KEYWORDS,
     "find_cycle_multigraph_simple(g)\n--\n\nThe first cycle of an edge walk over a multigraph's keyed edges as "
     "(u, v, key) tuples, or None (also for the simple classes)."},
};

// Its constructor receives the table during static initialisation, before any of these functions
// can be called from Python.
const FunctionTableRegistration kRegisterCycles(kCycleFunctions);

}  // namespace

}  // namespace qvx::python
