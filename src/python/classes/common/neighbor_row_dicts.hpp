#pragma once
// The row dicts {member: None} that a multigraph state's neighbour iterator walks, kept per node so
// that calls between mutations walk one dict object. A node's dict stays that node's own while no
// node comes or goes (`nodes_seq` unchanged): after edges changed it is brought in line with the row
// in place (an iterator still walking it then fails at its next step, as over any dict that changed
// size); a node count change starts afresh.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

struct NeighborRowDicts {
  struct Row {
    std::uint64_t edges_seq = 0;  // the counter the dict was last brought in line at
    py::Ref dict;
  };
  std::uint64_t nodes_seq = 0;
  std::unordered_map<std::uint64_t, Row> by_slot;

  // The dict of the node in `slot`, in line with `members()` (the objects its row shows, in row
  // order) at the given counters.
  template <class Members>
  static py::Ref row_dict(std::optional<NeighborRowDicts>& cell, std::uint64_t nodes_seq, std::uint64_t edges_seq,
                          std::uint64_t slot, Members&& members) {
    if (!cell || cell->nodes_seq != nodes_seq) {
      std::optional<NeighborRowDicts> fresh(NeighborRowDicts{nodes_seq, {}});
      fresh.swap(cell);  // the old dicts go once the cell holds the new record
    }
    auto it = cell->by_slot.find(slot);
    if (it != cell->by_slot.end() && it->second.edges_seq == edges_seq) return it->second.dict;
    const std::vector<py::Ref> shown = members();
    py::Ref d = it != cell->by_slot.end() ? it->second.dict : py::checked(PyDict_New());
    if (!holds_in_order(d.get(), shown)) {
      PyDict_Clear(d.get());
      for (const py::Ref& m : shown)
        if (PyDict_SetItem(d.get(), m.get(), Py_None) < 0) py::throw_already_set();
    }
    // Filling may have run the members' own code; the cell is looked up again.
    if (cell) cell->by_slot[slot] = Row{edges_seq, d};
    return d;
  }

  int traverse(visitproc visit, void* arg) const {
    for (const auto& [_, r] : by_slot) Py_VISIT(r.dict.get());
    return 0;
  }

 private:
  // The dict's keys are exactly `shown`, the same objects in the same order.
  static bool holds_in_order(PyObject* d, const std::vector<py::Ref>& shown) {
    if (PyDict_GET_SIZE(d) != static_cast<Py_ssize_t>(shown.size())) return false;
    Py_ssize_t pos = 0, i = 0;
    PyObject *k = nullptr, *v = nullptr;
    while (PyDict_Next(d, &pos, &k, &v))
      if (k != shown[static_cast<std::size_t>(i++)].get()) return false;
    return true;
  }
};

}  // namespace qvx::python
