// Hooks into graph-argument extraction and the answers of a GraphRef.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/simple_graph_source.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

// Copies the text out with its explicit length, so embedded NUL characters survive and the result
// does not depend on the Python object's lifetime. A non-str argument, or a str that UTF-8 cannot
// encode, makes the call return null with a Python error already set, which is passed on as it
// stands.
std::string arg_text(PyObject* o) {
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(o, &n);
  if (p == nullptr) py::throw_already_set();
  return std::string(p, static_cast<std::size_t>(n));
}

// Turns an empty Ref into None, since returning null without an error set would make the
// interpreter raise SystemError. Otherwise ownership moves to the caller.
PyObject* none_if_empty(py::Ref r) {
  if (!r) Py_RETURN_NONE;
  return r.release();
}

// graph_ref_kind(g) -> the variant's kind number
PyObject* graph_ref_kind(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    GraphRef r = extract_graph_ref(g);
    return py::checked(PyLong_FromLong(static_cast<long>(r.kind()))).release();
  });
}

// graph_ref_row_budget(g) -> the row budget of the expanded-row check
PyObject* graph_ref_row_budget(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    GraphRef r = extract_graph_ref(g);
    return py::checked(PyLong_FromUnsignedLongLong(r.row_budget())).release();
  });
}

// graph_ref_target(g) -> the graph object the reference holds
PyObject* graph_ref_target(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    GraphRef r = extract_graph_ref(g);
    // The caller must receive a reference of its own, because r and whatever it holds go away when
    // the lambda returns.
    return py::Ref::borrow(r.object()).release();
  });
}

// graph_ref_query(g, what, key[, key2]): "display", "node_attrs", "edge_attrs", "edge_attrs_found"
PyObject* graph_ref_query(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs < 3) qvx::type_error("graph_ref_query(g, what, key[, key2])");
    GraphRef r = extract_graph_ref(args[0]);
    std::string what = arg_text(args[1]);
    std::string a = arg_text(args[2]);
    // With three arguments the second key is the empty string, so the edge queries still run, with
    // "" as the other end.
    std::string b = nargs > 3 ? arg_text(args[3]) : std::string();
    if (what == "display") return r.node_display(a).release();
    if (what == "node_attrs") return none_if_empty(r.node_attrs_py(a));
    if (what == "edge_attrs") return none_if_empty(r.edge_attrs_py(a, b));
    if (what == "edge_attrs_found") return none_if_empty(r.edge_attrs_py_found(a, b));
    // Reached only after the graph and the texts have been converted, so a bad argument is
    // reported ahead of an unknown query name.
    qvx::value_error("unknown query " + what);
  });
}

// graph_ref_check(g, what, ...): "store" (key, label), "ref" (node, label), "flow" (s, t)
PyObject* graph_ref_check(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 4) qvx::type_error("graph_ref_check(g, what, a, b)");
    GraphRef r = extract_graph_ref(args[0]);
    std::string what = arg_text(args[1]);
    if (what == "store") {
      // Here the key is taken as ready canonical text, whereas "ref" below accepts any node object
      // and derives the key from it.
      require_node_in_store(r, arg_text(args[2]), arg_text(args[3]));
      Py_RETURN_NONE;
    }
    if (what == "ref") {
      require_node_in_graph_ref(r, node_key_to_string(args[2]), args[2], arg_text(args[3]));
      Py_RETURN_NONE;
    }
    if (what == "flow") {
      auto [s, t] = check_flow_terminals(r, args[2], args[3]);
      // Each "s#" reads a pointer and a Py_ssize_t from the variable arguments, where nothing
      // converts the type, hence the casts.
      return py::checked(Py_BuildValue("(s#s#)", s.data(), static_cast<Py_ssize_t>(s.size()), t.data(),
                                       static_cast<Py_ssize_t>(t.size())))
          .release();
    }
    qvx::value_error("unknown check " + what);
  });
}

// graph_ref_hold(g, fn): calls fn() while a reference to g is held; returns fn's result.
PyObject* graph_ref_hold(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) qvx::type_error("graph_ref_hold(g, fn)");
    // r is not read again: it exists to stay alive across the call. If fn raises, checked throws
    // and r is dropped during unwinding.
    GraphRef r = extract_graph_ref(args[0]);
    return py::checked(PyObject_CallNoArgs(args[1])).release();
  });
}

// (nodes, [(u, v, attrs), ...]) of a projected store, keys as canonical texts, edges in store order.
py::Ref describe_store(const qvx_classes::SimpleGraphSource& store) {
  py::Ref nodes = py::checked(PyList_New(0));
  for (std::string_view n : store.nodes()) {
    py::Ref t = py::checked(PyUnicode_FromStringAndSize(n.data(), static_cast<Py_ssize_t>(n.size())));
    // The list takes its own reference, so t may drop its one at the end of each pass.
    if (PyList_Append(nodes.get(), t.get()) < 0) py::throw_already_set();
  }
  py::Ref edges = py::checked(PyList_New(0));
  for (const qvx_classes::EdgeTriple& e : store.edges_in_store_order()) {
    // An edge without an attribute map is shown with an empty dict, so a bare edge from a to b
    // becomes ("a", "b", {}).
    py::Ref d = e.attrs ? attr_map_to_py_dict(*e.attrs) : py::checked(PyDict_New());
    py::Ref t = py::checked(Py_BuildValue("(s#s#O)", e.u.data(), static_cast<Py_ssize_t>(e.u.size()), e.v.data(),
                                          static_cast<Py_ssize_t>(e.v.size()), d.get()));
    if (PyList_Append(edges.get(), t.get()) < 0) py::throw_already_set();
  }
  return py::checked(PyTuple_Pack(2, nodes.get(), edges.get()));
}

// graph_ref_projection(g, which[, weight]) -> (how, description): `which` one of "undirected",
// "directed", "undirected_weighted", "directed_weighted"; `how` "own" (the graph's own store),
// "borrowed" (a projection the reference keeps), "owned" (built for this request) or "none".
PyObject* graph_ref_projection(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs < 2) qvx::type_error("graph_ref_projection(g, which[, weight])");
    GraphRef r = extract_graph_ref(args[0]);
    const std::string which = arg_text(args[1]);
    const std::string weight = nargs > 2 ? arg_text(args[2]) : std::string("weight");
    // Kept as an untyped address because it serves only for an identity test in answer. It is null
    // when the reference has neither store, and then no projection can be reported as "own".
    const void* own = r.graph_store() != nullptr ? static_cast<const void*>(r.graph_store())
                                                 : static_cast<const void*>(r.digraph_store());
    // Ownership is tested before the address, so "own" and "borrowed" are told apart only for
    // stores the request did not build. A null store gives ("none", None).
    auto answer = [&](const qvx_classes::SimpleGraphSource* store, bool owned) -> PyObject* {
      if (store == nullptr) return py::checked(Py_BuildValue("(sO)", "none", Py_None)).release();
      const char* how = owned ? "owned" : (static_cast<const void*>(store) == own ? "own" : "borrowed");
      py::Ref d = describe_store(*store);
      return py::checked(Py_BuildValue("(sO)", how, d.get())).release();
    };
    if (which == "undirected") return answer(&r.undirected(), false);
    if (which == "directed") return answer(r.directed(), false);
    if (which == "undirected_weighted") {
      // p must outlive the call to answer, which copies the store into Python objects; an owned
      // projection would otherwise be gone before it was read.
      auto p = r.undirected_weighted(weight);
      return answer(p.get(), p.is_owned());
    }
    if (which == "directed_weighted") {
      auto p = r.directed_weighted(weight);
      return answer(p.get(), p.is_owned());
    }
    qvx::value_error("unknown projection " + which);
  });
}

// A stand-in kernel: holds a reference to g and reads its store with the interpreter lock released
// until graph_ref_kernel_release() is called (at most 10 s). With `fail` true it throws while the
// lock is released. Returns the node count it read.
std::atomic<bool> g_kernel_running{false};
// Both flags are atomic because the kernel polls and sets them without the interpreter lock. One
// pair serves the whole process, so runs should not overlap: a second start could clear a release
// meant for the first.
std::atomic<bool> g_kernel_release{false};

PyObject* graph_ref_kernel(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) qvx::type_error("graph_ref_kernel(g, fail)");
    // Truth testing can run Python code and fail with -1, so it is done while the lock is still
    // held.
    const int fail = PyObject_IsTrue(args[1]);
    if (fail < 0) py::throw_already_set();
    GraphRef r = extract_graph_ref(args[0]);
    if (r.graph_store() == nullptr && r.digraph_store() == nullptr) qvx::type_error("a Graph or DiGraph is needed");
    std::uint64_t nodes = 0;
    {
      // The inner scope bounds the time without the lock. Leaving it, normally or by the throw
      // below, takes the lock back before any Python object is made or an error is translated.
      py::ReleaseGil nogil;
      // The old release is cleared before running is announced. A test that waits for running and
      // then releases therefore cannot have its release wiped out, while one made before the start
      // is lost.
      g_kernel_release.store(false);
      g_kernel_running.store(true);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Passing the deadline is not an error: the loop ends and the count is read as usual.
      while (!g_kernel_release.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      nodes = r.graph_store() != nullptr ? r.graph_store()->node_count() : r.digraph_store()->node_count();
      // Cleared before the possible throw, so a failed run does not leave the flag true.
      g_kernel_running.store(false);
      if (fail != 0) qvx::value_error("kernel failed without the lock");
    }
    return py::checked(PyLong_FromUnsignedLongLong(nodes)).release();
  });
}

PyObject* graph_ref_kernel_running(PyObject*, PyObject*) { return PyBool_FromLong(g_kernel_running.load()); }

// Only sets the flag and returns at once; the kernel notices at its next poll, so a caller that
// needs it finished must wait for its thread.
PyObject* graph_ref_kernel_release(PyObject*, PyObject*) {
  g_kernel_release.store(true);
  Py_RETURN_NONE;
}

}  // namespace

// The flag given here must match the function's parameters: METH_FASTCALL passes an array and a
// count, METH_O a single object, and METH_NOARGS a null second argument.
QVX_TEST_HOOK("graph_ref_kernel", graph_ref_kernel, METH_FASTCALL);
QVX_TEST_HOOK("graph_ref_kernel_running", graph_ref_kernel_running, METH_NOARGS);
QVX_TEST_HOOK("graph_ref_kernel_release", graph_ref_kernel_release, METH_NOARGS);
QVX_TEST_HOOK("graph_ref_kind", graph_ref_kind, METH_O);
QVX_TEST_HOOK("graph_ref_row_budget", graph_ref_row_budget, METH_O);
QVX_TEST_HOOK("graph_ref_projection", graph_ref_projection, METH_FASTCALL);
QVX_TEST_HOOK("graph_ref_target", graph_ref_target, METH_O);
QVX_TEST_HOOK("graph_ref_query", graph_ref_query, METH_FASTCALL);
QVX_TEST_HOOK("graph_ref_check", graph_ref_check, METH_FASTCALL);
QVX_TEST_HOOK("graph_ref_hold", graph_ref_hold, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
