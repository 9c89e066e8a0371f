#pragma once
// The exception classes imported from the graph package at start-up. Each record is a process-wide
// once-cell filled on first use (the module's exec step); every raise reads the same cell.

#include <Python.h>

#include <cstddef>

namespace qvx::py {

struct ImportRecord {
  const char* module;
  const char* attribute;
};

inline constexpr std::size_t kImportedExceptionCount = 14;
const ImportRecord& import_record(std::size_t i);

// The class held by record `i`, importing it on first use. Throws an internal failure with the
// import failure text when the module or attribute is missing or not a class. Borrowed reference.
PyObject* imported_exception(std::size_t i);

}  // namespace qvx::py
