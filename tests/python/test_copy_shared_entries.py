"""Copies share their source's edge entries until one side changes them. Seeded graphs of all four
classes (parallel edges of different weights, self-loops, removals) are copied, the copies copied
again, and then edited in turn on any side by every kind of edge edit, hostile keys and values
included; each side is held against a reference built item by item at the moment it split off and
given the same edits: nodes, edges, keys, data and their orders and counter steps (rows are left out: an item-by-item build lists them in edge order). An untouched copy shares the entries; a side whose edges changed shares them with nobody. Memory
running out when a shared side first changes leaves both sides as they were."""

import os
import random

import pytest

from graph_pictures import built_item_by_item
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def random_graph(cls, rng):
    G = cls()
    n = rng.choice([3, 8, 25, 60])
    G.add_nodes_from(range(n))
    for _ in range(rng.randrange(1, 4 * n)):
        u = rng.randrange(n)
        v = u if rng.random() < 0.05 else rng.randrange(n)
        G.add_edge(u, v, w=rng.random())
        if G.is_multigraph() and rng.random() < 0.4:
            G.add_edge(u, v, w=-1.0 - rng.random())
    for _ in range(n // 5):
        u, v = rng.randrange(n), rng.randrange(n)
        if G.has_edge(u, v):
            G.remove_edge(u, v)
    return G, n


def summary(G):
    if G.is_multigraph():
        edges = [(u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]
    else:
        edges = [(u, v, dict(d)) for u, v, d in G.edges(data=True)]
    return list(G.nodes(data=True)), edges


class BadHash:
    def __hash__(self):
        raise ValueError("no hash")


class BadEq:
    """Hashes as the node 0 does and refuses every comparison."""

    def __hash__(self):
        return hash(0)

    def __eq__(self, other):
        raise ValueError("no comparison")


BAD_EQ = BadEq()  # one object: the summaries compare it by identity
SELF_REF = []
SELF_REF.append(SELF_REF)


def some_edge(G, rng):
    edges = list(G.edges(keys=True) if G.is_multigraph() else G.edges)
    return edges[rng.randrange(len(edges))] if edges else None


def edit(G, rng, n, kind):
    """One edit chosen by `kind`, its choices drawn from `rng`: the outcome (None or the class of
    the exception raised), the same for a graph and its reference given the same draws."""
    u, v, w = rng.randrange(n + 2), rng.randrange(n), rng.random()
    e = some_edge(G, rng)
    try:
        if kind == 0:
            G.add_edge(u, v, w=w)
        elif kind == 1:
            G.add_edges_from([(rng.randrange(n), rng.randrange(n), {"w": rng.random()}) for _ in range(3 * n)])
        elif kind == 2:
            G.add_weighted_edges_from([(rng.randrange(n), rng.randrange(n), rng.random()) for _ in range(n)])
        elif kind == 3 and e is not None:
            G.remove_edge(*e)
        elif kind == 4:
            G.remove_edges_from([some_edge(G, rng) for _ in range(3)] if G.number_of_edges() else [])
        elif kind == 5 and e is not None:
            # Through the live edge dict, read back by a native reader (the sync pass).
            (G[e[0]][e[1]][e[2]] if G.is_multigraph() else G[e[0]][e[1]])["w"] = w
            G.size(weight="w")
        elif kind == 6 and e is not None:
            G.edges[e].update(tag=f"t{u}", w=-w)
        elif kind == 7:
            G.remove_nodes_from([u, v])
        elif kind == 8:
            G.add_node(u, x=w)
            G.add_edge(u, u, w=w)  # a self-loop
        elif kind == 9:
            G.clear_edges() if rng.random() < 0.5 else G.clear()
        elif kind == 10:
            G.update(edges=[(u, v, {"w": w}), (v, u, {"w": -w})])
        elif kind == 11:
            G.add_edge(u, v, w=SELF_REF)
        elif kind == 12:
            G.add_edge(BAD_EQ, v, w=w)
        elif kind == 13:
            if G.is_multigraph():
                G.add_edge(u, v, key=BadHash(), w=w)
            else:
                G.add_edge(BadHash(), v, w=w)
        elif kind == 14 and G.is_multigraph():
            G.add_edge(u, v, key=rng.randrange(3), w=w)  # a key given: new, or the data merged
    except Exception as exc:  # noqa: BLE001 - the outcome is compared, not judged
        return type(exc)
    return None


class Side:
    """A graph and the reference it is held against since it split off."""

    def __init__(self, G):
        self.G = G
        self.R = built_item_by_item(G)
        self.G.drain_decision_records()
        self.R.drain_decision_records()
        self.seq = (G.nodes_seq, G.edges_seq, self.R.nodes_seq, self.R.edges_seq)

    def check(self, what):
        assert summary(self.G) == summary(self.R), what
        g_steps = (self.G.nodes_seq - self.seq[0], self.G.edges_seq - self.seq[1])
        r_steps = (self.R.nodes_seq - self.seq[2], self.R.edges_seq - self.seq[3])
        assert g_steps == r_steps, what


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_edits_on_either_side_of_a_copy_stay_there(cls, hooks):
    shared = hooks.edge_entries_shared
    for seed in range(60):
        rng = random.Random(seed)
        G, n = random_graph(cls, rng)
        sides = [Side(G)]
        H = G.copy()  # no node removed yet: the copy keeps the source's slots and entries
        if H.number_of_edges():
            assert shared((H, G)), seed
        sides.append(Side(H))
        for step in range(40):
            if rng.random() < 0.2 and len(sides) < 5:
                src = sides[rng.randrange(len(sides))]
                H = src.G.copy()
                sides.append(Side(H))
            else:
                side = sides[rng.randrange(len(sides))]
                kind = rng.randrange(15)
                state = rng.getstate()
                # (Data written through a live edge dict may wait on the Python side.)
                edges_before = list(side.G.edges)
                got = edit(side.G, rng, n, kind)
                rng.setstate(state)
                assert edit(side.R, rng, n, kind) == got, (seed, step, kind)
                if list(side.G.edges) != edges_before:
                    for other in sides:
                        if other is not side:
                            assert not shared((side.G, other.G)), (seed, step, kind)
            for i, s in enumerate(sides):
                s.check((seed, step, i))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_a_side_dropped_leaves_the_other_whole(cls):
    for seed in range(20):
        rng = random.Random(500 + seed)
        G, n = random_graph(cls, rng)
        source_want = summary(G)
        H = G.copy()
        K = H.copy()
        want = summary(H)  # (a copy may list its rows in another order than its source)
        if seed % 2:
            del G
            H.add_edge(0, 1, w=9.0)
            assert summary(K) == want, seed
            del H
        else:
            del H
            assert summary(G) == source_want and summary(K) == want, seed
            G.clear()
        assert summary(K) == want, seed
        K.add_edge(1, 2, w=1.5)
        assert summary(K) != want, seed


OUT_OF_MEMORY_ON_FIRST_CHANGE = r"""
import random, resource, sys
from quorvex import _qvx
cls = getattr(_qvx, sys.argv[2])
op = sys.argv[3]
rng = random.Random(7)
n, m = 20000, 300000
G = cls()
G.add_nodes_from(range(n))
G.add_weighted_edges_from((rng.randrange(n), rng.randrange(n), rng.random()) for _ in range(m))
def picture(X):
    edges = list(X.edges(data=True))
    return (X.number_of_nodes(), X.number_of_edges(), X.size(weight="weight"), edges[:50], edges[-50:],
            list(X.degree())[::97])
u, v = list(G.edges)[len(G.edges) // 2][:2]
def change(X):
    if op == "remove_edge":
        X.remove_edge(u, v)
    elif op == "remove_node":
        X.remove_node(u)
    else:
        X.remove_nodes_from([u, v])
want = picture(G)
H = G.copy()
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (int(sys.argv[1]) << 20), hard))
try:
    change(H)
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
R = G.copy()  # made after the limit, so that the memory its change freed cannot serve H's
change(R)
after = picture(R)
ok = picture(G) == want and picture(H) == (want if err else after)
if err:
    change(H)
    ok = ok and picture(H) == after and picture(G) == want
print(err, ok)
"""


@pytest.mark.parametrize("op", ["remove_edge", "remove_node", "remove_nodes_from"])
@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_memory_running_out_on_the_first_change_leaves_both_sides(cls, op, tmp_path):
    # The limits step through the copies a first change makes (the edge entries, then their
    # buckets): a removal that changed rows or counts before a later copy failed was caught only
    # between them.
    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "first_change.py"
    script.write_text(OUT_OF_MEMORY_ON_FIRST_CHANGE)
    refused = 0
    for extra_mib in (0, 2, 4, 6, 8, 12):
        run = run_child(script, extra_mib, cls, op, timeout=120)
        assert run.returncode == 0, (extra_mib, run.stderr[-2000:])
        err, ok = run.stdout.split()
        assert ok == "True", (extra_mib, run.stdout)
        refused += err == "MemoryError"
    if not refused:
        pytest.skip("no address-space limit stopped the first change here")
