// Module initialisation: `PyInit__qvx` returns the definition; the exec step fills the module.

#include <Python.h>

#include <chrono>
#include <string>

#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/log_bridge.hpp"
#include "python/py/module_builder.hpp"
#include "python/py/ref.hpp"
#include "python/registration_order.hpp"
#include "python/convert/edge_attr_watch.hpp"
#include "python/registry.hpp"
#include "python/submodules.hpp"
#include "python/weight_rows_unverified.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/interrupt_unlocked.hpp"

namespace qvx::python {

namespace {

void add_block(PyObject* module, const Block& block) {
  for (std::size_t i = 0; i < block.size; ++i) {
    const Entry& e = block.entries[i];
    if (e.kind == Entry::Function) {
      if (PyMethodDef* def = registered_function(e.name)) py::add_function(module, def);
    } else {
      py::ClassId id = py::class_id_by_name(e.name);
      if (id == py::ClassId::Count) qvx::internal_failure(std::string("unknown class in registration order: ") + e.name);
      if (py::class_implemented(id)) py::add_class(module, id);
    }
  }
}

// For native loops that hold the lock: the interpreter's signal check, and a moment without the
// lock, so that a waiting thread (a monitor, a timer that sends the signal) runs as it would between
// bytecodes. A thread without the lock must not call into the interpreter; only the main thread
// runs handlers.
//
// The lock is let go at most once per two switch intervals. A thread that waits for the lock asks
// for it (and is then handed it at the next release) only after a whole switch interval in which
// nobody took the lock; a loop that let go and took it back every millisecond would keep resetting
// that wait and starve the waiting thread.
std::chrono::steady_clock::duration g_release_gap = std::chrono::milliseconds(10);

bool poll_signals() noexcept {
  if (PyGILState_Check() == 0) return false;
  if (PyErr_CheckSignals() != 0) return true;
  thread_local std::chrono::steady_clock::time_point last_release{};
  const auto now = std::chrono::steady_clock::now();
  if (now - last_release < g_release_gap) return false;
  last_release = now;
  PyThreadState* self = PyEval_SaveThread();
  PyEval_RestoreThread(self);
  last_release = std::chrono::steady_clock::now();
  return PyErr_CheckSignals() != 0;
}

// Two of the interpreter's switch intervals, read once (1 ms at least).
void read_release_gap() {
  PyObject* sys_getswitchinterval = PySys_GetObject("getswitchinterval");  // borrowed
  if (sys_getswitchinterval == nullptr) return;
  py::Ref interval = py::Ref::steal(PyObject_CallNoArgs(sys_getswitchinterval));
  const double seconds = interval ? PyFloat_AsDouble(interval.get()) : -1.0;
  if (seconds == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return;
  }
  const double gap = seconds * 2.0 > 0.001 ? seconds * 2.0 : 0.001;
  g_release_gap = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(gap));
}

// For native loops that run without the lock: the lock taken back for the check (by the thread
// that let it go; a thread with no interpreter state has none to take).
bool poll_signals_unlocked() noexcept {
  if (PyGILState_Check() != 0) return poll_signals();
  if (PyGILState_GetThisThreadState() == nullptr) return false;
  const PyGILState_STATE state = PyGILState_Ensure();
  const bool raised = PyErr_CheckSignals() != 0;
  PyGILState_Release(state);
  return raised;
}

int exec_module(PyObject* module) {
  return py::guarded_int([&] {
    if (const char* stray = function_outside_blocks())
      qvx::internal_failure(std::string("function registered outside the module's blocks: ") + stray);
    py::install_log_bridge();
    read_release_gap();
    runtime::set_interrupt_poll(&poll_signals);
    runtime::set_unlocked_interrupt_poll(&poll_signals_unlocked);
    py::Ref version = py::checked(PyUnicode_FromString("0.2.3"));
    py::add(module, "__version__", version.get());
    add_block(module, kExecFunctionBlock);
    register_edge_attr_watch_class();
    add_block(module, kGraphClassBlock);
    add_block(module, kDirectedBlock);
    add_block(module, kViewBlock);
    py::add(module, "WeightRowsUnverified", weight_rows_unverified_type());
    add_block(module, kAlgorithmBlock);
    add_block(module, kGeneratorBlock);
    add_block(module, kReadWriteBlock);
    add_submodules(module);
    for (std::size_t i = 0; i < py::kImportedExceptionCount; ++i) py::add_imported(module, i);
    return 0;
  });
}

PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT,
    "_qvx",
    "Module initialization \u2014 entry point when ``import quorvex._qvx`` runs.",
    0,
    nullptr,
    g_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace qvx::python

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qvx() {
  return PyModuleDef_Init(&qvx::python::g_module);
}
