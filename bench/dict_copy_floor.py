"""The floor a copy of live dicts is measured against: the interpreter's own dict copy (PyDict_Copy)
of each dict of a list, in a C loop with no interpreter frame per item. The loop is compiled on first
use with the system C compiler into a temporary folder and loaded through ctypes; None when no
compiler is at hand."""

import ctypes
import os
import subprocess
import sysconfig
import tempfile

_SOURCE = r"""
#include <Python.h>
PyObject* copy_dicts(PyObject* seq) {
    Py_ssize_t n = PyList_GET_SIZE(seq);
    PyObject* out = PyList_New(n);
    if (out == NULL) return NULL;
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(PyList_GET_ITEM(seq, i + 8));
        PyObject* c = PyDict_Copy(PyList_GET_ITEM(seq, i));
        if (c == NULL) { Py_DECREF(out); return NULL; }
        PyList_SET_ITEM(out, i, c);
    }
    return out;
}
"""

_LOADED = None


def c_dict_copies():
    """A function list_of_dicts -> list of their PyDict_Copy copies, or None."""
    global _LOADED
    if _LOADED is None:
        folder = tempfile.mkdtemp(prefix="dict_copy_floor")
        src, lib = os.path.join(folder, "floor.c"), os.path.join(folder, "floor.so")
        with open(src, "w") as f:
            f.write(_SOURCE)
        cmd = ["cc", "-O2", "-shared", "-fPIC", "-I", sysconfig.get_paths()["include"], src, "-o", lib]
        try:
            subprocess.run(cmd, check=True, capture_output=True)
        except (OSError, subprocess.CalledProcessError):
            _LOADED = False
            return None
        fn = ctypes.PyDLL(lib).copy_dicts
        fn.restype, fn.argtypes = ctypes.py_object, [ctypes.py_object]
        _LOADED = fn
    return _LOADED or None
