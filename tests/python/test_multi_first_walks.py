"""The whole-graph edge walks of both keyed classes that go by slot (the MultiGraph view's pairs and
int-keyed triples, the first walks that make the live dicts, the native edge-view list) against
walks over the public rows G[u][v], item by item: endpoint, key and dict objects, orders and the
undirected view's endpoint order by node text, on a table of graphs (parallel edges, self-loops,
user keys, holes and reused slots after removals, pairs re-made in another order, live dicts
written before the walk, string nodes whose texts share long prefixes)."""

import gc
import random
import weakref

import pytest

from graph_checks import busy_walk_outcomes
from quorvex import _qvx

CLASSES = [_qvx.MultiGraph, _qvx.MultiDiGraph]


def text(x):
    """The node's key text, as the records compare them (bytewise)."""
    if isinstance(x, str):
        b = x.encode()
        return b"str:%d:" % len(b) + b
    return str(int(x)).encode()


def ints(G):
    rnd = random.Random(3)
    G.add_nodes_from(range(40))
    for i in range(300):
        u, v = rnd.randrange(40), rnd.randrange(40)
        G.add_edge(u, v, w=i) if i % 3 else G.add_edge(u, v)
    G.add_edges_from([(7, 7), (7, 7, {"w": -1}), (12, 3), (3, 12)])


def strings(G):
    # Texts alike in their first eight bytes and more, told apart further on.
    rnd = random.Random(4)
    names = [f"node_{i:05d}" for i in range(30)] + [f"n{i}" for i in range(5)] + ["", "é", "node_"]
    for i in range(200):
        G.add_edge(rnd.choice(names), rnd.choice(names), w=i)


def mixed(G):
    G.add_nodes_from([100, "b", 9, "a", 10, 2])
    G.add_edges_from([(10, 9), (9, 10), ("b", "a"), (2, 100), (100, 2), ("a", 10), (9, "b")])
    G.add_edge(2, 2, key=0, w=1.5)


def user_keys(G):
    ints(G)
    G.add_edge(1, 2, key="x", w=1)
    G.add_edge(2, 1, key=(1, 2))
    G.add_edge(5, 6, key=7)


def holes(G):
    """Removed nodes and edges, slots reused, pairs re-made: rows and cells in other orders."""
    ints(G)
    rnd = random.Random(5)
    for x in (0, 5, 17, 33):
        G.remove_node(x)
    edges = list(G.edges(keys=True))
    for e in rnd.sample(edges, 60):
        G.remove_edge(*e)
    G.add_nodes_from([200, 201])
    G.add_edges_from([(200, 1), (201, 200), (1, 200), (5, 200), (0, 2), (2, 0, {"w": 3})])
    for u, v, k in rnd.sample(list(G.edges(keys=True)), 20):
        if G.has_edge(u, v, k):
            G.remove_edge(u, v, k)
            G.add_edge(v, u, key=k, w=-k)


def edited_dicts(G):
    """Live dicts handed out and written before the first whole walk."""
    ints(G)
    for u, v in [(7, 7), (12, 3)]:
        for k, d in list(G[u][v].items()):
            d["seen"] = k
    G.get_edge_data(3, 12, 0)["w"] = "edited"


def row_objects(G):
    ints(G)
    G.add_edge(5, True, w=7)  # node 1 shown as True in the row of 5
    G.add_edge(2.0, 8, w=8)  # node 2 shown as 2.0


GRAPHS = {
    "ints": ints,
    "strings": strings,
    "mixed kinds": mixed,
    "user keys": user_keys,
    "holes and reused slots": holes,
    "dicts written before": edited_dicts,
    "row objects": row_objects,
    "nodes only": lambda G: G.add_nodes_from(range(5)),
    "empty": lambda G: None,
}


def make(cls, name):
    G = cls()
    GRAPHS[name](G)
    return G


def rows_walk(G, node_order_ends=False):
    """(u, v, key object, live dict) for every keyed edge: nodes in node order, rows in row order,
    keys in key order; an undirected edge once, from its end first in node order, its ends in
    text order (or as met, `node_order_ends`) and shown as the nodes' own objects; a directed
    edge's target as the row shows it."""
    index = {n: i for i, n in enumerate(G)}
    own = {n: n for n in G}
    out = []
    for u in G:
        for v, keydict in G[u].items():
            if not G.is_directed():
                if index[v] < index[u]:
                    continue
                v = own[v]
                if not node_order_ends and text(v) < text(u):
                    out.extend((v, u, k, d) for k, d in keydict.items())
                    continue
            out.extend((u, v, k, d) for k, d in keydict.items())
    return out


def shaped(rows, keys, data):
    return [(u, v) + ((k,) if keys else ()) + ((d,) if data else ()) for u, v, k, d in rows]


def same_items(got, want):
    """Equal lists whose tuples hold the very same objects."""
    assert len(got) == len(want)
    for g, w in zip(got, want):
        assert g == w
        assert len(g) == len(w) and all(a is b for a, b in zip(g, w)), (g, w)


FORMS = [{}, {"keys": True}, {"data": True}, {"data": True, "keys": True}]
FORM_IDS = ["pairs", "keys", "data", "keys-data"]


@pytest.mark.parametrize("form", FORMS, ids=FORM_IDS)
@pytest.mark.parametrize("name", list(GRAPHS))
@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_first_and_later_view_walks_match_the_rows(cls, name, form):
    G = make(cls, name)
    first = list(G.edges(**form))
    again = list(G.edges(**form))
    want = shaped(rows_walk(G), form.get("keys", False), form.get("data", False))
    same_items(first, want)
    same_items(again, want)  # the same dicts on a later walk
    if form.get("data"):
        d = first[-1][-1] if first else None
        if d is not None:
            d["after"] = 1
            u, v = first[-1][:2]
            k = first[-1][2] if form.get("keys") else None
            got = G.get_edge_data(u, v, k) if k is not None else None
            if got is not None:
                assert got is d and G.get_edge_data(u, v, k)["after"] == 1


@pytest.mark.parametrize("form", FORMS, ids=FORM_IDS)
@pytest.mark.parametrize("name", list(GRAPHS))
@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_first_native_edge_view_list_matches_the_rows(cls, name, form):
    G = make(cls, name)
    keys, data = form.get("keys", False), form.get("data", False)
    first = G._native_edge_view_list(data, keys, None)
    again = G._native_edge_view_list(data, keys, None)
    want = shaped(rows_walk(G, node_order_ends=True), keys, data)
    if name == "row objects":
        # The far end is shown as the row shows it, which the public rows do not tell apart here.
        assert first == want and again == want
        return
    same_items(first, want)
    same_items(again, want)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_dicts_of_the_first_walk_are_the_graphs(cls):
    G = make(cls, "holes and reused slots")
    walked = {(u, v, k): d for u, v, k, d in G.edges(keys=True, data=True)}
    for (u, v, k), d in walked.items():
        assert G[u][v][k] is d
    u, v, k = next(iter(walked))
    walked[u, v, k]["fresh"] = "x"
    H = G.copy()  # the copy reads the store, which must hold the edit
    assert H.get_edge_data(u, v, k)["fresh"] == "x"


def raised_by_walk(it, mutate):
    next(it)
    mutate()
    with pytest.raises(RuntimeError) as e:
        for _ in it:
            pass
    return str(e.value)


@pytest.mark.parametrize("form", FORMS, ids=FORM_IDS)
@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_mutation_during_a_first_walk_raises_as_the_node_walk(cls, form):
    D = make(_qvx.MultiDiGraph, "ints")
    want = raised_by_walk(iter(D.edges(list(D), **form)), lambda: D.add_node("new"))
    for name in ("ints", "user keys"):
        G = make(cls, name)
        assert raised_by_walk(iter(G.edges(**form)), lambda: G.add_node("new")) == want


@pytest.mark.parametrize("keys", [False, True])
@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_lists_after_a_first_view_walk_match_the_rows(cls, keys):
    G = make(cls, "holes and reused slots")
    viewed = list(G.edges(data=True, keys=keys))
    same_items(G._native_edge_view_list(True, keys, None), shaped(rows_walk(G, node_order_ends=True), keys, True))
    same_items(list(G.edges(data=True, keys=keys)), viewed)
    G.add_edge(1, 2, w=0)  # the kept walk goes
    same_items(list(G.edges(data=True, keys=keys)), shaped(rows_walk(G), keys, True))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_a_cycle_through_the_dicts_of_a_first_walk_is_collected(cls):
    class Holder:
        pass

    G = make(cls, "ints")
    for _ in G.edges(data=True):
        pass
    h = Holder()
    h.graph = G
    G.get_edge_data(7, 7, 0)["holder"] = h
    gone = weakref.ref(h)
    del G, h
    gc.collect()
    assert gone() is None



@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("data", [True, False], ids=["data", "pairs"])
@pytest.mark.parametrize("yielded", [[0], [0, "late"]], ids=["node already there", "node added"])
def test_walk_steps_while_busy_or_changed_behave_alike_on_every_walk(cls, data, yielded):
    # A step taken while add_nodes_from holds the graph for writing (from its generator) is refused
    # as any read of the graph is, and a step after a node is added fails with the size error, on the
    # first walk, the converted and the kept walk alike.
    def make():
        G = cls()
        ints(G)
        return G

    outcomes = busy_walk_outcomes(make, lambda G: G.edges(data=data), yielded, lambda G: 5, 3)
    assert outcomes[0] == outcomes[1] == outcomes[2]
    assert outcomes[0].count("Already mutably borrowed") == 2 * len(yielded)
    assert ("dictionary changed size during iteration" in outcomes[0]) == (len(yielded) == 2)
    assert all(isinstance(x, tuple) for x in outcomes[0][:2])
