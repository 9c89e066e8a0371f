// Hooks into the partition refusal's wording until its first entry point lands.

#include "python/algorithms/structure_partition.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

// graph_ref_summary(g) -> the one-line description of g
PyObject* graph_ref_summary_hook(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    GraphRef r = extract_graph_ref(g);
    const std::string text = graph_ref_summary(r);
    return py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))).release();
  });
}

// raise_not_a_partition(communities, g): raises the refusal for the given communities
PyObject* raise_not_a_partition(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2) py::raise_type_error("raise_not_a_partition(communities, g)");
    GraphRef r = extract_graph_ref(args[1]);
    ParsedCommunities parsed(1, std::vector<std::string>{"0"});
    throw err_not_a_partition(args[0], r, std::move(parsed));
  });
}

QVX_TEST_HOOK("graph_ref_summary", graph_ref_summary_hook, METH_O);
QVX_TEST_HOOK("raise_not_a_partition", raise_not_a_partition, METH_FASTCALL);

}  // namespace
}  // namespace qvx::python::test_hooks
