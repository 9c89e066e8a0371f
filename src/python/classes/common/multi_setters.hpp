#pragma once
// The keyed classes' bulk edge setter: {(u, v, key): value} written into the edges' live dicts under
// one attribute name, in one pass over `values`. Every edge written is noted dirty before its write,
// so that what reached a live dict reaches the store at the next sync also when a later entry
// raises; a walk that completes marks the whole mirror. Shares the node setters' argument checks
// and dict walk (attr_setters.hpp).

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "python/classes/common/attr_setters.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/convert/node_keys.hpp"

namespace qvx::python::attr_setters {

namespace detail {

// The keyed edge a `values` key of length 3 names: (key[0], key[1], key[2]) resolved on the pair,
// either orientation for an undirected class. Keys without a length or of another length, and
// entries that name no edge, give none; an error reading an item or forming a node key is raised.
struct NamedKeyedEdge {
  std::string_view u;
  std::string_view v;
  std::uint64_t key;
};

template <class S>
std::optional<NamedKeyedEdge> named_keyed_edge(S& s, PyObject* key, NodeKeyBuffer& bu, NodeKeyBuffer& bv) {
  if (!key_has_length(key, 3)) return std::nullopt;
  py::Ref e0 = key_item(key, 0);
  const std::string_view u = node_key_to_string_inline(e0.get(), bu);
  py::Ref e1 = key_item(key, 1);
  const std::string_view v = node_key_to_string_inline(e1.get(), bv);
  py::Ref k = key_item(key, 2);
  if (!s.has_key(u) || !s.has_key(v)) return std::nullopt;
  std::optional<std::uint64_t> found = resolve_edge_key(s, u, v, k.get());
  if (!found) return std::nullopt;
  return NamedKeyedEdge{u, v, *found};
}

}  // namespace detail

template <class S>
PyObject* native_set_edge_attribute_scalar_multi(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_set_edge_attribute_scalar_multi"),
                                 {{"values", true}, {"name", true}});
  return detail::setter_call<S, 2>(sig, self, args, nargs, kwnames, [](S& s, auto& a) {
    PyObject* values = detail::values_arg(a[0]);
    py::Ref name = detail::name_arg(a[1]);
    NodeKeyBuffer bu, bv;
    walk_dict_guarded(values, [&](PyObject* key, PyObject* v) {
      if (auto e = detail::named_keyed_edge(s, key, bu, bv)) {
        py::Ref d = s.materialize_edge_py_attrs(e->u, e->v, e->key);
        s.mark_edge_dirty(e->u, e->v, e->key);
        detail::store_item(d.get(), name.get(), v);
      }
      return true;
    });
    // The whole mirror is marked once the walk is done, also when it wrote nothing: the readers
    // that trust the store take their live-dict paths until the next sync.
    s.mark_mirror_dirty();
  });
}

}  // namespace qvx::python::attr_setters
