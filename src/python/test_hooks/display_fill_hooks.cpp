// Hooks on a graph's deferred display objects: whether the fill is still to run, and running it now,
// so that tests can compare a graph shown late with the same graph shown at once (and count the
// display entries of any of the four classes).

#include "python/algorithms/operators_results.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/decoded_display.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

// f(state) on the state of a graph of any of the four classes, held shared.
template <class F>
auto with_simple_state(PyObject* g, const char* usage, F&& f) {
  if (is_binding<PyGraph>(g)) return with_shared_as<PyGraph>(g, f);
  if (is_binding<PyDiGraph>(g)) return with_shared_as<PyDiGraph>(g, f);
  if (is_binding<PyMultiGraph>(g)) return with_shared_as<PyMultiGraph>(g, f);
  if (is_binding<PyMultiDiGraph>(g)) return with_shared_as<PyMultiDiGraph>(g, f);
  py::raise_type_error(usage);
}

// display_fill_deferred(g) -> whether g's display objects are still to be made
PyObject* display_fill_deferred(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 1) py::raise_type_error("display_fill_deferred(graph)");
    const bool deferred =
        with_simple_state(args[0], "display_fill_deferred(graph)", [](auto& s) { return s.node_key_map.fill_deferred(); });
    return PyBool_FromLong(deferred ? 1 : 0);
  });
}

// settle_display(g) -> the number of display entries, after making the deferred ones
PyObject* settle_display(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 1) py::raise_type_error("settle_display(graph)");
    const std::size_t n =
        with_simple_state(args[0], "settle_display(graph)", [](auto& s) { return s.node_key_map.size(); });
    return PyLong_FromSize_t(n);
  });
}

// eager_pair_displays(flag): line graphs and products make their tuples at once (true) or may leave
// them to the display map's first use (false, the default)
PyObject* eager_pair_displays(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    operators::set_eager_pair_displays(on != 0);
    Py_RETURN_NONE;
  });
}

// decoded_key_round_trip(text) -> (decodes_to_own_key(text), the key of the text's decoded object)
PyObject* decoded_key_round_trip(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 1 || !PyBytes_Check(args[0])) py::raise_type_error("decoded_key_round_trip(bytes)");
    const std::string_view text(PyBytes_AS_STRING(args[0]), static_cast<std::size_t>(PyBytes_GET_SIZE(args[0])));
    const bool own = decodes_to_own_key(text);
    const std::string key = node_key_to_string(decoded_display_object(text).get());
    return Py_BuildValue("(Oy#)", own ? Py_True : Py_False, key.data(), static_cast<Py_ssize_t>(key.size()));
  });
}

}  // namespace

QVX_TEST_HOOK("decoded_key_round_trip", decoded_key_round_trip, METH_FASTCALL);
QVX_TEST_HOOK("eager_pair_displays", eager_pair_displays, METH_O);
QVX_TEST_HOOK("display_fill_deferred", display_fill_deferred, METH_FASTCALL);
QVX_TEST_HOOK("settle_display", settle_display, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
