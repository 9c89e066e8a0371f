// all_simple_paths, is_simple_path and shortest_simple_paths. The directed classes are searched
// along their successor rows (a MultiDiGraph through its directed simple projection), the others
// along adjacency rows (a MultiGraph through its simple projection); the kernels run with the
// interpreter lock released.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/paths/all_paths.hpp"
#include "algorithms/paths/path_weights.hpp"
#include "python/algorithms/path_lists.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using qvx::algo::IndexPath;

// ---- all_simple_paths ----
PyObject* all_simple_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_simple_paths", {{"g", true}, {"source", true}, {"target", true}, {"cutoff"}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    // Stays empty when no cutoff is passed, and the kernels get the optional as it is.
    std::optional<std::uint64_t> cutoff;
    if (a.has(3)) cutoff = py::arg_u64(a[3], "cutoff");
    GraphRef g = extract_graph_ref(a[0]);
    const std::string source = node_key_to_string(a[1]);
    const std::string target = node_key_to_string(a[2]);
    // The lambda is compiled once for each store type that with_path_store can hand over. The
    // indexes found in it belong to that store, so the same store's node table must turn the paths
    // back into nodes.
    return with_path_store(g, [&](const auto& store) {
      const auto s = store.node_table().index_of(source);
      const auto t = store.node_table().index_of(target);
      std::vector<IndexPath> paths;
      // A source or target that the store does not know gives an empty list, not an error, unlike
      // shortest_simple_paths, which refuses it.
      if (s && t) {
        // Released inside the if block, so the lock is held again when index_paths_to_py builds
        // the lists.
        py::ReleaseGil nogil;
        // The kernel is picked at compile time by the store type: a DiGraph is searched along
        // successors, anything else along adjacency.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(store)>, qvx_classes::DiGraph>)
          paths = qvx::algo::all_simple_paths_directed(store, *s, *t, cutoff).value;
        else
          paths = qvx::algo::all_simple_paths_kernel(store, *s, *t, cutoff).value;
      }
      return index_paths_to_py(g, store.node_table(), paths).release();
    });
  });
}

// ---- is_simple_path ----
// `path`: any sequence but a str, read before the graph.
std::vector<std::string> path_keys(PyObject* path) {
  const std::vector<py::Ref> items = py::arg_sequence_items(path, "path");
  std::vector<std::string> keys;
  keys.reserve(items.size());
  // items owns a reference to each element, which keeps the pointers passed to node_key_to_string
  // valid during the loop. Order and repeats are kept, as the simple path test depends on both.
  for (const py::Ref& item : items) keys.push_back(node_key_to_string(item.get()));
  return keys;
}

PyObject* is_simple_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("is_simple_path", {{"g", true}, {"path", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    // The sequence is read before the graph is looked at; its keys after.
    if (PyUnicode_Check(a[1]) || !PySequence_Check(a[1])) path_keys(a[1]);
    GraphRef g = extract_graph_ref(a[0]);
    // Converted after the graph was accepted, so for a proper sequence a bad graph is reported
    // ahead of a bad key.
    const std::vector<std::string> keys = path_keys(a[1]);
    const bool simple = with_path_store(g, [&](const auto& store) {
      std::vector<std::optional<std::uint64_t>> ids;
      ids.reserve(keys.size());
      // An unknown name is kept as an empty entry in its own position instead of being dropped.
      // For the path A, X, B with X unknown the kernel sees three entries, the middle one empty,
      // and cannot take A and B for neighbours in the path.
      for (const std::string& k : keys) ids.push_back(store.node_table().index_of(k));
      // Placed after the names are resolved; it ends when the lambda returns, before the Python
      // bool is chosen.
      py::ReleaseGil nogil;
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(store)>, qvx_classes::DiGraph>)
        return qvx::algo::is_simple_path_directed(store, ids);
      else
        return qvx::algo::is_simple_path_kernel(store, ids);
    });
    // The caller must get a reference of its own, so the shared True or False is borrowed into a
    // Ref and then released to it.
    return py::Ref::borrow(simple ? Py_True : Py_False).release();
  });
}

// ---- shortest_simple_paths ----
template <class Store>
std::vector<IndexPath> yen_paths(const Store& store, std::uint64_t s, std::uint64_t t,
                                 const qvx::algo::EdgeWeightFn& weight) {
  // Covers the whole search, calls to weight included, so weight must not touch Python objects.
  py::ReleaseGil nogil;
  if constexpr (std::is_same_v<Store, qvx_classes::DiGraph>)
    return qvx::algo::shortest_simple_paths_directed(store, s, t, weight);
  else
    return qvx::algo::shortest_simple_paths_kernel(store, s, t, weight);
}

PyObject* shortest_simple_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("shortest_simple_paths",
                                 {{"g", true}, {"source", true}, {"target", true}, {"weight"}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::optional<std::string> weight;
    if (a.has(3)) weight = std::string(py::arg_str(a[3], "weight"));
    // Edge attribute edits have to be in the store before weights are read from it; a search
    // without a weight reads none and skips that step.
    GraphRef g = weight ? extract_synced_graph_ref(a[0], AttrSync::Edges) : extract_graph_ref(a[0]);
    const std::string source = node_key_to_string(a[1]);
    const std::string target = node_key_to_string(a[2]);
    // The source is checked first, so when both nodes are missing the error names the source.
    require_node_in_graph_ref(g, source, a[1], "Source");
    require_node_in_graph_ref(g, target, a[2], "Target");
    // Shared by the weighted and the unweighted call, which differ in the store they pass and in
    // the reader.
    const auto run = [&](const auto& store, const qvx::algo::EdgeWeightFn& reader) {
      // Looked up in the searched store, not in the graph: for a multigraph that store is a
      // projection, and the indexes must be its own.
      const auto s = store.node_table().index_of(source);
      const auto t = store.node_table().index_of(target);
      // Both nodes were found in the graph above, so a miss here means that graph and store
      // disagree, which is not the caller's mistake.
      if (!s || !t) qvx::internal_failure("searched store lacks a node of the graph");
      // The search is passed as a callable so that it runs inside refusing_unusable_weights, which
      // can then report an unusable weight met on the way.
      const std::vector<IndexPath> paths =
          refusing_unusable_weights(g, store, weight.value_or(""), [&] { return yen_paths(store, *s, *t, reader); });
      return index_paths_to_py(g, store.node_table(), paths).release();
    };
    // The empty reader stands for a search without a weight key.
    if (!weight) return with_path_store(g, [&](const auto& store) { return run(store, {}); });
    // The reader is made from the very store that is searched, so both use the same node indexes.
    return with_weighted_path_store(g, *weight, false, [&](const auto& store) {
      return run(store, qvx::algo::path_weight_reader(store, *weight, false));
    });
  });
}

// ---- registration ----
PyMethodDef kSimplePathFunctions[] = {
    {"all_simple_paths", py::as_cfunction(&all_simple_paths), METH_FASTCALL | METH_KEYWORDS,
     "all_simple_paths(g, source, target, cutoff=None)\n--\n\nReturn all simple paths between source and target."},
    {"is_simple_path", py::as_cfunction(&is_simple_path), METH_FASTCALL | METH_KEYWORDS,
     "is_simple_path(g, path)\n--\n\nReturn True if `path` is a simple path in `G`."},
    {"shortest_simple_paths", py::as_cfunction(&shortest_simple_paths), METH_FASTCALL | METH_KEYWORDS,
     "shortest_simple_paths(g, source, target, weight=None)\n--\n\n"
     "Yen's K-shortest simple paths from source to target."},
};
// Built during static initialization, after the table above it in this file.
const FunctionTableRegistration kRegisterSimplePathFunctions(kSimplePathFunctions);

}  // namespace
}  // namespace qvx::python
