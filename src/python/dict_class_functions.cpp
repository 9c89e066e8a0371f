// _set_edge_attr_dict_class and _set_multigraph_keydict_class: the package's Python layer registers
// its dict subclasses here once, at import.

#include <Python.h>

#include "python/convert/dict_classes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// Hands back the same pointer without taking a reference. Any type object passes; an instance such
// as {} raises the argument error for `cls`.
PyObject* type_argument(PyObject* o) {
  if (!PyType_Check(o)) py::argument_error("cls", py::cannot_convert(o, "PyType"));
  return o;
}

const py::Signature kEdgeSig("_set_edge_attr_dict_class", {{"cls", true}});
PyObject* set_edge_attr_dict_class_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The body runs inside guarded_object because binding and type_argument report bad arguments by
  // throwing, and a C++ exception must not unwind into the interpreter's C frames.
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kEdgeSig, args, nargs, kwnames, a);
    // `cls` is marked as required in the signature, so a[0] is set once bind has returned and
    // needs no null test.
    set_edge_attr_dict_class(type_argument(a[0]));
    Py_RETURN_NONE;
  });
}

// Same shape as the edge variant, but with its own signature, so that the bound function name
// matches the one Python called.
const py::Signature kKeydictSig("_set_multigraph_keydict_class", {{"cls", true}});
PyObject* set_multigraph_keydict_class_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kKeydictSig, args, nargs, kwnames, a);
    set_multigraph_keydict_class(type_argument(a[0]));
    Py_RETURN_NONE;
  });
}

// Has static storage because a function object made from it keeps pointing here. The first
// docstring line, closed by the "--" marker, is what Python exposes as the text signature.
PyMethodDef g_edge_def{
    "_set_edge_attr_dict_class",
    py::as_cfunction(&set_edge_attr_dict_class_fn),
    METH_FASTCALL | METH_KEYWORDS,
    "_set_edge_attr_dict_class(cls)\n--\n\n"
    "Register the package's ``dict`` subclass for edge attribute dicts. Called once\n"
    "at import, right after the class is defined."};

PyMethodDef g_keydict_def{
    "_set_multigraph_keydict_class",
    py::as_cfunction(&set_multigraph_keydict_class_fn),
    METH_FASTCALL | METH_KEYWORDS,
    "_set_multigraph_keydict_class(cls)\n--\n\n"
    "Register the package's ``dict`` subclass used for keydict rows. Called once\n"
    "at import, right after the class is defined."};

QVX_REGISTER_FUNCTION(g_edge_def);
QVX_REGISTER_FUNCTION(g_keydict_def);

}  // namespace

}  // namespace qvx::python
