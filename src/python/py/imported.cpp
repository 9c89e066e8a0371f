/*
 * Resolves a fixed table of exception classes by module and attribute name and keeps each class
 * for the process. imported_exception pairs a table row with the once-cell of the same index, and
 * load does the import; a Python error on the way becomes an internal failure carrying its text.
 */
#include "python/py/imported.hpp"

#include <array>
#include <string>

#include "python/py/errors.hpp"
#include "python/py/once.hpp"
#include "python/py/ref.hpp"

namespace qvx::py {

namespace {

// A row's position is the index callers pass, so reordering rows changes which class they get.
constexpr std::array<ImportRecord, kImportedExceptionCount> kRecords{{
    {"rodozezu.exception", "RodozezUException"},
    {"rodozezu.exception", "RodozezUError"},
    {"rodozezu.exception", "RodozezUPointlessConcept"},
    {"rodozezu.exception", "RodozezUAlgorithmError"},
    {"rodozezu.exception", "RodozezUUnfeasible"},
    {"rodozezu.exception", "RodozezUNoPath"},
    {"rodozezu.exception", "RodozezUNoCycle"},
    {"rodozezu.exception", "RodozezUUnbounded"},
    {"rodozezu.exception", "RodozezUNotImplemented"},
    {"rodozezu.algorithms.community.quality", "NotAPartition"},
    {"rodozezu.algorithms.tree.coding", "NotATree"},
    {"rodozezu.exception", "NodeNotFound"},
    {"rodozezu.exception", "HasACycle"},
    {"rodozezu.exception", "PowerIterationFailedConvergence"},
}};

std::array<OnceCell<PyObject*>, kImportedExceptionCount> g_cells;

[[noreturn]] void import_failed(const ImportRecord& r) {
  // Reading the text also clears the Python exception, so none stays set while the native error
  // travels.
  qvx::internal_failure(std::string("failed to import exception ") + r.module + "." + r.attribute + ": " +
                        take_error_text());
}

PyObject* load(const ImportRecord& r) {
  Ref mod = Ref::steal(PyImport_ImportModule(r.module));
  if (!mod) import_failed(r);
  Ref cls = Ref::steal(PyObject_GetAttrString(mod.get(), r.attribute));
  if (!cls) import_failed(r);
  if (!PyType_Check(cls.get())) {
    // Raised only so that import_failed has a text to read.
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'PyType'", Py_TYPE(cls.get())->tp_name);
    import_failed(r);
  }
  return cls.release();  // kept for the life of the process
}

}  // namespace

const ImportRecord& import_record(std::size_t i) { return kRecords.at(i); }

PyObject* imported_exception(std::size_t i) {
  // The checked at(i) runs before the unchecked kRecords[i]. After a failed load the cell stays
  // empty and the next call tries again.
  return g_cells.at(i).get_or_init([i] { return load(kRecords[i]); });
}

}  // namespace qvx::py
