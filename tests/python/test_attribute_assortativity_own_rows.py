"""attribute_assortativity_rust and attribute_assortativity_coefficient_rust on a DiGraph, MultiGraph
or MultiDiGraph read the store's own rows (reciprocal arcs one edge, each parallel edge one edge, a
MultiDiGraph's arcs of a pair joined by the keys it shows) instead of building the undirected form.
Held bit for bit against the former path (the form, the attribute_own_rows hook off) and against the
mixing-matrix definition in exact fractions, over seeded graphs with parallel edges of different
weights, self-loops, user keys, holes, values read through live dicts, pickled and copied graphs,
edits between calls, graphs split over the pool and more values than the grid takes."""

import math
import pickle
import random
from fractions import Fraction

import pytest

from quorvex import _qvx
from test_numeric_assortativity_own_rows import seeded_graph
from test_numeric_assortativity_walk import PALETTE, edit_between_calls, same_bits, undirected_edge_counts

CLASSES = ["DiGraph", "MultiGraph", "MultiDiGraph"]
ENTRIES = [_qvx.attribute_assortativity_rust, _qvx.attribute_assortativity_coefficient_rust]
# Values whose texts differ exactly where the values differ; "" shares its text with a missing value.
COLOURS = ["red", "blue", "", 3, 7, 2.5, "green"]

HOOKS = None


@pytest.fixture(autouse=True)
def _hooks(hooks):
    global HOOKS
    HOOKS = hooks
    yield
    hooks.attribute_own_rows(True)


def former(G, attr="x", entry=_qvx.attribute_assortativity_rust):
    HOOKS.attribute_own_rows(False)
    try:
        return entry(G, attr)
    finally:
        HOOKS.attribute_own_rows(True)


def definition(G, attr="x"):
    """(trace(M) - sum(M^2)) / (1 - sum(M^2)) in exact fractions, M the mixing matrix of the texts at
    both ends of every edge of the undirected form (both orientations, a self-loop once), each edge
    as often as the form counts it; 0.0 without edges, NaN when sum(M^2) is 1."""
    text = {u: d.get(attr, "") for u, d in G.nodes(data=True)}
    cells = {}
    for (u, v), times in undirected_edge_counts(G).items():
        a, b = text[u], text[v]
        cells[a, b] = cells.get((a, b), 0) + times
        if u != v:
            cells[b, a] = cells.get((b, a), 0) + times
    total = sum(cells.values())
    if total == 0:
        return 0.0
    values = {a for a, _ in cells}
    m = {ab: Fraction(c, total) for ab, c in cells.items()}
    trace = sum((m.get((a, a), 0) for a in values), Fraction(0))
    square = sum((m.get((a, i), 0) * m.get((i, b), 0) for a in values for i in values for b in values), Fraction(0))
    if square == 1:
        return math.nan
    return float((trace - square) / (1 - square))


def near(got, want):
    return (math.isnan(got) and math.isnan(want)) or got == pytest.approx(want, rel=1e-12, abs=1e-15)


def coloured(cls, rng):
    G, values = seeded_graph(cls, rng, palette=COLOURS)
    return G


@pytest.mark.parametrize("cls", CLASSES)
def test_own_rows_give_the_former_paths_bits_and_the_definition(cls):
    rng = random.Random(f"attribute-own-rows-{cls}")
    for run in range(300):
        G = coloured(cls, rng)
        want = former(G)
        assert near(want, definition(G)), run
        for tag, H in [("graph", G), ("pickle", pickle.loads(pickle.dumps(G))), ("copy", G.copy())]:
            for entry in ENTRIES:
                for call in range(3):  # the second call keeps its answer, the third reads it
                    assert same_bits(entry(H, "x"), want), (run, tag, entry.__name__, call)


@pytest.mark.parametrize("cls", CLASSES)
def test_edits_between_calls(cls):
    rng = random.Random(f"attribute-own-edits-{cls}")
    for run in range(60):
        G, values = seeded_graph(cls, rng)
        for step in range(8):
            want = former(G)
            for call in range(3):  # kept at the second call, read at the third
                entry = ENTRIES[call % 2]
                assert same_bits(entry(G, "x"), want), (run, step, call)
            edit_between_calls(G, values, rng)


@pytest.mark.parametrize("cls", CLASSES)
def test_a_kept_form_and_the_own_rows_agree(cls):
    """Once another entry has the form kept for the revision, the coefficient reads the form; before,
    the store's rows: the same bits either way."""
    rng = random.Random(f"attribute-own-kept-{cls}")
    for run in range(40):
        G = coloured(cls, rng)
        first = _qvx.attribute_assortativity_rust(G, "x")
        for _ in range(2):
            _qvx.average_neighbor_degree(G)  # asked twice at one revision: the form is kept
        assert same_bits(_qvx.attribute_assortativity_rust(G, "x"), first), run
        assert same_bits(former(G), first), run


@pytest.mark.parametrize("cls", CLASSES)
def test_large_graphs_split_over_the_pool_and_many_values(cls):
    """Tens of thousands of edges (the grid counted in chunks over the pool); a few values, a few
    hundred (two-byte numbers) and more than the grid takes (the form's path)."""
    rng = random.Random(f"attribute-own-large-{cls}")
    for run, distinct in enumerate([3, 400, 3000]):
        n = 6000
        G = getattr(_qvx, cls)()
        G.add_nodes_from((u, {"x": f"v{rng.randrange(distinct)}"}) for u in range(n) if u % 13)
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
        for entry in ENTRIES:
            assert same_bits(entry(G, "x"), want), (run, entry.__name__)


@pytest.mark.parametrize("back, joined", [("x", False), (1.0, True), (0, True)])
def test_reverse_arcs_join_by_the_keys_a_multidigraph_shows(back, joined):
    """Internal key 0 both ways, shown as 0 one way and back the other: one edge where the shown keys
    match, two where they do not."""
    G = _qvx.MultiDiGraph()
    G.add_node(0, x="a")
    G.add_node(1, x="b")
    G.add_node(2, x="a")
    G.add_edge(0, 1, key=1 if back == 1.0 else 0)
    G.add_edge(1, 0, key=back)
    G.add_edge(1, 2)
    G.add_edge(2, 2)
    want = former(G)
    assert near(want, definition(G))
    # M over (a, b): edges 0-1 (once or twice), 1-2, the self-loop 2-2 once.
    c01 = 1 if joined else 2
    total = 2 * c01 + 2 + 1
    m = {("a", "a"): Fraction(1, total), ("a", "b"): Fraction(c01 + 1, total), ("b", "a"): Fraction(c01 + 1, total)}
    tr = m[("a", "a")]
    sq = sum(m.get((x, i), 0) * m.get((i, y), 0) for x in "ab" for i in "ab" for y in "ab")
    assert want == pytest.approx(float((tr - sq) / (1 - sq)), rel=1e-12)
    for entry in ENTRIES:
        assert same_bits(entry(G, "x"), want), entry.__name__


@pytest.mark.parametrize(
    "cls, edges, want",
    [
        ("DiGraph", [], 0.0),  # no edges
        ("MultiGraph", [(0, 0), (0, 0)], math.nan),  # one value: M is one cell
        ("MultiDiGraph", [(1, 1), (2, 2)], 1.0),  # self-loops alone, one cell a value
        ("DiGraph", [(0, 1), (1, 0)], math.nan),  # reciprocal arcs one edge, one value
        ("DiGraph", [(0, 2), (2, 0)], -1.0),  # one edge between two values
    ],
)
def test_small_cases(cls, edges, want):
    G = getattr(_qvx, cls)()
    G.add_nodes_from([(0, {"x": "a"}), (1, {"x": "a"}), (2, {"x": "b"})])
    G.add_edges_from(edges)
    got = _qvx.attribute_assortativity_rust(G, "x")
    assert same_bits(got, want)
    assert same_bits(former(G), want)


def test_the_order_of_first_meeting_follows_the_forms_rows():
    """A DiGraph whose arcs into a node come before or after its arcs out of it, and a MultiGraph whose
    rows list neighbours out of node order: the values are numbered as the form's walk meets them."""
    rng = random.Random("attribute-own-order")
    for run in range(200):
        cls = rng.choice(CLASSES)
        G = getattr(_qvx, cls)()
        n = rng.randint(3, 9)
        nodes = rng.sample(range(n), n)
        for u in nodes:
            G.add_node(u, x=rng.choice(["a", "b", "c", "d", "e"]))
        for _ in range(rng.randint(2, 3 * n)):
            u, v = rng.choice(nodes), rng.choice(nodes)
            G.add_edge(u, v)
        if rng.random() < 0.3:
            G.remove_node(nodes[0])
        want = former(G)
        assert near(want, definition(G)), run
        assert same_bits(_qvx.attribute_assortativity_rust(G, "x"), want), run


@pytest.mark.parametrize("cls", CLASSES)
def test_kept_answers_follow_value_edits_at_one_revision(cls):
    """Values written through the live dicts leave the revision as it is: the answer kept at the
    second call must not serve once the texts differ, also when their number stays the same. Held
    against the definition only, since the former path would keep the form for the revision."""
    rng = random.Random(f"attribute-own-values-{cls}")
    stale_possible = 0
    for run in range(80):
        G = coloured(cls, rng)
        nodes = list(G)
        for step in range(6):
            want = definition(G)
            for call in range(3):
                assert near(_qvx.attribute_assortativity_rust(G, "x"), want), (run, step, call)
            n = rng.choice(nodes)
            before = G.nodes[n].get("x", "")
            G.nodes[n]["x"] = rng.choice(COLOURS)
            stale_possible += not near(definition(G), want) and before != ""
    assert stale_possible > 50  # the edits do move the coefficient
