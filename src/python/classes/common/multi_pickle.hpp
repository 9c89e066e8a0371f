#pragma once
// The pickled state of the multigraph classes, the parts both write and read alike: the keyed edge
// list, the entries every keyed state starts with, and the reading of (owner text, member texts)
// row lists. A class adds its row sides and its row display objects.

#include <Python.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "python/classes/common/pickle_frame.hpp"
#include "python/convert/attr_values.hpp"
#include "python/classes/common/keyed_rows.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python::pickle_frame {

// "edges": (u, v, key, attribute dict) per keyed edge in the edge walk; v as u's row shows it.
// `shared_empty` as for empty_dict.
template <class S>
py::Ref keyed_edges_list(S& s, PyObject* shared_empty = nullptr) {
  const auto walk = s.inner.edges_ordered();
  py::Ref edges = py::checked(PyList_New(static_cast<Py_ssize_t>(walk.size())));
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    py::Ref attrs = py::Ref::borrow(s.keys.find(s.keys.edge_py_attrs, e.u, e.v, e.key));
    // A dict of the registered class carries the graph's watch, which does not pickle.
    if (attrs && !PyDict_CheckExact(attrs.get()))
      attrs = PyDict_GET_SIZE(attrs.get()) == 0 ? empty_dict(shared_empty) : py::checked(PyDict_Copy(attrs.get()));
    if (!attrs) attrs = e.attrs && !e.attrs->empty() ? attr_map_to_py_dict(*e.attrs, &s.attr_key_names)
                                                      : empty_dict(shared_empty);
    py::Ref u = s.py_node_key(e.u);
    py::Ref v = keyed_rows::out_row_shown(s, e.u, e.v);
    py::Ref k = s.py_edge_key_object(e.u, e.v, e.key);
    PyList_SET_ITEM(edges.get(), static_cast<Py_ssize_t>(i), tuple_of({u.get(), v.get(), k.get(), attrs.get()}).release());
  }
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
  set_item(d.get(), "edges", keyed_edges_list(s, shared_empty).get());
  set_item(d.get(), "graph", s.graph_attrs.get());
  return d;
}

// A row list: (node text, neighbour texts in row order) per node in node order; `row(u)` gives
// u's row (none: no row).
template <class Store, class Row>
py::Ref named_rows_list(const Store& store, Row&& row) {
  py::Ref rows = py::checked(PyList_New(0));
  for (std::string_view u : store.nodes_ordered()) {
    py::Ref members = py::checked(PyList_New(0));
    if (auto r = row(u))
      for (std::string_view v : *r) append(members.get(), text_obj(v).get());
    append(rows.get(), tuple_of({text_obj(u).get(), members.get()}).get());
  }
  return rows;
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
