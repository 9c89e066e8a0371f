// `topological_generations_state`: the generations as far as they go, the nodes left over on or
// behind a cycle, and the state object from which the Python layer rebuilds any boundary's
// in-degree map. A node freed by a predecessor's scan is shown as that predecessor's successor row
// shows it; the state keeps the same objects.

#include <Python.h>

#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/dag/dag.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "python/algorithms/dag_entry.hpp"
#include "python/algorithms/dag_generations_state.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// Splits a directed graph into topological generations and hands Python a tuple of the
// generations, the left-over nodes and a state object. A DiGraph goes through the kernel on its
// own store; a MultiDiGraph goes through the CSR kernel, and its in-degrees are then raised for
// parallel edges. Both paths end in generations_result, which runs with the lock held, picks the
// object that stands for each node, puts the same object in the lists and in the state, and moves
// the counters over.
const py::Signature kGenerationsSig("topological_generations_state", {{"g", true}});

// The object a generation entry is reported under: its node's own, or the one its freeing
// predecessor's successor row shows.
template <class State>
py::Ref reported_object(const State& s, const dag::Shown& shown, const std::vector<std::string_view>& names,
                        const algo::GenerationEntry& e) {
  // names is left empty when succ_py_keys is, so this return also keeps the lookup below from
  // indexing an empty vector. via is the position of the predecessor whose scan freed the node.
  if (!e.via || s.succ_py_keys.empty()) return py::Ref::borrow(shown.at(e.position));
  return s.succ_row_key_object(names[*e.via], names[e.position]);
}

template <class State>
PyObject* generations_result(const GraphRef& g, const State& s, algo::GenerationsResult&& r,
                             std::unordered_map<std::uint64_t, std::uint64_t>&& multiplicities) {
  const std::uint64_t n = r.base_in_degrees.size();
  const dag::Shown shown(g);
  const std::vector<std::string_view> names =
      s.succ_py_keys.empty() ? std::vector<std::string_view>{} : s.inner.node_table().live_names();
  GenerationsStateData data;
  data.reported.resize(n);
  py::GcPause pause;
  py::Ref generations = py::checked(PyList_New(static_cast<Py_ssize_t>(r.generations.size())));
  for (std::size_t k = 0; k < r.generations.size(); ++k) {
    const auto& gen = r.generations[k];
    py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(gen.size())));
    for (std::size_t i = 0; i < gen.size(); ++i) {
      py::Ref obj = reported_object(s, shown, names, gen[i]);
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), Py_NewRef(obj.get()));
      data.reported[gen[i].position] = std::move(obj);
    }
    PyList_SET_ITEM(generations.get(), static_cast<Py_ssize_t>(k), list.release());
  }
  py::Ref left = dag::shown_list(shown, r.left_over);
  for (const std::uint64_t p : r.left_over) data.reported[p] = py::Ref::borrow(shown.at(p));
  // A slot still null here would later reach PyDict_SetItem as a null key in indegree_map, so a
  // gap is caught before the state exists.
  for (const py::Ref& obj : data.reported)
    if (!obj) qvx::internal_failure("every node is in a generation or left over");
  // The counters leave r only now, after n was taken from them; the state keeps them but not the
  // generation lists.
  data.base_in_degrees = std::move(r.base_in_degrees);
  data.decrements = std::move(r.decrements);
  data.boundaries = std::move(r.boundaries);
  data.multiplicities = std::move(multiplicities);
  py::Ref state = new_generations_state(std::move(data));
  return py::checked(PyTuple_Pack(3, generations.get(), left.get(), state.get())).release();
}

PyObject* topological_generations_state(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = dag::graph_of(kGenerationsSig, args, nargs, kwnames);
    dag::require_directed(g, ErrorKind::GraphError, "Topological sort not defined on undirected graphs.");
    algo::GenerationsResult r;
    if (const auto* s = g.digraph_store()) {
      {
        py::ReleaseGil nogil;
        r = algo::topological_generations_kernel(*s);
      }
      // A DiGraph has at most one arc per ordered pair, so the multiplicity map stays empty and
      // each decrement counts one.
      return generations_result(g, *g.digraph_state(), std::move(r), {});
    }
    const auto& m = *g.multidigraph_store();
    const std::uint64_t n = m.node_count();
    std::unordered_map<std::uint64_t, std::uint64_t> multiplicities;
    {
      py::ReleaseGil nogil;
      const auto snapshot = m.csr_snapshot();
      r = algo::topological_generations_csr(*snapshot, n);
      // Parallel edges count in the state's in-degrees only, not in the pass.
      for (std::uint64_t u = 0; u < n; ++u)
        for (const std::uint32_t v : qvx_classes::csr_row(snapshot->succ_offsets, snapshot->succ_targets, u)) {
          const std::uint64_t keys = m.pair_key_count_dense(u, v);
          if (keys <= 1) continue;
          // Pairs with a single key are left out, and the replay takes a missing pair as a step of
          // 1. Targets are 32-bit, so v fits the low half of the key.
          multiplicities.emplace(generations_pair_key(u, v), keys);
          // With 3 parallel edges u->v the pass counted 1, so 2 more make the base 3, and the
          // replay of (u, v) takes off 3 at once. This relies on a row listing each successor
          // once; a repeat would add keys - 1 again.
          r.base_in_degrees[v] += keys - 1;
        }
    }
    return generations_result(g, *g.multidigraph_state(), std::move(r), std::move(multiplicities));
  });
}

PyMethodDef kDagGenerationFunctions[] = {
    {"topological_generations_state", py::as_cfunction(&topological_generations_state), METH_FASTCALL | METH_KEYWORDS,
     "topological_generations_state(g)\n--\n\nThe topological generations of a directed graph, the nodes left "
     "over on or behind a cycle, and a TopologicalGenerationsState for the in-degree maps."},
};

const FunctionTableRegistration kRegisterDagGenerations(kDagGenerationFunctions);

}  // namespace

}  // namespace qvx::python
