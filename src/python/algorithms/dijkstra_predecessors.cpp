// dijkstra_predecessor_and_distance: (pred, dist) of a Dijkstra search from one source. pred maps
// each node reached to the list of every node it is reached through at its final distance (exact
// ties), keys in first-reach order; dist maps the settled nodes to their lengths in settle order.
//
// The graph's attribute edits are pushed into its store first; a multigraph is searched on its
// least-weight projection for the weight name. No trace is installed for the search, so it neither
// feeds nor is cut short by one an enclosing call installed on the thread.

#include <Python.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_predecessors.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dijkstra_cutoff.hpp"
#include "python/algorithms/settled_search.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// The two dicts, nodes shown by the graph's own store: the source by the caller's object, a node
// reached by the object its first predecessor's row shows for it.
template <class S>
PyObject* build(S& s, const qvx_classes::NodeTable& searched, const algo::PredecessorsAndDistances& f,
                PyObject* source_object) {
  // Every index the dicts name, as one list mapped to the own store at once: each record's node and
  // predecessors, then the settled nodes.
  std::vector<std::uint64_t> ids;
  std::size_t count = f.distances.size();
  for (const auto& rec : f.predecessors) count += 1 + rec.predecessors.size();
  ids.reserve(count);
  for (const auto& rec : f.predecessors) {
    ids.push_back(rec.node);
    ids.insert(ids.end(), rec.predecessors.begin(), rec.predecessors.end());
  }
  for (const auto& d : f.distances) ids.push_back(d.node);
  to_own_indices(searched, TraversalRules<S>::nodes(s), std::span<std::uint64_t>(ids));

  const std::uint64_t source = ids.at(0);
  algo::TreeEdges reached;
  for (std::size_t k = 0, at = 0; k < f.predecessors.size(); ++k) {
    const std::size_t preds = f.predecessors[k].predecessors.size();
    if (ids[at] != source && preds != 0) reached.push_back({ids[at + 1], ids[at]});
    at += 1 + preds;
  }
  TraversalDisplayMap shown = traversal_display_map(s, reached, TraversalSource{source, source_object}, false);

  py::Ref pred = py::checked(PyDict_New());
  std::size_t at = 0;
  for (const auto& rec : f.predecessors) {
    PyObject* key = shown.at(ids[at++]);
    py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(rec.predecessors.size())));
    for (std::size_t i = 0; i < rec.predecessors.size(); ++i) {
      PyObject* o = shown.at(ids[at++]);
      Py_INCREF(o);
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), o);
    }
    set_item(pred.get(), key, list.get());
  }
  py::Ref dist = py::checked(PyDict_New());
  for (std::size_t i = 0; i < f.distances.size(); ++i) {
    py::Ref length = length_to_py(algo::predecessor_search_length(f, i));
    set_item(dist.get(), shown.at(ids[at++]), length.get());
  }
  return py::checked(PyTuple_Pack(2, pred.get(), dist.get())).release();
}

PyObject* dijkstra_predecessor_and_distance(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("dijkstra_predecessor_and_distance",
                                 {{"g", true}, {"source", true}, {"weight", false}, {"cutoff", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[2] != nullptr ? py::arg_str(a[2], "weight") : std::string_view("weight");
    const DijkstraCutoff cutoff = read_dijkstra_cutoff(a[3]);
    PyObject* source = a[1];
    std::string key;
    auto prepare = [&](GraphRef& g) -> SearchKernel<algo::PredecessorsAndDistances> {
      key = node_key_to_string(source);
      require_node_in_store(g, key, "Source");
      return settled_kernel<algo::PredecessorsAndDistances>(
          g, weight,
          [&](const qvx_classes::Graph& st) {
            return algo::dijkstra_predecessor_and_distance_kernel(st, key, weight, cutoff.value, cutoff.given);
          },
          [&](const qvx_classes::DiGraph& st) {
            return algo::dijkstra_predecessor_and_distance_kernel_directed(st, key, weight, cutoff.value,
                                                                          cutoff.given);
          });
    };
    auto convert = [&](GraphRef& g, SearchedOn<algo::PredecessorsAndDistances> r) -> py::Ref {
      raise_if_refused(g, r, weight);
      if (!r.value) {
        py::Ref pred = py::checked(PyDict_New());
        py::Ref dist = py::checked(PyDict_New());
        return py::checked(PyTuple_Pack(2, pred.get(), dist.get()));
      }
      return py::Ref::steal(build_settled(r, [&](const auto& store, const algo::PredecessorsAndDistances& f) {
        return with_traversal_state(g, [&](auto& s) { return build(s, store.node_table(), f, source); });
      }));
    };
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, weight, false}, prepare, convert).release();
  });
}

PyMethodDef kDijkstraPredecessorFunctions[] = {
    {"dijkstra_predecessor_and_distance", py::as_cfunction(&dijkstra_predecessor_and_distance),
     METH_FASTCALL | METH_KEYWORDS,
     "dijkstra_predecessor_and_distance(g, source, weight='weight', cutoff=None)\n--\n\n"
     "(pred, dist): every shortest-path predecessor and the distance of each node reached from source."},
};

const FunctionTableRegistration kRegisterDijkstraPredecessorFunctions(kDijkstraPredecessorFunctions);

}  // namespace

}  // namespace qvx::python
