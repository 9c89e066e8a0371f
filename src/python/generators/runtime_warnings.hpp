#pragma once
// The two conversions the generators and the readers share at the Python boundary: a kernel's
// warning texts issued as RuntimeWarnings, and a store refusal met while importing an edge.

#include <string>
#include <vector>

#include "classes/fail_closed.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Issues each text, in order, as a RuntimeWarning (stack level 1). A text holding a NUL byte stops
// with ValueError "nul byte found in provided data at position: N"; a warning a filter turns into
// an error stops with that exception (throws py::ErrorAlreadySet). Texts before the failing one
// were issued.
void emit_runtime_warnings(const std::vector<std::string>& texts);

// The same for a reader's warnings, whose texts quote the document: a NUL byte is shown as \x00, so
// a hostile file cannot turn its hardened read into an error.
void emit_read_warnings(const std::vector<std::string>& texts);

// RuntimeError "failed to import edge: " and the refusal's display text ("operation `OP` failed
// closed: REASON"); a native error, so the boundary raises it.
qvx::Error runtime_error_from_string(const qvx_classes::FailClosed& e);
qvx::Error runtime_error_from_string(const qvx_classes::Refusal& r);

}  // namespace qvx::python
