// Dominating and independent sets, the weighted vertex cover and the greedy tour.

#include <Python.h>

#include <optional>
#include <string>

#include "algorithms/covering/covering.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/covering_entry.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;
using covering::node_list;
using covering::node_set;

// Puts node-selection algorithms within reach of Python callers. An entry binds its arguments,
// resolves the graph to a store of densely numbered nodes, hands that store to a kernel, and turns
// the returned indices back into the graph's own node objects. Kernels that never call the
// interpreter run with its lock released, so Python values are copied into C++ ones beforehand and
// results are built after the lock is back. The random independent set and the greedy tour keep
// the lock throughout. The method table at the end ties the handlers to their Python names.
const py::Signature kDominatingSig("dominating_set", {{"g", true}});
const py::Signature kIsDominatingSig("is_dominating_set", {{"g", true}, {"nbunch", true}});
const py::Signature kConnectedDominatingSig("connected_dominating_set_rust", {{"g", true}});
// The position in this list is the index used on the bound arguments: nodes is a[1] and seed is
// a[2], so reordering the names means changing the handler too.
const py::Signature kMaximalSig("maximal_independent_set", {{"g", true}, {"nodes"}, {"seed"}});
const py::Signature kMaximumSig("maximum_independent_set", {{"g", true}});
const py::Signature kCoverSig("min_weighted_vertex_cover", {{"g", true}, {"weight"}});
const py::Signature kTspSig("greedy_tsp_native", {{"g", true}, {"weight"}, {"source"}});

// Needs the interpreter lock, so callers run it before releasing it. A value that cannot be
// iterated raises here, and a one-shot iterator is used up by the call.
std::vector<std::string> keys_of_iterable(PyObject* items) {
  py::Ref it = py::checked(PyObject_GetIter(items));
  return collect_node_keys_from_iter(it.get());
}

PyObject* dominating_set(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kDominatingSig, args, nargs, kwnames);
    // Comes before the undirected store is requested, so a directed graph is turned away instead
    // of being answered for its undirected form.
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    std::vector<std::uint64_t> found;
    {
      // The inner block ends the release before node_list runs, because creating Python objects
      // requires the lock.
      py::ReleaseGil nogil;
      found = algo::dominating_set_kernel(store);
    }
    return node_list(Shown(g), found).release();
  });
}

PyObject* is_dominating_set(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kIsDominatingSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    // The keys are copied to C++ strings while the lock is held; the kernel below then has no
    // Python object to touch.
    const std::vector<std::string> keys = keys_of_iterable(a[1]);
    bool yes = false;
    {
      py::ReleaseGil nogil;
      yes = algo::is_dominating_set_kernel(store, keys);
    }
    // Py_True and Py_False are shared objects, and the caller receives a reference it owns, hence
    // the new reference.
    return Py_NewRef(yes ? Py_True : Py_False);
  });
}

PyObject* connected_dominating_set_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kConnectedDominatingSig, args, nargs, kwnames);
    // There is no refusal of directed graphs here, unlike in dominating_set: a directed graph is
    // answered for its undirected form.
    const qvx_classes::Graph& store = g.undirected();
    std::vector<std::uint64_t> found;
    {
      py::ReleaseGil nogil;
      found = algo::connected_dominating_set_kernel(store);
    }
    return node_list(Shown(g), found).release();
  });
}

PyObject* maximal_independent_set(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kMaximalSig, args, nargs, kwnames, a);
    std::optional<std::uint64_t> seed;
    // The optional records presence, not truth, so a seed of 0 still counts as a seed. Reading it
    // before the graph means a bad seed is reported first.
    if (a.has(2)) seed = py::arg_u64(a[2], "seed");
    GraphRef g = extract_graph_ref(a[0]);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    std::vector<std::string> start;
    if (a.has(1)) start = keys_of_iterable(a[1]);
    py::Ref random = py::checked(PyImport_ImportModule("random"));
    py::Ref source;
    // A seed gets its own Random instance, which makes the draws repeatable and leaves the
    // module's shared generator untouched. Without one, the module's shared instance is used, so
    // an earlier random.seed() call by the user governs the result.
    if (seed) {
      py::Ref cls = py::checked(PyObject_GetAttrString(random.get(), "Random"));
      py::Ref s = py::checked(PyLong_FromUnsignedLongLong(*seed));
      source = py::checked(PyObject_CallOneArg(cls.get(), s.get()));
    } else {
      source = py::checked(PyObject_GetAttrString(random.get(), "_inst"));
    }
    // Made once outside the callback, because the same method name is looked up again for each
    // draw.
    py::Ref method = py::checked(PyUnicode_InternFromString("_randbelow"));
    // Every draw is a call into the interpreter: the lock stays held.
    const algo::DrawBelow draw = [&](std::uint64_t k) {
      // The bound is exclusive: with k = 3 the draw is 0, 1 or 2.
      py::Ref bound = py::checked(PyLong_FromUnsignedLongLong(k));
      py::Ref r = py::checked(PyObject_CallMethodOneArg(source.get(), method.get(), bound.get()));
      const unsigned long long v = PyLong_AsUnsignedLongLong(r.get());
      // The all-ones value is both the error return and a legal number, so the pending exception
      // decides which it is. The throw unwinds through the kernel to the guard around this entry.
      if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
      return static_cast<std::uint64_t>(v);
    };
    const std::vector<std::uint64_t> found = algo::maximal_independent_set_kernel(store, start, draw);
    return node_list(Shown(g), found).release();
  });
}

PyObject* maximum_independent_set(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kMaximumSig, args, nargs, kwnames);
    const qvx_classes::Graph& store = g.undirected();
    std::vector<std::uint64_t> found;
    {
      py::ReleaseGil nogil;
      found = algo::maximum_independent_set_kernel(store);
    }
    return node_set(Shown(g), found).release();
  });
}

PyObject* min_weighted_vertex_cover(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kCoverSig, args, nargs, kwnames, a);
    std::optional<std::string> weight;
    // Copied into an owned string, so the name no longer depends on the Python argument.
    if (a.has(1)) weight = std::string(py::arg_str(a[1], "weight"));
    // The weights are read from the store and not from the Python dicts, so attributes are synced
    // before anything looks at them.
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::NodesAndEdges);
    const qvx_classes::Graph& store = g.undirected();
    // Runs under the lock because refusing a value raises a Python error. The vector is indexed by
    // this store's dense indices, so the kernel must be given the same store.
    const std::vector<double> weights = covering::node_weights_or_refuse(g, store, weight);
    std::vector<std::uint64_t> cover;
    {
      py::ReleaseGil nogil;
      cover = algo::min_weighted_vertex_cover_kernel(store, weights);
    }
    return node_set(Shown(g), cover).release();
  });
}

PyObject* greedy_tsp_native(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kTspSig, args, nargs, kwnames, a);
    // The default applies when the argument is omitted; anything passed explicitly goes through
    // the string check.
    const std::string weight(a[1] == nullptr ? "weight" : py::arg_str(a[1], "weight"));
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    // None tells the caller that this path gives no answer. An unknown source and a kernel without
    // a tour end the same way, so none of these cases raises.
    if (g.is_multigraph()) Py_RETURN_NONE;
    // With multigraphs gone, the graph has one of the two simple stores. The reference points into
    // that store, so g has to outlive it.
    const qvx_classes::NodeTable& nodes =
        g.graph_store() != nullptr ? g.graph_store()->node_table() : g.digraph_store()->node_table();
    std::uint64_t start = 0;
    if (a.has(2)) {
      // Nodes are found by their string key, and the index found becomes the start of the tour;
      // without a source it stays 0.
      const auto found = nodes.index_of(node_key_to_string(a[2]));
      if (!found) Py_RETURN_NONE;
      start = *found;
    }
    // Lock held: the walk is quadratic at most and gives up early on most inputs.
    const auto tour = g.graph_store() != nullptr ? algo::greedy_tsp_kernel(*g.graph_store(), start, weight)
                                                 : algo::greedy_tsp_kernel(*g.digraph_store(), start, weight);
    if (!tour) Py_RETURN_NONE;
    return node_list(Shown(g), *tour).release();
  });
}

// The flags must match the handlers' parameters (argument array, count, keyword names). The first
// line of each docstring is what Python shows as the signature, so keep it in step with the
// signature objects above.
PyMethodDef kCoveringFunctions[] = {
    {"dominating_set", py::as_cfunction(&dominating_set), METH_FASTCALL | METH_KEYWORDS,
     "dominating_set(g)\n--\n\nA greedy dominating set, in node key order."},
    {"is_dominating_set", py::as_cfunction(&is_dominating_set), METH_FASTCALL | METH_KEYWORDS,
     "is_dominating_set(g, nbunch)\n--\n\nWhether the given nodes dominate the graph."},
    {"connected_dominating_set_rust", py::as_cfunction(&connected_dominating_set_rust), METH_FASTCALL | METH_KEYWORDS,
     "connected_dominating_set_rust(g)\n--\n\nA greedy connected dominating set, in node key order."},
    {"maximal_independent_set", py::as_cfunction(&maximal_independent_set), METH_FASTCALL | METH_KEYWORDS,
     "maximal_independent_set(g, nodes=None, seed=None)\n--\n\nA random maximal independent set holding `nodes`."},
    {"maximum_independent_set", py::as_cfunction(&maximum_independent_set), METH_FASTCALL | METH_KEYWORDS,
     "maximum_independent_set(g)\n--\n\nA minimum-degree greedy independent set."},
    {"min_weighted_vertex_cover", py::as_cfunction(&min_weighted_vertex_cover), METH_FASTCALL | METH_KEYWORDS,
     "min_weighted_vertex_cover(g, weight=None)\n--\n\nA local-ratio vertex cover, in the order nodes entered it."},
    {"greedy_tsp_native", py::as_cfunction(&greedy_tsp_native), METH_FASTCALL | METH_KEYWORDS,
     "greedy_tsp_native(g, weight='weight', source=None)\n--\n\nThe nearest-neighbour tour, or None when ambiguous."},
};

// Constructing this namespace-scope object is what passes the table on; nothing else here refers
// to it.
const FunctionTableRegistration kRegisterCovering(kCoveringFunctions);

}  // namespace

}  // namespace qvx::python
