#pragma once
// The Python object of every graph class: its binding state, the borrow flag that guards it, the
// instance dict and the weak-reference list; and what each class's type does with it alike: make
// one, tear it down, report it to the collector, clear it, and run a method body under a borrow.
//
// A state type `State` provides `int traverse(visitproc, void*)` (every Python object it holds,
// the registered head first) and `void release_python_objects()` (all of them released; the store
// and the counters stay), and a member `head` (GraphHead).

#include <Python.h>

#include <memory>
#include <new>

#include "python/classes/graph_head.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/py/traverse.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

template <class State>
struct BindingObject {
  PyObject_HEAD State* state;
  py::BorrowFlag borrow;
  PyObject* dict;
  PyObject* weaklist;
};

// A new instance of `cls` owning `state`; the state is released on failure.
template <class State>
py::Ref new_binding_object(PyTypeObject* cls, std::unique_ptr<State> state) {
  PyObject* o = cls->tp_alloc(cls, 0);  // zeroed: no borrow, no dict, no weak references
  if (o == nullptr) py::throw_already_set();
  auto* g = reinterpret_cast<BindingObject<State>*>(o);
  new (&g->borrow) py::BorrowFlag();
  g->state = state.release();
  return py::Ref::steal(o);
}

template <class State>
void dealloc_binding_object(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  auto* g = reinterpret_cast<BindingObject<State>*>(self);
  if (g->weaklist != nullptr) PyObject_ClearWeakRefs(self);
  Py_CLEAR(g->dict);
  State* state = g->state;
  g->state = nullptr;
  delete state;
  g->borrow.~BorrowFlag();
  tp->tp_free(self);
  Py_DECREF(tp);
}

// The traverse slot's body; `own` is the class's own traverse slot (see traverse_native_base).
template <class State>
int traverse_binding_object(PyObject* self, traverseproc own, visitproc visit, void* arg) {
  // Marked for the whole run, the base type's traverse included: no interpreter call until it ends.
  return py::guarded_traverse([&]() -> int {
    // A heap type's instances report their type.
    Py_VISIT(Py_TYPE(self));
    if (int r = traverse_native_base(self, own, visit, arg)) return r;
    auto* g = reinterpret_cast<BindingObject<State>*>(self);
    if (g->state == nullptr) return 0;
    if (!g->borrow.try_shared()) return 0;  // held exclusively: report nothing rather than wait
    struct Release {
      BindingObject<State>* g;
      ~Release() { g->borrow.release_shared(); }
    } release{g};
    if (int r = g->state->traverse(visit, arg)) return r;
    // The instance-dict slot holds a reference of its own, also when the same dict is registered:
    // each owned reference is reported, or the collector counts one of them as coming from outside.
    Py_VISIT(g->dict);
    return 0;
  });
}

// The clear slot's body, for an object already checked to be of the class.
template <class State>
int clear_binding_object(BindingObject<State>* g) {
  return py::guarded_int([&] {
    if (!g->borrow.try_exclusive()) qvx::internal_failure("Already borrowed: a graph in use cannot be cleared");
    struct Release {
      BindingObject<State>* g;
      ~Release() { g->borrow.release_exclusive(); }
    } release{g};
    g->state->release_python_objects();
    return 0;
  });
}

// The registration of the Python layer's dict for the collector: the first registration wins.
template <class State>
void register_gc_dict_on(BindingObject<State>* g, PyObject* d) {
  // A user can reach this while the graph is in use: an ordinary RuntimeError, not an internal failure.
  py::ExclusiveBorrow b(g->borrow);
  GraphHead& h = g->state->head;
  if (!h.gc_dict) h.gc_dict = py::Ref::borrow(d);
  if (h.instance_dict_slot == nullptr) h.instance_dict_slot = &g->dict;
}

// A method body under a shared or exclusive borrow of an object of the class.
template <class State, class F>
decltype(auto) with_shared_borrow(BindingObject<State>* g, F&& f) {
  py::SharedBorrow b(g->borrow);
  return f(*g->state);
}
template <class State, class F>
decltype(auto) with_exclusive_borrow(BindingObject<State>* g, F&& f) {
  py::ExclusiveBorrow b(g->borrow);
  return f(*g->state);
}

}  // namespace qvx::python
