#pragma once
// Probe functions for the policy conversions that the graph classes will call (record dictionaries,
// the pickled-state policy), so their Python-visible results are tested before those classes exist.

#include "python/convert/decision_records_py.hpp"
#include "python/convert/policy_state.hpp"

namespace probe_policy {

namespace rt = qvx::runtime;

// A hardened policy with a decision (two evidence terms), a recovery with a non-ASCII rationale and a
// record whose stamp exceeds 2^64.
inline rt::RuntimePolicy sample_policy() {
  rt::RuntimePolicy p(rt::CompatibilityMode::hardened);
  p.record_decision(rt::RecordText::fixed("add_edge"), 0.3, false,
                    {{rt::RecordText::fixed("self_loop"), rt::RecordText::fixed("false"), -0.5},
                     {rt::RecordText::fixed("edge_attr_count"), rt::RecordText::fixed("2"), 0.25}});
  p.record_recovery(rt::RecordText::owned("read_gml"), rt::RecordText::owned("skipped line \xc3\xa9"), {});
  rt::DecisionRecord big;
  big.ts_unix_ms = (static_cast<unsigned __int128>(3) << 64) + 5;
  big.operation = rt::RecordText::fixed("bulk");
  big.mode = rt::CompatibilityMode::hardened;
  p.decision_log().push(std::move(big));
  return p;
}

// sample_records() -> the sample policy's records as dictionaries
inline PyObject* sample_records_fn(PyObject*, PyObject*) {
  return qvx::py::guarded_object([] { return qvx::python::decision_records_list(sample_policy().decision_log()); });
}

// sample_drain() -> (drained list, records left, retired count, capacity)
inline PyObject* sample_drain_fn(PyObject*, PyObject*) {
  return qvx::py::guarded_object([] {
    rt::RuntimePolicy p = sample_policy();
    qvx::py::Ref list = qvx::py::Ref::steal(qvx::python::drain_decision_records_list(p.decision_log()));
    const auto& log = p.decision_log();
    return Py_BuildValue("(OnKK)", list.get(), static_cast<Py_ssize_t>(log.records().size()),
                         static_cast<unsigned long long>(log.retired_records()),
                         static_cast<unsigned long long>(log.retained_capacity()));
  });
}

// sample_state() -> {"mode": "hardened", "runtime_policy": <the sample policy's text>}
inline PyObject* sample_state_fn(PyObject*, PyObject*) {
  return qvx::py::guarded_object([] {
    qvx::py::Ref text = qvx::py::Ref::steal(qvx::python::runtime_policy_to_py(sample_policy()));
    return Py_BuildValue("{s:s,s:O}", "mode", "hardened", "runtime_policy", text.get());
  });
}

// restore(state) -> the restored policy's text, the mode parsed from state.get("mode") first
inline PyObject* restore_fn(PyObject*, PyObject* state) {
  return qvx::py::guarded_object([&] {
    PyObject* mode_entry = PyDict_Check(state) ? PyDict_GetItemString(state, "mode") : nullptr;
    const rt::CompatibilityMode mode = qvx::python::parse_compatibility_mode_obj(mode_entry);
    return qvx::python::runtime_policy_to_py(qvx::python::runtime_policy_from_state(state, mode));
  });
}

}  // namespace probe_policy
