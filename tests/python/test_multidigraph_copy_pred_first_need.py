"""A MultiDiGraph copy makes its predecessor rows when they are first read or changed. Seeded
MultiDiGraphs (self-loops, reciprocal arcs, parallel arcs of different weights under run keys and
keys of their own, hubs, removed arcs and nodes, names added back) are copied, the copies copied
again, and each is first touched by one reader or writer from a table, then held against a graph
built item by item from the source: what the call returns, nodes, rows on both sides with their
keys and orders, edge data, counter steps and records. Algorithms that walk predecessors run on a
fresh copy from several threads at once (their kernels release the interpreter lock). Memory
running out on the first read or first change after a copy leaves both graphs whole."""

import random
import threading
import zlib

import pytest

from graph_pictures import built_item_by_item, records
from quorvex import _qvx


def random_multidigraph(rnd, simple=False):
    """`simple`: every pair holds one arc under key 0 (a simple digraph's arcs), weighted or not."""
    n = rnd.randrange(1, 50)
    G = _qvx.MultiDiGraph()
    G.add_nodes_from(rnd.sample(range(3 * n), n))
    nodes = list(G)
    hubs = nodes[: 1 + n // 20]
    if simple:
        weighted = rnd.random() < 0.5
        for _ in range(rnd.randrange(0, 6 * n + 1)):
            u = rnd.choice(nodes)
            v = u if rnd.random() < 0.1 else rnd.choice(hubs if rnd.random() < 0.3 else nodes)
            for a, b in ((u, v), (v, u)) if rnd.random() < 0.2 else ((u, v),):
                if not G.has_edge(a, b):
                    G.add_edge(a, b, **({"w": rnd.random()} if weighted else {}))
        arcs = list(G.edges(keys=True))
        for u, v, k in rnd.sample(arcs, len(arcs) // 8):
            G.remove_edge(u, v, key=k)
        if rnd.random() < 0.4:
            gone = rnd.sample(nodes, n // 6)
            G.remove_nodes_from(gone)
            if rnd.random() < 0.5 and gone:
                G.add_nodes_from(gone)
                for x in gone:
                    y = rnd.choice(nodes)
                    if not G.has_edge(x, y):
                        G.add_edge(x, y)
        return G
    for _ in range(rnd.randrange(0, 6 * n + 1)):
        u = rnd.choice(nodes)
        v = u if rnd.random() < 0.1 else rnd.choice(hubs if rnd.random() < 0.3 else nodes)
        G.add_edge(u, v, w=rnd.random())
        if rnd.random() < 0.25:
            G.add_edge(u, v, w=2 + rnd.random())  # a parallel arc, heavier
        if rnd.random() < 0.15:
            G.add_edge(u, v, key=rnd.choice(["k", 7, (1, 2)]), w=rnd.random())
        if rnd.random() < 0.2:
            G.add_edge(v, u, w=-rnd.random())
    arcs = list(G.edges(keys=True))
    for u, v, k in rnd.sample(arcs, len(arcs) // 8):
        G.remove_edge(u, v, key=k)
    if rnd.random() < 0.4:
        gone = rnd.sample(nodes, n // 6)
        G.remove_nodes_from(gone)
        if rnd.random() < 0.5 and gone:
            G.add_nodes_from(gone)
            for x in gone:
                G.add_edge(x, rnd.choice(nodes))
    return G


def shown(G):
    """Everything a later reader could tell apart but the counters and records."""
    nodes = list(G)
    return (
        nodes,
        list(G.nodes(data=True)),
        [(x, [(y, list(G.succ[x][y].items())) for y in G.succ[x]]) for x in nodes],
        [(x, [(y, list(G.pred[x][y].items())) for y in G.pred[x]]) for x in nodes],
        list(G.edges(keys=True, data=True)),
        list(G.in_degree()),
    )


def some(G, k):
    nodes = list(G)
    return nodes[k % len(nodes)] if nodes else 0


def arc(G, k):
    edges = list(G.edges(keys=True))
    return edges[k % len(edges)] if edges else None


def sorted_sets(parts):
    return sorted(sorted(map(repr, p)) for p in parts)


def dijkstra_to(G, k):
    return sorted(_qvx.single_target_dijkstra_path_length(G, some(G, k), weight="w").items(), key=repr) if all(
        d >= 0 for *_, d in G.edges(data="w", default=1)
    ) else None


# First touches of a fresh copy: (name, call(G, k) -> result compared between the graphs).
FIRST_TOUCHES = [
    ("pred view", lambda G, k: [(u, dict(G.pred[some(G, k)][u])) for u in G.pred[some(G, k)]]),
    ("predecessors", lambda G, k: list(G.predecessors(some(G, k)))),
    ("predecessor keys", lambda G, k: [list(G.pred[some(G, k)][u]) for u in G.pred[some(G, k)]]),
    ("in_degree weighted", lambda G, k: list(G.in_degree(weight="w"))),
    ("degree", lambda G, k: G.degree(some(G, k))),
    ("reverse", lambda G, k: shown(G.reverse())),
    ("to_undirected", lambda G, k: sorted(map(repr, G.to_undirected().edges(keys=True)))),
    ("subgraph copy", lambda G, k: shown(G.subgraph(list(G)[::2]).copy())),
    ("ancestors", lambda G, k: sorted(map(repr, _qvx.ancestors(G, some(G, k))))),
    ("weakly connected", lambda G, k: sorted_sets(_qvx.weakly_connected_components(G))),
    ("strongly connected", lambda G, k: sorted_sets(_qvx.strongly_connected_components(G))),
    ("in_degree_centrality", lambda G, k: sorted(_qvx.in_degree_centrality(G).items(), key=repr) if len(G) > 1 else None),
    ("isolates", lambda G, k: list(_qvx.isolates(G))),
    ("single target dijkstra", dijkstra_to),
    ("add_edge", lambda G, k: G.add_edge(some(G, k), some(G, k // 3), w=1.5)),
    ("add_edge keyed parallel", lambda G, k: (G.add_edge(some(G, k), some(G, k // 3), key="p", w=4.0), G.add_edge(some(G, k), some(G, k // 3)))),
    ("add_edge new node", lambda G, k: G.add_edge(some(G, k), "new")),
    ("self-loop", lambda G, k: G.add_edge(some(G, k), some(G, k))),
    ("add_edges_from", lambda G, k: G.add_edges_from([(some(G, k + i), some(G, k // 5 + 2 * i)) for i in range(6)])),
    ("add_weighted_edges_from", lambda G, k: G.add_weighted_edges_from([(some(G, k), "new", 2.0), ("new", some(G, k), 3.0)])),
    ("remove_edge keyed", lambda G, k: G.remove_edge(*arc(G, k)) if G.number_of_edges() else None),
    ("remove_edge keyless", lambda G, k: G.remove_edge(*arc(G, k)[:2]) if G.number_of_edges() else None),
    ("remove_edges_from", lambda G, k: G.remove_edges_from(list(G.edges(keys=True))[k % 3 :: 3])),
    ("remove_node", lambda G, k: G.remove_node(some(G, k))),
    ("remove_nodes_from many", lambda G, k: G.remove_nodes_from(list(G)[k % 3 :: 2])),
    ("remove_nodes_from, then add back", lambda G, k: (G.remove_nodes_from([some(G, k), some(G, k // 7)]), G.add_edge(some(G, k // 11), some(G, k)))),
    ("clear_edges, then add", lambda G, k: (G.clear_edges(), G.add_edge(some(G, k), some(G, k // 3)))),
    ("clear, then add", lambda G, k: (G.clear(), G.add_edge(1, 2))),
    ("update", lambda G, k: G.update(edges=[(some(G, k), some(G, k // 3)), (some(G, k // 3), some(G, k))])),
    ("add_nodes_from", lambda G, k: G.add_nodes_from(["new", "new2"])),
    ("copy of the copy", lambda G, k: shown(G.copy())),
    ("edge data then native read", lambda G, k: (G[arc(G, k)[0]][arc(G, k)[1]][arc(G, k)[2]].update(w=9.0), G.size(weight="w")) if G.number_of_edges() else None),
]


@pytest.mark.parametrize("shape", ["keyed", "simple"])
@pytest.mark.parametrize("name,touch", FIRST_TOUCHES, ids=[t[0] for t in FIRST_TOUCHES])
def test_first_touch_of_a_copy_sees_what_a_graph_built_item_by_item_does(name, touch, shape):
    for seed in range(12):
        rnd = random.Random(zlib.crc32(name.encode()) % 1000 * 100 + seed + (0 if shape == "keyed" else 50))
        G = random_multidigraph(rnd, simple=shape == "simple")
        if shape == "simple":
            assert all(k == 0 for *_, k in G.edges(keys=True)), seed
        want_source = shown(G)
        H = G.copy()
        K = H.copy()  # a copy of a copy that has made nothing yet
        graphs = [H, K]
        for X in graphs:
            X.drain_decision_records()
        k = rnd.randrange(1 << 20)
        R = built_item_by_item(G)
        R.drain_decision_records()
        r_seq = (R.nodes_seq, R.edges_seq)
        want = touch(R, k)
        # Records name the store's own keys, which a copy keeps and a graph built again renumbers:
        # they are held against a copy whose rows were all read (so made) before the touch.
        Z = G.copy()
        for x in Z:
            list(Z.pred[x])
        Z.drain_decision_records()
        touch(Z, k)
        for X in graphs:
            x_seq = (X.nodes_seq, X.edges_seq)
            assert touch(X, k) == want, (name, seed)
            assert shown(X) == shown(R), (name, seed)
            steps = (X.nodes_seq - x_seq[0], X.edges_seq - x_seq[1])
            assert steps == (R.nodes_seq - r_seq[0], R.edges_seq - r_seq[1]), (name, seed)
            assert records(X) == records(Z), (name, seed)
        assert shown(G) == want_source, (name, seed)


def test_copies_and_their_source_edited_in_turn_stay_apart():
    for seed in range(300):
        rnd = random.Random(7000 + seed)
        G = random_multidigraph(rnd)
        sides = [(G, built_item_by_item(G))]
        for step in range(8):
            if rnd.random() < 0.3:
                X, _ = rnd.choice(sides)
                sides.append((X.copy(), built_item_by_item(X)))
                continue
            X, R = rnd.choice(sides)
            k = rnd.randrange(1 << 20)
            u, v = some(R, k), some(R, k // 13)
            op = rnd.randrange(5)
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
            got, want = shown(X), shown(R)
            # The source keeps the predecessor order its own edits gave it; every copy lists the
            # order of a graph built from its source at the moment it split off.
            if X is G:
                got, want = got[:3] + got[4:5], want[:3] + want[4:5]
            assert got == want, (seed, i)


def big_multidigraph(seed, n=3000, m=30000):
    rnd = random.Random(seed)
    G = _qvx.MultiDiGraph()
    G.add_nodes_from(range(n))
    G.add_edges_from((rnd.randrange(n), rnd.randrange(n) if rnd.random() < 0.8 else rnd.randrange(8)) for _ in range(m))
    return G


PARALLEL_READERS = [
    lambda G: sorted(_qvx.ancestors(G, 5)),
    lambda G: sorted_sets(_qvx.weakly_connected_components(G)),
    lambda G: sorted_sets(_qvx.strongly_connected_components(G)),
    lambda G: sorted(_qvx.in_degree_centrality(G).items()),
    lambda G: sorted(_qvx.single_target_dijkstra_path_length(G, 3).items()),
    lambda G: list(G.in_degree()),
]


def test_readers_on_many_threads_of_one_fresh_copy_agree():
    for seed in range(4):
        G = big_multidigraph(seed)
        R = built_item_by_item(G)
        want = [f(R) for f in PARALLEL_READERS]
        H = G.copy()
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
        nodes = list(R)
        hp, rp = H.pred, R.pred  # each view made once: a view per node would cost a walk each
        assert [list(hp[x].items()) for x in nodes] == [list(rp[x].items()) for x in nodes], seed
        assert list(H.edges(keys=True)) == list(R.edges(keys=True)), seed


OUT_OF_MEMORY_ON_FIRST_NEED = r"""
import random, resource, sys
from quorvex import _qvx
op = sys.argv[2]
rng = random.Random(11)
n, m = 20000, 100000
G = _qvx.MultiDiGraph()
G.add_nodes_from(range(n))
G.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(m))
u, v, key = list(G.edges(keys=True))[m // 2]
def touch(X):
    if op == "in_degree":
        return sum(d for _, d in X.in_degree())
    if op == "pred":
        P = X.pred
        return [list(P[x]) for x in (u, v, 0)]
    if op == "ancestors":
        return len(_qvx.ancestors(X, u))
    if op == "add_edge":
        X.add_edge(u, "new")
    elif op == "add_edges_from":
        X.add_edges_from([(v, u), (u, u), (0, v)])
    elif op == "remove_edge":
        X.remove_edge(u, v, key=key)
    elif op == "clear_edges":
        X.clear_edges()
    return None
def picture(X):
    return (X.number_of_nodes(), X.number_of_edges(), list(X.edges(keys=True))[:40], list(X.edges(keys=True))[-40:],
            [list(X.succ[x]) for x in (u, v, 0)])
def full(X):
    P = X.pred
    return picture(X) + ([list(P[x]) for x in (u, v, 0)], list(X.in_degree())[::101])
want = full(G)
H = G.copy()
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (int(sys.argv[1]) << 20), hard))
try:
    got = touch(H)
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
R = _qvx.MultiDiGraph()
R.add_nodes_from(G)
R.add_edges_from(G.edges(keys=True))
r_got = touch(R)
after = full(R)
ok = full(G) == want
if err:
    # Whole: as it was, but for the new node an edge to it may have added before memory ran out.
    ok = ok and picture(H)[1:] == want[1:5] and set(H) - set(G) <= {"new"}
    ok = ok and touch(H) == r_got and full(H) == after and full(G) == want
else:
    ok = ok and got == r_got and full(H) == after
print(err, ok)
"""


@pytest.mark.parametrize("op", ["in_degree", "pred", "ancestors", "add_edge", "add_edges_from", "remove_edge", "clear_edges"])
def test_memory_running_out_on_the_first_need_leaves_both_graphs(op, tmp_path):
    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "first_need.py"
    script.write_text(OUT_OF_MEMORY_ON_FIRST_NEED)
    refused = 0
    for extra_mib in (0, 1, 2, 4, 8):
        run = run_child(script, extra_mib, op, timeout=120)
        assert run.returncode == 0, (extra_mib, run.stderr[-2000:])
        err, ok = run.stdout.split()
        assert ok == "True", (extra_mib, run.stdout)
        refused += err == "MemoryError"
    if not refused:
        pytest.skip("no address-space limit stopped the first need here")
