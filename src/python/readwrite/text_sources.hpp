#pragma once
// What the readers and writers make of their `path` argument: the text a reader parses (an object
// with `read`, else a pathlib path read as UTF-8), and where a writer's finished text goes (the
// object's `write`, retried once with the other string type, else a file). All run with the lock
// held; a failure leaves its exception set and throws ErrorAlreadySet.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "python/py/ref.hpp"

namespace qvx::python {

std::string read_source_text(PyObject* source);
// The text of a source (a .read() result or a path's UTF-8 file), viewed where it lies (a str's
// UTF-8 form, held by `owner`) or held in `bytes`: no copy of a large text. Read text() while the
// SourceText lives; read_source_text is its copy.
struct SourceText {
  py::Ref owner;
  std::string_view view;  // in owner's data
  std::string bytes;
  std::string_view text() const noexcept { return owner ? view : std::string_view(bytes); }
};
SourceText read_source_view(PyObject* source);
void write_sink_text(PyObject* sink, std::string_view text);
void write_sink_bytes(PyObject* sink, std::string_view data);

// Writes a named file natively (created with 0666 less the umask, else truncated), retrying
// interrupted and short writes. A failure raises the OSError subclass of its errno with the one
// argument "DESCRIPTION (os error N)".
void write_file_natively(std::string_view name, std::string_view data);

// The whole content of a regular file opened by name, or none when it cannot be opened or read or
// is no regular file (a FIFO or a device would never end or never answer). No exception is left.
std::optional<std::string> read_regular_file(std::string_view name);

}  // namespace qvx::python
