// What removal and clearing do to a `DiGraph`'s two sides of cached rows and row display overrides;
// the rules themselves are the shared ones of binding_removal.hpp.

#include <string>
#include <vector>

#include "python/classes/digraph/digraph_removal.hpp"

namespace qvx::python {

bool remove_edge_mirrored(PyDiGraph& s, const std::string& ku, const std::string& kv) {
  if (!s.inner.has_edge(ku, kv)) return false;
  // The cells go first: the objects they show for the endpoints are found through the overrides.
  s.forget_cached_row_cells(ku, kv);
  s.inner.remove_edge(ku, kv);
  if (!s.succ_py_keys.empty() || !s.pred_py_keys.empty()) {
    py::Ref a = removal::take_pair_entry(s.succ_py_keys, KeyPair(ku, kv));
    py::Ref b = removal::take_pair_entry(s.pred_py_keys, KeyPair(kv, ku));
  }
  return true;
}

void forget_node_row_cells(PyDiGraph& s, const std::string& k) {
  if (!s.rows_cached()) return;
  std::vector<std::string> succ, pred;
  if (auto names = s.inner.successors(k))
    for (std::string_view w : *names) succ.emplace_back(w);
  if (auto names = s.inner.predecessors(k))
    for (std::string_view w : *names) pred.emplace_back(w);
  // Only the neighbours' rows: k's own row dicts go with its slot, as the user holds them.
  for (const std::string& w : succ)
    if (w != k) s.forget_row_cell(RowSide::Pred, w, k);
  for (const std::string& w : pred)
    if (w != k) s.forget_row_cell(RowSide::Succ, w, k);
}

void purge_node_overrides(PyDiGraph& s, const DoomedKeys& doomed) {
  removal::purge_pair_entries(s.succ_py_keys, doomed);
  removal::purge_pair_entries(s.pred_py_keys, doomed);
}

void clear_edge_mirrors(PyDiGraph& s) {
  release_all(s.succ_py_keys);
  release_all(s.pred_py_keys);
  removal::clear_row_dicts_in_place(
      {&s.succ_row_dicts, &s.pred_row_dicts, &s.succ_row_key_dicts, &s.pred_row_key_dicts});
}

}  // namespace qvx::python
