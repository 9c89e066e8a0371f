"""Scripts that register a watched edge dict class run in a fresh interpreter: the registration is
once per process, so doing it here would change every later test."""

import os
import subprocess
import sys
import textwrap

REGISTER = """
import quorvex._qvx as q

class EdgeDict(dict):
    def __setitem__(self, key, value):
        super().__setitem__(key, value)
        self._qvx_watch.note(self)

q._set_edge_attr_dict_class(EdgeDict)
"""


def run_with_watched_dicts(body):
    """Runs `body` after the registration; returns the lines it printed (stderr on failure)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    script = REGISTER + textwrap.dedent(body)
    r = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return r.stdout.splitlines()
