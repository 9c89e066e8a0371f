#pragma once
// Decision records as Python dictionaries, and the ledger routines the graph classes serve
// `decision_records` / `drain_decision_records` with.

#include <Python.h>

#include "runtime/evidence_ledger.hpp"

namespace qvx::python {

// A new dict with the keys "ts_unix_ms", "operation", "mode", "action", "incompatibility_probability",
// "rationale" and "evidence" (a list of dicts "signal", "observed_value", "log_likelihood_ratio"), or
// nullptr with the Python error set; nothing partial escapes.
PyObject* decision_records_to_py(const runtime::DecisionRecord& record);

// A new list of the ledger's records as dicts, oldest first; throws ErrorAlreadySet on failure.
PyObject* decision_records_list(const runtime::EvidenceLedger& ledger);
// The same list, with the records taken out of the ledger (its counters stay). The ledger is emptied
// only once the whole list is built, so a failed conversion loses no record.
PyObject* drain_decision_records_list(runtime::EvidenceLedger& ledger);

// How a graph class lets the module functions reach its ledger. Each routine returns false, without
// touching anything, when `g` is not an instance of the class or cannot be borrowed (shared for
// `records`, exclusive for `drain`) at this moment; else it stores the new list in `*out`.
struct LedgerAccess {
  bool (*records)(PyObject* g, PyObject** out);
  bool (*drain)(PyObject* g, PyObject** out);
};

// The four graph classes, in the order in which the functions try them.
enum class LedgerClass { Graph, DiGraph, MultiGraph, MultiDiGraph, Count };
void register_ledger_access(LedgerClass cls, const LedgerAccess* access) noexcept;
const LedgerAccess* ledger_access(LedgerClass cls) noexcept;

}  // namespace qvx::python
