// Removal of nodes and edges and clearing: the shared rules of binding_removal.hpp, with what Graph's
// own row mirrors need.

#include <string>
#include <vector>

#include "python/classes/common/binding_removal.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// ---- what removal does to Graph's own mirrors ----

namespace {

void drop_row_cell(const PyGraph& s, const SlotMirror& rows, std::string_view owner, PyObject* member) {
  // An owner with no cached row gives a null reference, and there is nothing to drop. A failed
  // deletion, such as a KeyError for an absent cell, is cleared so that the removal goes on.
  py::Ref row = s.by_key(rows, owner);
  if (row && PyDict_DelItem(row.get(), member) < 0) PyErr_Clear();
}

}  // namespace

bool remove_edge_mirrored(PyGraph& s, const std::string& ku, const std::string& kv) {
  // Both display objects are fetched before the store and the overrides change, since an override
  // may be their source. `ou` is ku as kv's row shows it, `ov` is kv as ku's row shows it; the
  // cells are deleted with them.
  py::Ref ou = s.adj_row_key_object(kv, ku);
  py::Ref ov = s.adj_row_key_object(ku, kv);
  // An edge the graph lacks is a miss: its cached rows stay as they are.
  if (!s.inner.remove_edge(ku, kv)) return false;
  for (const SlotMirror* rows : {&s.row_dicts, &s.row_key_dicts}) {
    if (rows->empty()) continue;
    drop_row_cell(s, *rows, ku, ov.get());
    // A self-loop has one cell in one row, which the line above already dropped.
    if (kv != ku) drop_row_cell(s, *rows, kv, ou.get());
  }
  if (!s.adj_py_keys.empty()) {
    // Each direction has its own entry. The references keep the taken objects alive until both
    // entries have been handled.
    py::Ref a = removal::take_pair_entry(s.adj_py_keys, KeyPair(ku, kv));
    py::Ref b = removal::take_pair_entry(s.adj_py_keys, KeyPair(kv, ku));
  }
  return true;
}

void forget_node_row_cells(PyGraph& s, const std::string& k) {
  std::vector<std::string> nbrs;
  // Must run while k is still in the store, as its neighbours are read from there. The names are
  // copied into strings so that the second loop does not depend on views into the store.
  for (std::string_view w : s.inner.neighbor_names(k)) nbrs.emplace_back(w);
  for (const std::string& w : nbrs) s.forget_cached_row_member(w, k);
}

void purge_node_overrides(PyGraph& s, const DoomedKeys& doomed) { removal::purge_pair_entries(s.adj_py_keys, doomed); }

void clear_edge_mirrors(PyGraph& s) {
  release_all(s.adj_py_keys);
  // The cached dicts are emptied rather than replaced, so a row dict that Python code still holds
  // shows the cleared edges too.
  removal::clear_row_dicts_in_place({&s.row_dicts, &s.row_key_dicts});
}

namespace graph_methods {

QVX_GRAPH_FASTCALL(remove_node) { return removal::remove_node<PyGraph>(self, args, nargs, kwnames); }
QVX_GRAPH_FASTCALL(remove_edge) { return removal::remove_edge<PyGraph>(self, args, nargs, kwnames); }
QVX_GRAPH_FASTCALL(remove_nodes_from) { return removal::remove_nodes_from<PyGraph>(self, args, nargs, kwnames); }
QVX_GRAPH_FASTCALL(remove_edges_from) { return removal::remove_edges_from<PyGraph>(self, args, nargs, kwnames); }
QVX_GRAPH_NOARGS(clear) { return removal::clear<PyGraph>(self, nullptr); }
QVX_GRAPH_NOARGS(clear_edges) { return removal::clear_edges<PyGraph>(self, nullptr); }

}  // namespace graph_methods

}  // namespace qvx::python
