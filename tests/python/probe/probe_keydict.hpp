/*
 * Gives Python scripts direct control of a keydict registry and a view of its contents. A
 * dictionary is made for a pair of names by one call and entered in the registry by another;
 * lookups, removals and the dump of both index directions then work on that same registry, which
 * sits inside the owner object. Native failures in the callable methods cross back to Python
 * through guarded_object. Because the interpreter allocates the object's memory, the lifetime
 * hooks construct and destroy the registry by hand. The dictionary class is set and read by
 * functions that take no owner.
 */
#pragma once
// Probe of the live keydict registry: `KeydictOwner` stands in for a multigraph object, owning one
// registry and showing it to the collector as the multigraph classes do (traverse visits the
// registered dictionaries, clear detaches them). Its methods expose the registry's operations.

#include <Python.h>
#include <structmember.h>

#include <new>
#include <string_view>

#include "python/convert/dict_classes.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"

namespace probe_keydict {

namespace py = qvx::py;
namespace qp = qvx::python;

struct KeydictOwner {
  PyObject_HEAD PyObject* weaklist;
  // A C++ object inside memory that Python allocates: owner_new has to construct it and
  // owner_dealloc has to destroy it, since the interpreter does neither.
  qp::LiveKeydictRegistry registry;
};

inline KeydictOwner* owner(PyObject* self) { return reinterpret_cast<KeydictOwner*>(self); }

// Checks the argument count before touching args[i], because METH_FASTCALL leaves that check to
// the callee. The name picked from i is used for error messages: index 0 reports "u", index 1 "v".
// The returned view owns nothing, so it is used only during the call, while the caller holds the
// arguments.
inline std::string_view key_arg(PyObject* const* args, Py_ssize_t nargs, Py_ssize_t i, Py_ssize_t want) {
  if (nargs != want) py::raise_type_error("expected " + std::to_string(want) + " arguments");
  return py::arg_str(args[i], i == 0 ? "u" : i == 1 ? "v" : "d");
}

// A null Ref means nothing was found and becomes None, so a miss can be told from a raised error.
// Either branch hands the caller a reference of its own.
inline PyObject* ref_or_none(py::Ref r) { return r ? r.release() : py::Ref::borrow(Py_None).release(); }

// Passes the owner object itself and not its registry; entering the result in the registry takes a
// separate register call.
inline PyObject* new_fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object(
      [&] { return qp::new_live_keydict(self, key_arg(args, nargs, 0, 2), key_arg(args, nargs, 1, 2)).release(); });
}
inline PyObject* register_fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    std::string_view u = key_arg(args, nargs, 0, 3), v = key_arg(args, nargs, 1, 3);
    // The third argument goes in as any object, with no type check here; the Ref holds its own
    // reference to it.
    qp::live_keydict_register(owner(self)->registry, u, v, py::Ref::borrow(args[2]));
    Py_RETURN_NONE;
  });
}
inline PyObject* get_fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    std::string_view u = key_arg(args, nargs, 0, 2), v = key_arg(args, nargs, 1, 2);
    return ref_or_none(qp::live_keydict_get(owner(self)->registry, u, v));
  });
}
inline PyObject* exists_fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    std::string_view u = key_arg(args, nargs, 0, 2), v = key_arg(args, nargs, 1, 2);
    return PyBool_FromLong(qp::live_keydict_exists(owner(self)->registry, u, v));
  });
}
inline PyObject* take_fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    std::string_view u = key_arg(args, nargs, 0, 2), v = key_arg(args, nargs, 1, 2);
    return ref_or_none(qp::live_keydict_take(owner(self)->registry, u, v));
  });
}
inline PyObject* clear_pair_fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    std::string_view u = key_arg(args, nargs, 0, 2), v = key_arg(args, nargs, 1, 2);
    qp::live_keydict_clear_pair(owner(self)->registry, u, v);
    Py_RETURN_NONE;
  });
}
// METH_O makes the interpreter enforce the single argument, so key_arg's count check isn't needed.
inline PyObject* drop_node_fn(PyObject* self, PyObject* n) {
  return py::guarded_object([&] {
    qp::live_keydicts_drop_node(owner(self)->registry, py::arg_str(n, "n"));
    Py_RETURN_NONE;
  });
}
inline PyObject* detach_fn(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    qp::detach_live_keydicts(owner(self)->registry);
    Py_RETURN_NONE;
  });
}

// Keeps the table's order in both the dict and its lists: an entry "a" with partners "b" and "c"
// becomes {"a": ["b", "c"]}, and an empty table becomes {}. The append and set calls take their
// own references, so the local Refs can drop theirs.
inline PyObject* table_to_py(const std::vector<std::pair<std::string, std::vector<std::string>>>& table) {
  py::Ref out = py::checked(PyDict_New());
  for (const auto& [k, partners] : table) {
    py::Ref list = py::checked(PyList_New(0));
    for (const auto& p : partners) {
      py::Ref s = py::checked(PyUnicode_FromStringAndSize(p.data(), static_cast<Py_ssize_t>(p.size())));
      if (PyList_Append(list.get(), s.get()) < 0) py::throw_already_set();
    }
    py::Ref key = py::checked(PyUnicode_FromStringAndSize(k.data(), static_cast<Py_ssize_t>(k.size())));
    if (PyDict_SetItem(out.get(), key.get(), list.get()) < 0) py::throw_already_set();
  }
  return out.release();
}
// shape() -> (forward {u: [v, ...]}, reverse {v: [u, ...]})
inline PyObject* shape_fn(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    auto shape = qp::live_keydicts_shape(owner(self)->registry);
    // table_to_py returns a new reference, hence steal. If building the second dict throws, the
    // first is still released by its Ref.
    py::Ref f = py::Ref::steal(table_to_py(shape.forward));
    py::Ref r = py::Ref::steal(table_to_py(shape.reverse));
    return Py_BuildValue("(OO)", f.get(), r.get());
  });
}

inline PyObject* owner_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* self = type->tp_alloc(type, 0);
  if (self == nullptr) return nullptr;
  owner(self)->weaklist = nullptr;
  // tp_alloc zero-fills the memory but runs no C++ constructor. The collector may already track
  // the object at this point, so nothing that could start a collection belongs before this line.
  new (&owner(self)->registry) qp::LiveKeydictRegistry();
  return self;
}
inline int owner_traverse(PyObject* self, visitproc visit, void* arg) {
  // Instances of a heap type own a reference to it, which the collector must be told about.
  // Py_VISIT returns early when visit gives a nonzero result.
  Py_VISIT(Py_TYPE(self));
  return qp::live_keydicts_traverse(owner(self)->registry, visit, arg);
}
inline int owner_clear(PyObject* self) {
  qp::detach_live_keydicts(owner(self)->registry);
  return 0;
}
inline void owner_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  // Untracking comes first so that the collector can't traverse a half-destroyed object. Weak
  // references are cleared while the registry is still intact, and the type is released last
  // because tp_free is read from it.
  PyObject_GC_UnTrack(self);
  if (owner(self)->weaklist != nullptr) PyObject_ClearWeakRefs(self);
  owner(self)->registry.~LiveKeydictRegistry();
  tp->tp_free(self);
  Py_DECREF(tp);
}

#define PROBE_FAST(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&f)), METH_FASTCALL
inline PyMethodDef g_owner_methods[] = {
    {"new", PROBE_FAST(new_fn), "new(a, b)\n--\n\n"},
    {"register", PROBE_FAST(register_fn), "register(u, v, d)\n--\n\n"},
    {"get", PROBE_FAST(get_fn), "get(u, v)\n--\n\n"},
    {"exists", PROBE_FAST(exists_fn), "exists(u, v)\n--\n\n"},
    {"take", PROBE_FAST(take_fn), "take(u, v)\n--\n\n"},
    {"clear_pair", PROBE_FAST(clear_pair_fn), "clear_pair(u, v)\n--\n\n"},
    {"drop_node", drop_node_fn, METH_O, "drop_node(n)\n--\n\n"},
    {"detach", detach_fn, METH_NOARGS, "detach()\n--\n\n"},
    {"shape", shape_fn, METH_NOARGS, "shape()\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};
#undef PROBE_FAST

// PyType_FromSpec reads this specially named member to learn where the weak reference list lies;
// without it instances couldn't be weakly referenced.
inline PyMemberDef g_owner_members[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(KeydictOwner, weaklist), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

inline PyType_Slot g_owner_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&owner_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&owner_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&owner_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&owner_clear)},
    {Py_tp_methods, g_owner_methods},
    {Py_tp_members, g_owner_members},
    {0, nullptr},
};
inline PyType_Spec g_owner_spec = {"_qvx_probe.KeydictOwner", static_cast<int>(sizeof(KeydictOwner)), 0,
                                   Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC, g_owner_slots};

// keydict_owner_type() -> the KeydictOwner class (made once; the probe lives for the process)
inline PyObject* owner_type_fn(PyObject*, PyObject*) {
  return py::guarded_object([] {
    // If creation throws, the static stays uninitialized and the next call tries again. It keeps
    // one reference for good, and each caller gets another.
    static PyObject* type = py::checked(PyType_FromSpec(&g_owner_spec)).release();
    return py::Ref::borrow(type).release();
  });
}

inline PyObject* set_keydict_class_fn(PyObject*, PyObject* cls) {
  return py::guarded_object([&] {
    qp::set_multigraph_keydict_class(cls);
    Py_RETURN_NONE;
  });
}
inline PyObject* keydict_class_fn(PyObject*, PyObject*) {
  return py::guarded_object([] {
    PyObject* cls = qp::multigraph_keydict_class();
    return py::Ref::borrow(cls != nullptr ? cls : Py_None).release();
  });
}
inline PyObject* detach_graph_fn(PyObject*, PyObject* d) {
  return py::guarded_object([&] {
    qp::detach_keydict_graph(d);
    Py_RETURN_NONE;
  });
}

}  // namespace probe_keydict
