// Node insertion, the same for every graph class: key and attributes first, then the display entry,
// the live dict, the store and the node-key mirror.

#include "python/classes/common/binding_insert.hpp"

#include "classes/digraph_store.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/convert/attr_match.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "runtime/log.hpp"

#include <string>

namespace qvx::python {

template <class Store>
void add_node_impl(BindingState<Store>& s, PyObject* n, PyObject* attr) {
  // An unhashable display object would break the node-key mirror and iteration for good.
  ensure_hashable(n);
  std::string key = node_key_to_string(n);
  if (qvx::runtime::log_enabled(qvx::runtime::LogLevel::Debug, "_qvx"))
    qvx::runtime::log_write(qvx::runtime::LogLevel::Debug, "_qvx", "add_node: " + key);
  // Converted before the display entry is made, so an unconvertible value leaves no trace.
  qvx::runtime::AttrMap attrs;
  const bool with_attrs = insert_detail::has_items(attr);
  if (with_attrs) attrs = py_dict_to_attr_map(attr);
  bool existed = s.has_key(key);
  if (!existed) s.probe_node_key_mirror(key, n);
  if (!(existed && s.is_lazy_int_key(key)) && s.node_key_map.count(key) == 0)
    s.node_key_map.emplace(key, py::Ref::borrow(n));
  if (with_attrs && existed) {
    py::Ref live = s.materialize_node_py_attrs(key);
    if (PyDict_Update(live.get(), attr) < 0) py::throw_already_set();
  }
  s.inner.add_node(key, std::move(attrs));
  // A new node's live dict holds the given values themselves.
  if (with_attrs && !existed) {
    py::Ref live = insert_detail::dict_from(attr);
    if (auto slot = s.slot_of(key)) s.node_dicts.put(*slot, live.get());
  }
  if (!existed) s.mirror_node_key(key);
  s.note_node_mutation();
}

template <class Store>
void check_edge_endpoints(BindingState<Store>& s, PyObject* u, PyObject* v) {
  if (u == Py_None) qvx::value_error("None cannot be a node");
  ensure_hashable_unless_scalar(u);
  if (v == Py_None) {
    add_node_impl(s, u, nullptr);
    qvx::value_error("None cannot be a node");
  }
  if (!hashes_without_fail(v) && PyObject_Hash(v) == -1) {
    PyErr_Clear();
    add_node_impl(s, u, nullptr);
    ensure_hashable(v);
  }
}

template <class Store>
void store_add_edge(Store& inner, std::string_view ku, std::string_view kv, qvx::runtime::AttrMap attrs) {
  try {
    inner.add_edge(ku, kv, std::move(attrs));
  } catch (const qvx_classes::FailClosed& e) {
    qvx::throw_error(qvx::ErrorKind::GraphError, e.what());
  }
}

template <class Store>
std::optional<qvx::runtime::AttrMap> lagging_edge_map(BindingState<Store>& s, std::size_t pos) {
  PyObject* live = s.edge_dicts.at(pos);
  if (live == nullptr || attr_dict_matches_map(live, s.inner.edge_store().at_position(pos).second)) return std::nullopt;
  // A dict the store cannot hold (a value that contains itself, one whose conversion raises) stays
  // ahead of the store as before: the insert itself must not fail on what an earlier write left.
  try {
    return py_dict_to_attr_map(live);
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();
  } catch (const qvx::Error&) {
  }
  return std::nullopt;
}

#define QVX_BINDING_INSERT(Store)                                                                      \
  template void add_node_impl(BindingState<Store>&, PyObject*, PyObject*);                              \
  template void check_edge_endpoints(BindingState<Store>&, PyObject*, PyObject*);                       \
  template void store_add_edge(Store&, std::string_view, std::string_view, qvx::runtime::AttrMap);             \
  template std::optional<qvx::runtime::AttrMap> lagging_edge_map(BindingState<Store>&, std::size_t);
QVX_BINDING_INSERT(qvx_classes::Graph)
QVX_BINDING_INSERT(qvx_classes::DiGraph)
#undef QVX_BINDING_INSERT
// The multigraph stores take a key in add_edge: their own insertion calls it.
#define QVX_KEYED_BINDING_INSERT(Store)                                        \
  template void add_node_impl(BindingState<Store>&, PyObject*, PyObject*); \
  template void check_edge_endpoints(BindingState<Store>&, PyObject*, PyObject*);
QVX_KEYED_BINDING_INSERT(qvx_classes::MultiGraph)
QVX_KEYED_BINDING_INSERT(qvx_classes::MultiDiGraph)
#undef QVX_KEYED_BINDING_INSERT

std::optional<std::uint64_t> endpoint_slot(const qvx_classes::MultiNodeTable& table, std::string_view key,
                                           const NodeKeyBuffer& b, KeyHashOnce& hash) {
  if (b.int_value && *b.int_value >= 0) {
    const auto slot = static_cast<std::uint64_t>(*b.int_value);
    if (auto name = table.name_in_slot(slot); name && *name == key) return slot;
  }
  return table.slot_of_lazily_hashed(key, hash);
}

// Exactly three items, with the interpreter's own unpacking messages.
void unpack_triple(PyObject* item, PyObject** out) {
  py::Ref it = py::checked(PyObject_GetIter(item));
  Py_ssize_t got = 0;
  py::Ref held[3];
  for (;;) {
    PyObject* x = PyIter_Next(it.get());
    if (x == nullptr) {
      if (PyErr_Occurred()) py::throw_already_set();
      break;
    }
    if (got == 3) {
      Py_DECREF(x);
      std::string msg = "too many values to unpack (expected 3";
      if (PY_VERSION_HEX >= 0x030E0000 &&
          (PyTuple_CheckExact(item) || PyList_CheckExact(item) || PyDict_CheckExact(item)))
        msg += ", got " + std::to_string(PyObject_Length(item));
      py::raise_value_error(msg + ")");
    }
    held[got++] = py::Ref::steal(x);
  }
  if (got < 3) py::raise_value_error("not enough values to unpack (expected 3, got " + std::to_string(got) + ")");
  for (int i = 0; i < 3; ++i) out[i] = held[i].release();
}

}  // namespace qvx::python
