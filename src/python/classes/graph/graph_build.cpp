// Reading constructor input into a new Graph: iterators are read into normalised rows first (the
// first bad row ends the call, nothing is kept), lists go through the batches, and what remains is
// read item by item through a pending queue that reaches the store in one call per run.

#include "python/classes/graph/graph_build.hpp"

#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "python/classes/graph/graph_batch.hpp"
#include "python/classes/graph/graph_insert.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

[[noreturn]] void invalid_edge_list() {
  qvx::throw_error(qvx::ErrorKind::GraphError, "Input is not a valid edge list");
}

// One constructor row as a new tuple (u, v) or (u, v, copy of the data).
py::Ref normalize_ctor_edge_row(PyObject* row) {
  const Py_ssize_t n = PyObject_Length(row);
  if (n < 0) py::throw_already_set();
  if (n != 2 && n != 3) qvx::throw_error(qvx::ErrorKind::GraphError, "invalid constructor edge row");
  py::Ref items[3];
  for (Py_ssize_t i = 0; i < n; ++i) items[i] = py::checked(PySequence_GetItem(row, i));
  for (int i = 0; i < 2; ++i) {
    if (items[i].get() == Py_None || PyObject_Hash(items[i].get()) == -1) {
      PyErr_Clear();
      qvx::throw_error(qvx::ErrorKind::GraphError, "invalid constructor edge endpoint");
    }
  }
  if (n == 3) {
    py::Ref d = py::checked(PyDict_New());
    py::Ref r = py::checked(PyObject_CallMethod(d.get(), "update", "O", items[2].get()));
    items[2] = d;
  }
  py::Ref t = py::checked(PyTuple_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(t.get(), i, items[i].release());
  return t;
}

bool is_queued_form(PyObject* item) {
  if (!PyTuple_Check(item)) return false;
  const Py_ssize_t n = PyTuple_GET_SIZE(item);
  return n == 2 || (n == 3 && PyDict_Check(PyTuple_GET_ITEM(item, 2)));
}

// The canonical key of x, or false when the conversion fails (its error is dropped).
bool try_key(PyObject* x, std::string& out) {
  try {
    out = node_key_to_string(x);
    return true;
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();
  } catch (const qvx::Error&) {
  }
  return false;
}

struct PendingQueue {
  PyGraph& s;
  std::vector<std::tuple<std::string, std::string, qvx::runtime::AttrMap>> items;
  std::unordered_set<KeyPair, KeyPairHash> pairs;

  bool is_new(const std::string& k) const { return !s.has_key(k) && s.node_key_map.count(k) == 0; }

  void push(PyObject* item, std::string ku, std::string kv) {
    PyObject* u = PyTuple_GET_ITEM(item, 0);
    PyObject* v = PyTuple_GET_ITEM(item, 1);
    // Unhashable endpoints would break the mirrors keyed by display objects.
    ensure_hashable(u);
    ensure_hashable(v);
    if (s.node_key_map.count(ku) == 0 && s.needs_display_entry(ku, is_new(ku)))
      s.node_key_map.emplace(ku, py::Ref::borrow(u));
    if (s.node_key_map.count(kv) == 0 && s.needs_display_entry(kv, is_new(kv)))
      s.node_key_map.emplace(kv, py::Ref::borrow(v));
    KeyPair p = undirected_edge_key(ku, kv);
    if (!s.inner.has_edge(ku, kv) && pairs.count(p) == 0) {
      s.record_adj_cell_display(ku, kv, v);
      if (ku != kv) s.record_adj_cell_display(kv, ku, u);
      pairs.insert(p);
    }
    qvx::runtime::AttrMap map;
    if (PyTuple_GET_SIZE(item) == 3) {
      PyObject* d = PyTuple_GET_ITEM(item, 2);
      if (PyDict_GET_SIZE(d) > 0) {
        map = py_dict_to_attr_map(d);
        py::Ref live = s.edge_py_attrs_or_insert(p);
        if (PyDict_Update(live.get(), d) < 0) py::throw_already_set();
      }
    }
    items.emplace_back(std::move(ku), std::move(kv), std::move(map));
  }

  void flush() {
    if (items.empty()) return;
    s.inner.extend_attr_edges_unrecorded(std::move(items));
    items.clear();
    pairs.clear();
    s.note_node_mutation();
    s.note_edge_mutation();
  }
};

void read_items(PyGraph& s, PyObject* source) {
  py::Ref it = py::Ref::steal(PyObject_GetIter(source));
  if (!it) {
    // Silently building an empty graph from unreadable input hides the caller's mistake.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
    PyErr_Clear();
    qvx::type_error("Graph input of type '" + py::type_qualname(source) + "' is not a valid edge list");
  }
  PendingQueue q{s, {}, {}};
  for (;;) {
    py::Ref item = py::Ref::steal(PyIter_Next(it.get()));
    if (!item) {
      if (PyErr_Occurred()) py::throw_already_set();
      break;
    }
    PyObject* x = item.get();
    if (is_queued_form(x)) {
      std::string ku, kv;
      if (try_key(PyTuple_GET_ITEM(x, 0), ku) && try_key(PyTuple_GET_ITEM(x, 1), kv)) {
        q.push(x, std::move(ku), std::move(kv));
        continue;
      }
    }
    q.flush();
    const Py_ssize_t n = PyTuple_Check(x) ? PyTuple_GET_SIZE(x) : -1;
    if (n == 2) {
      py::Ref d = py::checked(PyDict_New());
      add_edge_impl(s, PyTuple_GET_ITEM(x, 0), PyTuple_GET_ITEM(x, 1), d.get());
    } else if (n == 3 && PyDict_Check(PyTuple_GET_ITEM(x, 2))) {
      py::Ref d = py::checked(PyDict_New());
      if (PyDict_Update(d.get(), PyTuple_GET_ITEM(x, 2)) < 0) py::throw_already_set();
      add_edge_impl(s, PyTuple_GET_ITEM(x, 0), PyTuple_GET_ITEM(x, 1), d.get());
    } else {
      add_node_impl(s, x, nullptr);
    }
  }
  q.flush();
}

}  // namespace

py::Ref read_incoming_rows(PyObject* data) {
  py::Ref next = py::Ref::steal(PyObject_GetAttrString(data, "__next__"));
  if (!next) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) py::throw_already_set();
    PyErr_Clear();
    return {};
  }
  py::Ref it = py::checked(PyObject_GetIter(data));
  py::Ref rows = py::checked(PyList_New(0));
  for (;;) {
    try {
      py::Ref row = py::Ref::steal(PyIter_Next(it.get()));
      if (!row) {
        if (PyErr_Occurred()) py::throw_already_set();
        break;
      }
      py::Ref t = normalize_ctor_edge_row(row.get());
      if (PyList_Append(rows.get(), t.get()) < 0) py::throw_already_set();
    } catch (const py::ErrorAlreadySet&) {
      // Never keep a part of the input: the first bad row ends the call.
      PyErr_Clear();
      invalid_edge_list();
    } catch (const qvx::Error&) {
      invalid_edge_list();
    }
  }
  return rows;
}

void fill_from_incoming(PyGraph& s, PyObject* data) {
  py::Ref rows = read_incoming_rows(data);
  PyObject* source = rows ? rows.get() : data;
  if (collect_plain_edge_batch(s, source) == BatchOutcome::Handled) return;
  if (collect_attr_edge_batch(s, source, nullptr) == BatchOutcome::Handled) return;
  read_items(s, source);
}

}  // namespace qvx::python
