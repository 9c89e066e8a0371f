// predecessor (the shortest-path predecessor lists of an undirected graph, by display objects) and
// predecessor_indexed (predecessor lists and levels of any class, by the objects the rows show),
// over one predecessor-list search. Both give their dictionaries in discovery order.

#include <Python.h>

#include <optional>
#include <string>
#include <type_traits>

#include "algorithms/traversal/predecessor_levels.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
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

// pred[K(node)] = [K(p) for p in its predecessors] for the reached nodes in discovery order, K
// giving each node's object; `seen`, when asked for, gets each node's level.
template <class KeyOf>
void fill_dicts(const algo::PredecessorLevels& found, KeyOf&& key_of, PyObject* pred, PyObject* seen) {
  std::size_t begin = 0;
  for (std::size_t i = 0; i < found.order.size(); ++i) {
    const std::size_t end = found.pred_ends[i];
    py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(end - begin)));
    for (std::size_t k = begin; k < end; ++k) {
      PyObject* o = key_of(found.preds[k]);
      Py_INCREF(o);
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k - begin), o);
    }
    PyObject* key = key_of(found.order[i]);
    if (PyDict_SetItem(pred, key, list.get()) < 0) py::throw_already_set();
    if (seen != nullptr) {
      py::Ref level = py::checked(PyLong_FromUnsignedLongLong(found.level[i]));
      if (PyDict_SetItem(seen, key, level.get()) < 0) py::throw_already_set();
    }
    begin = end;
  }
}

const py::Signature kPredecessorSig("predecessor", {{"g", true}, {"source", true}, {"cutoff"}});

PyObject* predecessor(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kPredecessorSig, args, nargs, kwnames, a);
    std::optional<std::uint64_t> cutoff;
    if (a.has(2)) cutoff = py::arg_u64(a[2], "cutoff");
    GraphRef g = extract_graph_ref(a[0]);
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    const std::string key = node_key_to_string(a[1]);
    require_node_in_graph_ref(g, key, a[1], "Source");
    return with_traversal_state(g, [&](auto& s) -> PyObject* {
      using S = std::remove_reference_t<decltype(s)>;
      using Rules = TraversalRules<S>;
      if constexpr (!std::is_base_of_v<UndirectedTraversalRules<S>, Rules>) {
        qvx::internal_failure("is_directed checked above");
      } else {
        const qvx_classes::Graph& simple = Rules::simple_store(g, s);
        algo::PredecessorLevels found;
        {
          py::ReleaseGil nogil;
          found = algo::predecessor_lists(simple, key, cutoff);
        }
        to_own_indices(simple.node_table(), Rules::nodes(s), found.order);
        to_own_indices(simple.node_table(), Rules::nodes(s), found.preds);
        const TraversalDisplayMap shown = traversal_display_map(s, {}, std::nullopt, false);
        py::Ref pred = py::checked(PyDict_New());
        fill_dicts(
            found, [&](std::uint64_t i) { return shown.at(i); }, pred.get(), nullptr);
        return pred.release();
      }
    });
  });
}

const py::Signature kPredecessorIndexedSig("predecessor_indexed", {{"g", true}, {"source", true}, {"cutoff"}});

// (pred, seen), or None when the source is not a node. The source is the caller's object; every
// other node the object its discoverer's row shows for it.
PyObject* predecessor_indexed(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kPredecessorIndexedSig, args, nargs, kwnames, a);
    std::optional<std::int64_t> cutoff;
    if (a.has(2)) cutoff = py::arg_i64(a[2], "cutoff");
    GraphRef g = extract_graph_ref(a[0]);
    const std::string key = node_key_to_string(a[1]);
    if (!g.has_node_key(key)) Py_RETURN_NONE;
    return with_traversal_state(g, [&](auto& s) -> PyObject* {
      algo::PredecessorLevels found;
      {
        py::ReleaseGil nogil;
        found = algo::predecessor_indexed_kernel(s.inner, key, cutoff);
      }
      // Each node but the source as its discoverer (its first predecessor) reached it.
      algo::TreeEdges discovered;
      discovered.reserve(found.order.size());
      for (std::size_t i = 1; i < found.order.size(); ++i)
        discovered.push_back(algo::TreeEdge{found.preds[found.pred_ends[i - 1]], found.order[i]});
      const TraversalDisplayMap shown =
          traversal_display_map(s, discovered, TraversalSource{found.order.at(0), a[1]}, false);
      py::Ref pred = py::checked(PyDict_New());
      py::Ref seen = py::checked(PyDict_New());
      fill_dicts(
          found, [&](std::uint64_t i) { return shown.at(i); }, pred.get(), seen.get());
      PyObject* t = PyTuple_Pack(2, pred.get(), seen.get());
      if (t == nullptr) py::throw_already_set();
      return t;
    });
  });
}

// ---- registration, in the module's traversal block ----
PyMethodDef kPredecessorFunctions[] = {
    {"predecessor", py::as_cfunction(&predecessor), METH_FASTCALL | METH_KEYWORDS,
     "predecessor(g, source, cutoff=None)\n--\n\nReturn the predecessor dictionary from BFS."},
    {"predecessor_indexed", py::as_cfunction(&predecessor_indexed), METH_FASTCALL | METH_KEYWORDS,
     "predecessor_indexed(g, source, cutoff=None)\n--\n\n"
     "(pred, seen): the shortest-path predecessors and the breadth-first level of every node reached from "
     "source, in discovery order; None when source is not a node."},
};
const FunctionTableRegistration kRegisterPredecessorFunctions(kPredecessorFunctions);

}  // namespace

}  // namespace qvx::python
