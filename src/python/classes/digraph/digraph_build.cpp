// Reading constructor input that is no graph into a new DiGraph: an iterator is drained into a list
// first; then edge tuples queue up and reach the store in one call per run, while every other item
// goes through the single adders.

#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "python/classes/common/binding_insert.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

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

bool plain_endpoint(PyObject* x) { return PyLong_CheckExact(x) || PyUnicode_CheckExact(x); }

struct PendingQueue {
  PyDiGraph& s;
  std::vector<std::tuple<std::string, std::string, qvx::runtime::AttrMap>> items;
  // Pairs queued since the first endpoint that is no exact int or str: until then no row can show
  // an object other than the node's own.
  bool watch_pairs = false;
  std::unordered_set<KeyPair, KeyPairHash> pairs;
  // Live dicts of edges the queue adds; they join the mirror once their edges are in the store.
  std::unordered_map<KeyPair, py::Ref, KeyPairHash> live_dicts;

  void push(PyObject* item, std::string ku, std::string kv) {
    PyObject* u = PyTuple_GET_ITEM(item, 0);
    PyObject* v = PyTuple_GET_ITEM(item, 1);
    // Unhashable endpoints would break the mirrors keyed by display objects.
    ensure_hashable(u);
    ensure_hashable(v);
    s.node_key_map.try_emplace(ku, py::Ref::borrow(u));
    s.node_key_map.try_emplace(kv, py::Ref::borrow(v));
    if (!watch_pairs && !(plain_endpoint(u) && plain_endpoint(v))) {
      watch_pairs = true;
      for (const auto& [a, b, _] : items) pairs.emplace(a, b);
    }
    KeyPair p(ku, kv);
    if (watch_pairs && !s.inner.has_edge(ku, kv) && pairs.count(p) == 0) {
      s.record_row_display_overrides(ku, kv, u, v);
      pairs.insert(p);
    }
    qvx::runtime::AttrMap map;
    if (PyTuple_GET_SIZE(item) == 3) {
      PyObject* d = PyTuple_GET_ITEM(item, 2);
      if (PyDict_GET_SIZE(d) > 0) {
        map = py_dict_to_attr_map(d);
        py::Ref live;
        if (auto pos = s.inner.edge_position(ku, kv)) {
          live = s.materialize_edge_at(*pos);
        } else {
          py::Ref& slot = live_dicts[p];
          if (!slot) slot = new_edge_attr_dict(s.edge_attr_watch);
          live = slot;
        }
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
    for (auto& [key, d] : live_dicts)
      if (auto pos = s.inner.edge_position(key.first, key.second)) s.edge_dicts.put(*pos, d.get());
    live_dicts.clear();
    s.note_node_mutation();
    s.note_edge_mutation();
  }
};

// The items of an iterator as a list; anything else as it is (empty: not an iterator).
py::Ref drained_iterator(PyObject* data) {
  py::Ref next = py::Ref::steal(PyObject_GetAttrString(data, "__next__"));
  if (!next) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) py::throw_already_set();
    PyErr_Clear();
    return {};
  }
  return py::checked(PySequence_List(data));
}

}  // namespace

void fill_digraph_from_incoming(PyDiGraph& s, PyObject* data) {
  py::Ref drained = drained_iterator(data);
  PyObject* source = drained ? drained.get() : data;
  py::Ref it = py::Ref::steal(PyObject_GetIter(source));
  if (!it) {
    // Silently building an empty graph from unreadable input hides the caller's mistake.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
    PyErr_Clear();
    qvx::type_error("DiGraph input of type '" + py::type_qualname(source) + "' is not a valid edge list");
  }
  PendingQueue q{s};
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

}  // namespace qvx::python
