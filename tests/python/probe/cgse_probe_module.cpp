// A test-only extension module with its own copy of the `cgse` submodule and a stand-in instrumented
// kernel that emits witnesses into the same thread-local ledger, so the Python face of witnesses can
// be tested before any real reference kernel exists.

#include <Python.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "python/cgse/objects.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "runtime/witness.hpp"

namespace py = qvx::py;
namespace rt = qvx::runtime;

namespace {

using Decisions = std::vector<std::pair<std::string, std::string>>;

void run_kernel(std::uint8_t identity, std::uint64_t n, std::uint64_t m, const Decisions& decisions) {
  rt::WitnessState st = rt::WitnessState::start(*rt::reference_algorithm_from_index(identity));
  for (const auto& [node, from] : decisions) st.record_decision(node, from);
  rt::emit_complexity_witness(identity, n, m, std::move(st));
}

// emit(identity, n, m, decisions, where="here"): one run of a stand-in kernel of the given reference
// algorithm that decides the (node, from) string pairs in order. `where` is "here" (interpreter lock
// held), "nogil" (calling thread, lock released) or "thread" (another native thread).
const py::Signature kEmitSig("emit", {{"identity", true}, {"n", true}, {"m", true}, {"decisions", true}, {"where"}});
PyObject* emit_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<5> a;
    py::bind(kEmitSig, args, nargs, kwnames, a);
    std::uint64_t id = py::arg_u64(a[0], "identity");
    if (id >= rt::kReferenceAlgorithmCount) py::raise_value_error("identity out of range");
    std::uint64_t n = py::arg_u64(a[1], "n");
    std::uint64_t m = py::arg_u64(a[2], "m");
    Decisions decisions;
    py::Ref seq = py::checked(PySequence_Fast(a[3], "decisions must be a sequence"));
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(seq.get()); ++i) {
      PyObject* pair = PySequence_Fast_GET_ITEM(seq.get(), i);
      if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) py::raise_type_error("decisions are (node, from) pairs");
      decisions.emplace_back(py::arg_str(PyTuple_GET_ITEM(pair, 0), "node"),
                             py::arg_str(PyTuple_GET_ITEM(pair, 1), "from"));
    }
    std::string where = a.has(4) ? std::string(py::arg_str(a[4], "where")) : "here";
    const auto identity = static_cast<std::uint8_t>(id);
    if (where == "here") {
      run_kernel(identity, n, m, decisions);
    } else if (where == "nogil") {
      py::without_gil([&] {
        run_kernel(identity, n, m, decisions);
        return 0;
      });
    } else if (where == "thread") {
      py::without_gil([&] {
        std::thread t([&] { run_kernel(identity, n, m, decisions); });
        t.join();
        return 0;
      });
    } else {
      py::raise_value_error("where must be 'here', 'nogil' or 'thread'");
    }
    Py_RETURN_NONE;
  });
}

PyObject* collecting_fn(PyObject*, PyObject*) {
  return py::guarded_object([] { return PyBool_FromLong(rt::witness_collection_enabled()); });
}

#define FASTKW(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f)), METH_FASTCALL | METH_KEYWORDS
PyMethodDef g_methods[] = {
    {"emit", FASTKW(emit_fn), "emit(identity, n, m, decisions, where='here')\n--\n\n"},
    {"collecting", collecting_fn, METH_NOARGS, "collecting()\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};
#undef FASTKW

PyModuleDef g_def = {PyModuleDef_HEAD_INIT, "_qvx_cgse_probe", "Test-only copy of the cgse submodule.", -1,
                     g_methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qvx_cgse_probe() {
  PyObject* m = PyModule_Create(&g_def);
  if (m == nullptr) return nullptr;
  int rc = py::guarded_int([&] {
    qvx::python::cgse::register_cgse_submodule(m);
    return 0;
  });
  if (rc < 0) {
    Py_DECREF(m);
    return nullptr;
  }
  return m;
}
