"""Multigraph induced subgraphs that run out of memory part-way: the call raises MemoryError or gives
the whole subgraph, the parent is left as it was (edges, records, revision), and once memory is back
the same call gives what it gives on a graph that never ran short. Each child sets its own
address-space limit."""

import pytest

from memory_limit_children import run_child, skip_under_sanitizer

SUBGRAPH_OUT_OF_MEMORY = r"""
import random, resource, sys
sys.path.insert(0, sys.argv[4])
from quorvex import _qvx
extra_mib, cls, mode = int(sys.argv[1]), getattr(_qvx, sys.argv[2]), sys.argv[3]
n = 40000

def build():
    rnd = random.Random(5)
    G = cls()
    G.add_nodes_from(range(n))
    pairs = list({(rnd.randrange(n), rnd.randrange(n)) for _ in range(8 * n)})
    if mode == "parallel edges":
        pairs += [(u, v, {"w": rnd.random()}) for u, v in pairs[: n // 2]]
    G.add_edges_from(pairs)
    return G

def picture(G):
    return list(G.edges(keys=True, data=True)), [list(G[x]) for x in list(G)[::97]], list(G)

def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]

half = list(range(0, n, 2))
G = build()
before = (picture(G), records(G), G._qvx_revision())
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (extra_mib << 20), hard))
try:
    S = G.subgraph(half)
    err = None
except MemoryError:
    S, err = None, "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
try:
    parent_kept = (picture(G), records(G), G._qvx_revision()) == before
    R = build().subgraph(half)
    whole = err is not None or (picture(S), records(S), S._qvx_revision()) == (picture(R), records(R), R._qvx_revision())
    again = G.subgraph(half)
    same_again = (picture(again), records(again), again._qvx_revision()) == (picture(R), records(R), R._qvx_revision())
    print(err, parent_kept, whole, same_again)
except BaseException as e:  # a broken invariant is no Exception
    print(err, "-", type(e).__name__, "-")
"""


@pytest.mark.parametrize("cls", ["MultiGraph", "MultiDiGraph"])
@pytest.mark.parametrize("mode", ["one edge a pair", "parallel edges"])
def test_a_subgraph_running_out_of_memory_leaves_its_parent_as_it_was(cls, mode, tmp_path):
    import os

    skip_under_sanitizer()
    script = tmp_path / "subgraph_oom.py"
    script.write_text(SUBGRAPH_OUT_OF_MEMORY)
    here = os.path.dirname(os.path.abspath(__file__))
    runs = []
    for extra_mib in (4, 12, 20, 28, 36, 44, 52, 64):
        run = run_child(script, extra_mib, cls, mode, here, timeout=240)
        assert run.returncode == 0, run.stderr
        runs.append((extra_mib, *run.stdout.split()))
    if not any(r[1] == "MemoryError" for r in runs):
        pytest.skip("no address-space limit stopped the subgraph here")
    assert [r for r in runs if r[2:] != ("True", "True", "True")] == [], [" ".join(map(str, r)) for r in runs]
