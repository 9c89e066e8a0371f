// group_degree_centrality(g, s), group_in_degree_centrality(g, s), group_out_degree_centrality(g, s),
// group_closeness_centrality_rust(g, group) and group_betweenness_centrality_rust(g, group): one
// float for a group of nodes. The group's items become canonical keys with the lock held; the
// kernel runs without it.

#include <Python.h>

#include <string>
#include <vector>

#include "algorithms/centrality/group.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// The keys of what `s` yields, through the interpreter's iteration.
std::vector<std::string> iterated_keys(PyObject* s) {
  // Accepts anything iterable, including a set or a generator, and a str gives its characters:
  // "ab" yields the keys of "a" and "b". An object that cannot be iterated fails here with the
  // interpreter's own error. The Ref keeps the iterator alive while the keys are collected.
  py::Ref it = py::checked(PyObject_GetIter(s));
  return collect_node_keys_from_iter(it.get());
}

// The common end of the five entries: runs the kernel and wraps its number. The store belongs to
// the caller's GraphRef, which must stay alive across the call.
template <class Store, class Kernel>
PyObject* group_float(const Store& store, const std::vector<std::string>& keys, Kernel&& kernel) {
  double value = 0.0;
  {
    // The kernel gets only the C++ store and strings, so it needs no lock. The block closes before
    // PyFloat_FromDouble, which does need it.
    py::ReleaseGil unlocked;
    value = kernel(store, keys);
  }
  // release() gives up the Ref's ownership, so the caller receives the new reference.
  return py::checked(PyFloat_FromDouble(value)).release();
}

// The undirected form. It is refused for directed graphs, which have the in and out forms instead.
PyObject* group_degree_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("group_degree_centrality", {{"g", true}, {"s", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Checked before s is iterated, so a refused call does not use up a generator passed as s.
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    const std::vector<std::string> keys = iterated_keys(a[1]);
    // The view is taken as an argument, before group_float drops the lock.
    return group_float(g.undirected(), keys, algo::group_degree_centrality_kernel);
  });
}

// Shared by the in and out forms, which differ only in kernel and message. It throws on a bad
// argument or graph, so it has to be called inside guarded_object, as both callers do.
template <class Kernel>
PyObject* directed_group_degree(const py::Signature& sig, const char* undirected_message, Kernel&& kernel,
                                PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  GraphRef g = extract_graph_ref(a[0]);
  // As in the undirected form, the direction is settled before s is iterated.
  if (!g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, undirected_message);
  const std::vector<std::string> keys = iterated_keys(a[1]);
  // Iterating s can run Python code, so the projection is fetched only after the keys are
  // complete.
  const qvx_classes::DiGraph* d = g.directed();
  if (d == nullptr) qvx::internal_failure("is_directed checked above");
  return group_float(*d, keys, kernel);
}

// Supplies the in-degree kernel. The signature is built on the first call and kept for later ones.
PyObject* group_in_degree_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("group_in_degree_centrality", {{"g", true}, {"s", true}});
  return py::guarded_object([&]() -> PyObject* {
    return directed_group_degree(sig, "group_in_degree_centrality is not defined for undirected graphs.",
                                 algo::group_in_degree_centrality_kernel, args, nargs, kwnames);
  });
}

// The same road with the out-degree kernel and a message naming this function.
PyObject* group_out_degree_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("group_out_degree_centrality", {{"g", true}, {"s", true}});
  return py::guarded_object([&]() -> PyObject* {
    return directed_group_degree(sig, "group_out_degree_centrality is not defined for undirected graphs.",
                                 algo::group_out_degree_centrality_kernel, args, nargs, kwnames);
  });
}

// The closeness and betweenness forms: `group` a sequence (not a str), the graph's undirected view.
template <class Kernel>
PyObject* undirected_group(const py::Signature& sig, Kernel&& kernel, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  // Collected before the graph is resolved, so a bad group is reported ahead of a bad graph. The
  // Refs keep the items alive until their keys are made.
  const std::vector<py::Ref> items = py::arg_sequence_items(a[1], "group");
  GraphRef g = extract_graph_ref(a[0]);
  // No direction check is made: a directed graph is accepted and scored on its undirected view,
  // unlike in group_degree_centrality, which refuses it.
  const qvx_classes::Graph& u = g.undirected();
  std::vector<std::string> keys;
  keys.reserve(items.size());
  // One key per item in the order given; a node listed twice reaches the kernel twice. An item
  // that cannot be turned into a key ends the call before the kernel starts.
  for (const py::Ref& item : items) keys.push_back(node_key_to_string(item.get()));
  return group_float(u, keys, kernel);
}

// Only the kernel and the signature are its own; binding, conversion and the run are in
// undirected_group.
PyObject* group_closeness_centrality_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("group_closeness_centrality_rust", {{"g", true}, {"group", true}});
  return py::guarded_object([&]() -> PyObject* {
    return undirected_group(sig, algo::group_closeness_centrality_kernel, args, nargs, kwnames);
  });
}

// Differs from the closeness entry only in its kernel and name, and likewise takes group as a
// sequence and not as a bare iterable.
PyObject* group_betweenness_centrality_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("group_betweenness_centrality_rust", {{"g", true}, {"group", true}});
  return py::guarded_object([&]() -> PyObject* {
    return undirected_group(sig, algo::group_betweenness_centrality_kernel, args, nargs, kwnames);
  });
}

// The parameter is s in the three degree forms and group in the other two, as in their signatures.
// Callers may pass it by keyword, so renaming it would break them.
PyMethodDef kGroupFunctions[] = {
    {"group_degree_centrality", py::as_cfunction(&group_degree_centrality), METH_FASTCALL | METH_KEYWORDS,
     "group_degree_centrality(g, s)\n--\n\nThe share of the non-members tied to the group."},
    {"group_in_degree_centrality", py::as_cfunction(&group_in_degree_centrality), METH_FASTCALL | METH_KEYWORDS,
     "group_in_degree_centrality(g, s)\n--\n\nThe share of the non-members with an edge into the group."},
    {"group_out_degree_centrality", py::as_cfunction(&group_out_degree_centrality), METH_FASTCALL | METH_KEYWORDS,
     "group_out_degree_centrality(g, s)\n--\n\nThe share of the non-members the group has an edge to."},
    {"group_closeness_centrality_rust", py::as_cfunction(&group_closeness_centrality_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "group_closeness_centrality_rust(g, group)\n--\n\nGroup closeness on the undirected view."},
    {"group_betweenness_centrality_rust", py::as_cfunction(&group_betweenness_centrality_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "group_betweenness_centrality_rust(g, group)\n--\n\nGroup betweenness on the undirected view."},
};

// Registers the rows above during static initialisation, with no call needed from elsewhere in
// this source.
const FunctionTableRegistration kRegisterGroupFunctions(kGroupFunctions);

}  // namespace

}  // namespace qvx::python
