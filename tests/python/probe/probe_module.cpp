// A test-only extension module: drives the binding layer (argument binding, typed readers, the
// boundary's error ladder, borrow flags, once-cells, lock release, the log bridge, type specs) from
// Python, where its behaviour is observable.

#include <Python.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

#include "python/convert/graph_classes.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/edge_keys.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/convert/row_orders.hpp"
#include "python/py/args.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/log_bridge.hpp"
#include "python/py/once.hpp"
#include "python/py/ref.hpp"
#include "python/py/traverse.hpp"
#include "python/py/types.hpp"
#include "runtime/error.hpp"
#include "runtime/log.hpp"
#include "probe_keydict.hpp"
#include "probe_policy.hpp"
#include "probe_results.hpp"

namespace py = qvx::py;

namespace {

// Ellipsis marks an absent parameter, so a test can tell it from an explicit None. The result is a
// borrowed reference; the "O" format in Py_BuildValue adds the one that the tuple keeps.
PyObject* or_ellipsis(PyObject* o) { return o != nullptr ? o : Py_Ellipsis; }

// bind(a, b, c=None, *, k, m=None) -> (a, b, c, k, m, extra); absent parameters come back as Ellipsis.
const py::Signature kBindSig("bind", {{"a", true}, {"b", true}, {"c"}, {"k", true, true}, {"m", false, true}});
// Slots follow the order of the signature, whether an argument came by position or by keyword:
// bind(1, 2, k=3) gives (1, 2, Ellipsis, 3, Ellipsis).
PyObject* bind_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<5> a;
    py::bind(kBindSig, args, nargs, kwnames, a);
    return Py_BuildValue("(OOOOO)", or_ellipsis(a[0]), or_ellipsis(a[1]), or_ellipsis(a[2]), or_ellipsis(a[3]),
                         or_ellipsis(a[4]));
  });
}

// bind_kw(x=None, **attr) -> (x, attr-or-None)
const py::Signature kBindKwSig("Probe.bind_kw", {{"x"}}, true);
PyObject* bind_kw_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kBindKwSig, args, nargs, kwnames, a);
    // The two kinds of absence look different here: a missing x shows as Ellipsis, while a call
    // without extra keywords shows None in the second place.
    return Py_BuildValue("(OO)", or_ellipsis(a[0]), a.extra ? a.extra : Py_None);
  });
}

// typed(s, flag, x, n, i) -> the converted values
const py::Signature kTypedSig("typed", {{"s", true}, {"flag", true}, {"x", true}, {"n", true}, {"i", true}});
PyObject* typed_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<5> a;
    py::bind(kTypedSig, args, nargs, kwnames, a);
    // The readers run in parameter order, so when several arguments are bad the first one decides
    // which error is raised.
    std::string_view s = py::arg_str(a[0], "s");
    bool flag = py::arg_bool(a[1], "flag");
    double x = py::arg_f64(a[2], "x");
    unsigned long long n = py::arg_u64(a[3], "n");
    long long i = py::arg_i64(a[4], "i");
    // The text goes back with its length because a view needn't end in a null character and may
    // contain one. The variables are declared as long long types to match the K and L formats,
    // which Py_BuildValue can't check.
    return Py_BuildValue("(s#OdKL)", s.data(), static_cast<Py_ssize_t>(s.size()), flag ? Py_True : Py_False, x, n, i);
  });
}

// The interpreter's floor for a keyword call: no boundary, no binding.
PyObject* bare_kw_fn(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) { Py_RETURN_NONE; }

// Crosses the boundary with no arguments to bind, which separates the boundary's own cost from
// that of binding.
PyObject* noargs_fn(PyObject*, PyObject*) {
  return py::guarded_object([] { Py_RETURN_NONE; });
}

const py::Signature kTwoKwSig("two_kw", {{"a"}, {"b"}});
// Binds two optional parameters and drops them. Next to bare_kw, which takes the same call without
// a boundary or binding, it shows what those two steps add.
PyObject* two_kw_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kTwoKwSig, args, nargs, kwnames, a);
    Py_RETURN_NONE;
  });
}

// fail(kind, message): throws the named native failure through the boundary.
const py::Signature kFailSig("fail", {{"kind", true}, {"message", true}});
PyObject* fail_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The return type is spelled out because the body has no return statement: every path throws,
  // and the lambda would otherwise be deduced as void.
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kFailSig, args, nargs, kwnames, a);
    // Owned copies, so the text doesn't depend on the argument objects while the exception
    // travels.
    std::string kind(py::arg_str(a[0], "kind"));
    std::string msg(py::arg_str(a[1], "message"));
    if (kind == "bad_alloc") throw std::bad_alloc();
    if (kind == "std") throw std::logic_error(msg);
    // An int isn't derived from std::exception, so it can be caught only by a handler for int or
    // by a catch-all.
    if (kind == "unknown") throw 42;
    // The Python error is set first, and the C++ exception that follows merely signals that one is
    // pending. The other branches carry their failure in the exception itself.
    if (kind == "already_set") {
      PyErr_SetString(PyExc_LookupError, msg.c_str());
      py::throw_already_set();
    }
    static const std::pair<const char*, qvx::ErrorKind> kinds[] = {
        {"value", qvx::ErrorKind::Value},       {"type", qvx::ErrorKind::Type},
        {"key", qvx::ErrorKind::Key},           {"index", qvx::ErrorKind::Index},
        {"overflow", qvx::ErrorKind::Overflow}, {"zero_division", qvx::ErrorKind::ZeroDivision},
        {"not_implemented", qvx::ErrorKind::NotImplemented}, {"runtime", qvx::ErrorKind::Runtime},
        {"os", qvx::ErrorKind::OS},             {"memory", qvx::ErrorKind::Memory},
        {"no_path", qvx::ErrorKind::GraphNoPath}, {"not_a_tree", qvx::ErrorKind::NotATree},
        {"node_not_found", qvx::ErrorKind::NodeNotFound}, {"internal", qvx::ErrorKind::Internal},
    };
    // A linear search by name. A kind that matches neither the branches above nor this table falls
    // through to the value error below.
    for (auto& [name, k] : kinds)
      if (kind == name) throw qvx::Error(k, msg);
    py::raise_value_error("unknown failure kind");
  });
}

// call(cb): calls cb(); a failure comes back through the native error path.
PyObject* call_fn(PyObject*, PyObject* cb) {
  return py::guarded_object([&] {
    py::Ref r = py::Ref::steal(PyObject_CallNoArgs(cb));
    // A null result means the callback left a Python error pending. This route turns it into a
    // native exception with rethrow_python_error, where the callbacks below go through checked.
    if (!r) py::rethrow_python_error();
    return r.release();
  });
}

// One flag for the whole module, so a callback that calls with_shared or with_exclusive again
// meets the borrow its caller still holds. That is how conflicts are provoked from Python.
py::BorrowFlag g_flag;

// with_shared(cb) / with_exclusive(cb): hold the probe's borrow flag while cb() runs.
PyObject* with_shared_fn(PyObject*, PyObject* cb) {
  return py::guarded_object([&] {
    // The borrow is taken before the callback runs and ends with the scope. When the callback
    // raises, checked throws and unwinding gives the flag back, so a failed call doesn't leave it
    // held.
    py::SharedBorrow b(g_flag);
    return py::checked(PyObject_CallNoArgs(cb)).release();
  });
}
PyObject* with_exclusive_fn(PyObject*, PyObject* cb) {
  return py::guarded_object([&] {
    // As in with_shared, the scope ties the borrow to the callback's run, on both the normal and
    // the throwing path.
    py::ExclusiveBorrow b(g_flag);
    return py::checked(PyObject_CallNoArgs(cb)).release();
  });
}

// Keeps the reference released into it for the life of the process, so the stored object outlives
// the call that made it.
py::OnceCell<PyObject*> g_once;
// Counts starts of the initializer and not successes: it goes up before the callback runs, so a
// callback that raises is counted too.
std::atomic<int> g_once_inits{0};
// once(cb): the first call runs cb() to fill the cell; every call returns the cell's value.
PyObject* once_fn(PyObject*, PyObject* cb) {
  return py::guarded_object([&] {
    // A callback that raises makes checked throw out of the initializer, so no value is returned
    // from it for the cell to store.
    PyObject* v = g_once.get_or_init([&] {
      g_once_inits.fetch_add(1);
      return py::checked(PyObject_CallNoArgs(cb)).release();
    });
    // The cell keeps its reference and the caller gets a new one; returning v as it is would let
    // the caller release the cell's.
    return py::Ref::borrow(v).release();
  });
}
PyObject* once_inits_fn(PyObject*, PyObject*) {
  return py::guarded_object([] { return PyLong_FromLong(g_once_inits.load()); });
}

// spin_without_gil(n): busy work with the lock released; returns a checksum.
PyObject* spin_fn(PyObject*, PyObject* arg) {
  return py::guarded_object([&] {
    // The argument is read before the lock is released and the result is turned into a Python
    // integer after it is taken back, since neither step may touch Python objects without the
    // lock. The lambda copies n and uses plain integers only.
    unsigned long long n = py::arg_u64(arg, "n");
    unsigned long long acc = py::without_gil([n] {
      unsigned long long a = 0;
      // Unsigned arithmetic wraps modulo 2^64, so overflow is well defined and the checksum is the
      // same on every run. For n = 3 the value goes 0, 1, then 6364136223846793005 + 2; n = 0
      // returns 0.
      for (unsigned long long i = 0; i < n; ++i) a = a * 6364136223846793005ULL + i;
      return a;
    });
    return PyLong_FromUnsignedLongLong(acc);
  });
}

PyObject* install_bridge_fn(PyObject*, PyObject*) {
  return py::guarded_object([] {
    py::install_log_bridge();
    Py_RETURN_NONE;
  });
}

// log(level, target, message), level 1 (error) to 5 (trace); returns whether the record was enabled.
const py::Signature kLogSig("log", {{"level", true}, {"target", true}, {"message", true}});
PyObject* log_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(kLogSig, args, nargs, kwnames, a);
    auto level = static_cast<qvx::runtime::LogLevel>(py::arg_u64(a[0], "level"));
    // Target and message are converted before the level is tested, so an argument of the wrong
    // type raises even when the record would have been dropped.
    std::string_view target = py::arg_str(a[1], "target");
    std::string_view message = py::arg_str(a[2], "message");
    // The answer of this check is what Python gets back; it doesn't report what happened to the
    // record after log_write.
    bool on = qvx::runtime::log_enabled(level, target);
    if (on) qvx::runtime::log_write(level, target, message);
    return PyBool_FromLong(on);
  });
}

// Minimal classes through the class table, to check names, flags and signatures.
struct ProbeObject {
  // Both pointers start as null because PyType_GenericNew allocates zero-filled memory. Their
  // offsets go to the class table through g_probe_impl, so moving or adding fields is safe as long
  // as offsetof is used there.
  PyObject_HEAD
  PyObject* dict;
  PyObject* weaklist;
};
// Untracks first, so a collection started by the steps below can't visit a partly destroyed
// object. Weak references go before the dict, and the type is released last, after its tp_free has
// been used.
void probe_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  auto* p = reinterpret_cast<ProbeObject*>(self);
  if (p->weaklist != nullptr) PyObject_ClearWeakRefs(self);
  Py_CLEAR(p->dict);
  tp->tp_free(self);
  Py_DECREF(tp);
}
// Reports the two references an instance owns, its dict and its heap type. The weak reference list
// is left out because weak references aren't owned by their target.
int probe_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(reinterpret_cast<ProbeObject*>(self)->dict);
  Py_VISIT(Py_TYPE(self));
  return 0;
}
int probe_clear(PyObject* self) {
  // Py_CLEAR nulls the field before dropping the reference, so code run by that release finds no
  // dangling dict. The type reference is left for probe_dealloc.
  Py_CLEAR(reinterpret_cast<ProbeObject*>(self)->dict);
  return 0;
}
// The smallest set that a collected class needs here: with the GC flag set, traverse is required,
// and clear lets cycles through the dict be broken.
PyType_Slot g_probe_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&probe_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&probe_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&probe_clear)},
    {Py_tp_new, reinterpret_cast<void*>(&PyType_GenericNew)},
    {0, nullptr},
};
// Shared by every class that type_of registers, and passed by address, so it needs static storage.
const py::ClassImpl g_probe_impl{static_cast<int>(sizeof(ProbeObject)), 0, Py_TPFLAGS_HAVE_GC, g_probe_slots,
                                 offsetof(ProbeObject, dict), offsetof(ProbeObject, weaklist)};

// type_of(name): the type object made from the named class's table entry with a minimal implementation.
PyObject* type_of_fn(PyObject*, PyObject* arg) {
  return py::guarded_object([&] {
    std::string_view name = py::arg_str(arg, "name");
    py::ClassId id = py::class_id_by_name(name);
    // Count serves as the not-found answer of the name lookup, so it has to be ruled out before id
    // is used.
    if (id == py::ClassId::Count) py::raise_value_error("unknown class");
    // Registers only when the class has no implementation yet, so asking for the same name twice
    // doesn't register twice. This has to come before type_object, which needs an implementation
    // to build from.
    if (!py::class_implemented(id)) py::register_class_impl(id, &g_probe_impl);
    return py::Ref::borrow(reinterpret_cast<PyObject*>(py::type_object(id))).release();
  });
}

// Node and edge keys as the stores see them.
PyObject* node_key_fn(PyObject*, PyObject* o) {
  // The key returns as a Python string built with its explicit length, so a null character inside
  // a key isn't lost.
  return py::guarded_object([&] {
    std::string k = qvx::python::node_key_to_string(o);
    return PyUnicode_FromStringAndSize(k.data(), static_cast<Py_ssize_t>(k.size()));
  });
}
// (key, fits-inline) from the allocation-free variant.
PyObject* node_key_inline_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] {
    // The view may point into this buffer, so the buffer has to live until the result tuple has
    // been built.
    qvx::python::NodeKeyBuffer buf;
    std::string_view k = qvx::python::node_key_to_string_inline(o, buf);
    // Compares addresses and not text: the key counts as inline exactly when the view starts at
    // the buffer's inline bytes. A key stored elsewhere gives False even if it is short.
    bool fits = k.data() == buf.inline_key.bytes;
    return Py_BuildValue("(s#O)", k.data(), static_cast<Py_ssize_t>(k.size()), fits ? Py_True : Py_False);
  });
}
PyObject* edge_key_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] {
    std::string k = qvx::python::edge_key_to_string(o);
    return PyUnicode_FromStringAndSize(k.data(), static_cast<Py_ssize_t>(k.size()));
  });
}
// Success is reported as None and failure as the exception thrown by the check, so the test looks
// for the error and not for a value.
PyObject* ensure_hashable_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] {
    qvx::python::ensure_hashable_unless_scalar(o);
    Py_RETURN_NONE;
  });
}
PyObject* plain_key_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] { return PyBool_FromLong(qvx::python::is_plain_node_key(o)); });
}
PyObject* values_differ_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    // The interpreter doesn't check the count for METH_FASTCALL, and reading args[1] without this
    // test could run past the end.
    if (nargs != 2) py::raise_type_error("values_differ takes two arguments");
    return PyBool_FromLong(qvx::python::py_values_differ(args[0], args[1]));
  });
}
PyObject* row_orders_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] {
    // The rows come out as a list of (node, [key, ...]) pairs instead of a dict, so their order
    // stays visible and a repeated node wouldn't be merged.
    auto rows = qvx::python::collect_row_orders(o);
    py::Ref out = py::checked(PyList_New(0));
    for (auto& [node, row] : rows) {
      py::Ref r = py::checked(PyList_New(0));
      for (auto& k : row) {
        py::Ref s = py::checked(PyUnicode_FromStringAndSize(k.data(), static_cast<Py_ssize_t>(k.size())));
        if (PyList_Append(r.get(), s.get()) < 0) py::throw_already_set();
      }
      py::Ref pair = py::checked(Py_BuildValue("(s#O)", node.data(), static_cast<Py_ssize_t>(node.size()), r.get()));
      if (PyList_Append(out.get(), pair.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

PyObject* plain_scalar_dict_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] { return PyBool_FromLong(qvx::python::is_plain_scalar_attr_dict(o)); });
}
PyObject* ebunch_plain_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] { return PyBool_FromLong(qvx::python::ebunch_data_dicts_plain(o)); });
}
PyObject* keydict_entry_fn(PyObject*, PyObject* o) {
  // The result is a new reference given up by the Ref, whether or not it is the object passed in;
  // a test can tell the two apart by identity.
  return py::guarded_object([&] { return qvx::python::ensure_keydict_entry_mapping(o).release(); });
}
PyObject* drain_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] {
    // release hands the iterator's reference over to collect_py_iter. The items are gathered in
    // full before the list is built, so the iterable has to be finite.
    auto items = qvx::python::collect_py_iter(py::checked(PyObject_GetIter(o)).release());
    py::Ref out = py::checked(PyList_New(0));
    for (auto& i : items)
      if (PyList_Append(out.get(), i.get()) < 0) py::throw_already_set();
    return out.release();
  });
}

// Stands in for the graph classes' instance test: any instance of a class whose name ends in "Graph".
bool fake_graph_test(PyObject* o) noexcept {
  std::string_view n = Py_TYPE(o)->tp_name;
  // The length test has to come first: for a shorter name, size() - 5 would wrap to a huge
  // position and substr would throw, which ends the process in a noexcept function. "MultiDiGraph"
  // passes, while "Graphs" fails because its last five letters are "raphs".
  return n.size() >= 5 && n.substr(n.size() - 5) == "Graph";
}
bool no_counters(PyObject*, qvx::python::GraphCounters*) { return false; }
std::optional<qvx::runtime::CompatibilityMode> no_mode(PyObject*) { return std::nullopt; }
const qvx::python::GraphClassHooks kFakeGraphClass{&fake_graph_test, &no_counters, &no_mode};
PyObject* enable_graph_values_fn(PyObject*, PyObject*) {
  return py::guarded_object([] {
    // The hooks are registered by address, so they live in a static object. Nothing in this module
    // takes the registration back, so a test that calls this affects the ones after it in the same
    // process.
    qvx::python::register_graph_class(&kFakeGraphClass);
    Py_RETURN_NONE;
  });
}

// Attribute values through the native form and back.
PyObject* value_roundtrip_fn(PyObject*, PyObject* o) {
  // The native value is a temporary that lives until the end of the full expression, long enough
  // for the conversion back.
  return py::guarded_object([&] { return qvx::python::cgse_value_to_py(qvx::python::py_to_cgse_value(o)).release(); });
}
PyObject* dict_roundtrip_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] {
    // PyDict_Check also accepts subclasses of dict, so those reach the conversion too.
    if (!PyDict_Check(o)) py::raise_type_error("dict expected");
    return qvx::python::attr_map_to_py_dict(qvx::python::py_dict_to_attr_map(o)).release();
  });
}
PyObject* dict_with_mirror_fn(PyObject*, PyObject* o) {
  return py::guarded_object([&] {
    if (!PyDict_Check(o)) py::raise_type_error("dict expected");
    // One pass over the input yields both forms. The native map is converted back to a dict so
    // that Python can compare it with the mirror side by side.
    auto [map, mirror] = qvx::python::py_dict_to_attr_map_with_mirror(o);
    py::Ref native = qvx::python::attr_map_to_py_dict(map);
    return Py_BuildValue("(OO)", native.get(), mirror.get());
  });
}
// coo(rows, cols, values, node_count, name) -> [(row, col, attrs)] or None when the fast path declines
const py::Signature kCooSig("coo", {{"rows", true}, {"cols", true}, {"values", true}, {"node_count", true}, {"name", true}});
PyObject* coo_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kCooSig, args, nargs, kwnames, a);
    auto edges = qvx::python::collect_weighted_coo_edges(a[0], a[1], a[2], py::arg_u64(a[3], "node_count"),
                                                         py::arg_str(a[4], "name"));
    // A declined input gives None, which is distinct from an accepted input without edges: that
    // one gives an empty list.
    if (!edges) Py_RETURN_NONE;
    py::Ref out = py::checked(PyList_New(0));
    for (auto& e : *edges) {
      py::Ref attrs = qvx::python::attr_map_to_py_dict(e.attrs);
      // Variadic arguments aren't converted to fit the format, so both indices are cast to the
      // exact type that K reads.
      py::Ref item = py::checked(Py_BuildValue("(KKO)", static_cast<unsigned long long>(e.row),
                                               static_cast<unsigned long long>(e.col), attrs.get()));
      if (PyList_Append(out.get(), item.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// Edge attribute dicts of two stand-in graphs, each with its own watch cell.
qvx::python::WatchCell g_watch_cells[2];
// The remainder keeps the index within the two cells whatever number is passed: 0 and 4 select the
// first, 1 and 5 the second. Equal remainders therefore share their watch state between calls.
qvx::python::WatchCell& cell_arg(PyObject* o) { return g_watch_cells[py::arg_u64(o, "g") % 2]; }

PyObject* set_edge_class_fn(PyObject*, PyObject* cls) {
  return py::guarded_object([&] {
    qvx::python::set_edge_attr_dict_class(cls);
    Py_RETURN_NONE;
  });
}
// edge_dict(g, d=None, interned_batch=None, mirror=False)
const py::Signature kEdgeDictSig("edge_dict", {{"g", true}, {"d"}, {"mode"}});
PyObject* edge_dict_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kEdgeDictSig, args, nargs, kwnames, a);
    auto& cell = cell_arg(a[0]);
    std::string_view mode = a.has(2) ? py::arg_str(a[2], "mode") : "map";
    // A missing d is tested before the mode, so the mode has no effect then and the result is a
    // fresh dict tied to the chosen cell.
    if (!a.has(1)) return qvx::python::new_edge_attr_dict(cell).release();
    if (mode == "from_dict") return qvx::python::edge_attr_dict_from_dict(cell, a[1]).release();
    if (mode == "mirror") {
      auto [map, mirror] = qvx::python::py_dict_to_attr_map_with_edge_mirror(cell, a[1]);
      py::Ref native = qvx::python::attr_map_to_py_dict(map);
      // The mirror can be null, which Py_BuildValue would treat as an error, so None stands in for
      // it.
      return Py_BuildValue("(OO)", native.get(), mirror ? mirror.get() : Py_None);
    }
    if (mode == "interned") {
      // a[1] is a list of dicts, all converted with one key-name cache
      qvx::python::KeyNameCache cache;
      // The cache is declared outside the loop so that later dicts can reuse the key names
      // converted for earlier ones; it is discarded when the call ends.
      py::Ref out = py::checked(PyList_New(0));
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(a[1]); ++i) {
        auto map = qvx::python::py_dict_to_attr_map(PyList_GET_ITEM(a[1], i));
        py::Ref d = qvx::python::attr_map_to_edge_attr_dict(cell, &map, &cache);
        if (PyList_Append(out.get(), d.get()) < 0) py::throw_already_set();
      }
      return out.release();
    }
    // Reached by "map", the default, and by any mode text not matched above. The dict is first
    // turned into a native map and a new edge dict is made from that, unlike from_dict, which
    // passes the Python dict straight on.
    auto map = qvx::python::py_dict_to_attr_map(a[1]);
    return qvx::python::attr_map_to_edge_attr_dict(cell, &map).release();
  });
}
PyObject* watch_of_fn(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    // A cell can be without a watch object, and a null here is reported as None.
    PyObject* w = cell_arg(g).get();
    return py::Ref::borrow(w ? w : Py_None).release();
  });
}
PyObject* drain_watch_fn(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    // The noted values are taken from the cell first and then returned as a set of integers, so
    // their order and repeats aren't visible to the test.
    auto noted = cell_arg(g).take_locked_slot();
    py::Ref out = py::checked(PySet_New(nullptr));
    for (auto addr : noted) {
      py::Ref i = py::checked(PyLong_FromSize_t(addr));
      if (PySet_Add(out.get(), i.get()) < 0) py::throw_already_set();
    }
    PyObject* w = cell_arg(g).get();
    // The count is read after the slot has been taken. Zero can mean either no notes or no watch
    // object at all.
    return Py_BuildValue("(OK)", out.get(),
                         static_cast<unsigned long long>(w ? qvx::python::edge_attr_watch_note_count(w) : 0));
  });
}
// deepcopy(kind, copy, d, memo=None): kind is "plain", "exact" or "to_map"
const py::Signature kDeepSig("deepcopy", {{"kind", true}, {"copy", true}, {"d", true}, {"memo"}});
PyObject* deepcopy_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kDeepSig, args, nargs, kwnames, a);
    std::string_view kind = py::arg_str(a[0], "kind");
    if (kind == "plain") return qvx::python::deepcopy_attr_dict(a[1], a[2]).release();
    // Only this kind uses memo; an absent one is passed as None. The other two kinds accept the
    // argument and ignore it.
    if (kind == "exact") return qvx::python::deepcopy_attr_dict_exact(a[1], a[2], a.has(3) ? a[3] : Py_None).release();
    // Any kind other than "plain" and "exact" ends up here. The result is a pair, the native map
    // read back as a dict and the Python copy, where the other kinds return a single dict.
    auto [map, copy] = qvx::python::deepcopy_attr_dict_to_map(a[1], a[2]);
    py::Ref native = qvx::python::attr_map_to_py_dict(map);
    return Py_BuildValue("(OO)", native.get(), copy.get());
  });
}

// The collector-traversal marker: (outside, inside, nested, back from nested, after), read around
// guarded_traverse scopes.
PyObject* traversal_marks_fn(PyObject*, PyObject*) {
  return py::guarded_object([] {
    bool outside = py::inside_collector_traversal();
    bool inside = false, nested = false, back = false;
    // The callback's result travels through guarded_traverse into the last place of the tuple; 7
    // differs from the inner scope's 0, so a mix-up would show.
    int r = py::guarded_traverse([&] {
      inside = py::inside_collector_traversal();
      py::guarded_traverse([&] {
        nested = py::inside_collector_traversal();
        return 0;
      });
      // Read after the inner scope has ended but inside the outer one: a marker that was simply
      // switched off by the inner scope would show false here.
      back = py::inside_collector_traversal();
      return 7;
    });
    bool after = py::inside_collector_traversal();
    return Py_BuildValue("(OOOOOi)", outside ? Py_True : Py_False, inside ? Py_True : Py_False,
                         nested ? Py_True : Py_False, back ? Py_True : Py_False, after ? Py_True : Py_False, r);
  });
}

// release_in_traversal(obj, marked): queues the release of a new reference to obj, enters a
// boundary (inside a traversal when marked) and returns how many of those references are still held.
PyObject* release_in_traversal_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) py::raise_type_error("release_in_traversal(obj, marked)");
    PyObject* obj = args[0];
    const bool marked = PyObject_IsTrue(args[1]) == 1;
    // The count is taken before the extra reference is added, so the difference at the end covers
    // just that one: 1 if its release is still queued, 0 if it has been carried out. An immortal
    // object wouldn't show this, as its count doesn't move.
    const Py_ssize_t base = Py_REFCNT(obj);
    Py_INCREF(obj);
    py::defer_decref(obj);
    if (marked) {
      // The traversal mark goes up before the boundary is entered, and destruction in reverse
      // order leaves the boundary before the mark comes down. Swapping the two lines would enter
      // the boundary unmarked and test the other case.
      py::CollectorTraversal t;
      py::BoundaryScope s;
    } else {
      // The enclosing guarded_object was entered before the release was queued, so a new scope is
      // opened to give the queue a later boundary entry.
      py::BoundaryScope s;
    }
    return PyLong_FromSsize_t(Py_REFCNT(obj) - base);
  });
}

// log_in_traversal(target, message): logs at warning level from inside a traversal; whether the
// record counted as enabled.
PyObject* log_in_traversal_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) py::raise_type_error("log_in_traversal(target, message)");
    // Both arguments are read before the traversal mark goes up, so that argument errors are
    // raised in the ordinary state.
    std::string_view target = py::arg_str(args[0], "target");
    std::string_view message = py::arg_str(args[1], "message");
    py::CollectorTraversal t;
    bool on = qvx::runtime::log_enabled(qvx::runtime::LogLevel::Warn, target);
    // Written whatever log_enabled said, unlike in log, so the writer's own behavior during a
    // traversal is exercised even when the check answers no.
    qvx::runtime::log_write(qvx::runtime::LogLevel::Warn, target, message);
    return PyBool_FromLong(on);
  });
}

// A traverse body that fails: the process ends.
PyObject* traverse_failure_fn(PyObject*, PyObject*) {
  // Called without guarded_object, so the exception meets guarded_traverse alone. The return type
  // is given because a body that only throws would be deduced as void.
  py::guarded_traverse([]() -> int { throw std::runtime_error("broken"); });
  Py_RETURN_NONE;
}

// Expands to two initializers, the function pointer and its flags, so an entry written with it
// looks one field short.
#define FASTKW(f) py::as_cfunction(f), METH_FASTCALL | METH_KEYWORDS
// The interpreter keeps pointers into this table, so it needs static storage, and the null entry
// marks its end. Docstrings in the form "name(args)", a line with two dashes and a blank line let
// Python derive the signature shown by inspect.
PyMethodDef g_methods[] = {
    {"bind", FASTKW(bind_fn), "bind(a, b, c=None, *, k, m=None)\n--\n\n"},
    {"bind_kw", FASTKW(bind_kw_fn), "bind_kw(x=None, **attr)\n--\n\n"},
    {"typed", FASTKW(typed_fn), "typed(s, flag, x, n, i)\n--\n\n"},
    {"bare_kw", FASTKW(bare_kw_fn), "bare_kw(a=None, b=None)\n--\n\n"},
    {"noargs", noargs_fn, METH_NOARGS, "noargs()\n--\n\n"},
    {"two_kw", FASTKW(two_kw_fn), "two_kw(a=None, b=None)\n--\n\n"},
    {"fail", FASTKW(fail_fn), "fail(kind, message)\n--\n\n"},
    {"call", call_fn, METH_O, "call(cb)\n--\n\n"},
    {"with_shared", with_shared_fn, METH_O, "with_shared(cb)\n--\n\n"},
    {"with_exclusive", with_exclusive_fn, METH_O, "with_exclusive(cb)\n--\n\n"},
    {"once", once_fn, METH_O, "once(cb)\n--\n\n"},
    {"once_inits", once_inits_fn, METH_NOARGS, "once_inits()\n--\n\n"},
    {"spin_without_gil", spin_fn, METH_O, "spin_without_gil(n)\n--\n\n"},
    {"install_bridge", install_bridge_fn, METH_NOARGS, "install_bridge()\n--\n\n"},
    {"log", FASTKW(log_fn), "log(level, target, message)\n--\n\n"},
    {"type_of", type_of_fn, METH_O, "type_of(name)\n--\n\n"},
    {"node_key", node_key_fn, METH_O, "node_key(obj)\n--\n\n"},
    {"node_key_inline", node_key_inline_fn, METH_O, "node_key_inline(obj)\n--\n\n"},
    {"edge_key", edge_key_fn, METH_O, "edge_key(obj)\n--\n\n"},
    {"ensure_hashable", ensure_hashable_fn, METH_O, "ensure_hashable(obj)\n--\n\n"},
    {"is_plain_node_key", plain_key_fn, METH_O, "is_plain_node_key(obj)\n--\n\n"},
    {"values_differ", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&values_differ_fn)), METH_FASTCALL,
     "values_differ(a, b)\n--\n\n"},
    {"row_orders", row_orders_fn, METH_O, "row_orders(rows)\n--\n\n"},
    {"is_plain_scalar_attr_dict", plain_scalar_dict_fn, METH_O, "is_plain_scalar_attr_dict(d)\n--\n\n"},
    {"ebunch_data_dicts_plain", ebunch_plain_fn, METH_O, "ebunch_data_dicts_plain(ebunch)\n--\n\n"},
    {"ensure_keydict_entry_mapping", keydict_entry_fn, METH_O, "ensure_keydict_entry_mapping(value)\n--\n\n"},
    {"drain", drain_fn, METH_O, "drain(iterable)\n--\n\n"},
    {"sample_records", probe_policy::sample_records_fn, METH_NOARGS, "sample_records()\n--\n\n"},
    {"sample_drain", probe_policy::sample_drain_fn, METH_NOARGS, "sample_drain()\n--\n\n"},
    {"sample_state", probe_policy::sample_state_fn, METH_NOARGS, "sample_state()\n--\n\n"},
    {"restore", probe_policy::restore_fn, METH_O, "restore(state)\n--\n\n"},
    {"enable_graph_values", enable_graph_values_fn, METH_NOARGS, "enable_graph_values()\n--\n\n"},
    {"value_roundtrip", value_roundtrip_fn, METH_O, "value_roundtrip(obj)\n--\n\n"},
    {"dict_roundtrip", dict_roundtrip_fn, METH_O, "dict_roundtrip(d)\n--\n\n"},
    {"dict_with_mirror", dict_with_mirror_fn, METH_O, "dict_with_mirror(d)\n--\n\n"},
    {"coo", FASTKW(coo_fn), "coo(rows, cols, values, node_count, name)\n--\n\n"},
    {"set_edge_class", set_edge_class_fn, METH_O, "set_edge_class(cls)\n--\n\n"},
    {"edge_dict", FASTKW(edge_dict_fn), "edge_dict(g, d=None, mode=None)\n--\n\n"},
    {"watch_of", watch_of_fn, METH_O, "watch_of(g)\n--\n\n"},
    {"drain_watch", drain_watch_fn, METH_O, "drain_watch(g)\n--\n\n"},
    {"deepcopy", FASTKW(deepcopy_fn), "deepcopy(kind, copy, d, memo=None)\n--\n\n"},
    {"keydict_owner_type", probe_keydict::owner_type_fn, METH_NOARGS, "keydict_owner_type()\n--\n\n"},
    {"set_keydict_class", probe_keydict::set_keydict_class_fn, METH_O, "set_keydict_class(cls)\n--\n\n"},
    {"keydict_class", probe_keydict::keydict_class_fn, METH_NOARGS, "keydict_class()\n--\n\n"},
    {"detach_keydict_graph", probe_keydict::detach_graph_fn, METH_O, "detach_keydict_graph(d)\n--\n\n"},
    {"concat_path", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&probe_results::concat_path_fn)),
     METH_FASTCALL, "concat_path(scratch, prefix, node)\n--\n\n"},
    {"edge_keys_list", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&probe_results::edge_keys_list_fn)),
     METH_FASTCALL, "edge_keys_list(keys, records)\n--\n\n"},
    {"u64_tuple", probe_results::u64_tuple_fn, METH_O, "u64_tuple(words)\n--\n\n"},
    {"parse_arm", probe_results::parse_arm_fn, METH_O, "parse_arm(text)\n--\n\n"},
    {"escaped_bytes", probe_results::escaped_bytes_fn, METH_O, "escaped_bytes(b)\n--\n\n"},
    {"traversal_marks", traversal_marks_fn, METH_NOARGS, "traversal_marks()\n--\n\n"},
    {"release_in_traversal", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&release_in_traversal_fn)),
     METH_FASTCALL, "release_in_traversal(obj, marked)\n--\n\n"},
    {"log_in_traversal", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&log_in_traversal_fn)),
     METH_FASTCALL, "log_in_traversal(target, message)\n--\n\n"},
    {"traverse_failure", traverse_failure_fn, METH_NOARGS, "traverse_failure()\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};
#undef FASTKW

// The size of -1 declares that the module keeps its state in globals, as the borrow flag, the
// once-cell and the watch cells do; such a module doesn't support separate copies in
// subinterpreters.
PyModuleDef g_def = {PyModuleDef_HEAD_INIT, "_qvx_probe", "Test-only probe of the binding layer.", -1, g_methods,
                     nullptr, nullptr, nullptr, nullptr};

}  // namespace

// The import system looks up PyInit_ followed by the module name, hence the double underscore
// before qvx_probe. C linkage and default visibility keep that symbol findable. A null from
// PyModule_Create goes back with its Python error set.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qvx_probe() { return PyModule_Create(&g_def); }
