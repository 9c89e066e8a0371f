// The compatibility-mode functions and the decision-record functions of the module. The mode
// settings live in the runtime layer; these functions only read and write them.

#include <Python.h>

#include <utility>

#include "python/convert/decision_records_py.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/once.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python {

namespace {

namespace rt = qvx::runtime;

// The two mode texts, made once: the getters are called often and return the same strings.
py::OnceCell<std::pair<PyObject*, PyObject*>> g_mode_texts;

// Returns a new reference to one of two shared strings. A mode other than strict gets the hardened
// text, so a third mode would need its own branch here.
PyObject* mode_to_py(rt::CompatibilityMode m) {
  // The strings are made on first use, when the interpreter is running, and not during static
  // initialization. The raw pointers in the pair own one reference each, which this code never
  // drops, so the texts stay alive with the cell.
  const auto& texts = g_mode_texts.get_or_init([] {
    auto make = [](rt::CompatibilityMode mode) {
      const std::string_view t = rt::mode_text(mode);
      PyObject* s = PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()));
      if (s == nullptr) py::throw_already_set();
      // Interning may replace the new string by an equal one that already exists, which is why it
      // takes the address of `s` and why `s` is returned only afterwards.
      PyUnicode_InternInPlace(&s);
      return s;
    };
    return std::make_pair(make(rt::CompatibilityMode::strict), make(rt::CompatibilityMode::hardened));
  });
  PyObject* s = m == rt::CompatibilityMode::strict ? texts.first : texts.second;
  // The cell keeps its own reference; without this one, each caller's release would eat into it
  // until the shared string was freed.
  Py_INCREF(s);
  return s;
}

PyObject* get_compatibility_mode(PyObject*, PyObject*) {
  return py::guarded_object([] { return mode_to_py(rt::effective_compatibility_mode()); });
}

const py::Signature kSetModeSig("set_compatibility_mode", {{"mode", true}});
PyObject* set_compatibility_mode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSetModeSig, args, nargs, kwnames, a);
    // The text is extracted and parsed before the setter is called, so an argument that is refused
    // by an exception leaves the process mode as it was.
    rt::set_process_compatibility_mode(rt::parse_compatibility_mode(py::arg_str(a[0], "mode")));
    Py_RETURN_NONE;
  });
}

PyObject* get_thread_compatibility_mode(PyObject*, PyObject*) {
  return py::guarded_object([]() -> PyObject* {
    // None stands for a thread without a mode of its own, which keeps that case apart from a
    // thread set to either mode.
    if (auto m = rt::thread_compatibility_mode()) return mode_to_py(*m);
    Py_RETURN_NONE;
  });
}

const py::Signature kSetThreadModeSig("set_thread_compatibility_mode", {{"mode", true}});
PyObject* set_thread_compatibility_mode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSetThreadModeSig, args, nargs, kwnames, a);
    // None is tested before the text is extracted, since it is not a str. It removes the thread's
    // setting: after set_thread_compatibility_mode(None) the stored value is nullopt, not one of
    // the modes.
    if (a[0] == Py_None) {
      rt::set_thread_compatibility_mode(std::nullopt);
    } else {
      rt::set_thread_compatibility_mode(rt::parse_compatibility_mode(py::arg_str(a[0], "mode")));
    }
    Py_RETURN_NONE;
  });
}

// A graph object that can be borrowed is served from its ledger; anything else (including a graph
// that is busy right now) through its own attribute of the function's name.
PyObject* records_of(PyObject* g, bool drain, const char* attribute) {
  // Each ledger class is asked in turn, and a class without registered access is skipped. An
  // access function that returns true has taken the object on, and its `out` is the final answer;
  // false moves on to the next class. Only when all have declined does the attribute lookup below
  // run.
  for (int c = 0; c < static_cast<int>(LedgerClass::Count); ++c) {
    const LedgerAccess* access = ledger_access(static_cast<LedgerClass>(c));
    if (access == nullptr) continue;
    PyObject* out = nullptr;
    if ((drain ? access->drain : access->records)(g, &out)) return out;
  }
  // In the fallback a failed lookup has its error cleared and gives an empty list, so an object
  // without the attribute counts as having no records. A callable attribute is called without
  // arguments, and an error from that call is passed on. Any other attribute is returned as it is:
  // for an object whose `decision_records` is a plain list, the caller gets that very list.
  py::Ref attr = py::Ref::steal(PyObject_GetAttrString(g, attribute));
  if (!attr) {
    PyErr_Clear();
    return py::checked(PyList_New(0)).release();
  }
  if (PyCallable_Check(attr.get())) return py::checked(PyObject_CallNoArgs(attr.get())).release();
  return attr.release();
}

const py::Signature kRecordsSig("decision_records", {{"g", true}});
PyObject* decision_records(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kRecordsSig, args, nargs, kwnames, a);
    return records_of(a[0], false, "decision_records");
  });
}

const py::Signature kDrainSig("drain_decision_records", {{"g", true}});
PyObject* drain_decision_records(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kDrainSig, args, nargs, kwnames, a);
    return records_of(a[0], true, "drain_decision_records");
  });
}

// Expands to two initializers, the function and its flags, so the definitions below show three
// values for the four fields of PyMethodDef. The cast goes through void (*)() because a direct
// cast between unlike function types draws a compiler warning.
#define QVX_FASTKW(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f)), METH_FASTCALL | METH_KEYWORDS

// These definitions are static objects because function objects made from them keep a pointer to
// them. The "--" line in the doc text ends the signature, which the interpreter then offers as
// __text_signature__.
PyMethodDef g_set_mode_def = {"set_compatibility_mode", QVX_FASTKW(set_compatibility_mode),
                              "set_compatibility_mode(mode)\n--\n\n"};
PyMethodDef g_get_mode_def = {"get_compatibility_mode", get_compatibility_mode, METH_NOARGS,
                              "get_compatibility_mode()\n--\n\n"};
PyMethodDef g_set_thread_def = {"set_thread_compatibility_mode", QVX_FASTKW(set_thread_compatibility_mode),
                                "set_thread_compatibility_mode(mode)\n--\n\n"};
PyMethodDef g_get_thread_def = {"get_thread_compatibility_mode", get_thread_compatibility_mode, METH_NOARGS,
                                "get_thread_compatibility_mode()\n--\n\n"};
PyMethodDef g_records_def = {"decision_records", QVX_FASTKW(decision_records), "decision_records(g)\n--\n\n"};
PyMethodDef g_drain_def = {"drain_decision_records", QVX_FASTKW(drain_decision_records),
                           "drain_decision_records(g)\n--\n\n"};

#undef QVX_FASTKW

}  // namespace

QVX_REGISTER_FUNCTION(g_set_mode_def);
QVX_REGISTER_FUNCTION(g_get_mode_def);
QVX_REGISTER_FUNCTION(g_set_thread_def);
QVX_REGISTER_FUNCTION(g_get_thread_def);
QVX_REGISTER_FUNCTION(g_records_def);
QVX_REGISTER_FUNCTION(g_drain_def);

}  // namespace qvx::python
