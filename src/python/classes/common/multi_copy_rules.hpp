#pragma once
// The state builders a multigraph class hands the shared copy and pickling methods
// (multi_copy_methods.hpp): declared here for every state, defined by each class beside its copies.

#include <Python.h>

#include <cstdint>
#include <memory>

#include "python/py/ref.hpp"

namespace qvx::python {

template <class S>
struct MultiCopyRules {
  // The full copy (`copy`, and the same-type construction).
  static std::unique_ptr<S> copy_state(S& s);
  // What `__deepcopy__` returns.
  static std::unique_ptr<S> deep_state(S& s);
  // The verbatim copy (`__copy__`).
  static std::unique_ptr<S> clone_state(S& s);
  // The pickled state.
  static py::Ref build_state(S& s);
  // What a replay of a state's nodes and edges cannot restore, into `t`; the edge steps it takes.
  static std::uint64_t restore_rows(S& t, PyObject* state);
};

}  // namespace qvx::python
