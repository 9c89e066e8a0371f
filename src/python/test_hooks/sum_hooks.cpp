// Hooks into the interpreter summation rule: the rule chosen for the running interpreter, and a
// native sum of given ints and floats under a named rule, to compare against builtins.sum.

#include <cstring>
#include <string>

#include "python/classes/common/interpreter_sum.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

using qvx::runtime::SumRule;

SumRule rule_named(PyObject* o) {
  if (o == Py_None) return interpreter_sum_rule();
  const std::string name = py::str_of(o);
  for (SumRule r : {SumRule::Plain, SumRule::CompensatedFloats, SumRule::CompensatedAll, SumRule::Unknown})
    if (name == qvx::runtime::sum_rule_name(r)) return r;
  py::raise_value_error("no sum rule named " + name);
}

// interpreter_sum_rule() -> the rule's name
PyObject* interpreter_sum_rule_hook(PyObject*, PyObject*) {
  return py::guarded_object(
      [] { return py::checked(PyUnicode_FromString(qvx::runtime::sum_rule_name(interpreter_sum_rule()))).release(); });
}

// mixed_sum(values, rule=None) -> the native total, or None where the native sum refuses
PyObject* mixed_sum_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs < 1 || nargs > 2) py::raise_type_error("mixed_sum(values, rule=None)");
    qvx::runtime::MixedSum sum(rule_named(nargs == 2 ? args[1] : Py_None));
    py::Ref fast = py::checked(PySequence_Fast(args[0], "values must be a sequence"));
    for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(fast.get()); i < n; ++i) {
      auto term = live_number_term(PySequence_Fast_GET_ITEM(fast.get(), i), true);
      if (!term) py::raise_value_error("values are exact ints within 128 bits and floats");
      if (!sum.add(*term)) Py_RETURN_NONE;
    }
    return sum_value_to_py(sum.result()).release();
  });
}

// for_version(hex) -> the rule's name for that interpreter version
PyObject* sum_rule_for_version_hook(PyObject*, PyObject* arg) {
  return py::guarded_object([&] {
    const unsigned long v = PyLong_AsUnsignedLong(arg);
    if (v == static_cast<unsigned long>(-1) && PyErr_Occurred()) py::throw_already_set();
    const char* name = qvx::runtime::sum_rule_name(qvx::runtime::sum_rule_for_version(static_cast<std::uint32_t>(v)));
    return py::checked(PyUnicode_FromString(name)).release();
  });
}

}  // namespace

QVX_TEST_HOOK("interpreter_sum_rule", interpreter_sum_rule_hook, METH_NOARGS);
QVX_TEST_HOOK("mixed_sum", mixed_sum_hook, METH_FASTCALL);
QVX_TEST_HOOK("sum_rule_for_version", sum_rule_for_version_hook, METH_O);

}  // namespace qvx::python::test_hooks
