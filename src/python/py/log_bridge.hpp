#pragma once
// Forwards the native log records to the interpreter's `logging` module. The target's "::" separators
// become dots in the logger name ("_qvx::algorithms" logs to "_qvx.algorithms").

namespace qvx::py {

// Installs the process-wide bridge. Throws an internal failure when a bridge is already installed
// or `logging` cannot be reached ("Failed to initialize python logging: ...").
void install_log_bridge();

}  // namespace qvx::py
