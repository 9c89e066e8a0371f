"""A MultiGraph absorbed from a Graph (multigraph_absorb_graph, MultiGraph(G)) leaves its rows to be
made on first need. Each reader or writer from a table touches a fresh result first (and a copy made
before anything was read, which carries the pending rows), then both are held against the per-item
build: what the call returns, nodes, rows with their keys and orders, edge data, counter steps,
records, revisions and mirrors. Readers on many threads share one fresh result with the interpreter
lock released; memory running out on the first need leaves the graph whole."""

import json
import os
import pickle
import random
import threading
import zlib

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture
from test_keyed_absorbs import _bare_source, _source

NAME = "multigraph_absorb_graph"


def absorbed(G):
    M = q.MultiGraph()
    return M if q.multigraph_absorb_graph(M, G) else None


def some(G, k):
    nodes = list(G)
    return nodes[k % len(nodes)] if nodes else 0


def edge(G, k):
    edges = list(G.edges(keys=True))
    return edges[k % len(edges)] if edges else None


def shown(G):
    nodes = list(G)
    return (
        list(G.nodes(data=True)),
        [(x, [(y, list(G[x][y].items())) for y in G[x]]) for x in nodes],
        list(G.edges(keys=True, data=True)),
        list(G.degree()),
    )


def sorted_sets(parts):
    return sorted(sorted(map(repr, p)) for p in parts)


def outcome(touch, X, k):
    """What the call returns, or the error it raises (type and text)."""
    try:
        return touch(X, k)
    except Exception as e:  # the same refusal on both sides is part of the answer
        return ("raised", type(e).__name__, str(e))


# (name, call(G, k) -> a result compared between the graphs)
FIRST_TOUCHES = [
    ("adjacency view", lambda G, k: [(u, dict(G[some(G, k)][u])) for u in G[some(G, k)]]),
    ("neighbors", lambda G, k: list(G.neighbors(some(G, k)))),
    ("adj items", lambda G, k: [(u, list(nb)) for u, nb in G.adj.items()]),
    ("adjacency()", lambda G, k: [(u, list(nb)) for u, nb in G.adjacency()]),
    ("degree of one", lambda G, k: G.degree(some(G, k))),
    ("degree weighted", lambda G, k: list(G.degree(weight="w"))),
    ("edges keys data", lambda G, k: list(G.edges(keys=True, data=True))),
    ("edges of a node", lambda G, k: list(G.edges(some(G, k), keys=True))),
    ("has_edge keyed", lambda G, k: [G.has_edge(some(G, k + i), some(G, k // 3 + i), 0) for i in range(5)]),
    ("has_edge", lambda G, k: [G.has_edge(some(G, k + i), some(G, k // 3 + i)) for i in range(5)]),
    ("number_of_edges of pairs", lambda G, k: [G.number_of_edges(some(G, k + i), some(G, k // 3 + i)) for i in range(5)]),
    ("get_edge_data", lambda G, k: [G.get_edge_data(*e[:2]) for e in [edge(G, k + i) for i in range(3)] if e]),
    ("size weighted", lambda G, k: G.size(weight="w")),
    ("isolates", lambda G, k: list(q.isolates(G))),
    ("connected components", lambda G, k: sorted_sets(q.connected_components(G))),
    ("bfs", lambda G, k: list(q.bfs_edges(G, some(G, k))) if len(G) else None),
    ("shortest path lengths", lambda G, k: sorted(q.single_source_shortest_path_length(G, some(G, k)).items(), key=repr) if len(G) else None),
    ("dijkstra", lambda G, k: sorted(q.single_source_dijkstra_path_length(G, some(G, k), weight="w").items(), key=repr)
     if len(G) and all(d >= 0 for *_, d in G.edges(data="w", default=1)) else None),
    ("triangles", lambda G, k: sorted(q.triangles(G).items(), key=repr)),
    ("is_eulerian", lambda G, k: q.is_eulerian(G)),
    ("cycle_basis", lambda G, k: sorted_sets(q.cycle_basis(G))),
    ("copy", lambda G, k: shown(G.copy())),
    ("pickle", lambda G, k: shown(pickle.loads(pickle.dumps(G)))),
    ("subgraph copy", lambda G, k: shown(G.subgraph(list(G)[::2]).copy())),
    ("subgraph view", lambda G, k: shown(G.subgraph(list(G)[1::2]))),
    ("edge_subgraph", lambda G, k: shown(G.edge_subgraph(list(G.edges(keys=True))[::3]).copy())),
    ("to_directed", lambda G, k: sorted(map(repr, G.to_directed().edges(keys=True, data=True)))),
    ("to Graph", lambda G, k: list(q.Graph(G).edges(data=True))),
    ("MultiGraph of it", lambda G, k: shown(q.MultiGraph(G))),
    ("add_edge", lambda G, k: G.add_edge(some(G, k), some(G, k // 3), w=1.5)),
    ("add_edge keyed parallel", lambda G, k: (G.add_edge(some(G, k), some(G, k // 3), key="p", w=4.0), G.add_edge(some(G, k), some(G, k // 3)))),
    ("add_edge new node", lambda G, k: G.add_edge(some(G, k), "new")),
    ("self-loop", lambda G, k: G.add_edge(some(G, k), some(G, k))),
    ("add_edges_from", lambda G, k: G.add_edges_from([(some(G, k + i), some(G, k // 5 + 2 * i)) for i in range(6)])),
    ("add_weighted_edges_from", lambda G, k: G.add_weighted_edges_from([(some(G, k), "new", 2.0), ("new", some(G, k), 3.0)])),
    ("remove_edge keyed", lambda G, k: G.remove_edge(*edge(G, k)) if G.number_of_edges() else None),
    ("remove_edge keyless", lambda G, k: G.remove_edge(*edge(G, k)[:2]) if G.number_of_edges() else None),
    ("remove_edges_from", lambda G, k: G.remove_edges_from(list(G.edges(keys=True))[k % 3 :: 3])),
    ("remove_node", lambda G, k: G.remove_node(some(G, k)) if len(G) else None),
    ("remove_nodes_from many", lambda G, k: G.remove_nodes_from(list(G)[k % 3 :: 2])),
    ("remove_nodes_from, then add back", lambda G, k: (G.remove_nodes_from([some(G, k), some(G, k // 7)]), G.add_edge(some(G, k // 11), some(G, k)))),
    ("clear_edges, then add", lambda G, k: (G.clear_edges(), G.add_edge(some(G, k), some(G, k // 3)))),
    ("clear, then add", lambda G, k: (G.clear(), G.add_edge(1, 2))),
    ("update", lambda G, k: G.update(edges=[(some(G, k), some(G, k // 3)), (some(G, k // 3), some(G, k))])),
    ("add_nodes_from", lambda G, k: G.add_nodes_from(["new", "new2"])),
    ("add_node then read", lambda G, k: (G.add_node("new"), list(G["new"]), list(G[some(G, k)]))),
    ("edge data then native read", lambda G, k: (G[edge(G, k)[0]][edge(G, k)[1]][edge(G, k)[2]].update(w=9.0), G.size(weight="w")) if G.number_of_edges() else None),
]


@pytest.mark.parametrize("touch_name,touch", FIRST_TOUCHES, ids=[t[0] for t in FIRST_TOUCHES])
def test_first_touch_of_a_fresh_absorb_matches_the_per_item_build(touch_name, touch, hooks):
    pending_seen = 0
    for seed in range(16):
        rng = random.Random(zlib.crc32(touch_name.encode()) % 1000 * 100 + seed)
        G = (_bare_source if seed % 2 else _source)(rng, q.Graph)
        got = absorbed(G)
        want = hooks.per_item_conversion(G, NAME)
        assert (got is None) == (want is None)
        if got is None:
            continue
        early = got.copy()
        early_want = want.copy()
        if G.number_of_edges():
            # Every source here is placed in one go (none holds a refused map): its rows wait.
            assert hooks.multigraph_rows_pending(got) and hooks.multigraph_rows_pending(early), seed
            pending_seen += 1
        assert not hooks.multigraph_rows_pending(want)
        k = rng.randrange(1 << 20)
        for X, R in ((got, want), (early, early_want)):
            seq = (X.nodes_seq, X.edges_seq, R.nodes_seq, R.edges_seq)
            assert outcome(touch, X, k) == outcome(touch, R, k), (touch_name, seed)
            assert (X.nodes_seq - seq[0], X.edges_seq - seq[1]) == (R.nodes_seq - seq[2], R.edges_seq - seq[3])
            assert keyed_picture(X, hooks) == keyed_picture(R, hooks), (touch_name, seed)
            assert hooks.store_revision(X) == hooks.store_revision(R), (touch_name, seed)
            assert not hooks.multigraph_rows_pending(X)
    assert pending_seen >= 8


@pytest.mark.parametrize("seed", range(120))
def test_copies_of_a_fresh_absorb_and_the_absorb_edited_in_turn_stay_apart(seed, hooks):
    """A fresh absorb and copies of it (made while its rows wait, and copies of those) are edited in
    turn beside per-item builds: each side ends as its own build."""
    rng = random.Random(9000 + seed)
    G = (_bare_source if seed % 2 else _source)(rng, q.Graph)
    got = absorbed(G)
    if got is None:
        return
    sides = [(got, hooks.per_item_conversion(G, NAME))]
    for _ in range(8):
        X, R = rng.choice(sides)
        if rng.random() < 0.35:
            sides.append((X.copy(), R.copy()))
            continue
        k = rng.randrange(1 << 20)
        u, v = some(R, k), some(R, k // 13)
        op = rng.randrange(5)
        for Y in (X, R):
            if op == 0:
                Y.add_edge(u, v, w=k % 7)
            elif op == 1 and Y.has_edge(u, v):
                Y.remove_edge(u, v)
            elif op == 2 and len(Y) > 1:
                Y.remove_node(u)
            elif op == 3:
                Y.add_edge(u, v, key="x", w=-1)
            else:
                Y.add_edges_from([(v, u), (u, u)])
    for i, (X, R) in enumerate(sides):
        assert shown(X) == shown(R), (seed, i)
        assert hooks.store_revision(X) == hooks.store_revision(R), (seed, i)


PARALLEL_READERS = [
    lambda G: sorted_sets(q.connected_components(G)),
    lambda G: sorted(q.single_source_shortest_path_length(G, 3).items()),
    lambda G: sorted(q.single_source_dijkstra_path_length(G, 5, weight="w").items()),
    lambda G: sorted(q.triangles(G).items()),
    lambda G: list(G.degree()),
    lambda G: list(q.bfs_edges(G, 7)),
]


def test_readers_on_many_threads_of_one_fresh_absorb_agree(hooks):
    for seed in range(4):
        rng = random.Random(seed)
        G = q.Graph()
        n = 3000
        G.add_nodes_from(range(n))
        G.add_edges_from((rng.randrange(n), rng.randrange(n) if rng.random() < 0.8 else rng.randrange(8)) for _ in range(30000))
        if seed % 2:
            for u, v in list(G.edges())[::7]:
                G[u][v]["w"] = rng.random()
        R = hooks.per_item_conversion(G, NAME)
        want = [f(R) for f in PARALLEL_READERS]
        H = absorbed(G)
        assert hooks.multigraph_rows_pending(H)
        got = [None] * (2 * len(PARALLEL_READERS))
        start = threading.Barrier(len(got))

        def run(i):
            start.wait()
            got[i] = PARALLEL_READERS[i % len(PARALLEL_READERS)](H)

        threads = [threading.Thread(target=run, args=(i,)) for i in range(len(got))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert got == want + want, seed
        assert shown(H) == shown(R), seed
        assert hooks.store_revision(H) == hooks.store_revision(R), seed


FIRST_NEED_OUT_OF_MEMORY = r"""
import json, random, resource, sys
sys.path.insert(0, sys.argv[1])
from quorvex import _qvx as q
from hooks import load_hooks
hooks = load_hooks()
op = sys.argv[3]
rng = random.Random(11)
n, m = 20000, 100000
G = q.Graph()
G.add_nodes_from(range(n))
G.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(m))
u, v = list(G.edges())[m // 2]
def touch(X):
    if op == "degree":
        return sum(d for _, d in X.degree())
    if op == "adj":
        A = X.adj
        return [list(A[x]) for x in (u, v, 0)]
    if op == "components":
        return len(list(q.connected_components(X)))
    if op == "add_edge":
        X.add_edge(u, "new")
    elif op == "remove_edge":
        X.remove_edge(u, v, key=0)
    elif op == "copy":
        return len(list(X.copy()[v]))
    return None
def picture(X):
    return (X.number_of_nodes(), X.number_of_edges(), list(X.edges(keys=True))[:40], list(X.edges(keys=True))[-40:])
def full(X):
    A = X.adj
    return picture(X) + ([list(A[x]) for x in (u, v, 0)], list(X.degree())[::101], hooks["store_revision"](X))
def fresh():
    H = q.MultiGraph()
    assert q.multigraph_absorb_graph(H, G)
    return H
H = fresh()
R = fresh()
assert hooks["multigraph_rows_pending"](H)
want = full(R)
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (int(sys.argv[2]) << 20), hard))
try:
    got = touch(H)
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
still = hooks["multigraph_rows_pending"](H)
r_got = touch(R)
after = full(R)
if err:
    # Whole: as it was (rows still waiting unless made before the change ran out), but for the new
    # node an edge to it may have added before memory ran out.
    ok = picture(H)[1:] == want[1:4] and set(H) - set(G) <= {"new"}
    ok = ok and touch(H) == r_got and full(H) == after
else:
    ok = got == r_got and full(H) == after
print(json.dumps([err, ok, still]))
"""


@pytest.mark.parametrize("op", ["degree", "adj", "components", "add_edge", "remove_edge", "copy"])
def test_memory_running_out_on_the_first_need_after_an_absorb_leaves_it_whole(op, tmp_path, hooks):
    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "absorb_rows_first_need.py"
    script.write_text(FIRST_NEED_OUT_OF_MEMORY)
    refused = 0
    for extra_mib in (0, 1, 2, 4, 8):
        run = run_child(script, os.path.dirname(os.path.abspath(__file__)), extra_mib, op, timeout=120)
        assert run.returncode == 0, (extra_mib, run.stderr[-2000:])
        err, ok, _ = json.loads(run.stdout)
        assert ok, (extra_mib, run.stdout)
        refused += err == "MemoryError"
    if not refused:
        pytest.skip("no address-space limit stopped the first need here")


def _reordered_bare_source(rng, mode):
    """Bare edges whose rows no longer follow the store's order (edges removed and added back the
    other way round), holes left by removed nodes, self-loops first and last in G.edges() and on
    neighbouring nodes, now and then a hub and many edges."""
    prev = q.get_compatibility_mode()
    q.set_compatibility_mode(mode)
    try:
        G = q.Graph()
    finally:
        q.set_compatibility_mode(prev)
    n = rng.choice([2, 9, 40, 300])
    names = rng.choice([list(range(n)), [f"s{i}" for i in range(n)], rng.sample(range(10 * n), n)])
    G.add_nodes_from(names)
    G.add_edge(names[0], names[0])
    for _ in range(rng.randrange(8 * n if n < 300 else 3000)):
        a, b = rng.choice(names), rng.choice(names)
        G.add_edge(a, a if rng.random() < 0.05 else b)
    if n >= 40 and rng.random() < 0.5:
        G.add_edges_from((names[1], b) for b in names[2:])
    for u, v in rng.sample(list(G.edges()), G.number_of_edges() // 6):
        G.remove_edge(u, v)
        if rng.random() < 0.6:
            G.add_edge(v, u)
    G.add_edge(names[-2], names[-2])
    G.add_edge(names[-1], names[-1])
    # Last: an edge added after them would close the holes.
    for x in rng.sample(names[1:-2], (n - 3) // 5) if n > 3 else []:
        G.remove_node(x)
    return G


@pytest.mark.parametrize("mode", ["strict", "hardened"])
def test_bare_absorb_written_from_the_rows_matches_the_walk_and_the_per_item_build(mode, hooks):
    """The cells of a bare absorb are read straight off the source's rows: its edges and store are
    those of add_edge under key 0 in G.edges() order, the rows wait, and the store, mirrors, records, posterior, revision
    and counters match the per-item build, before the rows are made and after."""
    pending = 0
    for seed in range(150):
        rng = random.Random(seed)
        G = _reordered_bare_source(rng, mode)
        got = absorbed(G)
        want = hooks.per_item_conversion(G, NAME)
        assert got is not None and want is not None, seed
        pending += hooks.multigraph_rows_pending(got)
        T = q.MultiGraph()
        T.add_nodes_from(G)
        for u, v in G.edges():
            T.add_edge(u, v)
        assert list(got.edges(keys=True)) == list(T.edges(keys=True)), seed
        assert hooks.multigraph_state(got)["store_pairs"] == hooks.multigraph_state(T)["store_pairs"], seed
        assert keyed_picture(got, hooks) == keyed_picture(want, hooks), seed
        assert (got.nodes_seq, got.edges_seq) == (want.nodes_seq, want.edges_seq), seed
        assert hooks.store_revision(got) == hooks.store_revision(want), seed
        assert shown(got) == shown(want), seed
        assert not hooks.multigraph_rows_pending(got)
        assert keyed_picture(got, hooks) == keyed_picture(want, hooks), seed
    assert pending >= 100
