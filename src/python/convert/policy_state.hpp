#pragma once
// The runtime policy in a pickled graph's state: the "mode" entry and the "runtime_policy" text.

#include <Python.h>

#include "runtime/runtime_policy.hpp"

namespace qvx::python {

// The state's "mode" entry (nullptr when absent, which reads as strict): "strict" or "hardened";
// another text raises ValueError "unknown compatibility mode `X` in graph state"; a non-str TypeError.
runtime::CompatibilityMode parse_compatibility_mode_obj(PyObject* mode_entry);

// The policy serialised as a new str, for the state's "runtime_policy" entry.
PyObject* runtime_policy_to_py(const runtime::RuntimePolicy& policy);

// Reads "runtime_policy" from the state dict and checks it carries `mode`. Errors: a raising lookup
// passes through; absent: ValueError "missing runtime_policy in graph state"; not a str: TypeError;
// a faulty text: ValueError "failed to deserialize runtime policy: ..."; another mode: ValueError
// "runtime policy mode `A` does not match graph mode `B`".
runtime::RuntimePolicy runtime_policy_from_state(PyObject* state, runtime::CompatibilityMode mode);

}  // namespace qvx::python
