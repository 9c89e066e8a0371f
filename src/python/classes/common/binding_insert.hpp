#pragma once
// Node insertion and the per-item loops of the iterable adders, the same for every graph class:
// the loops call the class's own `add_edge_impl` and `add_node_impl`.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "classes/store_fwd.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/node_ranges.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Adds node `n` with the attributes of `attr` (nullptr: none). An unhashable node is refused with
// the interpreter's own TypeError before anything changes; `nodes_seq` advances also for a node
// the graph has.
template <class Store>
void add_node_impl(BindingState<Store>& s, PyObject* n, PyObject* attr);

// The endpoint rules of add_edge, before anything else: a None or unhashable u changes nothing; a
// None or unhashable v is refused after u was added as a node.
template <class Store>
void check_edge_endpoints(BindingState<Store>& s, PyObject* u, PyObject* v);

// The store's add_edge, its refusal raised as the graph package's error with the store's own text.
template <class Store>
void store_add_edge(Store& inner, std::string_view ku, std::string_view kv, qvx::runtime::AttrMap attrs);

// When the gate would refuse the edge: the store writes its refusal record and the refusal is raised;
// nothing else changes.
template <class Store>
void refuse_gated_edge(Store& inner, std::string_view ku, std::string_view kv, qvx::runtime::AttrMap& attrs) {
  if (inner.would_refuse_edge(ku, kv, attrs)) store_add_edge(inner, ku, kv, std::move(attrs));
}
// The conversion of an existing edge's live dict where the stored map lags behind it (the dict was
// written since the last sync, or handed in before any native read); empty where the map says what
// the dict says, no dict was made or the dict does not convert. Converted before anything changes and handed to the store's
// insertion as `caught_up`: the merge, its record and its revision step then start from what the
// user sees. No mark of the mirror changes.
template <class Store>
std::optional<qvx::runtime::AttrMap> lagging_edge_map(BindingState<Store>& s, std::size_t pos);
// Splits an item into exactly three new references, with the interpreter's own unpacking messages.
void unpack_triple(PyObject* item, PyObject** out);

namespace insert_detail {

inline bool has_items(PyObject* attr) { return attr != nullptr && PyDict_Check(attr) && PyDict_GET_SIZE(attr) > 0; }

// A new dict with the items of `src` (nullptr: empty).
inline py::Ref dict_from(PyObject* src) { return src != nullptr ? plain_dict_copy(src) : py::checked(PyDict_New()); }

// d.update(src) with src as the one argument (mappings and iterables of pairs), also when src is a tuple.
inline void dict_method_update(PyObject* d, PyObject* src) {
  py::Ref name = py::checked(PyUnicode_FromString("update"));
  py::Ref r = py::checked(PyObject_CallMethodOneArg(d, name.get(), src));
}

inline py::Ref next_item(PyObject* it) {
  PyObject* x = PyIter_Next(it);
  if (x == nullptr && PyErr_Occurred()) py::throw_already_set();
  return py::Ref::steal(x);
}

}  // namespace insert_detail

// A key's hash for the node table and the display map (one function serves both), made on first use.
struct KeyHashOnce {
  std::string_view key;
  std::uint64_t h = 0;
  bool made = false;
  std::uint64_t operator()() {
    if (!made) {
      h = NodeDisplayMap::hash_of(key);
      made = true;
    }
    return h;
  }
};

// The first steps of add_edge, the same for every class: the endpoint rules, the canonical keys, the
// attributes converted and the gate asked, all before anything changes. A refused edge (or an
// unconvertible value) leaves the mirrors as they were; the store writes its refusal record.
struct EdgeRequest {
  NodeKeyBuffer bu, bv;
  std::string_view ku, kv;
  qvx::runtime::AttrMap attrs;
  bool with_attrs = false;
};

// The converted attributes of a request (none for a missing or empty dict); nothing is checked.
inline void convert_edge_attrs(PyObject* attr, EdgeRequest& r) {
  r.with_attrs = insert_detail::has_items(attr);
  if (r.with_attrs) r.attrs = py_dict_to_attr_map(attr);
}

// The canonical keys and the converted attributes of a request; nothing is checked or changed.
inline void convert_edge_request(PyObject* u, PyObject* v, PyObject* attr, EdgeRequest& r) {
  r.ku = node_key_to_string_inline(u, r.bu);
  r.kv = node_key_to_string_inline(v, r.bv);
  convert_edge_attrs(attr, r);
}

template <class Store>
void prepare_edge(BindingState<Store>& s, PyObject* u, PyObject* v, PyObject* attr, EdgeRequest& r) {
  check_edge_endpoints(s, u, v);
  convert_edge_request(u, v, attr, r);
  refuse_gated_edge(s.inner, r.ku, r.kv, r.attrs);
}

// Whether an endpoint's key needs a display entry (needs_display_entry, with the number of an int
// key read from its buffer instead of parsed from its text).
template <class Store>
bool endpoint_needs_display_entry(const BindingState<Store>& s, std::string_view key, const NodeKeyBuffer& b,
                                  bool is_new) noexcept {
  if (is_new) return true;
  return b.int_value ? !s.is_lazy_int(*b.int_value) : !s.is_lazy_int_key(key);
}

// The slot of an endpoint's key: an int within the table's identity prefix is its own slot, found
// without reading its text; any other key as the table finds it.
template <class Table>
std::optional<std::uint64_t> endpoint_slot(const Table& table, std::string_view key, const NodeKeyBuffer& b,
                                           KeyHashOnce& hash) {
  if (b.int_value && *b.int_value >= 0)
    if (auto slot = table.identity_index_of(static_cast<std::uint64_t>(*b.int_value))) return slot;
  return table.slot_of_lazily_hashed(key, hash);
}
// MultiGraph's table never renumbers its slots: an int is first looked for in the slot of its own
// number (one read, no hash), where add_nodes_from(range(n)) and in-order insertions put it.
std::optional<std::uint64_t> endpoint_slot(const qvx_classes::MultiNodeTable& table, std::string_view key,
                                           const NodeKeyBuffer& b, KeyHashOnce& hash);

// The display objects of an edge's endpoints, entered before the edge is: the first object given
// for a key stays its display object (entered here for a new node); an existing lazy integer node
// has no entry and shows its own int (null). `new_u` / `new_v`: the key names no node yet.
template <class Store>
std::pair<PyObject*, PyObject*> enter_edge_displays(BindingState<Store>& s, const EdgeRequest& r, KeyHashOnce& hu,
                                                    bool new_u, PyObject* u, KeyHashOnce& hv, bool new_v,
                                                    PyObject* v) {
  PyObject* shown_u = nullptr;
  PyObject* shown_v = nullptr;
  if (endpoint_needs_display_entry(s, r.ku, r.bu, new_u))
    shown_u = s.node_key_map.try_emplace_hashed(r.ku, hu(), py::Ref::borrow(u)).first->second.get();
  if (endpoint_needs_display_entry(s, r.kv, r.bv, new_v))
    shown_v = s.node_key_map.try_emplace_hashed(r.kv, hv(), py::Ref::borrow(v)).first->second.get();
  return {shown_u, shown_v};
}

// The live dict a new edge keeps (values that are not plain scalars keep their identity only there),
// made with the items of `attr` before the edge is stored, so that an update that fails changes
// nothing.
template <class Store>
py::Ref filled_edge_dict(BindingState<Store>& s, PyObject* attr) {
  py::Ref d = new_edge_attr_dict(s.edge_attr_watch);
  if (PyDict_Update(d.get(), attr) < 0) py::throw_already_set();
  return d;
}

// The per-item road of add_edges_from: each item a 2- or 3-tuple; the common attributes first, an
// item's own data over them (a non-dict third item is read as dict.update reads it, after both
// endpoints were added as nodes). Items before a failing one stay; `edges_seq` advances once more
// at the end.
template <class S>
void add_edges_per_item(S& s, PyObject* ebunch, PyObject* attr) {
  using namespace insert_detail;
  const bool common = has_items(attr);
  py::Ref it = py::checked(PyObject_GetIter(ebunch));
  while (py::Ref item = next_item(it.get())) {
    PyObject* e = item.get();
    if (!PyTuple_Check(e)) qvx::type_error("each edge must be a tuple (u, v) or (u, v, attr_dict)");
    const Py_ssize_t n = PyTuple_GET_SIZE(e);
    if (n != 2 && n != 3) qvx::value_error("edge tuple must have 2 or 3 elements");
    PyObject* u = PyTuple_GET_ITEM(e, 0);
    PyObject* v = PyTuple_GET_ITEM(e, 1);
    PyObject* dd = n == 3 ? PyTuple_GET_ITEM(e, 2) : nullptr;
    if (!common && dd == nullptr) {
      add_edge_impl(s, u, v, nullptr);
    } else if (!common && PyDict_Check(dd)) {
      add_edge_impl(s, u, v, dd);
    } else {
      py::Ref d = dict_from(common ? attr : nullptr);
      if (dd != nullptr && PyDict_Check(dd)) {
        if (PyDict_Update(d.get(), dd) < 0) py::throw_already_set();
      } else if (dd != nullptr) {
        add_node_impl(s, u, nullptr);
        add_node_impl(s, v, nullptr);
        py::Ref extra = py::checked(PyDict_New());
        dict_method_update(extra.get(), dd);
        if (PyDict_Update(d.get(), extra.get()) < 0) py::throw_already_set();
      }
      add_edge_impl(s, u, v, d.get());
    }
  }
  s.note_edge_mutation();
}

// add_nodes_from: a 2-tuple is (node, data), its data a dict or ignored; any other item is a node
// with the common attributes. Items before a failing one stay; `nodes_seq` advances once more.
template <class S>
void add_nodes_per_item(S& s, PyObject* nodes, PyObject* attr) {
  using namespace insert_detail;
  if (add_range_nodes(s, nodes, attr)) return;
  py::Ref it = py::checked(PyObject_GetIter(nodes));
  while (py::Ref item = next_item(it.get())) {
    PyObject* x = item.get();
    if (PyTuple_Check(x) && PyTuple_GET_SIZE(x) == 2) {
      py::Ref d = dict_from(attr);
      PyObject* nd = PyTuple_GET_ITEM(x, 1);
      if (PyDict_Check(nd) && PyDict_Update(d.get(), nd) < 0) py::throw_already_set();
      add_node_impl(s, PyTuple_GET_ITEM(x, 0), d.get());
    } else {
      add_node_impl(s, x, attr);
    }
  }
  s.note_node_mutation();
}

}  // namespace qvx::python
