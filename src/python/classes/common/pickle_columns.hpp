#pragma once
// The state a graph hands the pickler, written in columns. The state itself stays the dict of
// lists every version reads; what changes is how the pickle spells it. Where a list of tuples is
// made of objects the state holds elsewhere (the node objects, the node texts) and of columns of
// small ints, the pickle holds those columns as arrays and calls of the interpreter's own builtins
// that rebuild the very list on loading (list, zip, map, slice, operator.getitem,
// itertools.repeat, array.array): no class of this module is named, so any version of it loads the
// result, and the loaded lists hold the objects the item-by-item pickle would have given. The lists themselves are
// made through the module's `_state_list` where it has one (expanded_state makes them whole), and
// by `list` where it has none.

#include <Python.h>

#include "python/py/ref.hpp"

namespace qvx::python::pickle_frame {

// A dict with the items of `state` (in its order) that pickles, for protocol 3 and above, as a
// plain dict whose "nodes", "edges" and row lists ("adj_rows", "succ_rows", "pred_rows") are
// spelled in columns where each list allows it; everywhere else it is the dict it holds. Lists it
// cannot spell so (an object not among the nodes, a shared or subclassed item) are
// written as they are.
py::Ref columned_state(PyObject* state);

// The pickler's reduction of the items of `state`: (dict, ([(key, value), ...],)) with the values
// of the lists named above spelled in columns for `protocol` 3 and above.
py::Ref columned_reduction(PyObject* state, long protocol);

// The state as a graph reads it: `state` itself, or, where a value is what this module's loading
// makes of a spelled list, a new dict (same order) holding each such list made whole. The lists are
// made with the collector paused and are kept by the values, so a state read twice reads the same.
py::Ref expanded_state(PyObject* state);

}  // namespace qvx::python::pickle_frame
