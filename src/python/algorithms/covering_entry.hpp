#pragma once
// What the colouring, covering and weighted-clique entry points share: node sets and lists shown
// by dense index, and node weights read from the store with the one refusal of a value that is no
// weight.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/common/node_weights.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/algorithms/weighted_lengths.hpp"

namespace qvx::python::covering {

using clustering::Shown;

// A set filled in the given order (a set's iteration order follows its insertions).
inline py::Ref node_set(const Shown& shown, const std::vector<std::uint64_t>& nodes) {
  py::Ref out = py::checked(PySet_New(nullptr));
  for (const auto i : nodes)
    if (PySet_Add(out.get(), shown.at(i)) < 0) py::throw_already_set();
  return out;
}

inline py::Ref node_list(const Shown& shown, const std::vector<std::uint64_t>& nodes) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(nodes.size())));
  for (std::size_t k = 0; k < nodes.size(); ++k)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), Py_NewRef(shown.at(nodes[k])));
  return out;
}

// The weights by dense index of `store` (the undirected form of `g`), or ValueError
// "node n has an unusable weight: w" for the first node whose value is no number.
inline std::vector<double> node_weights_or_refuse(const GraphRef& g, const qvx_classes::Graph& store,
                                                  std::optional<std::string_view> name) {
  algo::NodeWeights w = algo::read_node_weights(store, name);
  if (w.unusable) {
    const std::string_view key = *store.node_table().name_at(*w.unusable);
    raise_unusable_node_value(g, key, *store.node_attrs(key)->get(*name), *name, "weight");
  }
  return std::move(w.values);
}

}  // namespace qvx::python::covering
