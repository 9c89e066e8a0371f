"""Structural answers of Graph in one native pass: the two-colouring, common neighbours in the
interpreter's own set order, and the complete / complete bipartite certificates."""

import os
import random
import subprocess
import sys
import textwrap

import pytest
from rodozezu.exception import RodozezUError
from view_helpers import build as graph
from watched_dicts import run_with_watched_dicts

from quorvex import _qvx

Graph = _qvx.Graph


def complete(n):
    return graph([(i, j) for i in range(n) for j in range(i + 1, n)], range(n))


def star(centre_first):
    return graph([(0, 1), (0, 2), (0, 3)], [0] if centre_first else [1])


# ---- the model of the interpreter's set table, held against the interpreter's own sets ----


def table_size(s):
    """The table size of a set, from its memory size (the small inline table holds 8)."""
    extra = sys.getsizeof(s) - sys.getsizeof(set())
    return 8 if extra == 0 else extra // 16


def test_set_growth_matches_the_interpreter(hooks):
    s = set()
    for k in range(1, 170000):
        s.add(k)
        if k < 5000 or k % 997 == 0 or k in (78642, 78643, 157285, 157286):
            assert hooks.set_mask_after(k) + 1 == table_size(s), k
    assert hooks.set_mask_after(0) == 7


KEY_POOLS = {
    "small ints": list(range(40)),
    "ints sharing low bits": [k * 8 + r for k in range(12) for r in (1, 3)] + [k * 64 for k in range(10)],
    "negative and large ints": [-1, -2, -3, -9, -17, 0, 1, 9, 17, 2**61 - 1, 2**61, 2**64 + 1, -(2**61), 2**63, 7, 15],
    "strings": [chr(97 + i) * (1 + i % 3) for i in range(26)],
    "mixed": [1, "1", (1, 2), 2.5, -1, "x", (0,), 1 << 40, 9, 17],
}


@pytest.mark.parametrize("pool", list(KEY_POOLS.values()), ids=list(KEY_POOLS))
def test_set_slots_after_difference_match_the_interpreter(hooks, pool):
    rng = random.Random(len(pool))
    for _ in range(400):
        keys = rng.sample(pool, rng.randint(0, len(pool)))
        removed = sorted(rng.sample(range(len(keys)), min(len(keys), rng.choice([0, 1, 2, 2, 3]))))
        s = set(dict.fromkeys(keys))
        if removed:
            s.difference_update({keys[i] for i in removed})
        slots = hooks.set_slots_after_difference(keys, removed)
        assert all((slots[i] is None) == (i in removed) for i in range(len(keys)))
        kept = sorted((slots[i], i) for i in range(len(keys)) if slots[i] is not None)
        assert [keys[i] for _, i in kept] == list(s), (keys, removed)


# ---- common neighbours ----


def reference(G, u, v):
    """What the Python layer computes: Ku & (Kv - {u, v}) over the row dicts' key views."""
    return dict.fromkeys(G.neighbors(u)).keys() & (dict.fromkeys(G.neighbors(v)).keys() - {u, v})


def check_common(G, u, v):
    got = G._native_common_neighbors(u, v)
    assert type(got) is set
    assert list(got) == list(reference(G, u, v)), (u, v, G.neighbors(u), G.neighbors(v))


@pytest.mark.parametrize("with_100", [True, False])
def test_common_neighbors_order_follows_the_interpreter(with_100):
    G = graph([(2000, 9), (2000, 1), (2000, 17), (1000, 17), (1000, 1), (1000, 9)] + [(1000, 100)] * with_100)
    assert list(G._native_common_neighbors(1000, 2000)) == ([9, 1, 17] if with_100 else [17, 1, 9])
    check_common(G, 1000, 2000)


def test_common_neighbors_after_both_ends_leave_the_set():
    # v's row holds 9, 1, u and v itself: taking two of four keys out of an 8-slot table rebuilds it,
    # which puts 1 before 9.
    G = graph([(200, 9), (200, 1), (200, 100), (200, 200), (100, 5), (100, 6), (100, 1), (100, 9)])
    assert G.neighbors(200) == [9, 1, 100, 200]
    assert list(G._native_common_neighbors(100, 200)) == list(reference(G, 100, 200)) == [1, 9]


def random_graph(rng, pool):
    u, v = rng.sample(pool, 2) if rng.random() < 0.85 else (pool[0], pool[0])
    others = [x for x in pool if x != u and x != v]
    sizes = [3, 4, 5, 8, 20, len(others)]
    row_v = rng.sample(others, rng.randint(0, min(len(others), rng.choice(sizes))))
    row_u = rng.sample(others, rng.randint(0, min(len(others), rng.choice(sizes))))
    for row, x, p in ((row_v, v, 0.4), (row_v, u, 0.5), (row_u, u, 0.3)):
        if rng.random() < p:
            row.insert(rng.randint(0, len(row)), x)
    edges = [(v, x) for x in row_v] + [(u, x) for x in row_u]
    rng.shuffle(edges)
    G = Graph()
    spare = rng.sample(others, min(3, len(others)))
    for x in spare + [u, v]:  # some nodes in front, then removed: holes in the node table
        G.add_node(x)
    G.add_edges_from(edges)
    for x in spare[:2]:
        if x not in row_u and x not in row_v:
            G.remove_node(x)
    return G, u, v


@pytest.mark.parametrize("pool", list(KEY_POOLS.values()), ids=list(KEY_POOLS))
def test_common_neighbors_random_rows(pool):
    rng = random.Random(sum(map(hash, map(repr, pool))) & 0xFFFF)
    for _ in range(1500):
        G, u, v = random_graph(rng, pool)
        check_common(G, u, v)
        check_common(G, v, u)


@pytest.mark.parametrize("n", [300, 60000])
def test_common_neighbors_long_rows(n):
    rng = random.Random(n)
    keys = rng.sample(range(-(10**9), 10**9), 2 * n + 10)
    G = Graph()
    G.add_edges_from([("v", x) for x in keys[: n + 5]])
    G.add_edges_from([("u", x) for x in keys[:n] + keys[n + 5 :]] + [("u", "u")])
    check_common(G, "u", "v")  # u's row is the longer: the set is walked in its slot order
    check_common(G, "v", "u")  # the first row is the shorter: walked in row order
    S = Graph()
    S.add_edges_from([("v", str(x)) for x in keys[: n + 5]] + [("u", str(x)) for x in keys[n - 5 : n + 9]])
    check_common(S, "u", "v")
    check_common(S, "v", "u")


def test_common_neighbors_strings_in_other_hash_seeds():
    # The order rests on the real hash of each node object, so it holds whatever the seed.
    body = textwrap.dedent(
        """
        import random
        from quorvex import _qvx
        rng = random.Random(3)
        pool = ["n%d" % i for i in range(30)]
        bad = 0
        for _ in range(300):
            u, v = rng.sample(pool, 2)
            G = _qvx.Graph()
            G.add_node(u)
            G.add_node(v)
            G.add_edges_from([(v, x) for x in rng.sample(pool, rng.randint(0, 12))])
            G.add_edges_from([(u, x) for x in rng.sample(pool, rng.randint(0, 12))])
            ref = dict.fromkeys(G.neighbors(u)).keys() & (dict.fromkeys(G.neighbors(v)).keys() - {u, v})
            bad += list(G._native_common_neighbors(u, v)) != list(ref)
        print(bad)
        """
    )
    for seed in ("0", "1", "4242"):
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), PYTHONHASHSEED=seed)
        r = subprocess.run([sys.executable, "-c", body], env=env, capture_output=True, text=True)
        assert r.returncode == 0, r.stderr
        assert r.stdout.strip() == "0", seed


def test_common_neighbors_same_node_and_loops():
    G = graph([(1, 1), (1, 2), (1, 3), (2, 3)])
    check_common(G, 1, 1)
    check_common(G, 1, 2)
    assert G._native_common_neighbors(1.0, True) == {2, 3}  # 1 and 1.0 name one node


def test_common_neighbors_report_node_objects():
    a, b, c = (1, "a"), (2, "b"), (3, "c")
    G = graph([(a, c), (b, c)])
    (got,) = G._native_common_neighbors(a, b)
    assert got is c


def test_common_neighbors_missing_nodes():
    G = graph([(1, 2)])
    with pytest.raises(RodozezUError, match=r"^u is not in the graph\.$"):
        G._native_common_neighbors(9, 8)  # u is looked up first
    with pytest.raises(RodozezUError, match=r"^v is not in the graph\.$"):
        G._native_common_neighbors(1, 8)
    with pytest.raises(TypeError):
        G._native_common_neighbors(1)


def test_common_neighbors_refuse_rows_showing_other_objects():
    G = graph([(0, 1), (0, 2)], [1])
    assert G._native_common_neighbors(1, 2) == {0}
    G.add_edge(2, 1.0)  # the row of 2 now shows 1.0 for the node 1
    assert G._native_has_adj_py_keys()
    assert G._native_common_neighbors(1, 2) is None
    assert G._native_common_neighbors("absent", "absent") is None


def test_common_neighbors_hash_errors_propagate():
    class Node:
        fail = False

        def __init__(self, k):
            self.k = k

        def __hash__(self):
            if Node.fail:
                raise ValueError("no hash")
            return self.k

        def __eq__(self, other):
            return isinstance(other, Node) and other.k == self.k

        def __repr__(self):
            return "Node(%d)" % self.k

    nodes = [Node(k) for k in (1, 9, 17, 25)]
    G = graph([("u", x) for x in nodes + ["w"]] + [("v", x) for x in nodes])
    check_common(G, "u", "v")
    Node.fail = True
    with pytest.raises(ValueError, match="no hash"):
        G._native_common_neighbors("u", "v")
    Node.fail = False
    check_common(G, "u", "v")


# ---- two-colouring ----

COLOURINGS = [
    ("empty", graph(), {}),
    ("isolated node", graph(nodes=["a"]), {"a": 0}),
    ("path in order", graph([(1, 2), (2, 3)]), {1: 1, 2: 0, 3: 1}),
    ("path from the middle", graph([(2, 1), (2, 3)]), {2: 1, 1: 0, 3: 0}),
    ("isolated nodes last", graph([(1, 2)], ["z", 1, "y"]), {1: 1, 2: 0, "z": 0, "y": 0}),
    ("two components", graph([(1, 2), (3, 4), (4, 5)]), {1: 1, 2: 0, 3: 1, 4: 0, 5: 1}),
    ("even cycle", graph([(1, 2), (2, 3), (3, 4), (4, 1)]), {1: 1, 2: 0, 4: 0, 3: 1}),
]


@pytest.mark.parametrize("name,G,expected", COLOURINGS, ids=[c[0] for c in COLOURINGS])
def test_bipartite_color(name, G, expected):
    got = G._native_bipartite_color()
    assert got == expected
    assert list(got) == list(expected)
    assert all(type(c) is int for c in got.values())


@pytest.mark.parametrize("edges", [[(1, 2), (2, 3), (3, 1)], [(1, 1)], [(1, 2), (3, 4), (4, 5), (5, 3)]])
def test_bipartite_color_refuses_odd_cycles_and_loops(edges):
    with pytest.raises(RodozezUError, match=r"^Graph is not bipartite\.$"):
        graph(edges)._native_bipartite_color()


def test_bipartite_color_keys_are_node_objects():
    a, b = (1, 2), "b"
    G = graph([(a, b)])
    G.add_node(3)
    G.remove_node(3)
    assert [k for k in G._native_bipartite_color()][0] is a


# ---- completeness certificates ----


def complete_with_loop():
    G = complete(4)
    G.add_edge(2, 2)
    return G


def complete_weighted_edge():
    G = complete(4)
    G.add_edge(1, 3, w=2)
    return G


COMPLETE_CASES = [
    ("empty", graph(), None, False),
    ("one node", graph(nodes=[7]), "w", True),
    ("K2", complete(2), "w", True),
    ("K5", complete(5), None, True),
    ("K4 with a self-loop", complete_with_loop(), None, False),
    ("K4 less an edge", graph([(i, j) for i in range(4) for j in range(i + 1, 4) if (i, j) != (0, 3)]), None, False),
    ("stored weight", complete_weighted_edge(), "w", False),
    ("another attribute", complete_weighted_edge(), "x", True),
    ("no weight asked", complete_weighted_edge(), None, True),
]


@pytest.mark.parametrize("name,G,weight,expected", COMPLETE_CASES, ids=[c[0] for c in COMPLETE_CASES])
def test_is_complete_unweighted_graph(name, G, weight, expected):
    assert G._native_is_complete_unweighted_graph(weight) is expected
    assert G._native_is_complete_unweighted_graph(weight=weight) is expected


def test_is_complete_sees_weights_in_live_dicts(hooks):
    G = complete(4)
    G.get_edge_data(0, 2)["w"] = 1.5  # in the live dict only
    assert hooks.stored_edge_attrs(G, 0, 2) == {}
    assert G._native_is_complete_unweighted_graph("w") is False
    assert G._native_is_complete_unweighted_graph("v") is True
    H = complete_weighted_edge()
    del H.get_edge_data(1, 3)["w"]  # deleted only in the live dict: the store still has it
    assert H._native_is_complete_unweighted_graph("w") is False


def test_weight_argument_must_be_a_string():
    G = complete(3)
    with pytest.raises(TypeError, match="weight"):
        G._native_is_complete_unweighted_graph(1)
    with pytest.raises(TypeError, match="weight"):
        G._native_complete_bipartite_unweighted_parts(b"w")


PARTS_CASES = [
    ("star, centre first", star(True), (1, 3)),
    ("star, leaf first", star(False), (3, 1)),
    ("K2", graph([(1, 2)]), (1, 1)),
    ("K2,3", graph([(a, b) for a in "xy" for b in (1, 2, 3)]), (2, 3)),
    ("4-cycle", graph([(1, 2), (2, 3), (3, 4), (4, 1)]), (2, 2)),
    ("two disjoint edges", graph([(1, 2), (3, 4)]), None),
    ("one node", graph(nodes=[1]), None),
    ("no edges", graph(nodes=[1, 2]), None),
    ("path of four", graph([(1, 2), (2, 3), (3, 4)]), None),
    ("triangle", graph([(1, 2), (2, 3), (3, 1)]), None),
    ("edge with a self-loop", graph([(1, 2), (2, 2)]), None),
]


@pytest.mark.parametrize("name,G,expected", PARTS_CASES, ids=[c[0] for c in PARTS_CASES])
def test_complete_bipartite_unweighted_parts(name, G, expected):
    assert G._native_complete_bipartite_unweighted_parts(None) == expected
    assert G._native_complete_bipartite_unweighted_parts() == expected


def test_complete_bipartite_parts_with_weights():
    G = star(True)
    assert G._native_complete_bipartite_unweighted_parts("w") == (1, 3)
    G.add_edge(0, 2, w=1)
    assert G._native_complete_bipartite_unweighted_parts("w") is None
    assert G._native_complete_bipartite_unweighted_parts("x") == (1, 3)
    H = star(True)
    H.get_edge_data(0, 3)["w"] = 0
    assert H._native_complete_bipartite_unweighted_parts("w") is None


def certificate(G, weight, *, parts=None, nodes_seq=None, edges_seq=None):
    a, b = parts or G._native_complete_bipartite_unweighted_parts(weight)
    return G._native_complete_bipartite_certificate_parts(
        weight, G.nodes_seq if nodes_seq is None else nodes_seq, G.edges_seq if edges_seq is None else edges_seq, a, b
    )


CHANGES = [
    ("add a node", lambda G: G.add_node(9)),
    ("add an edge", lambda G: G.add_edge(1, 2)),
    ("remove an edge", lambda G: G.remove_edge(0, 1)),
    ("remove a node", lambda G: G.remove_node(3)),
]


@pytest.mark.parametrize("name,change", CHANGES, ids=[c[0] for c in CHANGES])
def test_certificate_parts_expire_with_the_counters(name, change):
    G = star(True)
    ns, es = G.nodes_seq, G.edges_seq
    assert G._native_complete_bipartite_certificate_parts(None, ns, es, 1, 3) == (1, 3)
    change(G)
    assert G._native_complete_bipartite_certificate_parts(None, ns, es, 1, 3) is None


def test_certificate_parts_check_the_sizes():
    G = star(True)
    assert certificate(G, None) == (1, 3)
    assert certificate(G, None, parts=(3, 1)) == (3, 1)  # the sizes are re-checked, not the sides
    for parts in [(0, 4), (2, 2), (1, 4), (2**64 - 1, 5), (2**63, 2**63)]:
        assert certificate(G, None, parts=parts) is None, parts
    kw = dict(weight=None, nodes_seq=G.nodes_seq, edges_seq=G.edges_seq, left_size=1, right_size=3)
    assert G._native_complete_bipartite_certificate_parts(**kw) == (1, 3)
    with pytest.raises(TypeError, match="left_size"):
        G._native_complete_bipartite_certificate_parts(**dict(kw, left_size="1"))
    with pytest.raises(OverflowError):
        G._native_complete_bipartite_certificate_parts(**dict(kw, edges_seq=-1))
    with pytest.raises(OverflowError):
        G._native_complete_bipartite_certificate_parts(**dict(kw, right_size=2**64))


def test_weighted_certificate_refuses_while_live_dicts_may_hold_writes():
    G = star(True)
    assert certificate(G, "w") == (1, 3)
    G.get_edge_data(0, 1)  # a plain dict handed out: any write to it would go unseen
    assert certificate(G, "w", parts=(1, 3)) is None
    assert certificate(G, None, parts=(1, 3)) == (1, 3)


def test_weighted_certificate_sees_writes_through_watched_dicts():
    out = run_with_watched_dicts(
        """
        G = q.Graph()
        G.add_edges_from([(0, 1), (0, 2), (0, 3)])
        d = G.get_edge_data(0, 1)
        G._qvx_sync_edge_attrs_to_inner()
        ns, es = G.nodes_seq, G.edges_seq
        print(G._native_complete_bipartite_certificate_parts("w", ns, es, 1, 3))
        d["w"] = 5
        print(G._native_complete_bipartite_certificate_parts("w", ns, es, 1, 3))
        print(G._native_complete_bipartite_certificate_parts(None, ns, es, 1, 3))
        print(G._native_complete_bipartite_unweighted_parts("w"))
        """
    )
    assert out == ["(1, 3)", "None", "(1, 3)", "None"]


def test_node_code_cannot_change_the_graph_mid_call():
    class Meddler:
        graph = None

        def __init__(self, k):
            self.k = k

        def __hash__(self):
            if Meddler.graph is not None:
                Meddler.graph.add_node("intruder")
            return self.k

        def __eq__(self, other):
            return isinstance(other, Meddler) and other.k == self.k

        def __repr__(self):
            return "Meddler(%d)" % self.k

    nodes = [Meddler(k) for k in (1, 9, 17)]
    G = graph([("u", x) for x in nodes + ["w"]] + [("v", x) for x in nodes])
    before = (G.number_of_nodes(), G.nodes_seq)
    Meddler.graph = G
    try:
        with pytest.raises(RuntimeError, match="Already borrowed"):
            G._native_common_neighbors("u", "v")
    finally:
        Meddler.graph = None
    assert (G.number_of_nodes(), G.nodes_seq) == before
    check_common(G, "u", "v")
