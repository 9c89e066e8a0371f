"""numeric_assortativity_coefficient_rust on a DiGraph, MultiGraph or MultiDiGraph reads the store's
own rows (reciprocal arcs one edge, each parallel edge one sample pair, a MultiDiGraph's arcs of a
pair joined by the keys it shows) and keeps its answer for the store's revision and the values read.
Held bit for bit against the former path (the undirected form, the numeric_own_rows hook off) and
the mixing-matrix definition, over seeded graphs with parallel edges of different weights,
self-loops, user keys, holes, many distinct values, pickled and copied graphs and edits between
calls."""

import math
import pickle
import random

import pytest

from quorvex import _qvx
from test_numeric_assortativity_walk import PALETTE, edit_between_calls, exact_coefficient, same_bits

CLASSES = ["DiGraph", "MultiGraph", "MultiDiGraph"]
KEYS = [0, 1, 2, 1023, "a", "b", 1.0, True]

HOOKS = None


@pytest.fixture(autouse=True)
def _hooks(hooks):
    global HOOKS
    HOOKS = hooks
    yield
    hooks.numeric_own_rows(True)


def former(G, attr="x"):
    HOOKS.numeric_own_rows(False)
    try:
        return _qvx.numeric_assortativity_coefficient_rust(G, attr)
    finally:
        HOOKS.numeric_own_rows(True)


def seeded_graph(cls, rng, n_max=12, palette=PALETTE):
    G = getattr(_qvx, cls)()
    values = {}
    nodes = rng.sample(range(40), rng.randint(2, n_max))
    for u in nodes:
        if rng.random() < 0.85:
            values[u] = rng.choice(palette)
            G.add_node(u, x=values[u])
        else:
            G.add_node(u)
    for _ in range(rng.randint(0, 3 * len(nodes))):
        u, v = rng.choice(nodes), rng.choice(nodes)
        if u == v and rng.random() < 0.6:
            continue
        for _ in range(rng.choice([1, 1, 2, 3]) if G.is_multigraph() else 1):
            if G.is_multigraph() and rng.random() < 0.5:
                G.add_edge(u, v, key=rng.choice(KEYS), weight=rng.random())
            else:
                G.add_edge(u, v, weight=rng.random())
        if G.is_directed() and u != v and rng.random() < 0.4:
            if G.is_multigraph():
                G.add_edge(v, u, key=rng.choice(KEYS), weight=rng.random())
            else:
                G.add_edge(v, u)
    if len(nodes) > 3 and rng.random() < 0.3:
        gone = rng.choice(nodes)
        G.remove_node(gone)  # a hole: slots no longer dense
        values.pop(gone, None)
    for u in rng.sample(list(G), len(G) // 2):
        G.nodes[u]  # some dicts handed out, read live
    return G, values


@pytest.mark.parametrize("cls", CLASSES)
def test_own_rows_give_the_former_paths_bits(cls):
    rng = random.Random(f"numeric-own-rows-{cls}")
    for run in range(300):
        G, values = seeded_graph(cls, rng)
        want = former(G)
        assert same_bits(want, exact_coefficient(G, values)), run
        for tag, H in [("graph", G), ("pickle", pickle.loads(pickle.dumps(G))), ("copy", G.copy())]:
            for call in range(3):  # the second call keeps its answer, the third reads it
                assert same_bits(_qvx.numeric_assortativity_coefficient_rust(H, "x"), want), (run, tag, call)


@pytest.mark.parametrize("cls", CLASSES)
def test_kept_answers_follow_every_edit(cls):
    rng = random.Random(f"numeric-own-edits-{cls}")
    for run in range(60):
        G, values = seeded_graph(cls, rng)
        for step in range(8):
            want = exact_coefficient(G, values)
            assert same_bits(former(G), want), (run, step)
            for call in range(3):
                assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), want), (run, step, call)
            edit_between_calls(G, values, rng)


@pytest.mark.parametrize("cls", CLASSES)
def test_large_graphs_split_over_the_pool_and_many_values(cls):
    """Tens of thousands of edges (the grid counted in chunks over the pool), and more distinct values
    than the grid takes (the cells then hashed)."""
    rng = random.Random(f"numeric-own-large-{cls}")
    for run, distinct in enumerate([60, 3000]):
        n = 6000
        G = getattr(_qvx, cls)()
        G.add_nodes_from((u, {"x": rng.randrange(distinct) / 4}) for u in range(n) if u % 13)
        G.add_nodes_from(range(n))
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(40000)]
        G.add_edges_from(edges)
        G.add_edges_from((u, u) for u in range(0, n, 89))
        if G.is_multigraph():
            G.add_edges_from((u, v, {"weight": 3}) for u, v in edges[::7])
        if G.is_directed():
            back = [(v, u, "back") for u, v in edges[::5]] if G.is_multigraph() else [(v, u) for u, v in edges[::5]]
            G.add_edges_from(back)
        G.remove_node(17)
        want = former(G)
        assert not math.isnan(want)
        for call in range(3):
            assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), want), (run, call)


def test_reverse_arcs_join_by_the_keys_a_multidigraph_shows():
    """Internal key 0 both ways, shown as 0 one way and "x" the other: two edges; 1 and 1.0 one."""
    for back, edges in [("x", 2), (1.0, 1)]:
        G = _qvx.MultiDiGraph()
        G.add_node(0, x=1)
        G.add_node(1, x=5)
        G.add_node(2, x=2)
        G.add_edge(0, 1, key=1 if back == 1.0 else 0)
        G.add_edge(1, 0, key=back)
        G.add_edge(1, 2)
        G.add_edge(2, 2)
        values = {0: 1, 1: 5, 2: 2}
        want = exact_coefficient(G, values)
        assert same_bits(former(G), want)
        for call in range(3):
            assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), want), (back, call)


@pytest.mark.parametrize("cls", CLASSES)
def test_an_unusable_value_is_refused_naming_its_node(cls):
    G = getattr(_qvx, cls)()
    G.add_node("a", x=1)
    G.add_node("b", x={"no": "number"})
    G.add_edge("a", "b")
    for call in range(2):
        with pytest.raises(ValueError, match="node 'b' has an unusable value for 'x'"):
            _qvx.numeric_assortativity_coefficient_rust(G, "x")


@pytest.mark.parametrize("n, edges", [(40, 300), (3000, 40000)])  # one walk; walks split over the pool
@pytest.mark.parametrize("cls", ["MultiGraph", "MultiDiGraph"])
def test_pairs_of_many_keys_count_each_key(cls, n, edges):
    """Pairs of one to six keys (counts that differ from pair to pair), self-loops of many keys,
    few and many distinct values (a grid of cells, then hashed cells) and a removed node."""
    rng = random.Random(f"numeric-own-many-keys-{cls}-{n}")
    for run, distinct in enumerate([7, 2600, 60]):
        G = getattr(_qvx, cls)()
        G.add_nodes_from((u, {"x": rng.randrange(distinct) / 4}) for u in range(n))
        for _ in range(edges // 3):
            u, v = rng.randrange(n), rng.randrange(n)
            for k in range(rng.choice([1, 1, 2, 3, 4, 6])):
                G.add_edge(u, v, weight=k)
        for u in range(0, n, 11):
            for _ in range(rng.randrange(1, 4)):
                G.add_edge(u, u)
        if run == 2:
            G.remove_node(rng.randrange(n))
        want = former(G)
        assert not math.isnan(want)
        for call in range(3):
            assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), want), (run, call)
        if n < 100:
            values = {u: d["x"] for u, d in G.nodes(data=True)}
            assert same_bits(want, exact_coefficient(G, values)), run


class _Sly:
    """A node value whose conversion runs code of its own (the numeric read tries __index__, then
    __float__, then the repr): `act` runs inside each."""

    def __init__(self, act):
        self.act = act

    def __index__(self):
        self.act()
        return 1

    def __float__(self):
        self.act()
        return 1.0

    def __repr__(self):
        self.act()
        return "_Sly()"


def _keyed_pool_graph(rng):
    """A keyed MultiDiGraph whose pairs both ways are read on the pool (tens of thousands of arcs,
    reverse arcs under keys of the user's own and the store's)."""
    G = _qvx.MultiDiGraph()
    n = 3000
    G.add_nodes_from((u, {"x": rng.randrange(9)}) for u in range(n))
    edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(40000)]
    G.add_edges_from(edges)
    G.add_edges_from((v, u, "back" if i % 2 else 0) for i, (u, v) in enumerate(edges[::5]))
    return G


def _add_edge(G):
    G.add_edge("sly", "sly")


def _raise(G):
    raise ArithmeticError("no number here")


def _nested_call(G, depth=[0]):
    # The same coefficient on the same graph from inside the value's conversion, once.
    if depth[0] == 0:
        depth[0] += 1
        try:
            _qvx.numeric_assortativity_coefficient_rust(G, "x")
        finally:
            depth[0] -= 1


@pytest.mark.parametrize(
    "act, error, text",
    [
        (_add_edge, RuntimeError, "Already borrowed"),  # the graph is borrowed for the call
        (_raise, ArithmeticError, "no number here"),
        (_nested_call, RuntimeError, "Already borrowed"),  # the nested call's own value reads add nothing
        (None, ValueError, "node 5 has an unusable value for 'x'"),  # a dict: no number
    ],
)
def test_values_read_while_the_pool_reads_the_pairs_both_ways(act, error, text):
    """A keyed MultiDiGraph's first call reads its pairs both ways on the pool while the values are
    read with the lock held: code run by a value's conversion meets the borrowed graph, its error
    comes out as it is, and the graph and its later answers are as before (the former path's bits)."""
    rng = random.Random("numeric-values-beside-the-pool")
    G = _keyed_pool_graph(rng)
    arcs = sorted(G.edges(keys=True), key=repr)
    want = former(G)
    x5 = G.nodes[5]["x"]
    for call in range(2):
        if act is _nested_call:
            G.nodes[5]["x"] = _Sly(lambda: (_nested_call(G), _add_edge(G)))
        else:
            G.nodes[5]["x"] = _Sly(lambda: act(G)) if act is not None else {"no": "number"}
        with pytest.raises(error, match=text):
            _qvx.numeric_assortativity_coefficient_rust(G, "x")
        assert sorted(G.edges(keys=True), key=repr) == arcs and "sly" not in G
        G.nodes[5]["x"] = x5
        G.remove_edge(0, 1, key=G.add_edge(0, 1))  # a revision no kept answer was made for
        assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), want), call


class _ReadsOwnNode:
    """A value whose __float__ (the numeric read tries __index__ first, which it lacks) looks up a
    node of the graph the call holds borrowed, then gives 2.0."""

    def __init__(self, G, node):
        self.G, self.node, self.seen = G, node, []

    def __float__(self):
        self.seen.append(self.G.nodes[self.node])
        return 2.0


@pytest.mark.parametrize("cls", ["Graph"] + CLASSES)
@pytest.mark.parametrize("node", [1, "b", (1, 2)])
def test_value_that_reads_a_node_of_the_borrowed_graph(cls, node):
    """A node whose live dict exists is read under the call's shared borrow in every class (a
    MultiGraph's node table finds even an int by key, which once took the graph exclusively and
    left the value unusable): the value converts and the coefficient is the one of 2.0 in its place."""
    others = ["a", node, "c", 7]
    G = getattr(_qvx, cls)()
    G.add_edges_from([(others[0], others[1]), (others[1], others[2]), (others[2], others[0]), (others[2], others[3])])
    for u, x in zip(others, [1.0, None, 3.0, 5.0]):
        G.nodes[u]["x"] = x
    plain = G.copy()
    plain.nodes[node]["x"] = 2.0
    want = _qvx.numeric_assortativity_coefficient_rust(plain, "x")
    reader = _ReadsOwnNode(G, node)
    G.nodes[node]["x"] = reader
    got = _qvx.numeric_assortativity_coefficient_rust(G, "x")
    assert same_bits(got, want)
    assert reader.seen and all(d is G.nodes[node] for d in reader.seen)


@pytest.mark.parametrize("cls", ["Graph"] + CLASSES)
def test_node_lookup_while_borrowed_without_a_live_dict(cls):
    """Making a node's live dict takes the graph exclusively: while a call holds it borrowed that
    lookup raises the borrow conflict (and the conversion falls back to the value's text, unusable);
    a node that is not there raises KeyError."""
    G = getattr(_qvx, cls)()
    G.add_edges_from([("a", "b"), ("b", "c")])
    G.add_nodes_from(["fresh"])  # no live dict made for it (a node added with data has one)
    errors = []

    class Reads:
        def __init__(self, node):
            self.node = node

        def __float__(self):
            try:
                G.nodes[self.node]
            except Exception as e:  # noqa: BLE001 - the error is what the test looks at
                errors.append((type(e), e.args))
                raise
            return 2.0

    G.nodes["a"]["x"] = 1.0
    G.nodes["c"]["x"] = 3.0
    for node, want in (("fresh", (RuntimeError, ("Already borrowed",))), ("gone", (KeyError, ("gone",)))):
        errors.clear()
        G.nodes["b"]["x"] = Reads(node)
        with pytest.raises(ValueError, match="node 'b' has an unusable value for 'x'"):
            _qvx.numeric_assortativity_coefficient_rust(G, "x")
        assert errors and all(e == want for e in errors)
    G.nodes["b"]["x"] = 2.0
    assert G.nodes["fresh"] == {} and _qvx.numeric_assortativity_coefficient_rust(G, "x") == 0.0  # 1, 2, 3 on a path
