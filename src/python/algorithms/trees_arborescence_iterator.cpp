// `arborescence_iterator_rust`: the spanning arborescences of a `DiGraph` in weight order, up to
// `max_count`, computed in the constructor without the interpreter lock; each `__next__` turns one
// into a new `DiGraph` carrying copies of the source's attribute dicts as they are at that call.
// The graph is synced first, and a weight that is no finite number is refused naming the edge
// before anything is enumerated (the kernel would read it as 1.0).

#include <Python.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/trees/branchings.hpp"
#include "classes/digraph_store.hpp"
#include "python/algorithms/trees_enumeration_object.hpp"
#include "python/algorithms/trees_graph.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/classic_args.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/types.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Runs the whole enumeration when the Python type is called and hands the results to
// `EnumerationObject`, which drives iteration. `construct` serves as the type's `tp_new`; `count`
// and `graph_of` are called later, from each `__next__`. Within `construct` the order matters: the
// attribute sync comes before the weight check, and the weight check before the kernel. The node
// objects in `held` are collected last, because they follow the name table that the kernel
// returns.
const py::Signature kNewSig("arborescence_iterator_rust",
                            {{"g", true}, {"weight"}, {"minimum"}, {"max_count"}, {"init_partition"}});

using NamePairs = std::vector<std::pair<std::string, std::string>>;

struct Arborescences {
  // Passed to the thread check of `__iter__` and `__next__`.
  static constexpr const char* kTypeName = "_qvx::algorithms::ArborescenceIteratorRust";
  using Found = algo::EnumeratedArborescences;
  // Bounds the iterator's position: with 3 results, positions 0 to 2 build graphs and position 3
  // ends the iteration.
  static std::size_t count(const Found& f) { return f.arborescences.size(); }
  // `held` runs parallel to `f.names`, so both must be passed on in the same order.
  static py::Ref graph_of(GraphRef& g, const Found& f, const std::vector<py::Ref>& held, std::size_t at) {
    return arborescence_graph_for_iterator(g, f.names, held, f.arborescences[at]);
  }
  static PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs);
};

[[noreturn]] void not_a_tuple(PyObject* o) {
  PyErr_SetString(PyExc_TypeError, py::cannot_convert(o, "PyTuple").c_str());
  py::throw_already_set();
}

// Accepts any iterable of 2-tuples and keeps its order and duplicates. Endpoints become node keys
// here, but whether such an edge exists in the graph is not checked.
NamePairs partition_edges(PyObject* items) {
  NamePairs out;
  py::Ref it = py::checked(PyObject_GetIter(items));
  while (PyObject* raw = PyIter_Next(it.get())) {
    py::Ref item = py::Ref::steal(raw);
    if (!PyTuple_Check(item.get())) not_a_tuple(item.get());
    // The size must be known before the two `PyTuple_GET_ITEM` reads below, which do no bounds
    // check.
    if (PyTuple_GET_SIZE(item.get()) != 2) qvx::type_error("init_partition edges must be 2-tuples");
    std::string u = node_key_to_string(PyTuple_GET_ITEM(item.get(), 0));
    std::string v = node_key_to_string(PyTuple_GET_ITEM(item.get(), 1));
    out.emplace_back(std::move(u), std::move(v));
  }
  // `PyIter_Next` returns null both at the end and on failure; without this test an iterator that
  // raises midway would pass as a shorter list.
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

// The first edge in edge order whose weight is no finite number raises.
void refuse_unusable_weights(const GraphRef& g, const qvx_classes::DiGraph& s, const std::string& weight) {
  for (const qvx_classes::EdgeTriple& e : s.edges_ordered()) {
    if (qvx::runtime::read_weight(e.attrs, weight).status != qvx::runtime::WeightStatus::Unusable) continue;
    UnusableWeightReport report{std::string(e.u), std::string(e.v), std::nullopt};
    // The stored value goes into the report when the attribute is found; otherwise the report
    // names the edge alone.
    if (const auto* value = e.attrs->get(weight)) report.stored = *value;
    raise_unusable_weight(g, report, weight);
  }
}

PyObject* Arborescences::construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind_classic(kNewSig, args, kwargs, a);
    // An omitted argument is a null slot and takes the default. An explicit `None` is not null, so
    // it goes to the string conversion.
    const std::string weight(a[1] ? py::arg_str(a[1], "weight") : "weight");
    const bool minimum = a[2] ? py::arg_bool(a[2], "minimum") : true;
    const std::uint64_t max_count = a[3] ? py::arg_u64(a[3], "max_count") : 100;
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    if (!g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for undirected type");
    if (g.is_multigraph()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
    NamePairs included, excluded;
    if (a.has(4)) {
      PyObject* p = a[4];
      if (!PyTuple_Check(p)) not_a_tuple(p);
      if (PyTuple_GET_SIZE(p) != 2)
        qvx::type_error("init_partition must be a 2-tuple of (included_edges, excluded_edges)");
      included = partition_edges(PyTuple_GET_ITEM(p, 0));
      excluded = partition_edges(PyTuple_GET_ITEM(p, 1));
    }
    const qvx_classes::DiGraph& s = *g.digraph_store();
    // The same bounds guard the empty-result error below. With `max_count` 0, or with fewer than
    // two nodes, a bad weight is not reported and an empty result is no error.
    if (max_count > 0 && s.node_count() >= 2) refuse_unusable_weights(g, s, weight);
    algo::EnumeratedArborescences found;
    {
      // The kernel works on C++ data: the store, strings and pairs. The inner scope takes the lock
      // back before an error is raised or a node object is fetched.
      py::ReleaseGil nogil;
      found = algo::enumerate_spanning_arborescences(s, weight, minimum, max_count, included, excluded);
    }
    if (found.arborescences.empty() && max_count > 0 && s.node_count() >= 2)
      qvx::throw_error(ErrorKind::GraphError, minimum ? "No minimum spanning arborescence in G."
                                                      : "No maximum spanning arborescence in G.");
    std::vector<py::Ref> held;
    held.reserve(found.names.size());
    for (const std::string& key : found.names) held.push_back(g.node_display(key));
    // The Python graph itself is stored, not `g`, since each `__next__` extracts a fresh
    // `GraphRef` from it. `found` is moved here, so its names have to be read before this line.
    return EnumerationObject<Arborescences>::make(type, a[0], std::move(found), std::move(held));
  });
}

const bool g_registered =
    py::register_class_impl(py::ClassId::ArborescenceIterator, &EnumerationObject<Arborescences>::impl);

}  // namespace

}  // namespace qvx::python
