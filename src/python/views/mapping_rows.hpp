#pragma once
// What the row views of every graph class (AtlasView, DiAtlasView) do alike once they have a row
// dict {neighbour: live attribute dict} in hand: comparison, text forms, copies, get and the
// collections.abc views. `RowOf` gives a view's row dict (a new reference) or throws.

#include <Python.h>

#include <string>

#include "python/py/args.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"

namespace qvx::python::views {

using RowOf = py::Ref (*)(PyObject* view);

// == and != against another mapping: a view of the same class compares by its own row; the four
// ordering operators are NotImplemented.
PyObject* compare_row_views(PyObject* self, PyObject* other, int op, PyTypeObject* cls, RowOf row_of);
// "AtlasView({...})" (or `frame` + "{...})") and str() of the row.
PyObject* row_repr(PyObject* self, RowOf row_of, const char* frame = "AtlasView(");
PyObject* row_str(PyObject* self, RowOf row_of);
// A plain dict of the row with a shallow copy of each attribute dict; row_copy_of: of a view's row.
py::Ref row_copy(PyObject* row);
PyObject* row_copy_of(PyObject* self, RowOf row_of);
// view.get(v, default=None) over the view's own item access; `sig` is the class's (v, default)
// signature, kept for the life of the process (it caches its interned names).
PyObject* row_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  const py::Signature& sig);
// A collections.abc view (`cls`: "KeysView", "ItemsView", "ValuesView") around the view itself,
// after its row was resolved once (so that a missing row fails here).
PyObject* row_abc_view(PyObject* self, const char* cls, RowOf row_of);
// Typed checks of a row's values.
py::Ref as_dict_value(PyObject* v);

// The type of a row view class: its own protocol functions from `Ops`, the members every row view
// has over `Ops::row_of`. `Ops` provides `id`, the slots dealloc, traverse, clear, len, boolean,
// getitem, contains and iter, and `new_slot`, `setitem` and `reduce` (each may be null); it may
// give its own `frame` of the text form and its own `copy`.
template <class Ops>
struct RowViewType {
  static PyObject* repr(PyObject* self) {
    if constexpr (requires { Ops::frame; })
      return row_repr(self, &Ops::row_of, Ops::frame);
    else
      return row_repr(self, &Ops::row_of);
  }
  static PyObject* str(PyObject* self) { return row_str(self, &Ops::row_of); }
  static PyObject* richcompare(PyObject* self, PyObject* other, int op) {
    return compare_row_views(self, other, op, py::type_object(Ops::id), &Ops::row_of);
  }
  static PyObject* get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const std::string name = std::string(py::class_spec(Ops::id).name) + ".get";
    static const py::Signature sig(name.c_str(), {{"v", true}, {"default"}});
    return row_get(self, args, nargs, kwnames, sig);
  }
  // A class may give its own keys, items and values (new lists, say); else the abc views.
  static PyObject* keys(PyObject* self, PyObject* arg) {
    if constexpr (requires { Ops::keys(self, arg); })
      return Ops::keys(self, arg);
    else
      return row_abc_view(self, "KeysView", &Ops::row_of);
  }
  static PyObject* items(PyObject* self, PyObject* arg) {
    if constexpr (requires { Ops::items(self, arg); })
      return Ops::items(self, arg);
    else
      return row_abc_view(self, "ItemsView", &Ops::row_of);
  }
  static PyObject* values(PyObject* self, PyObject* arg) {
    if constexpr (requires { Ops::values(self, arg); })
      return Ops::values(self, arg);
    else
      return row_abc_view(self, "ValuesView", &Ops::row_of);
  }
  static PyObject* copy(PyObject* self, PyObject* arg) {
    if constexpr (requires { Ops::copy(self, arg); })
      return Ops::copy(self, arg);
    else
      return row_copy_of(self, &Ops::row_of);
  }

  static inline PyMethodDef methods[] = {
      {"get", py::as_cfunction(&get), METH_FASTCALL | METH_KEYWORDS, "The edge's attribute dict, else default."},
      {"keys", &keys, METH_NOARGS, nullptr},
      {"items", &items, METH_NOARGS, nullptr},
      {"values", &values, METH_NOARGS, nullptr},
      {"copy", &copy, METH_NOARGS, "A plain dict of the row with copied attribute dicts."},
      {Ops::reduce ? "__reduce__" : nullptr, Ops::reduce, METH_NOARGS, nullptr},
      {nullptr, nullptr, 0, nullptr},
  };
  static void* fn(auto f) { return reinterpret_cast<void*>(f); }
  // The optional slots come last: a null one ends the table there.
  static inline PyType_Slot slots[] = {
      {Py_tp_dealloc, fn(Ops::dealloc)},
      {Py_tp_traverse, fn(Ops::traverse)},
      {Py_tp_clear, fn(Ops::clear)},
      {Py_tp_methods, methods},
      {Py_mp_length, fn(Ops::len)},
      {Py_sq_length, fn(Ops::len)},
      {Py_mp_subscript, fn(Ops::getitem)},
      {Py_sq_contains, fn(Ops::contains)},
      {Py_nb_bool, fn(Ops::boolean)},
      {Py_tp_iter, fn(Ops::iter)},
      {Py_tp_repr, fn(&repr)},
      {Py_tp_str, fn(&str)},
      {Py_tp_richcompare, fn(&richcompare)},
      {Ops::new_slot ? Py_tp_new : 0, fn(Ops::new_slot)},
      {Ops::setitem ? Py_mp_ass_subscript : 0, fn(Ops::setitem)},
      {0, nullptr},
  };
};

}  // namespace qvx::python::views
