// Copies of a Graph: the full copy (`copy`, `__deepcopy__`) and the verbatim copy (`__copy__`); the
// directed copies are in graph_to_directed.cpp. New objects are always of the base class; values
// inside attribute dicts are shared.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/classes/common/binding_copies.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

// Builds the state of a copied Graph in two ways. The full copy keeps only the row-display
// overrides whose cell is still an adjacency cell, while the verbatim copy takes them all. Both
// start from the shared helpers in `copies`, add the overrides, and hand the finished state to a
// new object of the base class.
std::vector<std::pair<KeyPair, py::Ref>> adj_cells_in_row_order(const PairRefMap& overrides,
                                                                const qvx_classes::Graph& target) {
  return multi_copies::cells_in_row_order(overrides, target);
}

PairRefMap collect_adj_py_keys(const PyGraph& src, const qvx_classes::Graph& target) {
  PairRefMap out;
  // The cells come in a temporary vector, so moving them out leaves the source's overrides intact.
  for (auto& [cell, obj] : adj_cells_in_row_order(src.adj_py_keys, target))
    out.emplace(std::move(cell), std::move(obj));
  return out;
}

std::unique_ptr<PyGraph> copy_state(PyGraph& s) {
  auto out = copies::copy_common_state(s);
  // Passing the source's own store as target drops overrides for edges that no longer exist.
  out->adj_py_keys = collect_adj_py_keys(s, s.inner);
  return out;
}

std::unique_ptr<PyGraph> clone_structure_verbatim(const PyGraph& s) {
  auto out = copies::clone_common_structure(s);
  out->adj_py_keys = s.adj_py_keys;
  return out;
}

std::unique_ptr<PyGraph> clone_state_verbatim(PyGraph& s) {
  // The structure comes first because the dicts are then cloned into it.
  auto out = clone_structure_verbatim(s);
  copies::clone_common_dicts(s, *out);
  return out;
}

namespace graph_methods {

QVX_GRAPH_NOARGS(copy) {
  return py::guarded_object(
      [&] { return copies::synced_copy<PyGraph>(self, graph_type(), &copy_state, /*by_address=*/true).release(); });
}

const py::Signature kDeepcopySig("Graph.__deepcopy__", {{"_memo"}});
QVX_GRAPH_FASTCALL(deepcopy) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    // Binding only validates the call; the memo's value is not read.
    py::bind(kDeepcopySig, args, nargs, kwnames, a);
    return copies::synced_copy<PyGraph>(self, graph_type(), &copy_state, /*by_address=*/true).release();
  });
}

QVX_GRAPH_NOARGS(shallow_copy) {
  return py::guarded_object([&] {
    // The state is built under the shared borrow, and the Python object is created after the
    // borrow has ended.
    auto state = with_shared(self, [](PyGraph& s) { return clone_state_verbatim(s); });
    return new_graph_object(graph_type(), std::move(state)).release();
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
