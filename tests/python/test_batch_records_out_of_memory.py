"""Bulk paths of the four classes whose decision record needs memory after their edges went in: a
graph whose ledger ring is full (its next record grows the ring by a large block) takes a small
batch under a sweep of address-space limits. Whatever the limit, the graph is either as before the
batch or as a graph that never ran short left it: nodes, edges, keys, data and their orders, the
counter steps and the decision records (kinds, actions and evidence; clocks aside). The edges and
their records always agree. Each child sets its own address-space limit."""

import os

import pytest

from memory_limit_children import run_child, skip_under_sanitizer

CHILD = r"""
import resource, sys
from quorvex import _qvx
extra_kib, cls_name, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cls = getattr(_qvx, cls_name)
multi = cls_name.startswith("Multi")
RING = 4096  # records that fill the ledger's ring exactly (it doubles from 16 slots)
n = 64

def start():
    G = cls()
    G.drain_decision_records()
    for i in range(RING):  # one add_node record each
        G.add_node(i)
    return G

items = {
    "pairs": [(i % n, (i * 7 + 1) % n) for i in range(40)],
    "string pairs": [(f"s{i % 9}", f"t{i % 5}") for i in range(40)],
    "data": [(i % n, (i * 5 + 2) % n, {"w": i % 3 - 0.5}) for i in range(40)],
    "weighted": [(i % n, (i * 3 + 1) % n, i % 7 - 2.5) for i in range(40)],
    "keyed": [(i % n, (i * 11 + 3) % n, i % 4) for i in range(40)],
    "string weighted": [(f"s{i % 9}", f"t{i % 5}", i % 7 - 2.5) for i in range(40)],
    "nodes": [f"x{i}" for i in range(40)],
    "range nodes": range(100),  # the decimal names, some of them present
    "node data": [(f"x{i % 30}", {"c": i % 3}) for i in range(40)],
    "update": [(i % n, f"t{i % 5}", {"w": i % 3}) for i in range(40)],
}[path]

def add(G):
    if path.endswith("weighted"):
        G.add_weighted_edges_from(items)
    elif "node" in path:
        G.add_nodes_from(items)
    elif path == "update":
        G.update(edges=items, nodes=[f"y{i}" for i in range(20)])
    else:
        G.add_edges_from(items)

def picture(G):
    edges = G.edges(keys=True, data=True) if multi else G.edges(data=True)
    records = [(r["operation"], r["action"], repr(r["evidence"])) for r in G.drain_decision_records()]
    return [list(G.nodes(data=True)), [(e[:-1], dict(e[-1])) for e in edges], dict(G.degree()),
            G.nodes_seq, G.edges_seq, G.number_of_edges(), records]

G = start()
before = picture(start())  # an equal graph's, so the graph itself keeps its full ring
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (extra_kib << 10), hard))
try:
    add(G)
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
try:
    got = picture(G)
    R = start()
    add(R)
    after = picture(R)
    state = "after" if got == after else "before" if got == before else "neither"
    # The walks and the counts agree with each other whatever the state.
    walked = list(G.edges(keys=True) if multi else G.edges())
    agree = len(walked) == G.number_of_edges() and all(G.has_edge(*e) for e in walked)
    print(err, state, agree)
except BaseException as e:  # a broken invariant is no Exception
    print(err, type(e).__name__, "-")
"""

# The batches that go in item by item make each item's record room before the item goes in: the
# first item's record grows the full ring, so memory running out there leaves the graph as before.
PATHS = ["pairs", "string pairs", "data", "weighted", "string weighted", "nodes", "range nodes", "node data", "update"]
CASES = [(c, p) for c in ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"] for p in PATHS]
CASES += [("MultiGraph", "keyed"), ("MultiDiGraph", "keyed")]
# Limits above the child's size when the batch starts, in KiB: the ring's growth takes some 2 MiB,
# the batch's own room far less.
LIMITS = list(range(0, 3072, 128))


@pytest.mark.parametrize("cls, path", CASES)
def test_a_batch_whose_record_runs_out_of_memory_is_wholly_in_or_out(cls, path, tmp_path):
    skip_under_sanitizer()
    script = tmp_path / "batch_records.py"
    script.write_text(CHILD)
    runs = []
    for extra_kib in LIMITS:
        run = run_child(script, extra_kib, cls, path, timeout=120)
        assert run.returncode == 0, run.stderr
        runs.append((extra_kib, *run.stdout.split()))
    if not any(r[1] == "MemoryError" for r in runs):
        pytest.skip("no address-space limit stopped the batch here")
    # A batch stopped by memory leaves the graph as before; one that ran leaves it as after.
    bad = [r for r in runs if r[3] != "True" or r[2] != ("before" if r[1] == "MemoryError" else "after")]
    assert bad == [], [" ".join(map(str, r)) for r in runs]


REPLAY_CHILD = r"""
import json, sys
from quorvex import _qvx
from memory_limit_children import call_under_limit
extra_kib, cls_name, op, losses, short = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
cls = getattr(_qvx, cls_name)
RING, n = 4096, 64
# Losses under which the gate refuses self-loops and passes other edges.
LOSSES = {"default": None, "refuse loops": {"allow_false_negative": 1.0, "validate_cost": 0.1, "reject_false_positive": 1.0}}

def with_losses(G):
    if LOSSES[losses] is not None:
        state = G.__getstate__()
        policy = json.loads(state["runtime_policy"])
        policy["loss_matrix"] = LOSSES[losses]
        state["runtime_policy"] = json.dumps(policy)
        G.__setstate__(state)
    return G

def add_one(G, it):
    try:
        G.add_edge(it[0], it[1], **(it[2] if len(it) > 2 else {}))
    except Exception:
        return False
    return True

def start():
    # Edges with data and parallel edges of other weights, a self-loop last (refused under the
    # refusing losses), then add_node records up to `short` below the full ring.
    G = with_losses(cls())
    for i in range(50):
        add_one(G, (i % n, (i * 7 + 1) % n, {"w": i % 4 - 1.5}))
    add_one(G, (5, 5, {"w": 2.5}))
    for i in range(RING - short - len(G.decision_records())):
        G.add_node(1000 + i)
    return G

other_items = [(i % n, (i * 3 + 2) % n, {"c": i}) for i in range(25)] + [(6, 6), (7, 8)]
BATCHES = {"edges of a graph": other_items, "loops batch": [(3, 4), (6, 6), (7, 8)]}

def run(G):
    multi = G.is_multigraph()
    if op == "copy": return G.copy()
    if op == "to_directed": return G.to_directed()
    if op == "to_undirected": return G.to_undirected()
    if op == "subgraph": return G.subgraph(list(range(0, n, 2)) + [5, 1000]).copy()
    if op == "edge_subgraph": return G.edge_subgraph(list(G.edges(keys=True) if multi else G.edges())[::2]).copy()
    if op in BATCHES: G.add_edges_from(BATCHES[op]); return None
    H = with_losses(cls())
    H.add_edges_from([("a", "b"), ("b", "b")] if op == "union" else [(1, 2, {"x": 1}), (9, 9)])
    return getattr(_qvx, op)(G, H)

def picture(G):
    if G is None:
        return None
    es = G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True)
    records = [(r["operation"], r["action"], repr(r["evidence"])) for r in G.decision_records()]
    return [list(G.nodes(data=True)), [(e[:-1], dict(e[-1])) for e in es], dict(G.degree()),
            G.nodes_seq, G.edges_seq, G.number_of_edges(), records]

def outcome(G):
    try:
        return "ok", picture(run(G))
    except MemoryError:
        raise
    except Exception as e:
        return type(e).__name__, str(e)

G = start()
before = picture(G)
got = []
err = call_under_limit(lambda: got.append(outcome(G)), extra_kib)
try:
    now = picture(G)
    R = start()
    want = outcome(R)
    if not err:
        state = "after" if (now, got[0]) == (picture(R), want) else "neither"
    elif now == before:
        state = "before"
    else:
        # A batch that goes in item by item may stop between items: as add_edge left them.
        state = "neither"
        for j in range(1, len(BATCHES.get(op, [])) + 1):
            P = start()
            for it in BATCHES[op][:j]:
                if not add_one(P, it):
                    break
            if picture(P) == now:
                state = "before"
    print(err, state, True)
except BaseException as e:  # a broken invariant is no Exception
    print(err, type(e).__name__, "-")
"""

REPLAYS = ["copy", "to_directed", "to_undirected", "subgraph", "edge_subgraph", "edges of a graph", "loops batch"]
REPLAY_CASES = [(c, op) for c in ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"] for op in REPLAYS]
REPLAY_CASES += [(c, op) for c in ["Graph", "DiGraph"] for op in ["union", "compose", "difference", "intersection"]]


@pytest.mark.parametrize("losses", ["default", "refuse loops"])
@pytest.mark.parametrize("short", [0, 1])
@pytest.mark.parametrize("cls, op", REPLAY_CASES)
def test_a_replay_or_a_refusing_batch_whose_record_runs_out_is_wholly_in_or_out(cls, op, losses, short, tmp_path):
    # Replays into a new graph (copies, conversions, subgraphs, operators) and batches under losses
    # whose gate refuses self-loops write their records, and the gate's refusal, after the edges:
    # their room is made before the first edge goes in. A ring `short` of full: the first record, or
    # the second, grows it.
    from memory_limit_children import sweep_runs

    skip_under_sanitizer()
    script = tmp_path / "replay_records.py"
    script.write_text(REPLAY_CHILD)
    runs = sweep_runs(script, range(0, 3072, 256), cls, op, losses, short, timeout=120, what="replay")
    bad = [r for r in runs if r[3] != "True" or r[2] != ("before" if r[1] == "MemoryError" else "after")]
    assert bad == [], [" ".join(map(str, r)) for r in runs]
