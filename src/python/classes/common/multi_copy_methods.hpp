/*
 * Each Python entry point here is a thin shell: it binds its arguments, borrows the state, and
 * hands the work to the builders in multi_copies or to the pickling steps in pickle_frame.
 * Failures are turned into Python errors at the guarded boundary. Copies read the source under a
 * borrow and wrap a separately owned state in a new object, while `__setstate__` refills the
 * existing object under exclusive access. Pickling writes the common entries first and the class's
 * row entries after them, and restoring passes the matching row step back as a callback.
 */
#pragma once
// The copy and pickling methods of the multigraph classes, written once over the state: `copy`,
// `__deepcopy__`, `__copy__`, `_qvx_absorb_copy`, `__getstate__`, `__reduce_ex__` and
// `__setstate__`, over the class's pickling steps (MultiCopyRules). New objects are always of the
// base class.

#include <Python.h>

#include <utility>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_copies.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/multi_copy_rules.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/multi_pickle.hpp"
#include "python/classes/common/multi_state_edges.hpp"
#include "python/classes/common/pickle_frame.hpp"
#include "python/classes/common/pickle_reduce.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python::multi_copy_methods {

template <class S>
PyTypeObject* own_type() {
  // Looked up by the class's id and not taken from `self`, so an instance of a Python subclass
  // does not pass its own type on.
  return py::type_object(BindingClass<S>::id);
}

// The false flag leaves a directed copy without the source's predecessor display objects; the
// undirected class ignores the flag.
template <class S>
PyObject* copy(PyObject* self, PyObject*) {
  return py::guarded_object(
      [&] { return copies::synced_copy<S>(self, own_type<S>(), [](S& s) { return multi_copies::full_copy_state(s, false); }).release(); });
}

// Differs from `copy` only in the true flag, which also carries a directed graph's predecessor
// display objects. The attribute dicts are new but hold the same value objects, as in `copy`.
template <class S>
PyObject* deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("__deepcopy__"), {{"_memo"}});
  return py::guarded_object([&] {
    // `_memo` is optional and is bound only so that the call's arguments are checked; its value is
    // not read.
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return copies::synced_copy<S>(self, own_type<S>(), [](S& s) { return multi_copies::full_copy_state(s, true); }).release();
  });
}

template <class S>
PyObject* shallow_copy(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    // No sync of the source is asked for here: if its store lags behind its live dicts, the
    // verbatim copy is marked dirty and catches up at its own next sync.
    auto state = with_shared_as<S>(self, [](S& s) { return multi_copies::verbatim_copy_state(s); });
    return new_binding_object(own_type<S>(), std::move(state)).release();
  });
}

template <class S>
PyObject* absorb_copy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The first callback builds the full copy, the second empties the receiving graph and drops its
  // caches under a given policy, so nothing cached over the old contents outlives them.
  return copies::absorb_copy<S>(
      self, args, nargs, kwnames, [](S& s) { return multi_copies::full_copy_state(s, false); },
      [](S& s, qvx::runtime::RuntimePolicy p) { multi_copies::reset_keyed_for_state(s, std::move(p)); });
}

// The pickled state; `shared_empty` as for pickle_frame::empty_dict.
template <class S>
py::Ref pickled_state(S& s, PyObject* shared_empty = nullptr) {
  py::GcPause pause;
  // Creates the dict that write_rows then extends, so this call has to come first.
  py::Ref d = pickle_frame::begin_keyed_state(s, shared_empty);
  MultiCopyRules<S>::write_rows(s, d.get());
  return d;
}

template <class S>
PyObject* getstate(PyObject* self, PyObject*) {
  return py::guarded_object([&] { return with_shared_as<S>(self, [](S& s) { return pickled_state(s).release(); }); });
}

template <class S>
PyObject* reduce_ex(PyObject* self, PyObject* protocol) {
  return pickle_frame::reduce_ex(self, protocol, own_type<S>(), [](PyObject* g, PyObject* shared_empty) {
    // Returns an owning reference, where getstate releases its own to the interpreter;
    // `shared_empty` is passed through to the frame.
    return with_shared_as<S>(g, [&](S& s) { return pickled_state(s, shared_empty); });
  });
}

// A state restored into `s`. `shortcuts`: the whole edge list and the row lists may take their
// one-pass readings (false: the general paths those stand in for, kept for comparison).
template <class S>
void restore_keyed_state(S& s, PyObject* state, bool shortcuts = true) {
  pickle_frame::restore_state(
      s, state, [&](S& t, PyObject* st) { return MultiCopyRules<S>::restore_rows(t, st, shortcuts); },
      [](S& g, qvx::runtime::RuntimePolicy p) { multi_copies::reset_keyed_for_state(g, std::move(p)); },
      [&](S& t, PyObject* edges) {
        // The readings are tried in order, the second only if the first returns false. False from
        // both, or `shortcuts` being false (then neither runs), reports the edge list as not
        // taken, leaving it to the general path.
        return shortcuts && (pickle_frame::restore_keyed_edge_list(t, edges) ||
                             pickle_frame::restore_text_keyed_edge_list(t, edges));
      });
}

template <class S>
PyObject* setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("__setstate__"), {{"state", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    // Checked before the graph is borrowed, so a wrong argument leaves its contents untouched.
    // Dict subclasses pass.
    if (!PyDict_Check(a[0])) py::argument_error("state", py::cannot_convert(a[0], "PyDict"));
    // Exclusive because restoring replaces the graph's contents; `shortcuts` keeps its default of
    // true.
    with_exclusive_as<S>(self, [&](S& s) { restore_keyed_state(s, a[0]); });
    Py_RETURN_NONE;
  });
}

}  // namespace qvx::python::multi_copy_methods

// The table entries of the methods above, for the class's state S and its rules struct.
#define QVX_MULTI_COPY_METHODS(S)                                                                      \
  {"copy", ::qvx::python::shared_methods::noargs(&::qvx::python::multi_copy_methods::copy<S>), METH_NOARGS, \
   "Return a copy of the graph: new attribute dicts holding the same values."},                              \
      {"__deepcopy__", ::qvx::py::as_cfunction(&::qvx::python::multi_copy_methods::deepcopy<S>),   \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                               \
      {"__copy__", ::qvx::python::shared_methods::noargs(&::qvx::python::multi_copy_methods::shallow_copy<S>), \
       METH_NOARGS, nullptr},                                                                                 \
      {"_qvx_absorb_copy", ::qvx::py::as_cfunction(&::qvx::python::multi_copy_methods::absorb_copy<S>), \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                               \
      {"__getstate__", ::qvx::python::shared_methods::noargs(&::qvx::python::multi_copy_methods::getstate<S>), \
       METH_NOARGS, nullptr},                                                                                 \
      {"__reduce_ex__", reinterpret_cast<PyCFunction>(&::qvx::python::multi_copy_methods::reduce_ex<S>),    \
       METH_O, nullptr},                                                                                      \
      {"__setstate__", ::qvx::py::as_cfunction(&::qvx::python::multi_copy_methods::setstate<S>),   \
       METH_FASTCALL | METH_KEYWORDS, nullptr}
