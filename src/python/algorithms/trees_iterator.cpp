// `spanning_tree_iterator_rust`: every spanning tree of a `Graph` up to `max_count`, computed in the
// constructor without the interpreter lock; each `__next__` turns one into a new `Graph` carrying
// copies of the source's attribute dicts as they are at that call. Weights that are NaN, infinite,
// maps or texts that are no number are refused naming the edge before the enumeration runs: the
// enumeration would otherwise yield nothing for a connected graph (NaN), or read them as 1.0.

#include <Python.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/trees/spanning_enumeration.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/component_prechecks.hpp"
#include "python/algorithms/trees_graph.hpp"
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
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

constexpr const char* kTypeName = "spanning_tree_iterator_rust";

const py::Signature kNewSig(kTypeName, {{"g", true}, {"weight"}, {"minimum"}, {"max_count"}});

struct IteratorObject {
  PyObject_HEAD
  py::BorrowFlag borrow;
  py::ThreadBound thread;
  PyObject* graph;  // strong; cleared by the collector
  algo::EnumeratedTrees trees;
  std::vector<py::Ref> held;  // the object of each node at construction, for nodes g loses later
  std::size_t position;
};

struct Enumerated {
  algo::EnumeratedTrees trees;
  std::vector<py::Ref> held;
};

IteratorObject* iter_of(PyObject* self) { return reinterpret_cast<IteratorObject*>(self); }

Enumerated enumerate(PyObject* graph, const std::string& weight, bool minimum, std::uint64_t max_count) {
  GraphRef g = extract_synced_graph_ref(graph, AttrSync::Edges);
  if (g.kind() == GraphKind::MultiGraph)
    qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
  if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
  const qvx_classes::Graph& s = *g.graph_store();
  // With fewer than two nodes no weight is read. A NaN is the partition kernel's refusal on a
  // connected graph, the forest's on a disconnected one; the search for which runs only then.
  if (max_count > 0 && s.node_count() >= 2) {
    check_edge_weights(g, s, weight, true);
    const qvx_classes::EdgeAttrStore& stored = s.edge_store();
    bool nan = false;
    for (std::size_t i = 0; i < stored.size() && !nan; ++i)
      nan = weight_fault(&stored.at_position(i).second, weight) == WeightFault::NaN;
    if (nan) {
      if (!bfs_is_connected_nogil(s)) check_edge_weights(g, s, weight, false);
      for (const qvx_classes::EdgeTriple& e : s.edges_ordered())
        if (weight_fault(e.attrs, weight) == WeightFault::NaN) raise_partition_nan(g, e.u, e.v);
    }
  }
  Enumerated out;
  {
    py::ReleaseGil nogil;
    out.trees = algo::enumerate_spanning_trees(s, weight, minimum, max_count);
  }
  out.held.reserve(out.trees.names.size());
  for (const std::string& key : out.trees.names) out.held.push_back(g.node_display(key));
  return out;
}

PyObject* iterator_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind_classic(kNewSig, args, kwargs, a);
    const std::string weight(a[1] ? py::arg_str(a[1], "weight") : "weight");
    const bool minimum = a[2] ? py::arg_bool(a[2], "minimum") : true;
    const std::uint64_t max_count = a[3] ? py::arg_u64(a[3], "max_count") : 100;
    Enumerated made = enumerate(a[0], weight, minimum, max_count);
    PyObject* o = type->tp_alloc(type, 0);
    if (o == nullptr) py::throw_already_set();
    IteratorObject* it = iter_of(o);
    new (&it->borrow) py::BorrowFlag();
    new (&it->thread) py::ThreadBound();
    Py_INCREF(a[0]);
    it->graph = a[0];
    new (&it->trees) algo::EnumeratedTrees(std::move(made.trees));
    new (&it->held) std::vector<py::Ref>(std::move(made.held));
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
    if (it->graph == nullptr || it->position >= it->trees.trees.size()) return nullptr;  // the end, no exception
    // The position moves first: a tree whose graph fails to build is skipped.
    const std::size_t at = it->position++;
    py::Ref graph = py::Ref::borrow(it->graph);
    GraphRef g = extract_graph_ref(graph.get());
    return tree_graph_for_iterator(g, it->trees.names, it->held, it->trees.trees[at]).release();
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
  it->trees.~EnumeratedTrees();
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
const bool g_registered = py::register_class_impl(py::ClassId::SpanningTreeIterator, &g_impl);

}  // namespace

}  // namespace qvx::python
