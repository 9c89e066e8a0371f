// `edge_subgraph` of `DiGraph`: the shared body with directed pairs; the row display overrides of
// both row sides come along for the edges the new graph holds.

#include <string_view>

#include "python/classes/common/edge_subgraph.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"

namespace qvx::python::digraph_methods {

namespace {

KeyPair directed_pair(std::string_view u, std::string_view v) { return KeyPair(u, v); }

void carry_row_overrides(PyDiGraph& s, PyDiGraph& out) {
  for (const auto& [cell, obj] : s.succ_py_keys)
    if (out.inner.has_edge(cell.first, cell.second)) out.succ_py_keys.emplace(cell, obj);
  for (const auto& [cell, obj] : s.pred_py_keys)
    if (out.inner.has_edge(cell.second, cell.first)) out.pred_py_keys.emplace(cell, obj);
}

}  // namespace

QVX_DIGRAPH_FASTCALL(edge_subgraph) {
  return edge_subgraph_method<PyDiGraph>(self, args, nargs, kwnames, directed_pair, carry_row_overrides);
}

}  // namespace qvx::python::digraph_methods
