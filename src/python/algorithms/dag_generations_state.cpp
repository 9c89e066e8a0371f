// `TopologicalGenerationsState`, made only by `topological_generations_state`. Its one method
// replays a prefix of the decrement log on demand; nothing is cached between calls.

#include "python/algorithms/dag_generations_state.hpp"

#include <new>
#include <utility>

#include "python/py/args.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/types.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Holds the counters and node objects of one generations call and rebuilds in-degree maps from
// them. new_generations_state allocates the object and constructs borrow and data in place;
// indegree_map then reads data under a shared borrow and leaves it unchanged. The collector hooks
// deal with data.reported, the one member that owns Python references, and with the type. On
// deallocation state_clear drops those references before the C++ destructor runs and the memory is
// returned.
struct StateObject {
  PyObject_HEAD
  py::BorrowFlag borrow;
  GenerationsStateData data;
};

StateObject* state_of(PyObject* self) { return reinterpret_cast<StateObject*>(self); }

// ---- methods ----

const py::Signature kIndegreeMapSig("TopologicalGenerationsState.indegree_map", {{"k", true}});

PyObject* indegree_map(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kIndegreeMapSig, args, nargs, kwnames, a);
    const std::uint64_t k = py::arg_u64(a[0], "k");
    StateObject* s = state_of(self);
    py::SharedBorrow held(s->borrow);
    const GenerationsStateData& d = s->data;
    // boundaries[k] is the length of the log prefix to replay; a k past the last boundary replays
    // the whole log. With base {0, 1, 1}, log (0,1), (1,2) and boundaries {0, 1, 2}, k = 1 replays
    // one entry and leaves {0, 0, 1}, so only node 2 is in the dict.
    const std::uint64_t end = k < d.boundaries.size() ? d.boundaries[k] : d.decrements.size();
    std::vector<std::uint64_t> counts = d.base_in_degrees;
    for (std::uint64_t i = 0; i < end; ++i) {
      const auto [u, v] = d.decrements[i];
      std::uint64_t step = 1;
      if (!d.multiplicities.empty()) {
        const auto it = d.multiplicities.find(generations_pair_key(u, v));
        if (it != d.multiplicities.end()) step = it->second;
      }
      // The counts are unsigned, so the base must include the same parallel edges that step takes
      // off, or this would wrap.
      counts[v] -= step;
    }
    py::GcPause pause;
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t p = 0; p < counts.size(); ++p) {
      if (counts[p] == 0) continue;
      py::Ref count = py::checked(PyLong_FromUnsignedLongLong(counts[p]));
      if (PyDict_SetItem(out.get(), d.reported[p].get(), count.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// ---- collector support ----

int state_traverse(PyObject* self, visitproc visit, void* arg) {
  for (const py::Ref& r : state_of(self)->data.reported) Py_VISIT(r.get());
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int state_clear(PyObject* self) {
  // The references go only after the vector is empty, so a finaliser they run sees no dead entry.
  std::vector<py::Ref> gone = std::move(state_of(self)->data.reported);
  state_of(self)->data.reported.clear();
  return 0;
}

void state_dealloc(PyObject* self) {
  // The type is read first because self is gone by the time its reference is dropped; an instance
  // of a heap type owns one.
  PyTypeObject* tp = Py_TYPE(self);
  // Untracked before anything is torn down, so the collector cannot traverse a half-destroyed
  // object.
  PyObject_GC_UnTrack(self);
  state_clear(self);
  state_of(self)->~StateObject();
  tp->tp_free(self);
  Py_DECREF(tp);
}

// ---- tables ----

PyMethodDef g_methods[] = {
    {"indegree_map", py::as_cfunction(&indegree_map), METH_FASTCALL | METH_KEYWORDS,
     "indegree_map(k)\n--\n\nThe in-degree map just before generation k is processed: node to count, nodes "
     "whose count is 0 left out."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&state_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&state_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&state_clear)},
    {Py_tp_methods, g_methods},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(StateObject)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = py::register_class_impl(py::ClassId::TopologicalGenerationsState, &g_impl);

}  // namespace

py::Ref new_generations_state(GenerationsStateData&& data) {
  PyTypeObject* tp = py::type_object(py::ClassId::TopologicalGenerationsState);
  // tp_alloc gives zeroed memory already tracked by the collector, so both members are constructed
  // before any further Python call can start a collection.
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  StateObject* s = state_of(o);
  new (&s->borrow) py::BorrowFlag();
  new (&s->data) GenerationsStateData(std::move(data));
  return py::Ref::steal(o);
}

}  // namespace qvx::python
