#pragma once
// A reader's report as a new Python graph: the hardened warnings issued first (a failing one makes
// no graph), then the store rebuilt under the canonical keys of its `str` nodes with a copy of the
// reader's policy, every node's display object and attribute dict, the edge dicts of the edges
// that carry attributes (the others are made from the store on first use) and the graph dict.
// One template over the binding state, for Graph and DiGraph alike.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/fail_closed.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/generators/runtime_warnings.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"
#include "readwrite/engine.hpp"

namespace qvx::python {

template <class S>
using ReportStoreOf = std::remove_cvref_t<decltype(std::declval<S&>().inner)>;

template <class S>
py::Ref py_graph_from_read_report(qvx::io::ReadReport<ReportStoreOf<S>>&& report) {
  const auto& src = report.store;
  if (src.mode() == qvx::runtime::CompatibilityMode::hardened) emit_runtime_warnings(report.warnings);
  auto state = std::make_unique<S>(src.runtime_policy().clone());
  auto& out = state->inner;
  const std::vector<std::string_view> names = src.node_table().live_names();
  // Node text -> its canonical key; every text of a report is a distinct node.
  std::unordered_map<std::string_view, std::string> keys;
  keys.reserve(names.size());
  state->node_key_map.reserve(names.size());
  state->node_dicts.reserve(names.size());
  for (std::string_view name : names) {
    py::Ref obj = py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    std::string key = str_node_key(name);
    const qvx::runtime::AttrMap* attrs = src.node_attrs(name);
    py::Ref d = attrs != nullptr ? attr_map_to_py_dict(*attrs, &state->attr_key_names) : py::checked(PyDict_New());
    out.add_node(key, attrs != nullptr ? *attrs : qvx::runtime::AttrMap());
    state->node_key_map.try_emplace(key, std::move(obj));
    if (auto slot = state->slot_of(key)) state->node_dicts.put(*slot, d.get());
    keys.emplace(name, std::move(key));
  }
  auto key_of = [&](std::string_view text) -> std::string_view {
    auto it = keys.find(text);
    return it != keys.end() ? std::string_view(it->second) : text;
  };
  for (const auto& e : src.edges_ordered()) {
    const std::size_t before = out.edge_count();
    const qvx::runtime::AttrMap none;
    const qvx::runtime::AttrMap& attrs = e.attrs != nullptr ? *e.attrs : none;
    try {
      out.add_edge(key_of(e.u), key_of(e.v), attrs);
    } catch (const qvx_classes::FailClosed& f) {
      throw runtime_error_from_string(f);
    }
    if (out.edge_count() > before && !attrs.empty()) {
      py::Ref d = attr_map_to_edge_attr_dict(state->edge_attr_watch, &attrs, &state->attr_key_names);
      state->edge_dicts.put(before, d.get());
    }
  }
  if (!report.graph_attrs.empty()) state->graph_attrs = attr_map_to_py_dict(report.graph_attrs);
  return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state));
}

}  // namespace qvx::python
