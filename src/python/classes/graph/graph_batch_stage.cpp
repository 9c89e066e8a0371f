// Shared staging of the edge batches.

#include "python/classes/graph/graph_batch_stage.hpp"

#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/attr_map.hpp"

namespace qvx::python {

py::Ref batch_snapshot(PyObject* ebunch) {
  if (PyTuple_Check(ebunch)) {
    if (PyTuple_GET_SIZE(ebunch) < kMinBatchItems) return {};
    return py::Ref::borrow(ebunch);
  }
  if (!PyList_Check(ebunch) || PyList_GET_SIZE(ebunch) < kMinBatchItems) return {};
  return py::checked(PyList_AsTuple(ebunch));
}

bool batch_endpoint_ok(PyObject* x) {
  if (PyLong_CheckExact(x) || PyUnicode_CheckExact(x) || PyFloat_CheckExact(x)) return true;
  if (!is_plain_node_key(x)) return false;
  if (PyObject_Hash(x) == -1) {
    PyErr_Clear();
    return false;
  }
  return true;
}

bool store_would_refuse_plain(PyGraph& s, bool self_loop) {
  static const qvx::runtime::AttrMap empty;
  return self_loop ? s.inner.would_refuse_edge("a", "a", empty) : s.inner.would_refuse_edge("a", "b", empty);
}

bool NodeStaging::display_ok(const std::string& key, PyObject* x) {
  if (PyUnicode_CheckExact(x)) return true;
  PyObject* shown = nullptr;
  auto it = s.node_key_map.find(key);
  if (it != s.node_key_map.end()) {
    shown = it->second.get();
  } else if (auto st = staged_display.find(key); st != staged_display.end()) {
    shown = st->second;
  } else if (auto nn = new_index.find(key); nn != new_index.end()) {
    shown = new_nodes[nn->second - base].second;
  } else if (s.is_lazy_int_key(key)) {
    return PyLong_CheckExact(x);
  } else {
    return true;  // first object seen for the key
  }
  return !py_values_differ(shown, x);
}

std::uint64_t NodeStaging::index_of(std::string&& key, PyObject* x, bool& created) {
  if (auto dense = s.inner.node_table().index_of(key)) {
    if (!s.is_lazy_int_key(key) && s.node_key_map.count(key) == 0) staged_display.try_emplace(key, x);
    return *dense;
  }
  auto [it, inserted] = new_index.try_emplace(key, base + new_nodes.size());
  if (inserted) {
    new_nodes.emplace_back(std::move(key), x);
    created = true;
  }
  return it->second;
}

void NodeStaging::commit_displays() {
  for (auto& [key, x] : staged_display) s.node_key_map.emplace(key, py::Ref::borrow(x));
  for (auto& [key, x] : new_nodes)
    if (s.node_key_map.count(key) == 0) s.node_key_map.emplace(key, py::Ref::borrow(x));
  for (auto& [key, x] : new_nodes) s.mirror_node_key(key);
}

}  // namespace qvx::python
