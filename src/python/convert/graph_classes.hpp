#pragma once
// What code outside a class's own files asks of a graph object of any of the four classes: whether
// it is one, its counters (read under a shared borrow, as iterators handed out over a graph compare
// them at every step) and its compatibility mode. Each class registers its answers at load time.

#include <Python.h>

#include <cstdint>
#include <optional>

#include "runtime/runtime_policy.hpp"

namespace qvx::python {

struct GraphCounters {
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  std::uint64_t node_count = 0;
  std::uint64_t edge_count = 0;
};

struct GraphClassHooks {
  bool (*is_instance)(PyObject* g) noexcept;
  // False, touching nothing, when `g` is not an instance of the class.
  bool (*read_counters)(PyObject* g, GraphCounters* out);
  // The mode of an instance that can be borrowed for reading now; none otherwise.
  std::optional<qvx::runtime::CompatibilityMode> (*incoming_mode)(PyObject* g);
};
void register_graph_class(const GraphClassHooks* hooks) noexcept;

bool is_any_graph(PyObject* g) noexcept;
// The counters of `g`; TypeError when it is no graph; a borrow conflict is the borrow's error.
GraphCounters read_graph_counters(PyObject* g);
// The mode of a graph of any class that can be borrowed for reading now; none for anything else.
std::optional<qvx::runtime::CompatibilityMode> incoming_graph_mode(PyObject* g);

}  // namespace qvx::python
