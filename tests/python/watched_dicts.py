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


# A graph G whose one edge (1, 2) was written after the last sync, the write still pending in the watch.
PENDING_EDGE_WRITE = """
G = q.Graph()
G.add_edge(1, 2, w=1)
G.get_edge_data(1, 2)
G._qvx_sync_edge_attrs_to_inner()
G.get_edge_data(1, 2)["w"] = 5   # pending in the watch
"""


def run_with_watched_dicts(*bodies):
    """Runs the `bodies` one after the other after the registration; returns the lines they printed
    (stderr on failure)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    script = REGISTER + "".join(textwrap.dedent(b) for b in bodies)
    r = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return r.stdout.splitlines()
