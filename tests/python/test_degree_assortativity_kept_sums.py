"""degree_assortativity_coefficient across edits: a MultiDiGraph whose shown keys are not its
internal ones keeps what a call summed and answers the next call from the arcs inserted and
removed since (their pairs' shown keys matched again), every other kind of edit sending it back
over every row. Each call after each edit must give the bits of the definition's exact sums, on
all four classes, whatever the edits were: single and batch insertions and removals, keys shared
with a reverse arc or not, self-loops, new and removed nodes, data set through the live dicts,
clear, copies and pickles."""

import math
import pickle
import random

import pytest

import quorvex._qvx as q
from multigraph_helpers import Shy
from test_degree_assortativity_exact import defined_coefficient, same_bits

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]
KEYS = [0, 1, 2, 7, 1023, "a", "b", "shown", 1.0, True, (0, 1)]
INT_KEYS = [0, 1, 2, 7, 1023]  # a MultiDiGraph under these shows its internal keys


def keyed(G):
    return G.is_multigraph()


def add_arc(G, rng, u, v, key=None):
    if keyed(G) and key is not None:
        G.add_edge(u, v, key=key, w=rng.random())
    else:
        G.add_edge(u, v, w=rng.random())


def edit(G, rng, KEYS=KEYS):
    """One random edit of the graph, of any kind, keys drawn from KEYS; returns its name and the
    graph to go on with, which a copy or pickle replaces."""
    nodes = list(G) or [0]
    kind = rng.choice(
        ["add", "add", "add", "reverse", "reverse", "remove", "remove", "loop", "new node", "same key",
         "add node", "remove node", "node data", "edge data", "batch add", "batch remove", "clear",
         "copy", "pickle", "many"])
    u, v = rng.choice(nodes), rng.choice(nodes)
    edges = list(G.edges(keys=True)) if keyed(G) else list(G.edges())
    if kind == "add":
        add_arc(G, rng, u, v, rng.choice(KEYS + [None]))
    elif kind == "reverse" and edges:
        # The reverse of an arc, under its key (one edge with it) or another one.
        e = rng.choice(edges)
        add_arc(G, rng, e[1], e[0], e[2] if keyed(G) and rng.random() < 0.6 else rng.choice(KEYS))
    elif kind == "remove" and edges:
        e = rng.choice(edges)
        if keyed(G) and rng.random() < 0.7:
            G.remove_edge(e[0], e[1], key=e[2])
        else:
            G.remove_edge(e[0], e[1])
    elif kind == "loop":
        if G.has_edge(u, u) and rng.random() < 0.5:
            G.remove_edge(u, u)
        else:
            add_arc(G, rng, u, u, rng.choice(KEYS))
    elif kind == "new node":
        add_arc(G, rng, u, max(nodes) + 1 + rng.randrange(3), rng.choice(KEYS + [None]))
    elif kind == "same key" and edges:
        e = rng.choice(edges)
        if keyed(G):
            G.add_edge(e[0], e[1], key=e[2], w=rng.random())  # new data, no new arc
        else:
            G.add_edge(e[0], e[1], w=rng.random())
    elif kind == "add node":
        G.add_node(max(nodes) + 1)
    elif kind == "remove node" and len(G) > 2:
        G.remove_node(u)
    elif kind == "node data" and len(G):
        G.nodes[u]["c"] = rng.random()
    elif kind == "edge data" and edges:
        e = rng.choice(edges)
        (G[e[0]][e[1]][e[2]] if keyed(G) else G[e[0]][e[1]])["w"] = rng.random()
    elif kind == "batch add":
        batch = [(rng.choice(nodes), rng.choice(nodes)) for _ in range(rng.randint(1, 4))]
        if keyed(G):
            G.add_edges_from((a, b, rng.choice(KEYS), {"w": rng.random()}) for a, b in batch)
        else:
            G.add_edges_from(batch, w=rng.random())
    elif kind == "batch remove" and edges:
        G.remove_edges_from(rng.sample(edges, min(len(edges), rng.randint(1, 3))))
    elif kind == "clear":
        G.clear()
        G.add_edge(0, 1, **({"key": KEYS[-1]} if keyed(G) else {}))
    elif kind == "copy":
        G = G.copy()
    elif kind == "pickle":
        G = pickle.loads(pickle.dumps(G))
    elif kind == "many":
        for _ in range(rng.randint(2, 6)):
            a, b = rng.choice(nodes), rng.choice(nodes)
            add_arc(G, rng, a, b, rng.choice(KEYS))
            if rng.random() < 0.5:
                add_arc(G, rng, b, a, rng.choice(KEYS))
    return kind, G


def seeded_graph(cls, rng, KEYS=KEYS):
    G = cls()
    G.add_nodes_from(rng.sample(range(20), rng.randint(2, 9)))
    nodes = list(G)
    for _ in range(rng.randint(0, 16)):
        u, v = rng.choice(nodes), rng.choice(nodes)
        key = rng.choice(KEYS)
        add_arc(G, rng, u, v, key)
        if u != v and rng.random() < 0.5:
            add_arc(G, rng, v, u, key if rng.random() < 0.5 else rng.choice(KEYS))
    if keyed(G) and "shown" in KEYS:
        G.add_edge(nodes[0], nodes[-1], key="shown")  # a shown key apart from its internal one
    return G


@pytest.mark.parametrize("cls, keys", [(cls, KEYS) for cls in CLASSES] + [(q.MultiDiGraph, INT_KEYS)],
                         ids=[cls.__name__ for cls in CLASSES] + ["MultiDiGraph showing its own keys"])
def test_seeded_edits_between_calls_give_the_definitions_bits(cls, keys):
    rng = random.Random(f"kept-degree-sums-{cls.__name__}-{len(keys)}")
    kinds = set()
    for run in range(300):
        G = seeded_graph(cls, rng, keys)
        assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), run
        for step in range(8):
            kind, H = edit(G, rng, keys)
            kinds.add(kind)
            got = q.degree_assortativity_coefficient(H)
            assert same_bits(got, defined_coefficient(H)), (run, step, kind)
            if H is not G:
                # The graph copied from is as it was, and answers so.
                assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), (run, step, kind)
            G = H
    assert len(kinds) == 16  # every kind of edit met


def test_more_changes_than_the_journal_keeps():
    rng = random.Random("past-the-journal")
    G = seeded_graph(q.MultiDiGraph, rng)
    for round in range(4):
        q.degree_assortativity_coefficient(G)
        for _ in range(200 + 60 * round):  # below and past what is noted between two calls
            u, v = rng.randrange(12), rng.randrange(12)
            if rng.random() < 0.3 and G.has_edge(u, v):
                G.remove_edge(u, v)
            else:
                G.add_edge(u, v, key=rng.choice(KEYS))
        assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), round


def test_a_touched_pair_whose_key_text_raises_is_matched_again_later():
    G = q.MultiDiGraph()
    G.add_edge(0, 1, key="shown")
    G.add_edge(1, 2, key=Shy("k"))
    q.degree_assortativity_coefficient(G)
    G.add_edge(2, 1, key=Shy("k"))  # one edge with 1 -> 2, as the key texts tell
    G.add_edge(2, 3)
    want = defined_coefficient(G)
    edges = list(G.edges(keys=True))
    Shy.shy = True
    try:
        with pytest.raises(RuntimeError, match="no repr now"):
            q.degree_assortativity_coefficient(G)
    finally:
        Shy.shy = False
    assert list(G.edges(keys=True)) == edges
    for call in range(3):
        assert same_bits(q.degree_assortativity_coefficient(G), want), call
    G.remove_edge(2, 3)
    assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G))
    assert not math.isnan(want)


@pytest.mark.parametrize("back", [("back", "x"), (3, 4)], ids=["shown keys", "internal keys"])
def test_large_graphs_against_the_whole_walk(hooks, back):
    """Graphs on the pool's side of its threshold, parallel arcs, reverse arcs under a shown key of
    the user's own (or an int, shown as the store keeps it), under the key of the arc they reverse
    and under the store's, self-loops and a hole; a few single edits between calls, answered
    against a copy read over every row with no kept sums and against the form to_undirected
    builds."""
    rng = random.Random("kept-sums-large")
    for n, m in [(300, 2000), (3000, 40_000)]:
        G = q.MultiDiGraph()
        G.add_nodes_from(range(n))
        arcs = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        G.add_edges_from((u, v, i % 3) for i, (u, v) in enumerate(arcs))
        G.add_edges_from((v, u, (4 * i) % 3 if i % 40 == 1 else back[i % 2], {"w": 0.5})
                         for i, (u, v) in enumerate(arcs[::4]))
        G.add_edges_from((u, v, {"w": 2.5}) for u, v in arcs[::50])
        G.add_edges_from((u, u, back[0]) for u in range(0, n, 97))
        G.remove_node(n - 1)
        G.add_nodes_from((u, {"x": rng.randrange(7) / 2}) for u in range(n) if u % 11)
        q.degree_assortativity_coefficient(G)
        G.add_nodes_from((u, {"c": "abc"[u % 3]}) for u in range(n) if u % 7)
        for round in range(12):
            if round % 3 == 1:
                G.nodes[rng.randrange(n - 1)]["x"] = rng.randrange(7) / 2  # edited through its live dict
                G.nodes[rng.randrange(n - 1)]["c"] = "d"
            for _ in range(rng.randint(1, 5)):
                u, v = rng.randrange(n - 1), rng.randrange(n - 1)
                choice = rng.random()
                if choice < 0.3:
                    G.add_edge(u, v, key=round)
                    G.add_edge(v, u, key=round)  # one edge with the arc before it
                elif choice < 0.5:
                    G.remove_edge(0, 1, key=G.add_edge(0, 1))
                elif choice < 0.7 and G.number_of_edges(u, v):
                    G.remove_edge(u, v, key=rng.choice(list(G[u][v])))
                elif choice < 0.8:
                    G.add_edge(u, u, key=back[1])
                else:
                    G.add_edge(u, n + round)  # a new node
            # The numeric coefficient takes its joined pairs from the picture, brought up to date
            # first (even rounds) or after the degree call did it (odd ones).
            if round % 2 == 0:
                numeric = q.numeric_assortativity_coefficient_rust(G, "x")
            got = q.degree_assortativity_coefficient(G)
            if round % 2 == 1:
                numeric = q.numeric_assortativity_coefficient_rust(G, "x")
            nominal = q.attribute_assortativity_rust(G, "c")
            hooks.degree_picture(False)
            try:
                whole = q.degree_assortativity_coefficient(G.copy())
                whole_numeric = q.numeric_assortativity_coefficient_rust(G.copy(), "x")
                whole_nominal = q.attribute_assortativity_rust(G.copy(), "c")
            finally:
                hooks.degree_picture(True)
            assert same_bits(nominal, whole_nominal), (n, round, nominal, whole_nominal)
            assert same_bits(got, whole), (n, round, got, whole)
            assert same_bits(got, q.degree_assortativity_coefficient(G.to_undirected())), (n, round)
            assert same_bits(numeric, whole_numeric), (n, round, numeric, whole_numeric)
            assert same_bits(numeric, q.numeric_assortativity_coefficient_rust(G.to_undirected(), "x")), (n, round)
            assert not math.isnan(numeric)


VALUES = [0, 1, 2, 3, -1, 2.5, 0.5, 7]


@pytest.mark.parametrize("keys", [KEYS, INT_KEYS], ids=["shown keys", "internal keys"])
def test_numeric_coefficient_takes_the_pictures_joined_pairs(hooks, keys):
    """numeric_assortativity_coefficient_rust on a MultiDiGraph whose degree coefficient kept what it
    summed joins its reverse arcs as that picture says, once brought up to the store's revision
    through the arcs changed since (by this call or by a degree call between): after every kind of
    edit, values edited and removed through the live dicts between calls, some nodes without one;
    held against the full pass over every row (no picture) and against the form to_undirected
    builds."""
    rng = random.Random(f"numeric-from-picture-{len(keys)}")
    kinds = set()

    def values_edited(G):
        for _ in range(rng.randint(0, 2)):
            if len(G):
                d = G.nodes[rng.choice(list(G))]
                if rng.random() < 0.2:
                    d.pop("x", None)
                else:
                    d["x"] = rng.choice(VALUES)
                d["c"] = rng.choice("abc")

    for run in range(300):
        G = seeded_graph(q.MultiDiGraph, rng, keys)
        for u in G:
            if rng.random() < 0.85:
                G.nodes[u]["x"] = rng.choice(VALUES)
            if rng.random() < 0.85:
                G.nodes[u]["c"] = rng.choice("abc")
        q.degree_assortativity_coefficient(G)
        for step in range(8):
            kind, H = edit(G, rng, keys)
            kinds.add(kind)
            values_edited(H)
            if rng.random() < 0.4:
                q.degree_assortativity_coefficient(H)
            entries = [lambda G: q.numeric_assortativity_coefficient_rust(G, "x"),
                       lambda G: q.attribute_assortativity_rust(G, "c"),
                       lambda G: q.attribute_assortativity_coefficient_rust(G, "c")]
            first = rng.randrange(len(entries))  # the one that brings the picture up to date
            got = [entries[(first + i) % 3](H) for i in range(3)]
            hooks.degree_picture(False)
            try:
                whole = [entries[(first + i) % 3](H.copy()) for i in range(3)]
            finally:
                hooks.degree_picture(True)
            form = H.to_undirected()
            for i in range(3):
                assert same_bits(got[i], whole[i]), (run, step, kind, first, i, got, whole)
                assert same_bits(got[i], entries[(first + i) % 3](form)), (run, step, kind, first, i)
            # The degree coefficient from the picture this call brought up to date.
            assert same_bits(q.degree_assortativity_coefficient(H), defined_coefficient(H)), (run, step, kind)
            G = H
    assert len(kinds) == 16


def test_numeric_coefficient_over_a_touched_pair_whose_key_text_raises():
    G = q.MultiDiGraph()
    G.add_edge(0, 1, key="shown")
    G.add_edge(1, 2, key=Shy("k"))
    G.add_nodes_from((u, {"x": float(u % 3)}) for u in range(4))
    q.degree_assortativity_coefficient(G)
    G.add_edge(2, 1, key=Shy("k"))  # one edge with 1 -> 2, as the key texts tell
    G.add_edge(2, 3)
    G.nodes[3]["x"] = 5.0
    want = q.numeric_assortativity_coefficient_rust(G.to_undirected(), "x")
    edges = list(G.edges(keys=True))
    Shy.shy = True
    try:
        with pytest.raises(RuntimeError, match="no repr now"):
            q.numeric_assortativity_coefficient_rust(G, "x")
    finally:
        Shy.shy = False
    assert list(G.edges(keys=True)) == edges
    for call in range(3):
        assert same_bits(q.numeric_assortativity_coefficient_rust(G, "x"), want), call
        assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), call
    G.remove_edge(2, 3)
    assert same_bits(q.numeric_assortativity_coefficient_rust(G, "x"),
                     q.numeric_assortativity_coefficient_rust(G.to_undirected(), "x"))
    assert not math.isnan(want)
