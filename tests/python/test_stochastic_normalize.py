"""Native stochastic normalisation: in place on DiGraph and MultiDiGraph, and the MultiDiGraph copy."""

import math

import pytest

from quorvex import _qvx

inplace_di = _qvx.stochastic_graph_normalize_digraph_inplace
inplace_multi = _qvx.stochastic_graph_normalize_multidigraph_inplace
copy_multi = _qvx.stochastic_graph_copy_multidigraph

ABSENT = object()


def build(cls, rows, live):
    """rows: {source: [weights]} (ABSENT: no key); each weight on its own edge to a fresh target."""
    g = cls()
    for u, ws in rows.items():
        for i, w in enumerate(ws):
            v = f"{u}{i}"
            if live:
                g.add_edge(u, v)
                d = g[u][v] if cls is _qvx.DiGraph else g[u][v][0]
                if w is not ABSENT:
                    d["weight"] = w
            elif w is ABSENT:
                g.add_edge(u, v)
            else:
                g.add_edge(u, v, weight=w)
    return g


def expected(rows):
    """What the package's loop gives: each weight over the interpreter's sum of its row, 0.0 on a zero sum."""
    out = []
    for ws in rows.values():
        vals = [1 if w is ABSENT else w for w in ws]
        total = sum(vals)
        out += [0.0 if total == 0 else v / total for v in vals]
    return out


def edges_seq(hooks, g):
    state = hooks.digraph_state if isinstance(g, _qvx.DiGraph) else hooks.multidigraph_state
    return state(g)["edges_seq"]


def weights(g):
    return [d["weight"] for *_, d in g.edges(data=True)]


def run(kind, g):
    if kind == "digraph":
        assert inplace_di(g, "weight") is True
        return g
    if kind == "multi":
        assert inplace_multi(g, "weight") is True
        return g
    h = copy_multi(g, "weight")
    assert type(h) is _qvx.MultiDiGraph and h is not g
    return h


KINDS = [("digraph", _qvx.DiGraph), ("multi", _qvx.MultiDiGraph), ("copy", _qvx.MultiDiGraph)]

ROWS = [
    {"a": [1, 3]},
    {"a": [0.1, 0.2, 0.3], "b": [0.7]},
    {"a": [2**53, 1, 1]},
    {"a": [1, -1], "b": [0, 0]},
    {"a": [True, False, 2]},
    {"a": [ABSENT, 1.5]},
    {"a": [ABSENT]},
    {"a": [1e308, 1e308]},
]


@pytest.mark.parametrize("live", [False, True])
@pytest.mark.parametrize("rows", ROWS)
@pytest.mark.parametrize("kind, cls", KINDS)
def test_shares_equal_the_interpreter(kind, cls, rows, live):
    h = run(kind, build(cls, rows, live))
    got = weights(h)
    assert all(type(w) is float for w in got)
    assert got == expected(rows)


def test_parallel_edges_share_their_source():
    for kind, cls in KINDS[1:]:
        g = cls()
        g.add_edge("u", "v", weight=1)
        g.add_edge("u", "v", weight=3)
        assert [d["weight"] for *_, d in run(kind, g).edges(keys=True, data=True)] == [0.25, 0.75]


def test_large_int_in_a_live_dict_counts_as_its_value():
    g = _qvx.DiGraph()
    g.add_edge("a", "b")
    g.add_edge("a", "c", weight=1)
    g["a"]["b"]["weight"] = 2**70
    assert inplace_di(g, "weight") is True
    assert weights(g) == [2**70 / (2**70 + 1), 1 / (2**70 + 1)]


DECLINED = ["1.5", None, [1], math.nan, math.inf, -math.inf, 2**1100]


@pytest.mark.parametrize("bad", DECLINED)
@pytest.mark.parametrize("kind, cls", KINDS)
def test_unusable_weight_declines_and_changes_nothing(kind, cls, bad, hooks):
    g = cls()
    g.add_edge("a", "b", weight=1)
    g.add_edge("a", "c", weight=bad)
    before = list(g.edges(data=True))
    seq = edges_seq(hooks, g)
    answer = {"digraph": inplace_di, "multi": inplace_multi, "copy": copy_multi}[kind](g, "weight")
    assert answer is (None if kind == "copy" else False)
    assert list(g.edges(data=True)) == before
    assert edges_seq(hooks, g) == seq


@pytest.mark.parametrize("kind, cls", KINDS)
def test_graph_without_edges(kind, cls, hooks):
    g = cls()
    g.add_nodes_from("ab")
    g.graph["x"] = 1
    if kind == "copy":
        h = copy_multi(g, "weight")
        assert list(h) == ["a", "b"] and h.number_of_edges() == 0 and h.graph == {"x": 1}
        return
    seq = edges_seq(hooks, g)
    assert run(kind, g) is g
    assert edges_seq(hooks, g) == seq + 1


def test_live_dict_holding_a_list_in_place_normalises_copy_declines():
    g = _qvx.MultiDiGraph()
    g.add_edge("a", "b", weight=2)
    g["a"]["b"][0]["tags"] = [1, 2]
    assert copy_multi(g, "weight") is None
    assert inplace_multi(g, "weight") is True
    assert g["a"]["b"][0] == {"weight": 1.0, "tags": [1, 2]}


def test_copy_shares_nodes_and_keys_and_copies_dicts():
    a, b = ("a",), ("b",)
    key = ("k",)
    g = _qvx.MultiDiGraph()
    g.add_edge(a, b, key=key, weight=2, c="x")
    g.add_edge(a, b, weight=6)
    g.nodes[a]["colour"] = "red"
    g.graph["name"] = "g"
    h = copy_multi(g, "weight")
    assert [n for n in h] == [a, b] and next(iter(h)) is a
    assert list(h.edges(keys=True, data=True)) == [(a, b, key, {"weight": 0.25, "c": "x"}), (a, b, 1, {"weight": 0.75})]
    assert next(iter(h.edges(keys=True)))[2] is key
    assert h.graph == g.graph and h.graph is not g.graph
    assert h.nodes[a] == {"colour": "red"} and h.nodes[a] is not g.nodes[a]
    assert list(g.edges(keys=True, data="weight")) == [(a, b, key, 2), (a, b, 1, 6)]


def test_copy_of_an_edited_source_uses_the_edit():
    g = _qvx.MultiDiGraph()
    g.add_edge("a", "b", weight=1)
    g.add_edge("a", "c", weight=1)
    g["a"]["b"][0]["weight"] = 3
    assert [d["weight"] for *_, d in copy_multi(g, "weight").edges(data=True)] == [0.75, 0.25]


@pytest.mark.parametrize("fn", [inplace_di, inplace_multi, copy_multi])
def test_arguments(fn):
    with pytest.raises(TypeError, match="weight"):
        fn(_qvx.DiGraph(), 1)
    declined = None if fn is copy_multi else False
    for other in (_qvx.Graph(), _qvx.MultiGraph(), {}, None):
        assert fn(other, "weight") is declined
    assert fn(g=_qvx.MultiDiGraph() if fn is not inplace_di else _qvx.DiGraph(), weight="w") is not declined


@pytest.mark.parametrize("cls", [_qvx.DiGraph, _qvx.MultiDiGraph])
def test_subclass_instances_are_served(cls):
    class Sub(cls):
        pass

    g = Sub()
    g.add_edge(1, 2, weight=4)
    g.add_edge(1, 3, weight=4)
    fn = inplace_di if cls is _qvx.DiGraph else inplace_multi
    assert fn(g, "weight") is True
    assert weights(g) == [0.5, 0.5]


def test_store_follows_the_new_weights():
    g = _qvx.DiGraph()
    g.add_edge("a", "b", weight=1)
    g.add_edge("a", "c", weight=3)
    assert inplace_di(g, "weight") is True
    assert _qvx.graph_has_explicit_nonunit_weight_fast(g, "weight") is True
    h = _qvx.DiGraph(g.edges(data=True))
    assert weights(h) == [0.25, 0.75]
    assert _qvx.dijkstra_path_length(g, "a", "c") == 0.75


# ---- a write that fails part way ----


class _Trap:
    """A key that collides with "weight" and raises once the first dict holds its new weight."""

    def __init__(self, first):
        self.first = first
        self.armed = True

    def __hash__(self):
        return hash("weight")

    def __eq__(self, other):
        if self.armed and isinstance(self.first.get("weight"), float):
            raise ZeroDivisionError("trap")
        return False


@pytest.mark.parametrize("cls", [_qvx.DiGraph, _qvx.MultiDiGraph])
def test_failed_write_leaves_the_graph_marked(cls, hooks):
    g = cls()
    g.add_edge("a", "b", weight=1)
    g.add_edge("a", "c")
    first = g["a"]["b"] if cls is _qvx.DiGraph else g["a"]["b"][0]
    second = g["a"]["c"] if cls is _qvx.DiGraph else g["a"]["c"][0]
    trap = _Trap(first)
    second[trap] = 0
    second["weight"] = 2
    g._qvx_sync_attrs_to_inner()
    seq = edges_seq(hooks, g)
    fn = inplace_di if cls is _qvx.DiGraph else inplace_multi
    with pytest.raises(ZeroDivisionError, match="trap"):
        fn(g, "weight")
    trap.armed = False
    # the dict written keeps its share; the graph counts its edges as changed
    assert first["weight"] == 1 / 3 and second["weight"] == 2
    assert g._qvx_edge_dirty_state() == "whole"
    assert edges_seq(hooks, g) == seq + 1


@pytest.mark.parametrize("kind, cls", KINDS)
def test_graph_held_elsewhere(kind, cls, hooks):
    g = cls()
    g.add_edge("a", "b", weight=2)
    fn = {"digraph": inplace_di, "multi": inplace_multi, "copy": copy_multi}[kind]
    seen = []
    hooks.graph_ref_hold(g, lambda: seen.append(fn(g, "weight")))
    if kind == "copy":
        # a reader's hold lets the copy read
        assert weights(seen[0]) == [1.0]
    else:
        assert seen == [False]
    assert weights(g) == [2]
