#pragma once
// DirectedRowDisplay: the row display objects of the directed classes, written once for both. The
// object u's successor row shows for v is v's display object unless the cell (u, v) of the
// successor side holds its own; likewise v's predecessor row for u with the cell (v, u) of the
// predecessor side. A directed state derives from it beside the shared state (`Derived` is the
// state, which provides `node_key_map`, `py_node_key` and `is_lazy_int_key`).

#include <Python.h>

#include <string_view>

#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/row_display.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

template <class Derived>
struct DirectedRowDisplay {
  // (u key, v key) -> the object u's successor row shows for v, when it differs from v's display
  // object; (v key, u key) -> the object v's predecessor row shows for u, likewise.
  PairRefMap succ_py_keys;
  PairRefMap pred_py_keys;

  // The object shown for v in u's successor row, and for u in v's predecessor row.
  py::Ref succ_row_key_object(std::string_view u, std::string_view v) const {
    return row_cell_object(self(), succ_py_keys, u, v);
  }
  py::Ref pred_row_key_object(std::string_view v, std::string_view u) const {
    return row_cell_object(self(), pred_py_keys, v, u);
  }
  // No row cell of either side shows an object other than its node's display object.
  bool row_overrides_empty() const noexcept { return succ_py_keys.empty() && pred_py_keys.empty(); }
  // For the first edge u -> v given as the objects `u` and `v`: the row cells whose object differs
  // from the node's display object (`shown_u`, `shown_v`; null: looked up) are recorded.
  void record_row_display_overrides(std::string_view ku, std::string_view kv, PyObject* u, PyObject* v,
                                    PyObject* shown_u = nullptr, PyObject* shown_v = nullptr) {
    record_directed_row_cells(self(), succ_py_keys, pred_py_keys, ku, kv, u, v, shown_u, shown_v);
  }

 protected:
  int traverse_row_cells(visitproc visit, void* arg) const {
    for (const auto& [_, o] : succ_py_keys) Py_VISIT(o.get());
    for (const auto& [_, o] : pred_py_keys) Py_VISIT(o.get());
    return 0;
  }
  void release_row_cells() noexcept {
    release_all(succ_py_keys);
    release_all(pred_py_keys);
  }

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace qvx::python
