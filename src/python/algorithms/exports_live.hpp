#pragma once
// What the dict, record and triple exports share: running a body on a Graph or DiGraph held
// exclusively when it can be had now (never waiting), and the attribute dict of a node or an edge
// read without changing the graph (the live dict where one is out, else the stored map converted).

#include <Python.h>

#include <cstdint>
#include <string_view>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/borrow.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// Runs f(state) with `g` held exclusively when it is an instance of the class of S (subclasses
// count). False when it is none, or when it is borrowed at this moment (`busy` set then).
template <class S, class F>
bool run_exclusive_if(PyObject* g, bool& busy, F&& f) {
  if (!is_binding<S>(g)) return false;
  auto* o = reinterpret_cast<BindingObject<S>*>(g);
  if (!o->borrow.try_exclusive()) {
    busy = true;
    return false;
  }
  struct Release {
    py::BorrowFlag& flag;
    py::Ref hold;
    ~Release() { flag.release_exclusive(); }
  } release{o->borrow, py::Ref::borrow(g)};
  f(*o->state);
  return true;
}

// A new dict the caller alone holds: a shallow copy of `live`, else the stored map converted.
inline py::Ref owned_attr_dict(PyObject* live, const qvx::runtime::AttrMap& stored, KeyNameCache* keys) {
  if (live != nullptr) return py::checked(PyDict_Copy(live));
  return attr_map_to_py_dict(stored, keys);
}

// The edge's live dict where one is out, else a new dict of its stored map (not kept).
template <class S>
py::Ref edge_dict_read_only(S& s, std::size_t pos) {
  if (PyObject* live = s.edge_dicts.at(pos)) return py::Ref::borrow(live);
  return attr_map_to_py_dict(s.inner.edge_store().at_position(pos).second, &s.attr_key_names);
}

// The node record base: a copy of the live node dict, else of its stored attributes.
template <class S>
py::Ref node_record_base(S& s, std::uint64_t slot) {
  return owned_attr_dict(s.node_dicts.at(slot), s.inner.node_attr_maps()[slot], &s.attr_key_names);
}

template <class S>
py::Ref edge_record_base(S& s, std::size_t pos) {
  return owned_attr_dict(s.edge_dicts.at(pos), s.inner.edge_store().at_position(pos).second, &s.attr_key_names);
}

// The value of the edge's attribute `name` (a str, `text` its UTF-8): from the live dict where one
// is out (its lookup's error propagates), else the stored value converted; empty when absent.
template <class S>
py::Ref edge_value_at(const S& s, std::size_t pos, PyObject* name, std::string_view text) {
  if (PyObject* live = s.edge_dicts.at(pos)) {
    PyObject* v = PyDict_GetItemWithError(live, name);
    if (v == nullptr && PyErr_Occurred()) py::throw_already_set();
    return py::Ref::borrow(v);
  }
  const qvx::runtime::CgseValue* v = s.inner.edge_store().at_position(pos).second.get(text);
  return v != nullptr ? cgse_value_to_py(*v) : py::Ref();
}

}  // namespace qvx::python
