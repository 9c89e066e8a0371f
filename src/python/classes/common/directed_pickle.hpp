#pragma once
// The row display overrides of the directed classes in a pickled state, written once for both:
// (owner text, member text, object) per cell, owner by owner in node order and members in row
// order (the same list for equal graphs), and their restore, which refuses any cell that names no
// row cell of the graph or whose object stands for another node.

#include <Python.h>

#include <string>
#include <string_view>
#include <utility>

#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/pickle_frame.hpp"
#include "python/convert/node_keys.hpp"
#include "runtime/error.hpp"

namespace qvx::python::pickle_frame {

// The cells of `cells` (the successor side when `succ`, else the predecessor side) as a list.
template <class S>
py::Ref directed_override_cells(const S& s, const PairRefMap& cells, bool succ) {
  py::Ref out = py::checked(PyList_New(0));
  if (cells.empty()) return out;
  for (std::string_view owner : s.inner.node_table().live_names()) {
    auto row = succ ? s.inner.successors(owner) : s.inner.predecessors(owner);
    if (!row) continue;
    for (std::string_view member : *row) {
      auto it = cells.find(KeyPair(owner, member));
      if (it == cells.end()) continue;
      append(out.get(), tuple_of({text_obj(owner).get(), text_obj(member).get(), it->second.get()}).get());
    }
  }
  return out;
}

// The state's `what` list restored into the successor (`succ`) or predecessor overrides of `t`.
template <class S>
void restore_directed_overrides(S& t, PyObject* list, bool succ, const char* what) {
  PairRefMap given = checked_override_cells(
      parse_override_cells(list, what), what, "row cell", [&](const std::string& owner, const std::string& member) {
        return succ ? t.inner.has_edge(owner, member) : t.inner.has_edge(member, owner);
      });
  PairRefMap& target = succ ? t.succ_py_keys : t.pred_py_keys;
  for (auto& [key, obj] : given) target.insert_or_assign(key, std::move(obj));
}

// Both override lists of a state, where present.
template <class S>
void restore_directed_overrides(S& t, PyObject* state) {
  if (py::Ref cells = lookup(state, "succ_py_keys")) restore_directed_overrides(t, cells.get(), true, "succ_py_keys");
  if (py::Ref cells = lookup(state, "pred_py_keys")) restore_directed_overrides(t, cells.get(), false, "pred_py_keys");
}

// Both override lists written into `d` where the graph holds any.
template <class S>
void write_directed_overrides(const S& s, PyObject* d) {
  if (!s.succ_py_keys.empty()) set_item(d, "succ_py_keys", directed_override_cells(s, s.succ_py_keys, true).get());
  if (!s.pred_py_keys.empty()) set_item(d, "pred_py_keys", directed_override_cells(s, s.pred_py_keys, false).get());
}

}  // namespace qvx::python::pickle_frame
