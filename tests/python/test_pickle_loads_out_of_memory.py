"""Loads of a graph's pickle that run out of memory part-way, under a sweep of address-space limits:
the load itself, and a loaded state whose lists are still to be made handed to a graph that holds
edges of its own. Whatever the limit, the load raises MemoryError or gives the graph a load that
never ran short gives (nodes, edges, keys, data, rows and their orders, counters, records), and a
graph given the state is as before (MemoryError) or as the loaded one; the process never ends."""

import os

import pytest

from memory_limit_children import run_child, skip_under_sanitizer

CHILD = r"""
import ctypes, pickle, resource, sys
ctypes.CDLL(None).mallopt(-3, 1 << 16)
sys.path.insert(0, sys.argv[3])
from quorvex import _qvx
from graph_pictures import records
extra_kib, cls = int(sys.argv[1]), getattr(_qvx, sys.argv[2])
multi = cls.__name__.startswith("Multi")

def picture(G):
    es = G.edges(keys=True, data=True) if multi else G.edges(data=True)
    rows = [(x, list(G.adj[x])) for x in G]
    if G.is_directed():
        rows.append([(x, list(G.pred[x])) for x in G])
    return [list(G.nodes(data=True)), [tuple(e) for e in es], rows, G.nodes_seq, G.edges_seq, records(G)]

G = cls()
G.add_nodes_from((i, {"c": i % 3}) if i % 7 == 0 else i for i in range(800))
G.add_edges_from((i % 800, (i * 7 + 1) % 800) for i in range(8000))
G.add_edges_from((i, i + 1, {"w": i}) for i in range(0, 800, 5))
for _ in G.edges(data=True):
    pass
data = pickle.dumps(G, 5)
want = picture(pickle.loads(data))

def target():
    H = cls()
    H.add_edge("kept", "as it was", w=1)
    return H

H = target()
before_h = picture(H)
K = target()
K.__setstate__(pickle.loads(pickle.dumps(G.__reduce_ex__(5)[2], 5)))
want_h = picture(K)
del K
state = pickle.loads(pickle.dumps(G.__reduce_ex__(5)[2], 5))

def vm_size():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))

hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (vm_size() + (extra_kib << 10), hard))
out = []
try:
    L = pickle.loads(data)
    out.append("loaded")
except MemoryError:
    L = None
    out.append("MemoryError")
try:
    H.__setstate__(state)
    out.append("set")
except MemoryError:
    out.append("MemoryError")
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
ok_l = L is None or picture(L) == want
ok_h = picture(H) == (want_h if out[1] == "set" else before_h)
print(out[0], out[1], ok_l, ok_h)
"""


@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_a_load_running_out_of_memory_leaves_no_graph_half_made(cls, tmp_path):
    skip_under_sanitizer()
    script = tmp_path / "load.py"
    script.write_text(CHILD)
    here = os.path.dirname(os.path.abspath(__file__))
    runs = []
    for extra_kib in list(range(0, 2048, 128)) + list(range(2048, 32768, 2048)):
        run = run_child(script, extra_kib, cls, here, timeout=120)
        assert run.returncode == 0, (extra_kib, run.stderr[-3000:])
        runs.append((extra_kib, *run.stdout.split()))
        if runs[-1][1:3] == ("loaded", "set"):
            break
    if not any("MemoryError" in r for r in runs):
        pytest.skip("no address-space limit stopped the load here")
    bad = [r for r in runs if r[3:] != ("True", "True")]
    assert bad == [], runs
    assert runs[-1][1:3] == ("loaded", "set"), runs
