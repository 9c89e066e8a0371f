// scale_free_graph: the one generator whose result is a MultiDiGraph. An initial graph is synced and
// its store cloned under a shared borrow released before the kernel; its nodes keep the objects that
// denote them (and its edges their display keys) in the result, whose node and edge dicts are made
// from the store on first request, so the copied attributes show through them.

#include <Python.h>

#include <string>
#include <tuple>
#include <vector>

#include "generators/growth_models.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/generators/generator_road.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using gen::PythonRandom;
using qvx::runtime::RuntimePolicy;

// What of the initial graph's binding lives outside its store.
struct CarriedDisplay {
  std::vector<std::pair<std::string, py::Ref>> nodes;
  std::vector<std::tuple<std::string, std::string, std::uint64_t, py::Ref>> edge_keys;
  bool remapped_int_key = false;
};

qvx_classes::MultiDiGraph take_initial(PyObject* obj, CarriedDisplay& carried) {
  if (!is_multidigraph(obj)) py::raise_type_error(py::cannot_convert(obj, "MultiDiGraph"));
  GraphRef ref = extract_synced_graph_ref(obj, AttrSync::NodesAndEdges);
  const PyMultiDiGraph* s = ref.multidigraph_state();
  if (s == nullptr) qvx::internal_failure("a MultiDiGraph instance must extract as a MultiDiGraph");
  for (std::string_view name : s->inner.nodes_ordered()) carried.nodes.emplace_back(name, s->py_node_key(name));
  if (!s->keys.edge_py_keys.empty())
    for (const auto& e : s->inner.edges_ordered())
      if (PyObject* x = s->keys.find(s->keys.edge_py_keys, e.u, e.v, e.key))
        carried.edge_keys.emplace_back(e.u, e.v, e.key, py::Ref::borrow(x));
  carried.remapped_int_key = s->keys.has_remapped_int_key;
  return s->inner.clone();
}

// The initial graph's objects first; every other decimal name shows as its int. No node or edge
// dict is made here: made on first request, they hold what the store holds.
void show_scale_free(PyMultiDiGraph& state, const CarriedDisplay& carried) {
  const std::vector<std::string_view> names = state.inner.nodes_ordered();
  state.node_key_map.reserve(names.size());
  for (const auto& [name, obj] : carried.nodes) state.node_key_map.try_emplace(name, obj);
  for (std::string_view name : names)
    if (auto v = qvx::runtime::parse_int64_text(name))
      if (state.node_key_map.find(name) == state.node_key_map.end())
        state.node_key_map.try_emplace(name, py::checked(PyLong_FromLongLong(*v)));
  for (const auto& [u, v, k, x] : carried.edge_keys) state.keys.record_edge_py_key(u, v, k, x.get());
  state.keys.has_remapped_int_key = carried.remapped_int_key;
}

const py::Signature kScaleFreeSig("scale_free_graph", {{"n", true},
                                                       {"alpha", false},
                                                       {"beta", false},
                                                       {"gamma", false},
                                                       {"delta_in", false},
                                                       {"delta_out", false},
                                                       {"seed", false},
                                                       {"initial_graph", false}});

PyObject* scale_free_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<8> a;
    py::bind(kScaleFreeSig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    gen::ScaleFreeParams params;
    double* fields[] = {&params.alpha, &params.beta, &params.gamma, &params.delta_in, &params.delta_out};
    for (std::size_t i = 0; i < 5; ++i)
      if (a[i + 1] != nullptr) *fields[i] = py::arg_f64(a[i + 1], kScaleFreeSig.param_name(i + 1));
    CarriedDisplay carried;
    std::optional<qvx_classes::MultiDiGraph> initial;
    if (a.has(7)) initial.emplace(take_initial(a[7], carried));
    SeedStream seed = with_python_random(a[6] != nullptr ? a[6] : Py_None, true);
    return run_seeded_generator<PyMultiDiGraph>(
        seed,
        [&](RuntimePolicy& pol, PythonRandom& rng) {
          return gen::scale_free_graph_kernel(pol, n, std::move(initial), rng, params);
        },
        [&](PyMultiDiGraph& state) { show_scale_free(state, carried); });
  });
}

#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

PyMethodDef g_defs[] = {
    QVX_FN("scale_free_graph", &scale_free_graph,
           "scale_free_graph(n, alpha=0.41, beta=0.54, gamma=0.05, delta_in=0.2, delta_out=0.0, seed=None, "
           "initial_graph=None)\n--\n\nReturn a scale-free directed graph."),
};
#undef QVX_FN

const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
