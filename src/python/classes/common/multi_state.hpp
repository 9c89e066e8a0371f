#pragma once
// The per-edge state the multigraph classes keep alike, written once over the state type: the live
// edge dict of a keyed edge made from its stored map on first use, attribute reads that prefer the
// live dict, and the collector support of the key mirrors and key dictionaries. Included by the
// state files, beside the shared state's member definitions.
//
// Beside what multi_keys.hpp asks of it, a state S provides `keydicts` (its LiveKeydictRegistry),
// `edge_attr_watch` and `attr_key_names`, and its store `edge_attrs(u, v, k)`.

#include <Python.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "python/classes/common/binding_state_impl.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The live dict of a keyed edge, made from its stored map on first use (owned by the mirror).
template <class S>
py::Ref keyed_edge_dict(S& s, std::string_view u, std::string_view v, std::uint64_t k) {
  if (PyObject* hit = s.keys.find(s.keys.edge_py_attrs, u, v, k)) return py::Ref::borrow(hit);
  py::Ref d;
  try {
    d = attr_map_to_edge_attr_dict(s.edge_attr_watch, s.inner.edge_attrs(u, v, k), &s.attr_key_names);
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();  // the fixed text is the report
    qvx::internal_failure("stored string-keyed edge attrs must convert to Python");
  }
  s.keys.edge_py_attrs.emplace(s.keys.owned(s.keys.record(u, v, k)), d);
  return d;
}

// The value of attribute `name` of a keyed edge (its live dict first), or empty when it has none.
template <class S>
py::Ref keyed_edge_attr_value(const S& s, std::string_view u, std::string_view v, std::uint64_t k, PyObject* name) {
  return binding_detail::attr_value_in(s.keys.find(s.keys.edge_py_attrs, u, v, k), s.inner.edge_attrs(u, v, k), name);
}

// The attributes of the pair's first key as a dict (its live dict, else a new one of its stored
// map); empty when the pair has no edge or the edge no attributes.
template <class S>
py::Ref keyed_first_key_attrs(const S& s, std::string_view u, std::string_view v) {
  const std::vector<std::uint64_t> ks = s.pair_keys(u, v);
  if (ks.empty()) return {};
  if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, u, v, ks.front())) return py::Ref::borrow(live);
  const qvx::runtime::AttrMap* m = s.inner.edge_attrs(u, v, ks.front());
  if (m == nullptr || m->empty()) return {};
  return attr_map_to_py_dict(*m);
}

// The key mirrors and key dictionaries, for the collector: visited, and released after the maps
// are consistent again.
template <class S>
int traverse_keyed_mirrors(const S& s, visitproc visit, void* arg) {
  if (int r = s.keys.traverse(visit, arg)) return r;
  return live_keydicts_traverse(s.keydicts, visit, arg);
}

template <class S>
void release_keyed_mirrors(S& s) noexcept {
  s.keys.release();
  detach_live_keydicts(s.keydicts);
}

}  // namespace qvx::python
