#pragma once
// The pickled state of the multigraph classes, the parts both write and read alike: the keyed edge
// list, the entries every keyed state starts with, the (owner text, member texts) row lists written
// and read back, and the check that lets a restore skip a row list its graph already holds. A class
// adds its row sides and its row display objects.

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/row_table.hpp"
#include "python/classes/common/keyed_rows.hpp"
#include "python/classes/common/multi_emitters.hpp"
#include "python/classes/common/pickle_frame.hpp"
#include "python/classes/common/rows_as_stored.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::python::pickle_frame {

// Whether some keyed edge holds stored attributes: a scan of the edge store in position order that
// stops at the first one. Without any, an edge walk need not look up each pair's cell.
template <class S>
bool any_stored_edge_attrs(const S& s) {
  for (const auto& entry : s.inner.edge_store()) {
    bool any = false;
    entry.second.for_each([&](std::uint64_t, const qvx::runtime::AttrMap& m) { any = any || !m.empty(); });
    if (any) return true;
  }
  return false;
}

// "edges": (u, v, key, attribute dict) per keyed edge in the edge walk (for a MultiGraph the
// endpoint with the smaller text first); v as u's row shows it. The walk goes by slot: node and
// member objects come by dense index, and the mirrors are asked by the endpoints' slots. Where no
// row shows an object of its own, no name is read either: the text order is asked by slot, and
// stored maps come from the bucketed walk that finds each pair's cell without a probe and loads
// ahead what the next edges touch. `shared_empty` as for empty_dict.
template <class S>
py::Ref keyed_edges_list(S& s, const DenseObjects& objs, PyObject* shared_empty = nullptr) {
  const bool plain_rows = keyed_rows::out_rows_plain(s);
  const bool int_keys = s.keys.edge_py_keys.empty();
  const bool no_live = s.keys.edge_py_attrs.empty();
  const bool stored_attrs = any_stored_edge_attrs(s);
  const auto& table = s.inner.node_table();
  std::optional<multi_emitters::SlotTextOrder> text_order;
  if constexpr (!S::kOrderedPairs)
    if (plain_rows) text_order.emplace(table);
  const auto m = static_cast<Py_ssize_t>(s.inner.edge_count());
  py::Ref edges = py::checked(PyList_New(m));
  Py_ssize_t at = 0;
  const auto put = [&](const multi_emitters::EdgeAt& e) {
    if (at >= m) qvx::internal_failure("the edge walk meets every keyed edge");
    bool swap = false;
    if constexpr (!S::kOrderedPairs) swap = text_order ? !text_order->first(table, e.a, e.b) : e.v < e.u;
    py::Ref attrs = no_live ? py::Ref() : py::Ref::borrow(s.keys.find_slots(s.keys.edge_py_attrs, e.a, e.b, e.key));
    // A dict of the registered class carries the graph's watch, which does not pickle.
    if (attrs && !PyDict_CheckExact(attrs.get()))
      attrs = PyDict_GET_SIZE(attrs.get()) == 0 ? empty_dict(shared_empty) : py::checked(PyDict_Copy(attrs.get()));
    if (!attrs) attrs = e.attrs && !e.attrs->empty() ? attr_map_to_py_dict(*e.attrs, &s.attr_key_names)
                                                      : empty_dict(shared_empty);
    PyObject* uo = objs.at(swap ? e.j : e.i);
    py::Ref vo = plain_rows ? py::Ref::borrow(objs.at(swap ? e.i : e.j))
                            : keyed_rows::out_row_shown(s, swap ? e.v : e.u, swap ? e.u : e.v);
    PyObject* shown_key = int_keys ? nullptr : s.keys.find_slots(s.keys.edge_py_keys, e.a, e.b, e.key);
    py::Ref k = shown_key ? py::Ref::borrow(shown_key) : py::checked(PyLong_FromUnsignedLongLong(e.key));
    PyList_SET_ITEM(edges.get(), at++, tuple_of({uo, vo.get(), k.get(), attrs.get()}).release());
  };
  if (plain_rows && stored_attrs)
    multi_emitters::each_keyed_edge_ahead(s, s.node_objects_tuple().get(), put);
  else if (plain_rows)
    multi_emitters::each_keyed_edge<false, false>(s, put);
  else if (stored_attrs)
    multi_emitters::each_keyed_edge<true, true>(s, put);
  else
    multi_emitters::each_keyed_edge<true, false>(s, put);
  if (at != m) qvx::internal_failure("the edge walk meets every keyed edge");
  return edges;
}

// "mode", "runtime_policy", "nodes", "edges" and "graph" (the graph attribute dict itself), in
// this order. `shared_empty` as for empty_dict.
template <class S>
py::Ref begin_keyed_state(S& s, PyObject* shared_empty = nullptr) {
  py::Ref d = py::checked(PyDict_New());
  set_item(d.get(), "mode", text_obj(qvx::runtime::mode_text(s.inner.mode())).get());
  set_item(d.get(), "runtime_policy", py::Ref::steal(runtime_policy_to_py(s.inner.runtime_policy())).get());
  const DenseObjects objs(s);
  set_item(d.get(), "nodes", nodes_list(s, objs, shared_empty).get());
  set_item(d.get(), "edges", keyed_edges_list(s, objs, shared_empty).get());
  set_item(d.get(), "graph", s.graph_attrs.get());
  return d;
}

// The key text of every live node by dense index: one object per node for every row that lists
// it, so the pickler writes each once.
template <class S>
std::vector<py::Ref> keyed_node_texts(const S& s) {
  std::vector<py::Ref> texts;
  texts.reserve(static_cast<std::size_t>(s.inner.node_count()));
  for (std::string_view name : s.inner.node_table().live_names()) texts.push_back(text_obj(name));
  return texts;
}

// A row list: (node text, [member texts in row order]) per node in node order, of the rows `rows`
// (by slot); `texts` from keyed_node_texts. Each member's text object takes a reference, and the
// members name nodes in random order: the next row's entries and the text objects some members
// ahead are loaded before their turn.
template <class S, class Rows>
py::Ref keyed_rows_list(const S& s, const Rows& rows, const std::vector<py::Ref>& texts) {
  const std::vector<std::uint64_t> dense = keyed_rows::slot_dense_map(s);
  const std::vector<std::uint64_t> order = multi_emitters::slots_in_node_order(s, dense);
  if (order.size() != texts.size()) qvx::internal_failure("index out of bounds");
  constexpr std::size_t kMembersAhead = 8;
  const auto text_ahead = [&](std::uint64_t slot) {
    if (slot < dense.size() && dense[slot] < texts.size()) qvx::runtime::detail::prefetch_line(texts[dense[slot]].get());
  };
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(order.size())));
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] >= rows.size()) qvx::internal_failure("row references a live slot");
    if (i + 2 < order.size() && order[i + 2] < rows.size() && rows[order[i + 2]].size() != 0)
      qvx::runtime::detail::prefetch_line(&*rows[order[i + 2]].begin());
    if (i + 1 < order.size() && order[i + 1] < rows.size()) {
      const auto next = rows[order[i + 1]].begin();
      for (std::size_t k = 0; k < std::min<std::size_t>(kMembersAhead, rows[order[i + 1]].size()); ++k)
        text_ahead(next[k].first);
    }
    const auto& row = rows[order[i]];
    const auto entries = row.begin();
    const std::size_t size = row.size();
    py::Ref members = py::checked(PyList_New(static_cast<Py_ssize_t>(size)));
    for (std::size_t j = 0; j < size; ++j) {
      if (j + kMembersAhead < size) text_ahead(entries[j + kMembersAhead].first);
      const std::uint64_t slot = entries[j].first;
      if (slot >= dense.size() || dense[slot] >= texts.size()) qvx::internal_failure("row references a live slot");
      PyList_SET_ITEM(members.get(), static_cast<Py_ssize_t>(j), Py_NewRef(texts[dense[slot]].get()));
    }
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), tuple_of({texts[i].get(), members.get()}).release());
  }
  return out;
}

// Whether a state's row list would move nothing in the keyed rows `rows` (by slot) of `t`.
template <class S, class Rows>
bool rows_list_as_stored(const S& t, PyObject* list, const Rows& rows) {
  return rows_list_as_stored(t.inner.node_table(), list, rows, [](const auto& entry) { return entry.first; });
}

// A state's row list read into slots as the general reading would resolve it, or none for the
// general reading (pickle_frame::slot_rows_in_place).
template <class S>
std::optional<qvx_classes::SlotRowOrders> slot_rows_of_state(const S& t, PyObject* list) {
  return slot_rows_in_place(t.inner.node_table(), list);
}

// A state's row list applied to the rows `rows` of `t`: `by_slot(orders)` takes it as read by slot
// (empty orders when the rows hold it already), and `by_name()` reads and applies it the general way;
// without `shortcuts`, always the latter.
template <class S, class Rows, class BySlot, class ByName>
void apply_state_rows(const S& t, PyObject* list, const Rows& rows, bool shortcuts, BySlot&& by_slot, ByName&& by_name) {
  if (shortcuts && rows_list_as_stored(t, list, rows)) return by_slot(qvx_classes::SlotRowOrders{});
  if (shortcuts)
    if (std::optional<qvx_classes::SlotRowOrders> orders = slot_rows_of_state(t, list)) return by_slot(*orders);
  by_name();
}

// A 2-item sequence (not a text) as a list.
inline py::Ref pair_list(PyObject* o) {
  py::Ref l = as_sequence_list(o);
  if (PyList_GET_SIZE(l.get()) != 2) py::raise_type_error(py::cannot_convert(o, "(a, b) pair"));
  return l;
}

using NamedRows = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A row list read back: (owner text, member texts) per item, in the order given.
inline NamedRows read_named_rows(PyObject* rows) {
  NamedRows out;
  py::Ref list = as_sequence_list(rows);
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
    py::Ref item = pair_list(PyList_GET_ITEM(list.get(), i));
    std::string owner = key_text(PyList_GET_ITEM(item.get(), 0));
    py::Ref row = as_sequence_list(PyList_GET_ITEM(item.get(), 1));
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(PyList_GET_SIZE(row.get())));
    for (Py_ssize_t j = 0; j < PyList_GET_SIZE(row.get()); ++j) texts.push_back(key_text(PyList_GET_ITEM(row.get(), j)));
    out.emplace_back(std::move(owner), std::move(texts));
  }
  return out;
}

}  // namespace qvx::python::pickle_frame
