// The unweighted all-pairs searches: one shortest path per pair, hop counts per pair and every
// shortest path of every pair. Each searches the graph's simple store (a multigraph's simple
// projection, parallel edges counted once) along adjacency rows, or successor rows on directed
// graphs, with the interpreter lock released, and builds its dicts afterwards: sources in node
// order, each source's nodes in its breadth-first discovery order.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "python/algorithms/all_pairs_unweighted.hpp"

#include "algorithms/shortest_paths/all_pairs_bfs.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/source_tree_dicts.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/algorithms/unweighted_path_dicts.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// The searched simple store's picture and node table, read with the interpreter lock released
// (a multigraph's projection is made, once per graph reference, before).
struct SimplePicture {
  algo::CsrPicture rows;
  const qvx_classes::NodeTable* nodes;
  std::uint64_t n() const noexcept { return rows.offsets.size() - 1; }
};

SimplePicture simple_picture(GraphRef& g) {
  if (g.is_directed()) {
    const qvx_classes::DiGraph& store = *g.directed();
    py::ReleaseGil nogil;
    return {algo::node_csr_picture(store), &store.node_table()};
  }
  const qvx_classes::Graph& store = g.undirected();
  py::ReleaseGil nogil;
  return {algo::node_csr_picture(store), &store.node_table()};
}

// A dict for `count` entries, made at its final size (no resize while it fills).
PyObject* dict_for(std::size_t count) {
#if PY_VERSION_HEX < 0x030D0000
  return _PyDict_NewPresized(static_cast<Py_ssize_t>(count));
#else
  (void)count;
  return PyDict_New();
#endif
}

// The hash of each display object that is an exact int or text (whose hash is fixed and cannot
// fail), so that a dict of many such keys is filled without hashing each key again; -1 for any
// other object, which is hashed by the dict as usual.
std::vector<Py_hash_t> fixed_hashes(PyObject* display) {
  std::vector<Py_hash_t> out(static_cast<std::size_t>(PyTuple_GET_SIZE(display)), -1);
  for (std::size_t i = 0; i < out.size(); ++i) {
    PyObject* o = PyTuple_GET_ITEM(display, static_cast<Py_ssize_t>(i));
    if (PyLong_CheckExact(o) || PyUnicode_CheckExact(o)) {
      out[i] = PyObject_Hash(o);
      if (out[i] == -1) py::throw_already_set();
    }
  }
  return out;
}

void set_item_hashed(PyObject* dict, PyObject* key, PyObject* value, Py_hash_t hash) {
#if PY_VERSION_HEX < 0x030D0000
  if (hash != -1) {
    if (_PyDict_SetItem_KnownHash(dict, key, value, hash) < 0) py::throw_already_set();
    return;
  }
#else
  (void)hash;
#endif
  set_item(dict, key, value);
}

PyObject* tuple_item(PyObject* t, std::uint64_t i) {
  if (i >= static_cast<std::uint64_t>(PyTuple_GET_SIZE(t))) qvx::internal_failure("index out of bounds");
  return PyTuple_GET_ITEM(t, static_cast<Py_ssize_t>(i));
}

// The common course of the three functions: the graph taken, its simple store pictured, the
// kernel run on the picture without the lock, then build(state, own index map, display tuple) with
// the graph's binding state. The build makes millions of containers that hold no cycle, so the
// cyclic collector is paused for it (else its passes over the growing result dominate).
template <class Kernel, class Build>
PyObject* search_then_build(PyObject* graph, Kernel&& kernel, Build&& build) {
  GraphRef g = extract_graph_ref(graph);
  SimplePicture p = simple_picture(g);
  decltype(kernel(p)) result;
  {
    py::ReleaseGil nogil;
    result = kernel(p);
  }
  return with_traversal_state(g, [&](auto& s) -> PyObject* {
    const std::vector<std::uint64_t> own = own_index_map(*p.nodes, p.n(), s);
    py::Ref display = s.node_objects_tuple();
    py::GcPause pause;
    return build(s, result, own, display.get());
  });
}

struct CutoffArgs {
  PyObject* graph;
  std::optional<std::uint64_t> cutoff;
};

// `cutoff` is converted before the graph is looked at.
CutoffArgs cutoff_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  CutoffArgs out{a[0], std::nullopt};
  if (a.has(1)) out.cutoff = py::arg_u64(a[1], "cutoff");
  return out;
}

}  // namespace

// ---- all_pairs_shortest_path ----
// {source: {node: [source, ..., node]}}: the source by its display object, every other node by
// the object its discovering parent's row shows for it; paths share their parents' objects.
PyObject* all_pairs_shortest_path_dict(PyObject* graph, std::optional<std::uint64_t> cutoff) {
  return search_then_build(
      graph, [&](const SimplePicture& p) { return algo::all_pairs_bfs_paths(p.rows, p.n(), cutoff); },
      [&](auto& s, std::vector<algo::SourceTree>& trees, const std::vector<std::uint64_t>& own,
          PyObject* display) -> PyObject* { return source_trees_dict(s, trees, own, display); });
}

namespace {

PyObject* all_pairs_shortest_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_pairs_shortest_path", {{"g", true}, {"cutoff", false}});
  return py::guarded_object([&]() -> PyObject* {
    CutoffArgs a = cutoff_args(sig, args, nargs, kwnames);
    return all_pairs_shortest_path_dict(a.graph, a.cutoff);
  });
}

// ---- all_pairs_shortest_path_length ----
// {source: {node: hops}}, every node by its display object.
PyObject* all_pairs_shortest_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_pairs_shortest_path_length", {{"g", true}, {"cutoff", false}});
  return py::guarded_object([&]() -> PyObject* {
    CutoffArgs a = cutoff_args(sig, args, nargs, kwnames);
    return search_then_build(
        a.graph, [&](const SimplePicture& p) { return algo::all_pairs_bfs_lengths(p.rows, p.n(), a.cutoff); },
        [&](auto&, std::vector<algo::LengthsRecord>& records, const std::vector<std::uint64_t>& own,
            PyObject* display) -> PyObject* {
          LevelInts ints;
          const std::vector<Py_hash_t> hashes = fixed_hashes(display);
          py::Ref out = py::checked(dict_for(records.size()));
          for (algo::LengthsRecord& r : records) {
            py::Ref inner = py::checked(dict_for(r.reached.size()));
            for (const algo::HopCount& h : r.reached) {
              const std::uint64_t at = own[h.node];
              PyObject* key = tuple_item(display, at);  // checks `at`
              set_item_hashed(inner.get(), key, ints.at(h.hops), hashes[at]);
            }
            set_item(out.get(), tuple_item(display, own[r.source]), inner.get());
            std::vector<algo::HopCount>().swap(r.reached);
          }
          return out.release();
        });
  });
}

// ---- all_pairs_all_shortest_paths_rust ----
// {source: {target: [[source, ..., target], ...]}}, every node by its display object; a source's
// own entry is left out. Its size has no bound: memory running out raises MemoryError.
PyObject* all_pairs_all_shortest_paths_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_pairs_all_shortest_paths_rust", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return search_then_build(
        a[0], [](const SimplePicture& p) { return algo::all_pairs_all_shortest_paths(p.rows, p.n()); },
        [&](auto&, std::vector<algo::AllShortestPathsRecord>& records, const std::vector<std::uint64_t>& own,
            PyObject* display) -> PyObject* {
          auto shown = [&](std::uint32_t i) { return tuple_item(display, own[i]); };
          py::Ref out = py::checked(PyDict_New());
          for (algo::AllShortestPathsRecord& r : records) {
            py::Ref inner = py::checked(PyDict_New());
            for (auto& [target, paths] : r.targets) {
              py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(paths.size())));
              for (std::size_t i = 0; i < paths.size(); ++i) {
                PyObject* path = PyList_New(static_cast<Py_ssize_t>(paths[i].size()));
                if (path == nullptr) py::throw_already_set();
                PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), path);
                for (std::size_t k = 0; k < paths[i].size(); ++k) {
                  PyObject* o = shown(paths[i][k]);
                  Py_INCREF(o);
                  PyList_SET_ITEM(path, static_cast<Py_ssize_t>(k), o);
                }
              }
              set_item(inner.get(), shown(target), list.get());
            }
            set_item(out.get(), tuple_item(display, own[r.source]), inner.get());
            decltype(r.targets)().swap(r.targets);
          }
          return out.release();
        });
  });
}

// ---- registration, in the module's shortest-path blocks ----
PyMethodDef kAllPairsUnweightedFunctions[] = {
    {"all_pairs_shortest_path", py::as_cfunction(&all_pairs_shortest_path), METH_FASTCALL | METH_KEYWORDS,
     "all_pairs_shortest_path(g, cutoff=None)\n--\n\nReturn one shortest path between every pair of nodes "
     "(unweighted BFS)."},
    {"all_pairs_shortest_path_length", py::as_cfunction(&all_pairs_shortest_path_length),
     METH_FASTCALL | METH_KEYWORDS,
     "all_pairs_shortest_path_length(g, cutoff=None)\n--\n\nReturn shortest path lengths between every pair of "
     "nodes (unweighted BFS)."},
    {"all_pairs_all_shortest_paths_rust", py::as_cfunction(&all_pairs_all_shortest_paths_rust),
     METH_FASTCALL | METH_KEYWORDS, "all_pairs_all_shortest_paths_rust(g)\n--\n\nAll-pairs all shortest paths."},
};
const FunctionTableRegistration kRegisterAllPairsUnweightedFunctions(kAllPairsUnweightedFunctions);

}  // namespace
}  // namespace qvx::python
