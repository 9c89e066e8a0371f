// Hooks into the set operators' general paths (the kernels' stores made and converted), so that
// tests can hold the batch results against them.

#include <cstring>

#include "algorithms/operators/operators.hpp"
#include "python/algorithms/operators_results.hpp"
#include "python/algorithms/operators_set_results.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/error.hpp"

namespace qvx::python::test_hooks {
namespace {

struct Kernels {
  const char* name;
  operators::Kernel undirected;
  operators::DirectedKernel directed;
};

constexpr Kernels kKernels[] = {
    {"union", &algo::union_kernel, &algo::union_directed},
    {"compose", &algo::compose_kernel, &algo::compose_directed},
    {"difference", &algo::difference_kernel, &algo::difference_directed},
    {"intersection", &algo::intersection_kernel, &algo::intersection_directed},
    {"symmetric_difference", &algo::symmetric_difference_kernel, &algo::symmetric_difference_directed},
};

// set_operator_by_kernel(name, g, h): the operator's result through its kernel, for two operands of
// one kind (both Graph or both DiGraph).
PyObject* set_operator_by_kernel(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 3) py::raise_type_error("set_operator_by_kernel(name, g, h)");
    const char* name = PyUnicode_AsUTF8(args[0]);
    if (name == nullptr) py::throw_already_set();
    GraphRef g = operators::operand(args[1], operators::Reads::AllAttrs);
    GraphRef h = operators::operand(args[2], operators::Reads::AllAttrs);
    if (g.is_multigraph() || h.is_multigraph() || g.is_directed() != h.is_directed())
      qvx::value_error("two Graph or two DiGraph operands");
    for (const Kernels& k : kKernels) {
      if (std::strcmp(k.name, name) != 0) continue;
      return (g.is_directed() ? operators::kernel_directed_result(k.directed, g, h)
                              : operators::kernel_set_result(k.undirected, g, h))
          .release();
    }
    qvx::value_error("unknown set operator");
  });
}

}  // namespace

QVX_TEST_HOOK("set_operator_by_kernel", set_operator_by_kernel, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
