/*
 * Builds Python dicts and lists from ledger records and keeps a table of per-class ledger
 * routines. A record's fields are converted one by one into a dict, its evidence terms into a
 * nested list, and the records into an outer list. The per-record helpers report failure as
 * nullptr with the Python error set, and the list builder turns that into an exception. References
 * are held by Ref until the result is released to the caller.
 */
#include "python/convert/decision_records_py.hpp"

#include <cstdint>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

namespace {

using py::Ref;

// Slots start as null, so a class that has not registered yields nullptr from ledger_access.
const LedgerAccess* g_access[static_cast<int>(LedgerClass::Count)] = {};

PyObject* text_to_py(const runtime::RecordText& t) {
  const std::string_view v = t.view();
  return PyUnicode_FromStringAndSize(v.data(), static_cast<Py_ssize_t>(v.size()));
}

// Joins two 64-bit halves with Python integer arithmetic: hi = 1 and lo = 5 give (1 << 64) | 5 =
// 18446744073709551621. A value whose high half is zero takes the short way.
PyObject* u128_to_py(unsigned __int128 v) {
  const auto lo = static_cast<std::uint64_t>(v);
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  if (hi == 0) return PyLong_FromUnsignedLongLong(lo);
  Ref h = Ref::steal(PyLong_FromUnsignedLongLong(hi));
  Ref l = Ref::steal(PyLong_FromUnsignedLongLong(lo));
  Ref sixty_four = Ref::steal(PyLong_FromLong(64));
  if (!h || !l || !sixty_four) return nullptr;
  Ref shifted = Ref::steal(PyNumber_Lshift(h.get(), sixty_four.get()));
  if (!shifted) return nullptr;
  return PyNumber_Or(shifted.get(), l.get());
}

// Sets d[key] = value, taking over `value`; false on failure (value released).
bool put(PyObject* d, const char* key, PyObject* value) {
  // A null `value` is allowed: a maker's failure passes straight through as false with its error
  // still set, which lets callers chain calls with ||.
  Ref v = Ref::steal(value);
  return v && PyDict_SetItemString(d, key, v.get()) == 0;
}

PyObject* term_to_py(const runtime::EvidenceTerm& t) {
  Ref d = Ref::steal(PyDict_New());
  if (!d || !put(d.get(), "signal", text_to_py(t.signal)) ||
      !put(d.get(), "observed_value", text_to_py(t.observed_value)) ||
      !put(d.get(), "log_likelihood_ratio", PyFloat_FromDouble(t.log_likelihood_ratio)))
    return nullptr;
  return d.release();
}

PyObject* str_of(std::string_view s) { return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); }

}  // namespace

PyObject* decision_records_to_py(const runtime::DecisionRecord& r) {
  Ref d = Ref::steal(PyDict_New());
  if (!d || !put(d.get(), "ts_unix_ms", u128_to_py(r.ts_unix_ms)) || !put(d.get(), "operation", text_to_py(r.operation)) ||
      !put(d.get(), "mode", str_of(runtime::mode_text(r.mode))) ||
      !put(d.get(), "action", str_of(runtime::action_text(r.action))) ||
      !put(d.get(), "incompatibility_probability", PyFloat_FromDouble(r.incompatibility_probability)) ||
      !put(d.get(), "rationale", text_to_py(r.rationale)))
    return nullptr;
  // The list is created at full length with empty slots. If a term fails midway, releasing the
  // list frees the terms already placed and skips the empty slots.
  Ref evidence = Ref::steal(PyList_New(static_cast<Py_ssize_t>(r.evidence.size())));
  if (!evidence) return nullptr;
  for (std::size_t i = 0; i < r.evidence.size(); ++i) {
    PyObject* t = term_to_py(r.evidence[i]);
    if (t == nullptr) return nullptr;
    // PyList_SET_ITEM takes over the reference, so t must not be released here.
    PyList_SET_ITEM(evidence.get(), static_cast<Py_ssize_t>(i), t);
  }
  if (PyDict_SetItemString(d.get(), "evidence", evidence.get()) < 0) return nullptr;
  return d.release();
}

PyObject* decision_records_list(const runtime::EvidenceLedger& ledger) {
  const auto& records = ledger.records();
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(records.size())));
  if (!list) py::throw_already_set();
  for (std::size_t i = 0; i < records.size(); ++i) {
    PyObject* d = decision_records_to_py(records[i]);
    if (d == nullptr) py::throw_already_set();
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), d);
  }
  return list.release();
}

PyObject* drain_decision_records_list(runtime::EvidenceLedger& ledger) {
  PyObject* list = decision_records_list(ledger);
  // Not reached when the list could not be built, because decision_records_list throws first.
  ledger.drain();
  return list;
}

// The pointer is stored, not the struct, so `access` must stay alive as long as it can be looked
// up. `cls` must be one of the real classes: Count is one past the end of the table. A second
// registration replaces the first.
void register_ledger_access(LedgerClass cls, const LedgerAccess* access) noexcept {
  g_access[static_cast<int>(cls)] = access;
}

const LedgerAccess* ledger_access(LedgerClass cls) noexcept { return g_access[static_cast<int>(cls)]; }

}  // namespace qvx::python
