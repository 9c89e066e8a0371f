#pragma once
// What the Louvain entry points and the partition stepper share: the preparation of the graph (sync,
// the weight gate over the live edge dicts, the first level graph read without the lock), the
// seed forms, and the move tuples handed to the package's Python layer.

#include <Python.h>

#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/community/community.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"
#include "runtime/python_random.hpp"

namespace qvx::python::community {

// Whether the live edge dicts of the graph allow a native run: every weight found there an exact
// bool (counts 1), an exact int (counts its magnitude) or an exact float (counts 0), the counts
// summing to at most 33554431. An error of a lookup propagates.
bool louvain_weight_gate(const GraphRef& g, std::string_view weight);

// The first level graph of the graph's own store, read with the lock released; none where the
// interpreter's arithmetic cannot be reproduced.
std::optional<algo::community::LevelGraph> first_level_graph(const GraphRef& g, std::string_view weight);

// The synced graph reference when the gate lets the run go ahead, else none.
std::optional<GraphRef> prepared_graph(PyObject* g, std::string_view weight);

// A stream taken over from a `random.Random`-like seed through its getstate; `write_back` hands
// its state back through setstate.
struct TakenStream {
  qvx::runtime::PythonRandom rng;
  py::Ref source;
  py::Ref state;
};
TakenStream take_stream(PyObject* seed);
void write_back(const TakenStream& s);
// An integer seed (bool included) as the interpreter's conversion to an unsigned 64-bit int reads it.
qvx::runtime::PythonRandom stream_of_int(PyObject* seed);

// [(node, from, to), ...] of one level.
py::Ref move_list(const std::vector<algo::community::LouvainMove>& moves);

// A new stepper object holding the run and the node objects in position order.
py::Ref new_louvain_stepper(algo::community::LouvainLevels&& levels, std::vector<py::Ref>&& nodes);

}  // namespace qvx::python::community
