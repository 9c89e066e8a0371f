"""Test-only entry points into the native module's internals.

Development builds export `qvx_test_hooks()` from the extension; it returns a dict of builtin
functions. Tests that need them use the `hooks` fixture, which skips when the build has none."""

import ctypes
import os

import pytest

from quorvex import _qvx


def load_hooks():
    lib = ctypes.PyDLL(_qvx.__file__)
    try:
        fn = lib.qvx_test_hooks
    except AttributeError:
        return None
    fn.restype = ctypes.py_object
    fn.argtypes = []
    return fn()


_HOOKS = load_hooks()


class Hooks:
    def __init__(self, table):
        self.__dict__.update(table)


@pytest.fixture
def hooks():
    if _HOOKS is None:
        if os.environ.get("CI"):
            pytest.fail("the module was built without test hooks")
        pytest.skip("the module was built without test hooks")
    return Hooks(_HOOKS)
