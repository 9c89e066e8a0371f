#pragma once
// add_nodes_from(range(n)): the nodes 0 ... n-1 as lazy integer nodes (no display object each), with
// what the per-item loop leaves: one add_node record and revision step per node from the store's own
// add_node, `nodes_seq` n + 1 steps further on. The range's int objects
// are made by its iterator and held by nobody else, so a lazy int that shows the same value stands
// for each of them.

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "python/convert/node_keys.hpp"
#include "python/py/ref.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/log.hpp"

namespace qvx::python {

namespace range_detail {

// The stop of range(0, stop, 1) (stop itself, which may be negative), or false for any other object
// or a stop outside 64 bits.
inline bool plain_range_stop(PyObject* nodes, std::int64_t& stop) {
  if (!PyRange_Check(nodes)) return false;
  auto field = [&](const char* name, long long& out) {
    py::Ref x = py::Ref::steal(PyObject_GetAttrString(nodes, name));
    if (!x) {
      PyErr_Clear();
      return false;
    }
    int overflow = 0;
    out = PyLong_AsLongLongAndOverflow(x.get(), &overflow);
    if (overflow != 0 || (out == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return false;
    }
    return true;
  };
  long long start = 0, step = 0, end = 0;
  if (!field("start", start) || !field("step", step) || start != 0 || step != 1 || !field("stop", end)) return false;
  stop = end;
  return true;
}

}  // namespace range_detail

// A store that adds the nodes of a range and makes their add_node records in one call (every graph
// class's store; asserted below and in binding units, so that a store losing the call fails to
// build instead of falling back to a slower loop).
template <class Store>
concept RunsDecimalNodes = requires(Store& st, std::uint64_t& done) { st.add_decimal_nodes(std::uint64_t{}, done); };

// False, with nothing changed, for any input the per-item loop must read itself (attributes given,
// not such a range, debug logging on, a node-key mirror made).
template <class S>
bool add_range_nodes(S& s, PyObject* nodes, PyObject* attr) {
  if (attr != nullptr && PyDict_Check(attr) && PyDict_GET_SIZE(attr) > 0) return false;
  std::int64_t stop = 0;
  if (!range_detail::plain_range_stop(nodes, stop)) return false;
  // The per-item loop logs each node.
  if (qvx::runtime::log_enabled(qvx::runtime::LogLevel::Debug, "_qvx")) return false;
  // With a node-key mirror each new node's equality runs against the mirror's entries first (and
  // may refuse it): the per-item loop owns that.
  if (s.has_node_key_mirror()) return false;
  // The node table, attribute maps and rows grow once for the whole range where the store can say
  // so (a range too large to hold grows as the loop goes, as the per-item loop's would).
  constexpr std::int64_t kMaxReserved = std::int64_t{1} << 24;
  if (stop > 0) {
    const auto count = static_cast<std::size_t>(std::min(stop, kMaxReserved));
    // Every store is told the names are decimal: a table keeping them out of its index needs no room there.
    s.inner.reserve_nodes(count, true);
  }
  // Nodes 0 .. done - 1 are lazy integer nodes once added: no Python code runs before the end.
  std::uint64_t done = 0;
  auto extend_lazy = [&] { s.lazy_int_node_stop = std::max(s.lazy_int_node_stop, static_cast<std::int64_t>(done)); };
  try {
    // The store adds the run and makes its records in one call.
    static_assert(RunsDecimalNodes<std::remove_reference_t<decltype(s.inner)>>, "every store adds a range as one run");
    s.inner.add_decimal_nodes(static_cast<std::uint64_t>(std::max<std::int64_t>(stop, 0)), done);
  } catch (...) {
    extend_lazy();
    // The nodes before the failure stay, with their steps and without the closing one.
    if (done > 0) {
      s.nodes_seq += done - 1;
      s.note_node_mutation();
    }
    throw;
  }
  extend_lazy();
  // One step per node and the closing one; the cache resets of note_node_mutation run once.
  s.nodes_seq += done;
  s.note_node_mutation();
  return true;
}

}  // namespace qvx::python
