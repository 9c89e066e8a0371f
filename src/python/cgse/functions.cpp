// The functions of the `cgse` submodule: the registry readers and witness collection.

#include <Python.h>

#include <optional>
#include <vector>

#include "python/cgse/objects.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "runtime/reference_algorithms.hpp"
#include "runtime/witness.hpp"

namespace qvx::python::cgse {

namespace {

// Gives an owning handle, so a temporary passed straight into a call is released at the end of
// that statement, also when something throws.
py::Ref text(std::string_view s) {
  return py::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// `PyDict_SetItem` takes its own references to key and value, so `k` and the caller's temporaries
// can be released right after. An existing key has its value replaced.
void set_item(PyObject* dict, std::string_view key, PyObject* value) {
  py::Ref k = text(key);
  if (PyDict_SetItem(dict, k.get(), value) < 0) py::throw_already_set();
}

const py::Signature kAlgorithmPolicySig("algorithm_policy", {{"algorithm", true}});
// An id the registry does not know answers None and raises nothing, so callers must check the
// result before using it as a policy.
PyObject* algorithm_policy(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kAlgorithmPolicySig, args, nargs, kwnames, a);
    std::optional<runtime::ReferenceAlgorithm> alg = runtime::reference_algorithm_by_id(py::arg_str(a[0], "algorithm"));
    if (!alg) Py_RETURN_NONE;
    return new_tie_break_policy(runtime::canonical_policy(*alg));
  });
}

// Builds new dicts on each call, shaped {id: {"family", "policy", "dominant_complexity"}}, so a
// caller may edit the result without touching the registry. The policy appears as its id string,
// not as a `TieBreakPolicy` object.
PyObject* policy_registry(PyObject*, PyObject*) {
  return py::guarded_object([] {
    py::Ref out = py::checked(PyDict_New());
    for (const runtime::RegistryEntry& e : runtime::reference_registry()) {
      py::Ref entry = py::checked(PyDict_New());
      set_item(entry.get(), "family", text(e.family).get());
      set_item(entry.get(), "policy", text(runtime::tie_break_id(e.policy.tag)).get());
      set_item(entry.get(), "dominant_complexity", text(e.dominant_complexity).get());
      set_item(out.get(), e.id, entry.get());
    }
    return out.release();
  });
}

PyObject* reference_algorithms(PyObject*, PyObject*) {
  return py::guarded_object([] {
    auto reg = runtime::reference_registry();
    // The list is created at full length with empty slots, which the loop must fill before the
    // list is handed out. If making a text throws midway, `out` frees the partly filled list,
    // which list deallocation allows.
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(reg.size())));
    // `PyList_SET_ITEM` steals the reference, hence `release()`; keeping ownership in the handle
    // as well would drop the same reference twice.
    for (std::size_t i = 0; i < reg.size(); ++i)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), text(reg[i].id).release());
    return out.release();
  });
}

const py::Signature kCollectSig("collect_witnesses", {{"func", true}});
// Returns a pair: a `func` that returns 7 and leaves two records gives (7, [w1, w2]), and one that
// leaves none gives (7, []).
PyObject* collect_witnesses(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kCollectSig, args, nargs, kwnames, a);
    // Must be constructed before the call below, as its lifetime is what brackets the collecting.
    runtime::WitnessCollection collection;
    py::Ref result = py::Ref::steal(PyObject_CallNoArgs(a[0]));
    // The function's exception passes unchanged; leaving scope clears the flag and drops the records.
    if (!result) py::throw_already_set();
    // Reached only when the function returned normally, so a failing call never yields a partial
    // list of witnesses.
    std::vector<runtime::ComplexityWitness> records = collection.finish();
    py::Ref list = py::checked(PyList_New(0));
    for (const runtime::ComplexityWitness& w : records) {
      py::Ref obj = py::Ref::steal(new_complexity_witness(w));
      // Unlike `PyList_SET_ITEM`, appending adds a reference of its own, so `obj` keeps and then
      // drops its own one. `PyTuple_Pack` below treats `result` and `list` the same way.
      if (PyList_Append(list.get(), obj.get()) < 0) py::throw_already_set();
    }
    return py::checked(PyTuple_Pack(2, result.get(), list.get())).release();
  });
}

// Expands to two fields of a table row, the function pointer and its flags, so the flags always
// match the four-argument signature. The detour through `void (*)()` keeps compilers from warning
// about a cast between unlike function types.
#define QVX_FASTKW(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&f)), METH_FASTCALL | METH_KEYWORDS
// Must have static storage, since Python function objects keep pointing at their `PyMethodDef`.
// The row with the null name ends the table.
PyMethodDef g_functions[] = {
    {"algorithm_policy", QVX_FASTKW(algorithm_policy),
     "algorithm_policy(algorithm)\n--\n\nGet the canonical policy for a reference algorithm."},
    {"policy_registry", &policy_registry, METH_NOARGS,
     "policy_registry()\n--\n\nGet the full V1 policy registry as a dict."},
    {"reference_algorithms", &reference_algorithms, METH_NOARGS,
     "reference_algorithms()\n--\n\nList all reference algorithm IDs."},
    {"collect_witnesses", QVX_FASTKW(collect_witnesses),
     "collect_witnesses(func)\n--\n\nRun func() with witness collection on for this thread; return "
     "(result, witnesses)."},
    {nullptr, nullptr, 0, nullptr},
};
#undef QVX_FASTKW

}  // namespace

// Hands out the table itself, not a copy; readers walk it until they meet a null `ml_name`.
PyMethodDef* module_functions() { return g_functions; }

}  // namespace qvx::python::cgse
