// Component converters.

#include "python/graph_ref/component_items.hpp"

#include <string>
#include <vector>

#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/result_lists.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Turns one component into a Python list or set of node display objects. Both input forms, key
// texts and dense indices into a name list, are reduced to a callback that gives the key at
// position i. One shared builder then looks up the display object of each key and fills the
// collection this enum selects.
enum class Collection { List, Set };

template <class KeyAt>
py::Ref component_object(const GraphRef& g, std::size_t n, KeyAt&& key_at, Collection as) {
  // The vector owns every object made so far, so an exception partway through the lookups releases
  // them, and no half-filled collection ever exists.
  std::vector<py::Ref> objs;
  objs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) objs.push_back(g.node_display(key_at(i)));
  if (as == Collection::List) return refs_to_pylist(std::move(objs));
  py::Ref set = py::checked(PySet_New(nullptr));
  // PySet_Add takes a reference of its own, so the vector still drops its references when it goes
  // out of scope.
  for (const py::Ref& o : objs)
    if (PySet_Add(set.get(), o.get()) < 0) py::throw_already_set();
  return set;
}

template <class Keys>
py::Ref from_keys(const GraphRef& g, Keys keys, Collection as) {
  // The views point into the caller's storage and are used only during this call.
  return component_object(
      g, keys.size(), [&](std::size_t i) { return std::string_view(keys[i]); }, as);
}

template <class Names>
py::Ref from_indices(const GraphRef& g, DenseIndices component, Names names, Collection as) {
  return component_object(
      g, component.size(),
      [&](std::size_t i) {
        const std::uint64_t at = component[i];
        // The span's operator[] does not check its index, so this has to come first: with 3 names,
        // index 3 stops here as "3 of 3".
        if (at >= names.size())
          qvx::internal_failure("index out of range: " + std::to_string(at) + " of " + std::to_string(names.size()));
        return std::string_view(names[at]);
      },
      as);
}

}  // namespace

py::Ref component_to_py_list(const GraphRef& g, OwnedKeys c) { return from_keys(g, c, Collection::List); }
py::Ref component_to_py_list_wcc(const GraphRef& g, BorrowedKeys c) { return from_keys(g, c, Collection::List); }
py::Ref biconnected_to_py_list_a(const GraphRef& g, DenseIndices c, OwnedKeys n) {
  return from_indices(g, c, n, Collection::List);
}
py::Ref biconnected_to_py_list_a(const GraphRef& g, DenseIndices c, BorrowedKeys n) {
  return from_indices(g, c, n, Collection::List);
}
py::Ref biconnected_to_py_list_b(const GraphRef& g, DenseIndices c, OwnedKeys n) {
  return from_indices(g, c, n, Collection::List);
}
py::Ref biconnected_to_py_list_b(const GraphRef& g, DenseIndices c, BorrowedKeys n) {
  return from_indices(g, c, n, Collection::List);
}

py::Ref component_to_py_set_cc(const GraphRef& g, BorrowedKeys c) { return from_keys(g, c, Collection::Set); }
py::Ref component_to_py_set_scc(const GraphRef& g, OwnedKeys c) { return from_keys(g, c, Collection::Set); }
py::Ref component_to_py_set_scc_b(const GraphRef& g, DenseIndices c, OwnedKeys n) {
  return from_indices(g, c, n, Collection::Set);
}
py::Ref component_to_py_set_scc_b(const GraphRef& g, DenseIndices c, BorrowedKeys n) {
  return from_indices(g, c, n, Collection::Set);
}
py::Ref component_to_py_set_clique_removal(const GraphRef& g, OwnedKeys c) { return from_keys(g, c, Collection::Set); }

}  // namespace qvx::python
