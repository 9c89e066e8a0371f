#pragma once
// The shared-row adjacency snapshot a graph keeps for repeated whole-graph adjacency walks: the
// rows (node object, row dict) in node order, stamped by the two mutation counters, and the outer
// dict made from them on first request and handed out as the same object until the rows are
// rebuilt.

#include <Python.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

struct DictOfDictsCache {
  std::vector<std::pair<py::Ref, py::Ref>> rows;  // (node object, row dict)
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  std::mutex shared_outer_lock;
  py::Ref shared_outer;

  bool current(std::uint64_t n, std::uint64_t e) const noexcept { return nodes_seq == n && edges_seq == e; }

  // The outer dict {node object: row dict}, made from the rows on first request.
  py::Ref outer_dict() {
    {
      std::lock_guard<std::mutex> lk(shared_outer_lock);
      if (shared_outer) return shared_outer;
    }
    py::Ref d = py::checked(PyDict_New());
    for (const auto& [node, row] : rows)
      if (PyDict_SetItem(d.get(), node.get(), row.get()) < 0) py::throw_already_set();
    std::lock_guard<std::mutex> lk(shared_outer_lock);
    if (!shared_outer) shared_outer = d;
    return shared_outer;
  }

  // A new outer dict of shallow copies of the rows (the same keys and edge dicts); nothing is kept.
  py::Ref copied_outer_dict() const {
    py::Ref d = py::checked(PyDict_New());
    for (const auto& [node, row] : rows) {
      py::Ref copy = py::checked(PyDict_Copy(row.get()));
      if (PyDict_SetItem(d.get(), node.get(), copy.get()) < 0) py::throw_already_set();
    }
    return d;
  }

  int traverse(visitproc visit, void* arg) {
    for (const auto& [node, row] : rows) {
      Py_VISIT(node.get());
      Py_VISIT(row.get());
    }
    std::lock_guard<std::mutex> lk(shared_outer_lock);
    Py_VISIT(shared_outer.get());
    return 0;
  }
};

}  // namespace qvx::python
