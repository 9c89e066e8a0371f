// bfs_layers (the layers of a breadth-first search from one node or from a set of nodes) and
// descendants_at_distance (one layer of a search from one node).
//
// Sources are shown as the caller gave them, every other node as the row of its parent in the
// layer before shows it.

#include <Python.h>

#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "algorithms/traversal/bfs_layers.hpp"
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
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

algo::BfsLayers layers_on(const qvx_classes::Graph& g, std::span<const std::string_view> s, std::uint64_t k) {
  return algo::bfs_layers_kernel(g, s, k);
}
algo::BfsLayers layers_on(const qvx_classes::DiGraph& g, std::span<const std::string_view> s, std::uint64_t k) {
  return algo::bfs_layers_kernel_directed(g, s, k);
}

// The sources of a call: their keys in the order taken and the caller's objects (borrowed from
// `holder` or the argument).
struct LayerSources {
  std::vector<std::string> keys;
  std::vector<PyObject*> objects;
  py::Ref holder;
};

[[noreturn]] void not_in_graph(ErrorKind kind, PyObject* o) {
  std::string m = "The node ";
  m.append(py::str_of(o)).append(" is not in the graph.");
  qvx::throw_error(kind, std::move(m));
}

// `sources` is one source when it names a node of the graph's own store; else it is iterated,
// its objects made into a set and taken in the set's iteration order, each of which must be a node.
LayerSources layer_sources(const GraphRef& g, PyObject* sources) {
  LayerSources out;
  std::string key = node_key_to_string(sources);
  if (g.has_node_key(key)) {
    out.keys.push_back(std::move(key));
    out.objects.push_back(sources);
    return out;
  }
  py::Ref it = py::Ref::steal(PyObject_GetIter(sources));
  if (!it) {
    PyErr_Clear();
    not_in_graph(ErrorKind::NodeNotFound, sources);
  }
  py::Ref list = py::checked(PySequence_List(it.get()));
  out.holder = py::checked(PySet_New(list.get()));
  py::Ref walk = py::checked(PyObject_GetIter(out.holder.get()));
  while (PyObject* o = PyIter_Next(walk.get())) {
    py::Ref item = py::Ref::steal(o);
    std::string k = node_key_to_string(o);
    if (!g.has_node_key(k)) not_in_graph(ErrorKind::GraphError, o);
    out.keys.push_back(std::move(k));
    out.objects.push_back(o);  // the set keeps it alive
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

PyObject* object_list(std::span<const algo::TreeEdge> entries, const TraversalDisplayMap& shown,
                      const std::unordered_map<std::uint64_t, PyObject*>& sources) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const algo::TreeEdge& e = entries[i];
    PyObject* o = e.parent == e.child ? sources.at(e.child) : shown.at(e.child);
    Py_INCREF(o);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), o);
  }
  return out.release();
}

const py::Signature kBfsLayersSig("bfs_layers", {{"g", true}, {"sources", true}});

PyObject* bfs_layers(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kBfsLayersSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const LayerSources src = layer_sources(g, a[1]);
    return with_traversal_state(g, [&](auto& s) -> PyObject* {
      using Rules = TraversalRules<std::remove_reference_t<decltype(s)>>;
      const auto& simple = Rules::simple_store(g, s);
      const std::vector<std::string_view> keys(src.keys.begin(), src.keys.end());
      algo::BfsLayers found;
      {
        py::ReleaseGil nogil;
        found = layers_on(simple, keys, algo::kNoDepthLimit);
      }
      to_own_indices(simple.node_table(), Rules::nodes(s), found.entries);
      // Sources are their own parents; the map shows the other nodes (a source's own pair gives it
      // an entry that is never asked for).
      const TraversalDisplayMap shown = traversal_display_map(s, found.entries, std::nullopt, false);
      std::unordered_map<std::uint64_t, PyObject*> by_index;
      for (std::size_t k = 0; k < keys.size(); ++k)
        by_index.try_emplace(*Rules::nodes(s).index_of(keys[k]), src.objects[k]);  // the first object wins
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(found.ends.size())));
      std::size_t begin = 0;
      for (std::size_t k = 0; k < found.ends.size(); ++k) {
        const std::span<const algo::TreeEdge> layer(found.entries.data() + begin, found.ends[k] - begin);
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), object_list(layer, shown, by_index));
        begin = found.ends[k];
      }
      return out.release();
    });
  });
}

const py::Signature kDescendantsAtDistanceSig("descendants_at_distance",
                                              {{"g", true}, {"source", true}, {"distance", true}});

// The nodes at exactly `distance` steps from the source, in discovery order; the whole search runs
// with the interpreter lock held. None for a multigraph with a positive distance (its Python layer
// answers).
PyObject* descendants_at_distance(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kDescendantsAtDistanceSig, args, nargs, kwnames, a);
    const std::uint64_t distance = py::arg_u64(a[2], "distance");
    return with_checked_source(a[0], a[1], [&](GraphRef& g, auto& s, const auto& key) -> PyObject* {
      if (distance == 0) {
        py::Ref out = py::checked(PyList_New(1));
        Py_INCREF(a[1]);
        PyList_SET_ITEM(out.get(), 0, a[1]);
        return out.release();
      }
      if (g.is_multigraph()) Py_RETURN_NONE;
      using Rules = TraversalRules<std::remove_reference_t<decltype(s)>>;
      const std::string_view source[] = {*key};
      const std::uint64_t want = distance == std::numeric_limits<std::uint64_t>::max() ? distance : distance + 1;
      const algo::BfsLayers found = layers_on(Rules::simple_store(g, s), source, want);
      if (found.ends.size() < want) return py::checked(PyList_New(0)).release();
      const std::size_t begin = found.ends.size() < 2 ? 0 : found.ends[found.ends.size() - 2];
      const std::span<const algo::TreeEdge> layer(found.entries.data() + begin, found.entries.size() - begin);
      return object_list(layer, traversal_display_map(s, layer, std::nullopt, false), {});
    });
  });
}

// ---- registration, in the module's traversal block ----
PyMethodDef kLayerFunctions[] = {
    {"bfs_layers", py::as_cfunction(&bfs_layers), METH_FASTCALL | METH_KEYWORDS,
     "bfs_layers(g, sources)\n--\n\n"
     "The layers of a breadth-first search from sources (a node, or an iterable of nodes): lists of "
     "nodes by distance."},
    {"descendants_at_distance", py::as_cfunction(&descendants_at_distance), METH_FASTCALL | METH_KEYWORDS,
     "descendants_at_distance(g, source, distance)\n--\n\n"
     "The nodes at exactly distance breadth-first steps from source, in discovery order."},
};
const FunctionTableRegistration kRegisterLayerFunctions(kLayerFunctions);

}  // namespace

}  // namespace qvx::python
