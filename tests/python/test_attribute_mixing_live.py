"""attribute_mixing_dict_rust, attribute_assortativity_rust and attribute_assortativity_coefficient_rust
read one node attribute as the store would hold it after a sync, from the live node dicts where they
were handed out and from the store elsewhere, without syncing. Seeded graphs of the four classes with
edits between calls (through live dicts and through the store), holes, loops and parallel edges,
against definitions written here from values kept beside the graph: the counts and, for a Graph, the
order in which the edge walk first meets each pair and the coefficient bit for bit."""

import math
import random
import struct
from decimal import Decimal

import pytest

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
PALETTE = ["red", "blue", "", 1, 2, 2.5, True, False, "true", "1", 1.0, -0.0, 1e20, 1e-7]


def text(v):
    """The attribute text a stored value has."""
    if v is None:
        return ""
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, float):
        # positional, from the shortest digits, without a trailing ".0"
        if math.isnan(v):
            return "NaN"
        if math.isinf(v):
            return "inf" if v > 0 else "-inf"
        t = format(Decimal(repr(v)), "f")
        return t[:-2] if t.endswith(".0") else t
    return str(v)


def edge_walk(G):
    """The pairs of the undirected form, each with the number of edges it stands for, oriented from the
    endpoint earlier in node order; for a Graph in the order of its canonical walk (G.edges())."""
    order = {n: i for i, n in enumerate(G)}
    counts = {}
    if G.is_multigraph() and G.is_directed():
        seen = {}
        for u, v, k in G.edges(keys=True):
            seen.setdefault(frozenset((u, v)), set()).add(k)
        counts = {p: len(ks) for p, ks in seen.items()}
    else:
        for e in G.edges():
            p = frozenset(e[:2])
            counts[p] = counts.get(p, 0) + 1
    if not G.is_multigraph():
        counts = {p: 1 for p in counts}
    out = []
    for p, c in counts.items():  # in the order G.edges() first gives each pair: the walk's, for a Graph
        u, v = sorted(p, key=order.get) if len(p) == 2 else (next(iter(p)),) * 2
        out.append((u, v, c))
    return out


def mixing(G, values):
    counts = {}
    for u, v, c in edge_walk(G):
        a, b = text(values.get(u)), text(values.get(v))
        counts[(a, b)] = counts.get((a, b), 0) + c
        if u != v:
            counts[(b, a)] = counts.get((b, a), 0) + c
    return counts


def coefficient(counts):
    """The mixing-matrix coefficient with its sums in their fixed order, texts numbered by first
    occurrence in the counts."""
    if not counts:
        return 0.0
    number = {}
    for a, b in counts:
        number.setdefault(a, len(number))
        number.setdefault(b, len(number))
    total = sum(counts.values())
    k = len(number)
    m = [[0.0] * k for _ in range(k)]
    for (a, b), c in counts.items():
        m[number[a]][number[b]] = c / total
    trace = -0.0
    for i in range(k):
        trace += m[i][i]
    square = 0.0
    for l in range(k):
        for v in range(k):
            acc = 0.0
            for i in range(k):
                acc += m[l][i] * m[i][v]
            square += acc
    if abs(1.0 - square) < 1e-15:
        return math.nan
    return (trace - square) / (1.0 - square)


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def edit(G, values, rng):
    nodes = list(G)
    n = rng.choice(nodes)
    kind = rng.randrange(8)
    if kind == 0:
        G.nodes[n]["c"] = values[n] = rng.choice(PALETTE)  # through the live dict
    elif kind == 1:
        G.nodes[n].pop("c", None)
        values.pop(n, None)
    elif kind == 2:
        G.add_node(n, c=(v := rng.choice(PALETTE)))  # through the store
        values[n] = v
    elif kind == 3 and len(nodes) > 2:
        G.remove_node(n)
        values.pop(n, None)
    elif kind == 4:
        G.add_edge(n, rng.choice(nodes))
    elif kind == 5:
        u = max(nodes) + 1
        G.add_node(u, c=(v := rng.choice(PALETTE)))
        values[u] = v
        G.add_edge(u, n)
    elif kind == 6:
        G._qvx_sync_attrs_to_inner()
        G.nodes[n]["c"] = values[n] = rng.choice(PALETTE)
    else:
        d = G.nodes[n]
        d.clear()
        d["c"] = values[n] = rng.choice(PALETTE)


@pytest.mark.parametrize("cls", CLASSES)
def test_attribute_mixing_and_coefficients_follow_edits_between_calls(cls):
    rng = random.Random(f"attribute-live-{cls}")
    for round_ in range(50):
        G = getattr(_qvx, cls)()
        values = {}
        n = rng.randint(2, 10)
        for u in range(n):
            if rng.random() < 0.8:
                values[u] = rng.choice(PALETTE)
                G.add_node(u, c=values[u])
            else:
                G.add_node(u)
        for _ in range(rng.randint(0, 3 * n)):
            u, v = rng.randrange(n), rng.randrange(n)
            if u != v or rng.random() < 0.3:
                for _ in range(rng.choice([1, 2]) if G.is_multigraph() else 1):
                    G.add_edge(u, v)
        for u in rng.sample(range(n), n // 2):
            G.nodes[u]  # handed out: read live from now on
        for step in range(6):
            want = mixing(G, values)
            got = _qvx.attribute_mixing_dict_rust(G, "c")
            assert got == want, (cls, round_, step)
            r = _qvx.attribute_assortativity_rust(G, "c")
            assert bits(r) == bits(_qvx.attribute_assortativity_coefficient_rust(G, "c"))
            if cls == "Graph":
                # the pairs in the order the walk first meets them, and so the coefficient's bits
                assert list(got) == list(want), (round_, step)
                expect = coefficient(want)
                assert (math.isnan(r) and math.isnan(expect)) or bits(r) == bits(expect), (round_, step, r, expect)
            else:
                expect = coefficient(got)
                assert (math.isnan(r) and math.isnan(expect)) or r == pytest.approx(expect, abs=1e-12)
            edit(G, values, rng)


class NamedC:
    def __str__(self):
        return "c"


class BadText:
    def __str__(self):
        raise KeyError("no text")


@pytest.mark.parametrize(
    "fill, shown",
    [
        (lambda d: d.update({NamedC(): "blue"}), "blue"),  # stored under the key's text
        (lambda d: d.update(c=(4, 5)), "(4, 5)"),  # stored as its text
        (lambda d: d.update(c=None), "None"),
        (lambda d: d.update(c={"k": 1}), '{"k":1}'),
        (lambda d: d.update(c="blue", other=BadText()), "blue"),  # another key is not read
    ],
)
def test_attribute_mixing_reads_values_as_the_store_would(fill, shown):
    G = _qvx.Graph()
    G.add_edge("a", "b")
    G.nodes["a"]["c"] = "red"
    fill(G.nodes["b"])
    assert _qvx.attribute_mixing_dict_rust(G, "c") == {("red", shown): 1, (shown, "red"): 1}


def test_attribute_mixing_raises_what_converting_the_value_raises():
    G = _qvx.Graph()
    G.add_edge("a", "b")
    G.nodes["b"]["c"] = BadText()
    for fn in (_qvx.attribute_mixing_dict_rust, _qvx.attribute_assortativity_rust):
        with pytest.raises(KeyError, match="no text"):
            fn(G, "c")
    G.nodes["b"]["c"] = "blue"
    assert _qvx.attribute_assortativity_rust(G, "c") == -1.0


# ---- the graph argument: the classes read as they stand, wrappers and subclasses synced first ----

READERS = [
    ("numeric", lambda G: _qvx.numeric_assortativity_coefficient_rust(G, "x")),
    ("attribute", lambda G: _qvx.attribute_assortativity_rust(G, "x")),
    ("mixing", lambda G: sorted(_qvx.attribute_mixing_dict_rust(G, "x").items())),
]


def path_abc(cls=_qvx.Graph):
    G = cls()
    G.add_edge("a", "b")
    G.add_edge("b", "c")
    for n, v in zip("abc", [1, 2, 3]):
        G.nodes[n]["x"] = v
    return G


@pytest.mark.parametrize("read", [r[1] for r in READERS], ids=[r[0] for r in READERS])
def test_readers_inside_a_search_of_the_same_graph_see_the_live_edit(read):
    # The search holds the graph, so no sync could run: the live dicts are read instead.
    G = path_abc()
    G.add_edge("a", "c", weight=9)
    edited = path_abc()
    edited.add_edge("a", "c", weight=9)
    edited.nodes["b"]["x"] = 3
    d = G.nodes["b"]  # the node view itself waits for the search: its dict is taken before
    seen = []

    def heuristic(u, v):
        if not seen:
            d["x"] = 3
            seen.append(read(G))
        return 0

    assert _qvx.astar_path(G, "a", "c", heuristic, "weight") == ["a", "b", "c"]
    assert seen == [read(edited)] and read(G) == read(edited)


class SyncedSubclass(_qvx.Graph):
    """A subclass whose sync brings in an edit kept elsewhere."""

    def _qvx_sync_attrs_to_inner(self):
        self.nodes["b"]["x"] = 3
        return super()._qvx_sync_attrs_to_inner()


class SyncedWrapper:
    def __init__(self, graph):
        self.graph = graph

    def _qvx_native_graph(self):
        return self.graph

    def _qvx_sync_attrs_to_inner(self):
        self.graph.nodes["b"]["x"] = 3


@pytest.mark.parametrize("read", [r[1] for r in READERS], ids=[r[0] for r in READERS])
def test_readers_sync_wrappers_and_subclasses_first(read):
    want = path_abc()
    want.nodes["b"]["x"] = 3
    assert read(path_abc(SyncedSubclass)) == read(want)
    assert read(SyncedWrapper(path_abc())) == read(want)
    assert read(path_abc()) != read(want)
