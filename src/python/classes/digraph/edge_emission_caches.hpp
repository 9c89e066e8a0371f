#pragma once
// What a `DiGraph` keeps between calls of its edge emitters: the (u, v, live dict) tuples of the
// whole-graph data walks, and the (u, v, value) rows of the data-key walks, by node, for one key
// text and one default object. The tuples are owned; dropping a record releases them.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

// The tuples of one whole-graph data walk, valid while both counters are what they were.
struct EdgeTupleList {
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  py::Ref list;  // a list of 3-tuples
};

// One whole-graph data walk, valid while both counters are what they were: first as three lists of
// the same length (sources, targets, live dicts) whose tuples are made as they are handed out, so a
// walk done once keeps no tuple alive; once walked again, as the list of its tuples (`list`, the
// three lists then dropped), which later walks hand out as they are.
struct EdgeDataColumns {
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  py::Ref sources, targets, dicts;
  py::Ref list;
};

// The rows of a data-key walk built so far: each node's row a contiguous run of `tuples`, found by
// the node's dense position in `row_ranges` (half-open). `complete`: `tuples` is every node's row in
// node order and the ranges follow one another from 0.
struct DataKeyEmission {
  std::string key_text;
  std::vector<py::Ref> tuples;
  py::Ref deflt;
  std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> row_ranges;
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  bool complete = false;
};

// Empties a cache cell before its contents go: releasing a tuple may run Python code that reaches
// the graph again.
template <class T>
void drop_cell(std::optional<T>& cell) noexcept {
  std::optional<T> old;
  old.swap(cell);
}

}  // namespace qvx::python
