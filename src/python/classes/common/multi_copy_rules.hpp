#pragma once
// The pickling steps a multigraph class hands the shared pickling methods (multi_copy_methods.hpp):
// declared here for every state, defined by each class beside its copies.

#include <Python.h>

#include <cstdint>

#include "python/py/ref.hpp"

namespace qvx::python {

template <class S>
struct MultiCopyRules {
  // The class's own entries of its pickled state (its row sides and display objects), added to `d`.
  static void write_rows(S& s, PyObject* d);
  // What a replay of a state's nodes and edges cannot restore, into `t`; the edge steps it takes.
  // `shortcuts`: a row list the replay built in its order already may be skipped (false: every
  // list is read and applied, the path the skip stands in for).
  static std::uint64_t restore_rows(S& t, PyObject* state, bool shortcuts = true);
};

}  // namespace qvx::python
