"""The degree-mixing family on multigraphs: degrees count parallel edges and every parallel edge is
one edge of the walk (one degree pair, one mixing count, one correlation sample). A hand-made
multigraph whose first parallel edges give other answers, then seeded small graphs of the four
classes, with removed nodes and self-loops, against definitions written here over the graph's own
edge list."""

import math
import pickle
import random
from collections import Counter
from fractions import Fraction

import pytest

import quorvex._qvx as q
from multigraph_helpers import copies, random_keyed_graph, reciprocal_kinds

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]
RUNS = 300


def doubled_ab(cls):
    """a - b twice (the first of weight 5, the second 1), b - c once: a has degree 2, not 1."""
    G = cls()
    G.add_edge("a", "b", weight=5)
    G.add_edge("a", "b", weight=1)
    G.add_edge("b", "c", weight=2)
    return G


def test_a_multigraph_counts_its_parallel_edges():
    G = doubled_ab(q.MultiGraph)
    assert sorted(q.node_degree_xy_rust(G)) == [(2, 3), (2, 3), (3, 1)]
    assert q.degree_mixing_dict_rust(G) == {(2, 3): 2, (3, 2): 2, (3, 1): 1, (1, 3): 1}
    assert q.average_neighbor_degree(G) == {"a": 3.0, "b": 5 / 3, "c": 3.0}
    assert q.average_degree_connectivity(G) == {1: 3.0, 2: 3.0, 3: 5 / 3}
    assert q.degree_assortativity_coefficient(G) == pytest.approx(-0.8)
    for n, c in zip("abc", ["x", "y", "x"]):
        G.nodes[n]["c"] = c
        G.nodes[n]["v"] = {"x": 1, "y": 2}[c]
    assert q.attribute_mixing_dict_rust(G, "c") == {("x", "y"): 3, ("y", "x"): 3}
    assert q.numeric_assortativity_coefficient_rust(G, "v") == pytest.approx(-1.0)


def test_a_multidigraph_counts_its_parallel_arcs():
    D = doubled_ab(q.MultiDiGraph)
    D.add_edge("b", "a")
    # Out-degrees a 2, b 2; in-degrees a 1, b 2, c 1.
    assert q.degree_mixing_dict_rust(D) == {(2, 2): 2, (2, 1): 2}
    assert sorted(q.node_degree_xy_rust(D, x="out", y="out")) == [(2, 0), (2, 2), (2, 2), (2, 2)]
    # Undirected, b -> a shares its key with the first a -> b: a - b twice, as to_undirected makes it.
    assert q.average_neighbor_degree(D) == {"a": 3.0, "b": 5 / 3, "c": 3.0}
    assert q.degree_assortativity_coefficient_directed(D) is None


def random_graph(cls, rng):
    n = rng.randint(2, 7)
    G = cls()
    G.add_nodes_from(range(n))
    for _ in range(rng.randint(0, 12)):
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v and rng.random() < 0.6:
            continue
        G.add_edge(u, v, weight=rng.randint(1, 9))
    if rng.random() < 0.3:
        G.remove_node(rng.randrange(n))
    for x in G:
        if rng.random() < 0.8:
            G.nodes[x]["c"] = rng.choice("rgb")
            G.nodes[x]["v"] = rng.randint(0, 3)
    return G


def undirected_edges(G):
    """Every edge of the undirected form: a pair of a Graph once, each keyed edge of a MultiGraph,
    the arcs of a DiGraph with directions dropped, a MultiDiGraph's arcs of one pair in either
    direction merged where they share a key (as its to_undirected makes them)."""
    if not G.is_directed():
        return list(G.edges())
    if not G.is_multigraph():
        return list({frozenset((u, v)): (u, v) for u, v in G.edges()}.values())
    seen = {}
    for u, v, k in G.edges(keys=True):
        seen.setdefault((frozenset((u, v)), k), (u, v))
    return list(seen.values())


def arcs(G):
    return list(G.edges())


def degrees(G, edges, loop):
    d = Counter({x: 0 for x in G})
    for u, v in edges:
        if u == v:
            d[u] += loop
        else:
            d[u] += 1
            d[v] += 1
    return d


def pearson_pairs(pairs):
    """The coefficient over (x, y) samples in the kernels' closing formula, or NaN."""
    if not pairs:
        return 0.0
    n = len(pairs)
    sx = sum(Fraction(x) for x, _ in pairs) / n
    sy = sum(Fraction(y) for _, y in pairs) / n
    vx = sum((x - sx) ** 2 for x, _ in pairs) / n
    vy = sum((y - sy) ** 2 for _, y in pairs) / n
    if vx == 0 or vy == 0:
        return math.nan
    cov = sum((x - sx) * (y - sy) for x, y in pairs) / n
    return float(cov) / math.sqrt(float(vx) * float(vy))


def same(a, b):
    if isinstance(b, float) and math.isnan(b):
        return isinstance(a, float) and math.isnan(a)
    return a == pytest.approx(b, rel=1e-9, abs=1e-12)


def expected(G):
    E = undirected_edges(G)
    d2, d1 = degrees(G, E, 2), degrees(G, E, 1)
    both = [(u, v) for u, v in E] + [(v, u) for u, v in E if u != v]
    out = {}
    out["xy_undirected"] = Counter(tuple(sorted((d1[u], d1[v]))) for u, v in E)
    out["mixing_undirected"] = Counter((d2[u], d2[v]) for u, v in both)
    nbr = {x: 0 for x in G}
    for u, v in both:
        nbr[u] += d2[v]
    out["neighbor"] = {x: (nbr[x] / d2[x] if d2[x] else 0.0) for x in G}
    conn_sum, conn_norm = Counter(), Counter()
    for x in G:
        conn_sum[d2[x]] += nbr[x]
        conn_norm[d2[x]] += d2[x]
    out["connectivity"] = {k: (conn_sum[k] / conn_norm[k] if conn_norm[k] else float(conn_sum[k])) for k in conn_norm}
    samples = [(d2[u], d2[v]) for u, v in E] + [(d2[v], d2[u]) for u, v in E]
    out["degree_r"] = pearson_pairs(samples)
    text = {x: G.nodes[x].get("c", "") for x in G}
    out["attribute_mixing"] = Counter((text[u], text[v]) for u, v in both)
    m = out["attribute_mixing"]
    total = sum(m.values())
    if total == 0:
        out["attribute_r"] = 0.0
    else:
        labels = sorted({a for a, _ in m} | {b for _, b in m})
        M = {(a, b): Fraction(m[(a, b)], total) for a in labels for b in labels}
        trace = sum(M[(a, a)] for a in labels)
        square = sum(M[(a, c)] * M[(c, b)] for a in labels for b in labels for c in labels)
        out["attribute_r"] = math.nan if square == 1 else float((trace - square) / (1 - square))
    val = {x: G.nodes[x]["v"] for x in G if "v" in G.nodes[x]}
    if any(float(x) == 0.0 and math.copysign(1.0, float(x)) > 0 for x in val.values()):
        val = {x: val.get(x, 0.0) for x in G}  # +0.0 held: a node without a value reads as it
    valued = [(u, v) for u, v in E if u in val and v in val]
    numeric = [(val[u], val[v]) for u, v in valued] + [(val[v], val[u]) for u, v in valued]
    out["numeric_r"] = pearson_pairs(numeric) if numeric else 0.0
    if G.is_directed():
        A = arcs(G)
        outd, ind = Counter({x: 0 for x in G}), Counter({x: 0 for x in G})
        for u, v in A:
            outd[u] += 1
            ind[v] += 1
        side = {"out": outd, "in": ind, "all": Counter({x: outd[x] + ind[x] for x in G})}
        out["xy_directed"] = {(x, y): Counter((side[x][u], side[y][v]) for u, v in A) for x in side for y in side}
        out["mixing_directed"] = Counter((outd[u], ind[v]) for u, v in A)
    return out


def check_entries(G, want, run):
    if G.is_directed():
        for (x, y), pairs in want["xy_directed"].items():
            assert Counter(q.node_degree_xy_rust(G, x=x, y=y)) == pairs, (run, x, y)
        assert q.degree_mixing_dict_rust(G) == want["mixing_directed"], run
    else:
        assert Counter(tuple(sorted(p)) for p in q.node_degree_xy_rust(G)) == want["xy_undirected"], run
        assert q.degree_mixing_dict_rust(G) == want["mixing_undirected"], run
        got = q.average_degree_connectivity(G)
        assert got == pytest.approx(want["connectivity"]), run
    got = q.average_neighbor_degree(G)
    assert list(got) == list(G) and got == pytest.approx(want["neighbor"]), run
    assert same(q.degree_assortativity_coefficient(G), want["degree_r"]), run
    assert q.attribute_mixing_dict_rust(G, "c") == want["attribute_mixing"], run
    for fn in (q.attribute_assortativity_rust, q.attribute_assortativity_coefficient_rust):
        assert same(fn(G, "c"), want["attribute_r"]), run
    assert same(q.numeric_assortativity_coefficient_rust(G, "v"), want["numeric_r"]), run


@pytest.mark.parametrize("cls", CLASSES)
def test_seeded_graphs_match_the_definitions(cls):
    rng = random.Random(f"mixing-{cls.__name__}")
    parallel = 0
    for run in range(RUNS):
        G = random_graph(cls, rng)
        parallel += G.is_multigraph() and len(set(G.edges())) < G.number_of_edges()
        check_entries(G, expected(G), run)
    assert parallel > RUNS // 4 or not cls.is_multigraph(cls())


def keyed_graph(cls, rng):
    G = random_keyed_graph(cls, rng, 7, 12)
    for x in G:
        if rng.random() < 0.8:
            G.nodes[x]["c"] = rng.choice("rgb")
            G.nodes[x]["v"] = rng.randint(0, 3)
    return G


@pytest.mark.parametrize("cls", CLASSES)
def test_keyed_graphs_answer_alike_on_their_copies(cls):
    """The answers depend on the graph alone: its pickled copy, its copy() and a rebuild in another
    insertion order (whose stores number the keys of reciprocal arcs apart) match the definitions
    too, which join a MultiDiGraph's reciprocal arcs by their keys as the user gave them."""
    rng = random.Random(f"keyed-mixing-{cls.__name__}")
    joined = apart = 0
    for run in range(RUNS):
        G = keyed_graph(cls, rng)
        want = expected(G)
        shared, other = reciprocal_kinds(G)
        joined, apart = joined + shared, apart + other
        for tag, H in copies(G, rng):
            check_entries(H, want, (run, tag))
    if cls is q.MultiDiGraph:
        assert joined > RUNS // 5 and apart > RUNS // 5, (joined, apart)


def test_reciprocal_arcs_under_other_keys_are_two_edges():
    """3 -> 2 under the key the store chooses and 2 -> 3 under 1023 are two edges of the undirected
    form whatever internal keys the store gave them; 2 -> 3 and 3 -> 2 both under 1023 are one."""
    G = q.MultiDiGraph()
    G.add_nodes_from([11, 7, 9, 6, 3, 0, 2, 4, 10, 5, 8, 1])
    for u, v in [(3, 2), (7, 7), (9, 4), (3, 3), (3, 10), (4, 4)]:
        G.add_edge(u, v)
    G.add_edge(11, 8, key=1040)
    G.add_edge(2, 3, key=1023)
    # 3: 2 twice, a self-loop, 10: degree 5, neighbour degrees 2 + 2 + 5 + 1.
    for H in (G, pickle.loads(pickle.dumps(G)), G.copy()):
        assert q.average_neighbor_degree(H)[3] == 2.0
        U = H.to_undirected()
        assert q.average_neighbor_degree(H) == q.average_neighbor_degree(U)
        assert q.degree_assortativity_coefficient(H) == q.degree_assortativity_coefficient(U)
    J = q.MultiDiGraph()
    J.add_edge(2, 3, key=1023)
    J.add_edge(3, 2, key=1023)
    J.add_edge(3, 10, key="a")
    J.add_edge(10, 3, key="b")
    assert q.average_neighbor_degree(J) == {2: 3.0, 3: 5 / 3, 10: 3.0}
