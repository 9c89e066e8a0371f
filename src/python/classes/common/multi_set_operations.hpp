#pragma once
// Two-operand operations of the multigraph classes answered store to store: difference, symmetric
// difference and disjoint union. The operand handling (argument errors, borrows, the None answer)
// is the one every class shares (set_operations.hpp); what is keyed is here. Results are of the
// class itself with fresh counters set to their node and edge counts.
//
// The differences compare canonical node texts and internal keys only, which is exact for graphs
// whose display keys are their internal integers and whose rows show no objects of their own;
// other operands get None, and the caller's general path runs.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/common/edge_subgraph.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/set_operations.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python::multi_set_operations {

// An edge by its node texts (pair-ordered as the class orders pairs) and internal key: records by
// slot would not compare across two stores.
struct NamedRecord {
  std::string a, b;
  std::uint64_t key = 0;
  friend bool operator==(const NamedRecord&, const NamedRecord&) = default;
};
struct NamedRecordHash {
  std::size_t operator()(const NamedRecord& r) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(r.a);
    h ^= std::hash<std::string_view>{}(r.b) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::uint64_t>{}(r.key) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
using RecordSet = std::unordered_set<NamedRecord, NamedRecordHash>;

template <class S>
NamedRecord named_record(std::string_view u, std::string_view v, std::uint64_t k) {
  if constexpr (!S::kOrderedPairs) std::tie(u, v) = undirected_pair_order(u, v);
  return {std::string(u), std::string(v), k};
}

template <class S>
bool keys_are_internal(const S& s) {
  return !s.keys.has_remapped_int_key && s.row_overrides_empty();
}

template <class S>
RecordSet edge_records(const S& s) {
  RecordSet out;
  for (const auto& e : s.inner.edges_ordered()) out.insert(named_record<S>(e.u, e.v, e.key));
  return out;
}

// R with G's nodes in G's order and display objects, no attributes, one node batch.
template <class S>
std::unique_ptr<S> on_nodes_of(S& g) {
  auto out = std::make_unique<S>(qvx::runtime::RuntimePolicy(g.inner.mode()));
  const std::vector<std::string_view> names = g.inner.nodes_ordered();
  out->node_key_map.reserve(names.size());
  for (std::string_view n : names) out->node_key_map.emplace(std::string(n), g.py_node_key(n));
  if (!names.empty()) out->inner.extend_nodes_with_attrs_unrecorded(names);
  out->nodes_seq = names.size();
  return out;
}

template <class S>
using Batch = std::vector<typename std::remove_cvref_t<decltype(S::inner)>::KeyedEdgeItem>;
// The type a batch item names an endpoint by (a view or an owned text, by store).
template <class S>
using Name = decltype(Batch<S>::value_type::u);

// The edges of `s` in its edge walk that `other` lacks, appended to `batch` without attributes.
template <class S>
void append_missing(const S& s, const RecordSet& other, Batch<S>& batch) {
  for (const auto& e : s.inner.edges_ordered())
    if (other.find(named_record<S>(e.u, e.v, e.key)) == other.end())
      batch.push_back({Name<S>(e.u), Name<S>(e.v), e.key, {}});
}

template <class S>
void insert_batch(S& out, Batch<S>&& batch) {
  out.edges_seq = batch.size();
  if (!batch.empty()) out.inner.extend_keyed_edges_with_attrs_unrecorded(std::move(batch));
}

template <class S>
std::unique_ptr<S> difference_states(S& g, S& h) {
  if (!keys_are_internal(g) || !keys_are_internal(h)) return nullptr;
  const RecordSet in_h = edge_records(h);
  auto out = on_nodes_of(g);
  Batch<S> batch;
  append_missing(g, in_h, batch);
  insert_batch(*out, std::move(batch));
  return out;
}

template <class S>
bool same_node_sets(const S& g, const S& h) {
  if (g.inner.node_count() != h.inner.node_count()) return false;
  for (std::string_view n : g.inner.nodes_ordered())
    if (!h.has_key(n)) return false;
  return true;
}

// Operands on different node sets are left to the caller: an edge of H alone could reach a node R
// has no display object for.
template <class S>
std::unique_ptr<S> symmetric_difference_states(S& g, S& h) {
  if (!keys_are_internal(g) || !keys_are_internal(h) || !same_node_sets(g, h)) return nullptr;
  const RecordSet in_h = edge_records(h);
  const RecordSet in_g = edge_records(g);
  auto out = on_nodes_of(g);
  Batch<S> batch;
  append_missing(g, in_h, batch);
  append_missing(h, in_g, batch);
  insert_batch(*out, std::move(batch));
  return out;
}

// One part of a disjoint union: `s`'s nodes renamed offset, offset + 1, ... and its keyed edges
// under their internal keys and display keys. Live dicts are what the part holds: their contents
// are converted (nothing of the source is written), and they are mirrored by new dicts of R.
template <class S>
void append_part(S& out, S& s, std::uint64_t offset) {
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  std::unordered_map<std::string_view, std::string> renamed;
  renamed.reserve(names.size());
  std::vector<std::pair<std::string, qvx::runtime::AttrMap>> nodes;
  std::vector<std::pair<std::string, py::Ref>> node_mirrors;
  nodes.reserve(names.size());
  for (std::size_t j = 0; j < names.size(); ++j) {
    const std::uint64_t id = offset + j;
    std::string name = std::to_string(id);
    renamed.emplace(names[j], name);
    out.node_key_map.emplace(name, py::checked(PyLong_FromUnsignedLongLong(id)));
    qvx::runtime::AttrMap attrs;
    if (py::Ref live = s.by_key(s.node_dicts, names[j])) {
      auto [map, mirror] = py_dict_to_attr_map_with_mirror(live.get());
      attrs = std::move(map);
      node_mirrors.emplace_back(name, std::move(mirror));
    } else if (const qvx::runtime::AttrMap* stored = s.inner.node_attrs(names[j])) {
      attrs = *stored;
    }
    nodes.emplace_back(std::move(name), std::move(attrs));
  }
  if (!nodes.empty()) out.inner.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  for (const auto& [name, mirror] : node_mirrors)
    if (auto slot = out.slot_of(name)) out.node_dicts.put(*slot, mirror.get());
  Batch<S> batch;
  const auto walk = s.inner.edges_ordered();
  batch.reserve(walk.size());
  for (const auto& e : walk) {
    const std::string& u = renamed.at(e.u);
    const std::string& v = renamed.at(e.v);
    qvx::runtime::AttrMap attrs;
    if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, e.u, e.v, e.key)) {
      auto [map, nd] = converted_edge_dict(out, live);
      attrs = std::move(map);
      out.keys.edge_py_attrs.insert_or_assign(out.keys.owned(out.keys.record(u, v, e.key)), std::move(nd));
    } else if (e.attrs != nullptr) {
      attrs = *e.attrs;
    }
    out.keys.record_edge_py_key(u, v, e.key, s.py_edge_key_object(e.u, e.v, e.key).get());
    batch.push_back({Name<S>(u), Name<S>(v), e.key, std::move(attrs)});
  }
  out.edges_seq += batch.size();
  if (!batch.empty()) out.inner.extend_keyed_edges_with_attrs_unrecorded(std::move(batch));
}

template <class S>
std::unique_ptr<S> disjoint_union_states(S& g, S& h) {
  py::GcPause pause;
  auto out = std::make_unique<S>(qvx::runtime::RuntimePolicy(g.inner.mode()));
  py::Ref attrs = py::checked(PyDict_New());
  if (PyDict_Update(attrs.get(), g.graph_attrs.get()) < 0 || PyDict_Update(attrs.get(), h.graph_attrs.get()) < 0)
    py::throw_already_set();
  out->graph_attrs = attrs;
  const std::uint64_t n_g = g.inner.node_count();
  append_part(*out, g, 0);
  append_part(*out, h, n_g);
  out->nodes_seq = n_g + h.inner.node_count();
  return out;
}

template <class S>
PyObject* native_difference(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_difference"), {{"h", true}});
  return py::guarded_object([&] {
    return set_operations::detail::two_operand_or_none<S>(
        self, set_operations::detail::operand_arg(sig, args, nargs, kwnames), difference_states<S>);
  });
}

template <class S>
PyObject* native_symmetric_difference(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_symmetric_difference"), {{"h", true}});
  return py::guarded_object([&] {
    return set_operations::detail::two_operand_or_none<S>(
        self, set_operations::detail::operand_arg(sig, args, nargs, kwnames), symmetric_difference_states<S>);
  });
}

template <class S>
PyObject* native_disjoint_union(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_disjoint_union"), {{"other", true}});
  return py::guarded_object([&] {
    auto* other =
        set_operations::detail::graph_operand<S>(set_operations::detail::operand_arg(sig, args, nargs, kwnames), "other");
    return set_operations::detail::two_operand<S>(self, other, disjoint_union_states<S>);
  });
}

}  // namespace qvx::python::multi_set_operations
