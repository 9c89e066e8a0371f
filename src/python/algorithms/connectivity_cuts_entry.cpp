/*
 * Turns the arguments of cut calls into C++ values and a kernel's refusal of an edge weight into a
 * Python exception. A caller takes the items of a node set first and makes string keys from them
 * later, and kernels can read those keys without touching Python objects. For a refused edge, both
 * overloads go through one template, which looks up the names of its ends and its stored weight in
 * the store the kernel used.
 */
#include "python/algorithms/connectivity_cuts_entry.hpp"

#include <optional>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/extract.hpp"
#include "python/py/sequence_args.hpp"
#include "python/py/worded_args.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

std::vector<py::Ref> cut_set_items(PyObject* o, const char* name) {
  return py::arg_sequence_items(o, name, py::NoneReason::NotInstance);
}

// Returns an owned copy, so the text does not depend on the Python object staying alive.
std::string cut_str_arg(PyObject* o, const char* name) {
  return std::string(py::arg_str_worded(o, name));
}

std::vector<std::string> cut_set_keys(std::span<const py::Ref> items) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const py::Ref& item : items) keys.push_back(node_key_to_string(item.get()));
  return keys;
}

namespace {

template <class Store>
[[noreturn]] void raise_refused(const GraphRef& g, const Store& store, const qvx::algo::UnusableCutWeight& edge,
                                std::string_view weight) {
  const auto& nodes = store.node_table();
  const std::optional<std::string_view> u = nodes.name_at(edge.u), v = nodes.name_at(edge.v);
  if (!u || !v) qvx::internal_failure("refused cut weight on an edge outside the store");
  UnusableWeightReport report{std::string(*u), std::string(*v), std::nullopt};
  // The stored value stays empty in the report when the edge has no attributes or lacks this one.
  if (const auto* attrs = store.edge_attrs_at_positions(edge.u, edge.v))
    if (const auto* value = attrs->get(weight)) report.stored = *value;
  raise_unusable_weight(g, report, weight);
}

}  // namespace

void raise_unusable_cut_weight(const GraphRef& g, const qvx_classes::Graph& store,
                               const qvx::algo::UnusableCutWeight& edge, std::string_view weight) {
  raise_refused(g, store, edge, weight);
}

void raise_unusable_cut_weight(const GraphRef& g, const qvx_classes::DiGraph& store,
                               const qvx::algo::UnusableCutWeight& edge, std::string_view weight) {
  raise_refused(g, store, edge, weight);
}

}  // namespace qvx::python
