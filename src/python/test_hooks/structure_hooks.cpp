// Hooks into the structure family: the partition refusal's wording, the kept undirected forms and
// their laid pair counts.

#include "algorithms/structure/mixing.hpp"
#include "algorithms/structure/undirected_forms.hpp"
#include "python/algorithms/live_node_values.hpp"
#include "python/algorithms/pair_counts.hpp"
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

// keep_undirected_forms(flag): whether the mixing entries keep their undirected forms across calls
// (true, the default) or build one for every call (false)
PyObject* keep_undirected_forms(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    algo::set_keep_undirected_forms(on != 0);
    Py_RETURN_NONE;
  });
}

// lay_form_counts(flag): whether the mixing entries lay a multigraph form's pair counts along its
// rows (true, the default) or ask each pair's count of the store (false, the former path)
PyObject* lay_form_counts(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    set_lay_form_counts(on != 0);
    Py_RETURN_NONE;
  });
}

// numeric_own_rows(flag): whether the numeric coefficient reads the other classes' own rows (true,
// the default) or their undirected forms (false, the former path)
PyObject* numeric_own_rows(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    set_numeric_own_rows(on != 0);
    Py_RETURN_NONE;
  });
}

// attribute_own_rows(flag): whether the attribute coefficients read the other classes' own rows
// (true, the default) or their undirected forms (false, the former path)
PyObject* attribute_own_rows(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    set_attribute_own_rows(on != 0);
    Py_RETURN_NONE;
  });
}

// neighbor_degree_own_rows(flag): the same for average_neighbor_degree
PyObject* neighbor_degree_own_rows(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    set_neighbor_degree_own_rows(on != 0);
    Py_RETURN_NONE;
  });
}

// live_number_memo(flag): whether the numeric coefficient takes a node's value again from what an
// unchanged live dict held last time (true, the default) or reads every dict on every call (false,
// the former path; the notes are dropped)
PyObject* live_number_memo(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    set_live_number_memo(on != 0);
    Py_RETURN_NONE;
  });
}

// serial_shown_pairs(flag): whether a keyed MultiDiGraph's shown keys are matched in one pass over
// every row with the lock held (true, the former path) or over the pairs both ways found on the
// pool (false, the default)
PyObject* serial_shown_pairs(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    set_serial_shown_pairs(on != 0);
    Py_RETURN_NONE;
  });
}

// shown_degree_ends(flag): whether a keyed MultiDiGraph's degree coefficient takes its sums from
// the pass that finds its pairs both ways (true, the default) or joins the degrees first and walks
// the rows again (false, the former path)
PyObject* shown_degree_ends(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    set_shown_degree_ends(on != 0);
    Py_RETURN_NONE;
  });
}

// degree_picture(flag): whether a keyed MultiDiGraph's degree coefficient keeps what it summed and
// answers the next call from the arcs inserted and removed since (true, the default) or reads
// every row on each call (false, the former path)
PyObject* degree_picture(PyObject*, PyObject* flag) {
  return py::guarded_object([&]() -> PyObject* {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    set_degree_picture(on != 0);
    Py_RETURN_NONE;
  });
}

// multigraph_degree_ends(flag): whether a MultiGraph's degree coefficient sums in one pass over its
// rows where few degrees moved off their entry counts (true, the default) or walks them twice
// (false, the former path)
PyObject* multigraph_degree_ends(PyObject*, PyObject* flag) {
  return py::guarded_object([&] {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    algo::set_multigraph_degree_ends(on != 0);
    Py_RETURN_NONE;
  });
}

// numeric_dense_grid(flag): whether the numeric coefficient over few values reads its grid of counts
// in place (true, the default) or lays it out as sparse rows first (false, the former path)
PyObject* numeric_dense_grid(PyObject*, PyObject* flag) {
  return py::guarded_object([&] {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    algo::set_numeric_dense_grid(on != 0);
    Py_RETURN_NONE;
  });
}

// numeric_edge_entries(flag): whether the numeric coefficient and the attribute and degree mixing
// counts of a Graph below the pool's share of a walk count their grid from the edge store's entries
// (true, the default) or from its rows (false, the former path)
PyObject* numeric_edge_entries(PyObject*, PyObject* flag) {
  return py::guarded_object([&] {
    const int on = PyObject_IsTrue(flag);
    if (on < 0) py::throw_already_set();
    algo::set_numeric_edge_entries(on != 0);
    Py_RETURN_NONE;
  });
}

QVX_TEST_HOOK("multigraph_degree_ends", multigraph_degree_ends, METH_O);
QVX_TEST_HOOK("numeric_edge_entries", numeric_edge_entries, METH_O);
QVX_TEST_HOOK("numeric_dense_grid", numeric_dense_grid, METH_O);
QVX_TEST_HOOK("numeric_own_rows", numeric_own_rows, METH_O);
QVX_TEST_HOOK("degree_picture", degree_picture, METH_O);
QVX_TEST_HOOK("live_number_memo", live_number_memo, METH_O);
QVX_TEST_HOOK("attribute_own_rows", attribute_own_rows, METH_O);
QVX_TEST_HOOK("neighbor_degree_own_rows", neighbor_degree_own_rows, METH_O);
QVX_TEST_HOOK("shown_degree_ends", shown_degree_ends, METH_O);
QVX_TEST_HOOK("serial_shown_pairs", serial_shown_pairs, METH_O);
QVX_TEST_HOOK("keep_undirected_forms", keep_undirected_forms, METH_O);
QVX_TEST_HOOK("lay_form_counts", lay_form_counts, METH_O);
QVX_TEST_HOOK("graph_ref_summary", graph_ref_summary_hook, METH_O);
QVX_TEST_HOOK("raise_not_a_partition", raise_not_a_partition, METH_FASTCALL);

}  // namespace
}  // namespace qvx::python::test_hooks
