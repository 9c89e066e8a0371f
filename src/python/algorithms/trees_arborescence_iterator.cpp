// `arborescence_iterator_rust`: the spanning arborescences of a `DiGraph` in weight order, up to
// `max_count`, computed in the constructor without the interpreter lock; each `__next__` turns one
// into a new `DiGraph` carrying copies of the source's attribute dicts as they are at that call.
// The graph is synced first, and a weight that is no finite number is refused naming the edge
// before anything is enumerated (the kernel would read it as 1.0).

#include <Python.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/trees/branchings.hpp"
#include "classes/digraph_store.hpp"
#include "python/algorithms/trees_graph.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/classic_args.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/thread_bound.hpp"
#include "python/py/types.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

constexpr const char* kTypeName = "_qvx::algorithms::ArborescenceIteratorRust";

const py::Signature kNewSig("arborescence_iterator_rust",
                            {{"g", true}, {"weight"}, {"minimum"}, {"max_count"}, {"init_partition"}});

using NamePairs = std::vector<std::pair<std::string, std::string>>;

struct IteratorObject {
  PyObject_HEAD
  py::BorrowFlag borrow;
  py::ThreadBound thread;
  PyObject* graph;  // strong; cleared by the collector
  algo::EnumeratedArborescences found;
  std::vector<py::Ref> held;  // the object of each node at construction, for nodes g loses later
  std::size_t position;
};

IteratorObject* iter_of(PyObject* self) { return reinterpret_cast<IteratorObject*>(self); }

[[noreturn]] void not_a_tuple(PyObject* o) {
  PyErr_SetString(PyExc_TypeError, py::cannot_convert(o, "PyTuple").c_str());
  py::throw_already_set();
}

NamePairs partition_edges(PyObject* items) {
  NamePairs out;
  py::Ref it = py::checked(PyObject_GetIter(items));
  while (PyObject* raw = PyIter_Next(it.get())) {
    py::Ref item = py::Ref::steal(raw);
    if (!PyTuple_Check(item.get())) not_a_tuple(item.get());
    if (PyTuple_GET_SIZE(item.get()) != 2) qvx::type_error("init_partition edges must be 2-tuples");
    std::string u = node_key_to_string(PyTuple_GET_ITEM(item.get(), 0));
    std::string v = node_key_to_string(PyTuple_GET_ITEM(item.get(), 1));
    out.emplace_back(std::move(u), std::move(v));
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

// The first edge in edge order whose weight is no finite number raises.
void refuse_unusable_weights(const GraphRef& g, const qvx_classes::DiGraph& s, const std::string& weight) {
  for (const qvx_classes::EdgeTriple& e : s.edges_ordered()) {
    if (qvx::runtime::read_weight(e.attrs, weight).status != qvx::runtime::WeightStatus::Unusable) continue;
    UnusableWeightReport report{std::string(e.u), std::string(e.v), std::nullopt};
    if (const auto* value = e.attrs->get(weight)) report.stored = *value;
    raise_unusable_weight(g, report, weight);
  }
}

PyObject* iterator_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind_classic(kNewSig, args, kwargs, a);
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
    if (max_count > 0 && s.node_count() >= 2) refuse_unusable_weights(g, s, weight);
    algo::EnumeratedArborescences found;
    {
      py::ReleaseGil nogil;
      found = algo::enumerate_spanning_arborescences(s, weight, minimum, max_count, included, excluded);
    }
    if (found.arborescences.empty() && max_count > 0 && s.node_count() >= 2)
      qvx::throw_error(ErrorKind::GraphError, minimum ? "No minimum spanning arborescence in G."
                                                      : "No maximum spanning arborescence in G.");
    std::vector<py::Ref> held;
    held.reserve(found.names.size());
    for (const std::string& key : found.names) held.push_back(g.node_display(key));
    PyObject* o = type->tp_alloc(type, 0);
    if (o == nullptr) py::throw_already_set();
    IteratorObject* it = iter_of(o);
    new (&it->borrow) py::BorrowFlag();
    new (&it->thread) py::ThreadBound();
    Py_INCREF(a[0]);
    it->graph = a[0];
    new (&it->found) algo::EnumeratedArborescences(std::move(found));
    new (&it->held) std::vector<py::Ref>(std::move(held));
    it->position = 0;
    return o;
  });
}

PyObject* iterator_iter(PyObject* self) {
  return py::guarded_object([&]() -> PyObject* {
    iter_of(self)->thread.check(kTypeName);
    Py_INCREF(self);
    return self;
  });
}

PyObject* iterator_next(PyObject* self) {
  return py::guarded_object([&]() -> PyObject* {
    IteratorObject* it = iter_of(self);
    it->thread.check(kTypeName);
    py::ExclusiveBorrow held(it->borrow);
    if (it->graph == nullptr || it->position >= it->found.arborescences.size()) return nullptr;  // the end
    // The position moves first: an arborescence whose graph fails to build is skipped.
    const std::size_t at = it->position++;
    py::Ref graph = py::Ref::borrow(it->graph);
    GraphRef g = extract_graph_ref(graph.get());
    return arborescence_graph_for_iterator(g, it->found.names, it->held, it->found.arborescences[at]).release();
  });
}

int iterator_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(iter_of(self)->graph);
  for (const py::Ref& r : iter_of(self)->held) Py_VISIT(r.get());
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int iterator_clear(PyObject* self) {
  // The references go only after the vector is empty, so a finaliser they run sees no dead entry.
  std::vector<py::Ref> gone = std::move(iter_of(self)->held);
  iter_of(self)->held.clear();
  Py_CLEAR(iter_of(self)->graph);
  return 0;
}

void iterator_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  iterator_clear(self);
  IteratorObject* it = iter_of(self);
  it->held.~vector();
  it->found.~EnumeratedArborescences();
  it->thread.~ThreadBound();
  it->borrow.~BorrowFlag();
  tp->tp_free(self);
  Py_DECREF(tp);
}

PyType_Slot g_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&iterator_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&iterator_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&iterator_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&iterator_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(&iterator_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(&iterator_next)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(IteratorObject)), 0, Py_TPFLAGS_HAVE_GC, g_slots};
const bool g_registered = py::register_class_impl(py::ClassId::ArborescenceIterator, &g_impl);

}  // namespace

}  // namespace qvx::python
