/*
 * Implements the Python object that collects the addresses of edge attribute dictionaries as they
 * are written, and the per-graph cell that makes it on demand. Python calls note, which adds an
 * address under the object's mutex and bumps a separate atomic count; take_locked_slot later swaps
 * the whole set out under the same mutex. The object lives in memory from the type's allocator, so
 * its C++ members are constructed and destroyed by hand.
 */
#include "python/convert/edge_attr_watch.hpp"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/types.hpp"

namespace qvx::python {

namespace {

struct WatchObject {
  PyObject_HEAD
  std::mutex lock;
  std::unordered_set<std::uintptr_t> noted;
  std::atomic<std::uint64_t> notes{0};
};

WatchObject* as_watch(PyObject* o) { return reinterpret_cast<WatchObject*>(o); }

// The type is read before the memory is freed and released after it, because each instance of a
// heap type holds a reference to its type.
void watch_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  as_watch(self)->~WatchObject();
  tp->tp_free(self);
  Py_DECREF(tp);
}

const py::Signature kNoteSig("EdgeAttrWatch.note", {{"dict", true}});
PyObject* watch_note(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kNoteSig, args, nargs, kwnames, a);
    WatchObject* w = as_watch(self);
    {
      std::lock_guard<std::mutex> lk(w->lock);
      // Only the address is kept and no reference is taken; noting one dictionary twice leaves one
      // entry but counts two notes.
      w->noted.insert(reinterpret_cast<std::uintptr_t>(a[0]));
    }
    w->notes.fetch_add(1, std::memory_order_relaxed);
    Py_RETURN_NONE;
  });
}

PyMethodDef g_methods[] = {
    {"note", py::as_cfunction(&watch_note), METH_FASTCALL | METH_KEYWORDS,
     "note(dict)\n--\n\nRecord that the dictionary ``dict`` was written."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&watch_dealloc)},
    {Py_tp_methods, g_methods},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(WatchObject)), 0, Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};

PyObject* new_watch() {
  PyTypeObject* tp;
  try {
    tp = py::type_object(py::ClassId::EdgeAttrWatch);
  } catch (const py::ErrorAlreadySet&) {
    qvx::internal_failure("An error occurred while initializing class EdgeAttrWatch: " + py::take_error_text());
  }
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  // tp_alloc runs no C++ constructor, so each member is built in place before anything can lock
  // the mutex or touch the set.
  new (&as_watch(o)->lock) std::mutex();
  new (&as_watch(o)->noted) std::unordered_set<std::uintptr_t>();
  new (&as_watch(o)->notes) std::atomic<std::uint64_t>(0);
  return o;
}

}  // namespace

void register_edge_attr_watch_class() noexcept {
  if (!py::class_implemented(py::ClassId::EdgeAttrWatch)) py::register_class_impl(py::ClassId::EdgeAttrWatch, &g_impl);
}

WatchCell::~WatchCell() {
  if (const PyObject* const* w = cell_.try_get()) Py_DECREF(const_cast<PyObject*>(*w));
}

PyObject* WatchCell::get_or_create() {
  register_edge_attr_watch_class();
  return cell_.get_or_init([] { return new_watch(); });
}

PyObject* WatchCell::get() const noexcept {
  const PyObject* const* w = cell_.try_get();
  return w ? const_cast<PyObject*>(*w) : nullptr;
}

std::unordered_set<std::uintptr_t> WatchCell::take_locked_slot() {
  std::unordered_set<std::uintptr_t> out;
  if (PyObject* w = get()) {
    std::lock_guard<std::mutex> lk(as_watch(w)->lock);
    // Swapping keeps the lock short: a note that arrives afterwards lands in the emptied set and
    // waits for the next drain.
    out.swap(as_watch(w)->noted);
  }
  return out;
}

int WatchCell::traverse(visitproc visit, void* arg) const {
  if (PyObject* w = get()) Py_VISIT(w);
  return 0;
}

std::uint64_t edge_attr_watch_note_count(PyObject* watch) noexcept {
  return as_watch(watch)->notes.load(std::memory_order_relaxed);
}

}  // namespace qvx::python
