#pragma once
// The object behind both enumeration iterators of the trees family: everything is computed by the
// constructor; the object keeps the graph, the results and the node objects seen at construction
// (for nodes the graph loses later), is bound to its thread, and each `__next__` builds one result
// graph. `Traits` gives the type name, the results' type, their count and the graph of one.

#include <Python.h>

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "python/graph_ref/graph_ref.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/py/thread_bound.hpp"
#include "python/py/types.hpp"

namespace qvx::python {

template <class Traits>
struct EnumerationObject {
  using Found = typename Traits::Found;

  struct Object {
    PyObject_HEAD
    py::BorrowFlag borrow;
    py::ThreadBound thread;
    PyObject* graph;  // strong; cleared by the collector
    Found found;
    std::vector<py::Ref> held;
    std::size_t position;
  };

  static Object* of(PyObject* self) { return reinterpret_cast<Object*>(self); }

  // A new object of `type` over the results; `graph` gets a new reference.
  static PyObject* make(PyTypeObject* type, PyObject* graph, Found&& found, std::vector<py::Ref>&& held) {
    PyObject* o = type->tp_alloc(type, 0);
    if (o == nullptr) py::throw_already_set();
    Object* it = of(o);
    new (&it->borrow) py::BorrowFlag();
    new (&it->thread) py::ThreadBound();
    Py_INCREF(graph);
    it->graph = graph;
    new (&it->found) Found(std::move(found));
    new (&it->held) std::vector<py::Ref>(std::move(held));
    it->position = 0;
    return o;
  }

  static PyObject* iter(PyObject* self) {
    return py::guarded_object([&]() -> PyObject* {
      of(self)->thread.check(Traits::kTypeName);
      Py_INCREF(self);
      return self;
    });
  }

  static PyObject* next(PyObject* self) {
    return py::guarded_object([&]() -> PyObject* {
      Object* it = of(self);
      it->thread.check(Traits::kTypeName);
      py::ExclusiveBorrow held(it->borrow);
      if (it->graph == nullptr || it->position >= Traits::count(it->found)) return nullptr;  // the end
      // The position moves first: a result whose graph fails to build is skipped.
      const std::size_t at = it->position++;
      py::Ref graph = py::Ref::borrow(it->graph);
      GraphRef g = extract_graph_ref(graph.get());
      return Traits::graph_of(g, it->found, it->held, at).release();
    });
  }

  static int traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(of(self)->graph);
    for (const py::Ref& r : of(self)->held) Py_VISIT(r.get());
    Py_VISIT(Py_TYPE(self));
    return 0;
  }

  static int clear(PyObject* self) {
    // The references go only after the vector is empty, so a finaliser they run sees no dead entry.
    std::vector<py::Ref> gone = std::move(of(self)->held);
    of(self)->held.clear();
    Py_CLEAR(of(self)->graph);
    return 0;
  }

  static void dealloc(PyObject* self) {
    PyTypeObject* tp = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    clear(self);
    Object* it = of(self);
    it->held.~vector();
    it->found.~Found();
    it->thread.~ThreadBound();
    it->borrow.~BorrowFlag();
    tp->tp_free(self);
    Py_DECREF(tp);
  }

  static inline PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(&Traits::construct)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(&traverse)},
      {Py_tp_clear, reinterpret_cast<void*>(&clear)},
      {Py_tp_iter, reinterpret_cast<void*>(&iter)},
      {Py_tp_iternext, reinterpret_cast<void*>(&next)},
      {0, nullptr},
  };
  static inline const py::ClassImpl impl{static_cast<int>(sizeof(Object)), 0, Py_TPFLAGS_HAVE_GC, slots};
};

}  // namespace qvx::python
