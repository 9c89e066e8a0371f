"""The per-call cost of add_edge from a Python loop, for the four classes, beside its floor.

The row of the class benchmarks: G = C(); G.add_nodes_from(range(n)); ae = G.add_edge; then ae(u, v)
for n distinct random int pairs (no self-loops), timed whole. The floor is a bare C function taking
two ints (METH_FASTCALL | METH_KEYWORDS, both read as C longs, None returned), compiled here and
called from the same loop; rustworkx's row is added when the interpreter has it (the peers' venv).

  PYTHONPATH=python .venv/bin/python bench/bench_add_edge_call.py [-n 100000] [--repeat 7]
"""
import argparse
import gc
import importlib.util
import os
import subprocess
import sys
import sysconfig
import tempfile
import time

import quorvex._qvx as q
from mem_breakdown import gnm  # the peers' table pairs

FLOOR_SOURCE = r"""
#define PY_SSIZE_T_CLEAN
#include <Python.h>
static PyObject* two_ints(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  (void)self;
  if (nargs != 2 || kwnames != NULL) { PyErr_SetString(PyExc_TypeError, "two ints"); return NULL; }
  long a = PyLong_AsLong(args[0]), b = PyLong_AsLong(args[1]);
  if ((a == -1 || b == -1) && PyErr_Occurred()) return NULL;
  Py_RETURN_NONE;
}
static PyMethodDef methods[] = {{"two_ints", (PyCFunction)(void (*)(void))two_ints, METH_FASTCALL | METH_KEYWORDS, NULL},
                                {NULL, NULL, 0, NULL}};
static struct PyModuleDef mod = {PyModuleDef_HEAD_INIT, "call_floor", NULL, -1, methods};
PyMODINIT_FUNC PyInit_call_floor(void) { return PyModule_Create(&mod); }
"""


def load_floor():
    d = tempfile.mkdtemp(prefix="call_floor")
    src = os.path.join(d, "call_floor.c")
    out = os.path.join(d, "call_floor" + sysconfig.get_config_var("EXT_SUFFIX"))
    with open(src, "w") as f:
        f.write(FLOOR_SOURCE)
    subprocess.check_call(["cc", "-O2", "-shared", "-fPIC", "-I" + sysconfig.get_paths()["include"], src, "-o", out])
    spec = importlib.util.spec_from_file_location("call_floor", out)
    m = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(m)
    return m


def quorvex_row(cls):
    def run(n, pairs):
        G = cls()
        G.add_nodes_from(range(n))
        ae = G.add_edge
        for u, v in pairs:
            ae(u, v)
        return G

    return run


def floor_row(fn):
    def run(n, pairs):
        for u, v in pairs:
            fn(u, v)

    return run


def rustworkx_rows():
    try:
        import rustworkx as rx
    except ImportError:
        return []

    def row(mk, extra):
        def run(n, pairs):
            g = mk()
            g.add_nodes_from(range(n))
            ae = g.add_edge
            for u, v in pairs:
                ae(u, v, extra)
            return g

        return run

    return [("rustworkx PyGraph", row(lambda: rx.PyGraph(multigraph=False), None)),
            ("rustworkx PyDiGraph", row(lambda: rx.PyDiGraph(multigraph=False), None))]


def best_of(run, n, pairs, repeat):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        r = run(n, pairs)
        best = min(best, time.perf_counter() - t0)
        del r
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-n", type=int, default=100_000)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    a = ap.parse_args()
    pairs = gnm(a.n, a.n, seed=4)  # the peers' loop pairs
    floor = load_floor()
    rows = [("floor: C f(int, int)", floor_row(floor.two_ints))]
    rows += [(c, quorvex_row(getattr(q, c))) for c in a.classes.split(",")]
    rows += rustworkx_rows()
    gc.collect()
    gc.freeze()
    print(f"load {os.getloadavg()[0]:.1f}; n = {a.n}; best of {a.repeat}")
    for name, run in rows:
        t = best_of(run, a.n, pairs, a.repeat)
        print(f"{name:22s} {t * 1e3:7.1f} ms  {t / a.n * 1e9:6.0f} ns/call")


if __name__ == "__main__":
    main()
