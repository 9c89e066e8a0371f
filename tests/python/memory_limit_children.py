"""Child processes for the tests of what memory running out part-way leaves behind: each child sets
its own address-space limit, so it runs apart from the test process, importing the module this run
tests wherever it was found."""

import os
import subprocess
import sys

import pytest
import quorvex


def skip_under_sanitizer():
    if "asan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("an address-space limit starves the sanitizer's own shadow memory")


def run_child(script, *args, timeout):
    """Runs the script at `script` with `args` in a child process; its completed run."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(os.path.dirname(os.path.abspath(quorvex.__file__)))] + [p for p in [env.get("PYTHONPATH")] if p])
    return subprocess.run([sys.executable, str(script), *map(str, args)], capture_output=True, text=True,
                          timeout=timeout, env=env)
