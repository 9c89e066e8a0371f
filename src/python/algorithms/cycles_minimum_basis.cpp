// minimum_cycle_basis for Python. The chords of each component are served in the order in which an
// interpreter set of their (u, v) tuples iterates, so the choice among equally light cycles and the
// order of the cycles are those of iterating such a set (for str nodes they follow the process's
// hash seed). That step needs the lock; the basis itself runs without it. Weights: a missing
// attribute counts 1.0; a value that is no finite number is refused naming its edge and a negative
// one with the contradictory-paths error, the first offending edge in edge order deciding.

#include <Python.h>

#include <unordered_map>

#include "algorithms/cycles/cycles.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/algorithms/cycles_entry.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

const py::Signature kMinimumCycleBasisSig("minimum_cycle_basis", {{"g", true}, {"weight"}});

// The chord order: per component, the positions of its chords as the interpreter's set of their
// (u, v) tuples yields them. The set holds our own tuples, so each element is found again by identity.
std::vector<std::uint64_t> chord_order(const GraphRef& g, const qvx_classes::Graph& s) {
  const auto groups = algo::minimum_cycle_basis_chord_groups(s);
  const clustering::Shown shown(g);
  std::vector<std::uint64_t> order;
  std::vector<py::Ref> tuples;
  std::unordered_map<PyObject*, std::uint64_t> position_of;
  for (const auto& group : groups) {
    if (group.empty()) continue;
    tuples.clear();
    position_of.clear();
    py::Ref set = py::checked(PySet_New(nullptr));
    for (const algo::ChordEdge& c : group) {
      py::Ref t = py::checked(PyTuple_Pack(2, shown.at(c.u), shown.at(c.v)));
      if (PySet_Add(set.get(), t.get()) < 0) py::throw_already_set();
      position_of.emplace(t.get(), c.pos);
      tuples.push_back(std::move(t));
    }
    py::Ref it = py::checked(PyObject_GetIter(set.get()));
    while (PyObject* raw = PyIter_Next(it.get())) {
      py::Ref item = py::Ref::steal(raw);
      const auto found = position_of.find(item.get());
      if (found == position_of.end()) qvx::internal_failure("a chord set yields its own tuples");
      order.push_back(found->second);
    }
    if (PyErr_Occurred()) qvx::internal_failure("iterating a chord set fails");
  }
  return order;
}

PyObject* minimum_cycle_basis(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kMinimumCycleBasisSig, args, nargs, kwnames, a);
    std::optional<std::string> weight;
    if (a[1] != nullptr && a[1] != Py_None) weight = std::string(py::arg_str(a[1], "weight"));
    WeightedCall call;
    call.weight = weight ? std::string_view(*weight) : std::string_view();
    const qvx_classes::Graph* store = nullptr;
    return run_weighted_entry(
               a[0], call,
               [&](GraphRef& g) {
                 clustering::refuse_directed(g);
                 clustering::refuse_multigraph(g);
                 store = g.graph_store();
                 std::optional<std::vector<std::uint64_t>> order = chord_order(g, *store);
                 return [store, &weight, order = std::move(order)]() {
                   return algo::minimum_cycle_basis_kernel(
                       *store, weight ? std::optional<std::string_view>(*weight) : std::nullopt, order);
                 };
               },
               [&](GraphRef& g, algo::MinimumCycleBasisRun&& run) {
                 if (run.refused) {
                   if (run.refused->negative) raise_contradictory_paths();
                   const auto edges = store->dense_edges_with_attrs();
                   if (run.refused->edge >= edges.size()) qvx::internal_failure("a refused edge is an edge");
                   const auto& e = edges[run.refused->edge];
                   const auto& nodes = store->node_table();
                   const auto u = nodes.name_at(e.u), v = nodes.name_at(e.v);
                   if (!u || !v || !weight) qvx::internal_failure("a refused weight names its edge");
                   UnusableWeightReport report{std::string(*u), std::string(*v), std::nullopt};
                   if (e.attrs != nullptr)
                     if (const auto* value = e.attrs->get(*weight)) report.stored = *value;
                   raise_unusable_weight(g, report, *weight);
                 }
                 if (!run.basis) qvx::internal_failure("a basis run without a refusal has a basis");
                 return shown_cycles(g, run.basis->value);
               })
        .release();
  });
}

PyMethodDef kMinimumCycleBasisFunctions[] = {
    {"minimum_cycle_basis", py::as_cfunction(&minimum_cycle_basis), METH_FASTCALL | METH_KEYWORDS,
     "minimum_cycle_basis(g, weight=None)\n--\n\nA minimum-weight cycle basis of a Graph, each cycle a list of "
     "nodes; chords are served in the order of an interpreter set of their edge tuples."},
};

const FunctionTableRegistration kRegisterMinimumCycleBasis(kMinimumCycleBasisFunctions);

}  // namespace

}  // namespace qvx::python
