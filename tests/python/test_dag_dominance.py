"""Dominators and dominance frontiers, d-separation, the moral graph, antichains, aperiodicity and
the flow hierarchy: the stated answers, frontiers against their definition, the graph's own node
objects, refusals, MultiDiGraph inputs on their collapsed form, and the moral graph's attribute
carry-over."""

import os
import random
import subprocess
import sys

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

from quorvex import _qvx

DIRECTED = ["DiGraph", "MultiDiGraph"]
UNDIRECTED = ["Graph", "MultiGraph"]


def build(cls_name, edges=(), nodes=()):
    g = getattr(_qvx, cls_name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


DIAMOND = [("s", "a"), ("s", "b"), ("a", "c"), ("b", "c")]


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize(
    "edges, idom, frontiers",
    [
        (DIAMOND, {"s": "s", "a": "s", "b": "s", "c": "s"}, {"s": set(), "a": {"c"}, "b": {"c"}, "c": set()}),
        ([("s", "a"), ("a", "b"), ("b", "a")], {"s": "s", "a": "s", "b": "a"}, {"s": set(), "a": {"a"}, "b": {"a"}}),
        # Nothing strictly dominates the start: with a predecessor it is in the frontier of
        # every dominator of that predecessor, itself included, one predecessor being enough.
        ([("s", "a"), ("a", "s")], {"s": "s", "a": "s"}, {"s": {"s"}, "a": {"s"}}),
        ([("s", "s")], {"s": "s"}, {"s": {"s"}}),
        ([("s", "a"), ("a", "b"), ("b", "s")], {"s": "s", "a": "s", "b": "a"}, {"s": {"s"}, "a": {"s"}, "b": {"s"}}),
        ([("s", "a"), ("s", "b"), ("a", "s"), ("b", "s")], {"s": "s", "a": "s", "b": "s"},
         {"s": {"s"}, "a": {"s"}, "b": {"s"}}),
        ([("s", "b"), ("b", "b")], {"s": "s", "b": "s"}, {"s": set(), "b": {"b"}}),
        # x cannot be reached: absent, and its arc into c starts no walk.
        ([("s", "c"), ("x", "c")], {"s": "s", "c": "s"}, {"s": set(), "c": set()}),
    ],
)
def test_dominators_and_frontiers(cls, edges, idom, frontiers):
    G = build(cls, edges)
    assert _qvx.immediate_dominators(G, "s") == idom
    assert _qvx.dominance_frontiers(G, "s") == frontiers


def reference_frontiers(G, start):
    """DF(x) = {b : x dominates a predecessor of b and does not strictly dominate b}, over the
    nodes the start reaches, with dominance by removal: d dominates x when x is not reached from
    the start without d."""
    def reached(skip):
        seen, todo = set(), [start] if start != skip else []
        while todo:
            u = todo.pop()
            if u in seen:
                continue
            seen.add(u)
            todo.extend(v for v in G.successors(u) if v != skip)
        return seen

    nodes = reached(None)
    dom = {x: {x, start} for x in nodes}
    for d in nodes - {start}:
        for x in nodes - reached(d):
            dom[x].add(d)
    return {x: {b for b in nodes if any(p in nodes and x in dom[p] for p in G.predecessors(b))
                and not (x in dom[b] and x != b)} for x in nodes}


@pytest.mark.parametrize("cls", DIRECTED)
def test_frontiers_against_the_definition_on_small_digraphs(cls):
    for seed in range(300):
        rng = random.Random(seed)
        n = rng.randint(2, 8)
        G = build(cls, nodes=range(n))
        for _ in range(rng.randint(1, 2 * n)):
            G.add_edge(rng.randrange(n), rng.randrange(n))
        got = _qvx.dominance_frontiers(G, 0)
        assert got == reference_frontiers(G, 0), seed


def test_dominators_show_the_graphs_own_objects_and_answer_empty_for_an_absent_start():
    a, b = (1,), (2,)
    G = build("DiGraph", [(a, b)])
    res = _qvx.immediate_dominators(G, (1,))
    (k, v), = [(k, v) for k, v in res.items() if k == (2,)]
    assert k is b and v is a and [x for x in res if x == (1,)][0] is a
    G.add_edge(b, b)  # b joins: its frontier holds b's own object
    (m,) = _qvx.dominance_frontiers(G, (1,))[(2,)]
    assert m is b
    assert _qvx.immediate_dominators(G, "absent") == {} and _qvx.dominance_frontiers(G, "absent") == {}
    lone = build("DiGraph", nodes=["s"])
    assert _qvx.immediate_dominators(lone, "s") == {"s": "s"}
    assert _qvx.dominance_frontiers(lone, "s") == {"s": set()}


def test_parallel_arcs_are_one_predecessor():
    G = build("MultiDiGraph", [("s", "u"), ("u", "v"), ("u", "v")])
    assert _qvx.dominance_frontiers(G, "s") == {"s": set(), "u": set(), "v": set()}


@pytest.mark.parametrize("cls", UNDIRECTED)
@pytest.mark.parametrize("fn", ["immediate_dominators", "dominance_frontiers"])
def test_dominators_refuse_undirected_graphs_before_the_start(cls, fn):
    with pytest.raises(RodozezUNotImplemented, match=f"^{fn} is not defined for undirected graphs.$"):
        getattr(_qvx, fn)(build(cls), None)  # None would fail the start's conversion
    with pytest.raises(ValueError, match="None cannot be a node"):
        getattr(_qvx, fn)(build("DiGraph"), None)
    with pytest.raises(TypeError, match="unhashable"):
        getattr(_qvx, fn)(build("DiGraph", DIAMOND), ["s"])


CHAIN = [("a", "b"), ("b", "c")]
COLLIDER = [("a", "c"), ("b", "c")]


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize(
    "edges, x, y, z, expect",
    [
        (CHAIN, ["a"], ["c"], ["b"], True),
        (CHAIN, ["a"], ["c"], [], False),
        (COLLIDER, ["a"], ["b"], [], True),
        (COLLIDER, ["a"], ["b"], ["c"], False),
        (COLLIDER + [("c", "d")], ["a"], ["b"], ["d"], False),  # a descendant of the collider
        ([("c", "a"), ("c", "b")], ["a"], ["b"], [], False),
        ([("c", "a"), ("c", "b")], ["a"], ["b"], ("c",), True),
        (CHAIN, ["a"], ["a"], [], False),  # shared and not in z
        (CHAIN, ["m"], ["m"], [], False),  # shared though no node
        (CHAIN, ["a", "m"], ["c"], ["b"], True),  # m is no node: ignored
        (CHAIN, [], ["c"], [], True),
    ],
)
def test_d_separation(cls, edges, x, y, z, expect):
    assert _qvx.is_d_separator_rust(build(cls, edges), x, y, z) is expect


@pytest.mark.parametrize("arg", ["x", "y", "z"])
@pytest.mark.parametrize("bad", [{"a"}, "a", 5])
def test_d_separation_refuses_non_sequences_naming_the_argument(arg, bad):
    args = {"x": ["a"], "y": ["c"], "z": []}
    args[arg] = bad
    with pytest.raises(TypeError, match=f"argument '{arg}'"):
        _qvx.is_d_separator_rust(build("DiGraph", CHAIN), **args)


@pytest.mark.parametrize("item, exc, message", [(None, ValueError, "None cannot be a node"), ([1], TypeError, "unhashable")])
def test_d_separation_refuses_items_that_cannot_be_nodes(item, exc, message):
    with pytest.raises(exc, match=message):
        _qvx.is_d_separator_rust(build("DiGraph", CHAIN), ["a"], ["c"], [item])


@pytest.mark.parametrize("cls", UNDIRECTED)
def test_d_separation_refuses_undirected_graphs(cls):
    with pytest.raises(RodozezUError, match="^is_d_separator requires a DiGraph$"):
        _qvx.is_d_separator_rust(build(cls), [], [], [])


def edge_set(G):
    return {frozenset((u, v)): d for u, v, d in G.edges(data=True)}


def test_moral_graph_joins_parents_and_carries_attributes():
    G = build("DiGraph", nodes=["iso"])
    G.graph["name"] = "g"
    G.nodes["iso"]["colour"] = "red"
    G.add_edge("a", "c", w=1)
    G.add_edge("b", "c")
    M = _qvx.moral_graph_rust(G)
    assert type(M) is _qvx.Graph
    assert list(M) == ["iso", "a", "c", "b"]
    assert edge_set(M) == {frozenset("ac"): {"w": 1}, frozenset("bc"): {}, frozenset("ab"): {}}
    assert M.graph == {"name": "g"} and M.nodes["iso"] == {"colour": "red"}
    # Copies: changing the result leaves the input alone.
    M.graph["name"] = "m"
    M.nodes["iso"]["colour"] = "blue"
    M["a"]["c"]["w"] = 5
    assert G.graph == {"name": "g"} and G.nodes["iso"] == {"colour": "red"} and G["a"]["c"] == {"w": 1}


@pytest.mark.parametrize(
    "edges, expect",
    [
        # Of two opposite arcs, the one listed later gives the attributes.
        ([("a", "b", {"weight": 1}), ("b", "a", {"weight": 2})], {frozenset("ab"): {"weight": 2}}),
        # The parents are joined by an arc already: it keeps its attributes, no second edge.
        (
            [("a", "b", {"k": 1}), ("a", "c", {}), ("b", "c", {})],
            {frozenset("ab"): {"k": 1}, frozenset("ac"): {}, frozenset("bc"): {}},
        ),
        ([("a", "a", {"loop": True}), ("b", "a", {})], {frozenset("a"): {"loop": True}, frozenset("ab"): {}}),
    ],
)
def test_moral_graph_edges(edges, expect):
    assert edge_set(_qvx.moral_graph_rust(build("DiGraph", edges))) == expect


def test_moral_graph_of_a_multidigraph_uses_its_first_keyed_edge():
    G = _qvx.MultiDiGraph()
    G.add_edge("a", "c", w=1)
    G.add_edge("a", "c", w=2)
    G.add_edge("b", "c")
    M = _qvx.moral_graph_rust(G)
    assert edge_set(M) == {frozenset("ac"): {"w": 1}, frozenset("bc"): {}, frozenset("ab"): {}}
    M["a"]["c"]["w"] = 9
    assert G["a"]["c"][0] == {"w": 1}


def test_moral_graph_sees_pending_edits_and_records_its_insertions():
    G = build("DiGraph", [("a", "c"), ("b", "c")])
    G["a"]["c"]["w"] = 3  # a Python-side edit of a live dict
    G.nodes["a"]["x"] = 1
    M = _qvx.moral_graph_rust(G)
    assert M["a"]["c"] == {"w": 3} and M.nodes["a"] == {"x": 1}
    ops = [r["operation"] for r in M.decision_records()]
    assert ops[-6:] == ["add_node"] * 3 + ["add_edge"] * 3
    empty = _qvx.moral_graph_rust(build("DiGraph"))
    assert len(empty) == 0 and empty.graph == {}


@pytest.mark.parametrize("cls", UNDIRECTED)
def test_moral_graph_refuses_undirected_graphs(cls):
    with pytest.raises(RodozezUError, match="^moral_graph requires DiGraph$"):
        _qvx.moral_graph_rust(build(cls))


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize(
    "nodes, edges, expect",
    [
        ("", [], [[]]),
        ("a", [], [[], ["a"]]),
        ("abc", [("a", "b")], [[], ["a"], ["a", "c"], ["b"], ["b", "c"], ["c"]]),
        ("abc", [], [[], ["a"], ["a", "b"], ["a", "b", "c"], ["a", "c"], ["b"], ["b", "c"], ["c"]]),
        ("abc", CHAIN, [[], ["a"], ["b"], ["c"]]),
        ("abc", [("a", "b"), ("b", "a")], [[], ["a"], ["a", "c"], ["b"], ["b", "c"], ["c"]]),
        ("cba", [], [[], ["c"], ["c", "b"], ["c", "b", "a"], ["c", "a"], ["b"], ["b", "a"], ["a"]]),
    ],
)
def test_antichains(cls, nodes, edges, expect):
    assert _qvx.antichains(build(cls, edges, list(nodes))) == expect


@pytest.mark.parametrize("cls", UNDIRECTED)
@pytest.mark.parametrize(
    "fn, exc, message",
    [
        ("antichains", RodozezUNotImplemented, "antichains is not defined for undirected graphs."),
        ("is_aperiodic", RodozezUNotImplemented, "is_aperiodic is not defined for undirected graphs."),
        ("flow_hierarchy_rust", RodozezUError, "flow_hierarchy requires a DiGraph"),
    ],
)
def test_cycle_measures_refuse_undirected_graphs(cls, fn, exc, message):
    with pytest.raises(exc) as info:
        getattr(_qvx, fn)(build(cls))
    assert str(info.value) == message


CYCLE3 = [("a", "b"), ("b", "c"), ("c", "a")]


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize(
    "edges, expect",
    [
        ([], True),
        (CYCLE3, False),
        (CYCLE3 + [("a", "a")], True),
        ([("a", "b"), ("b", "a"), ("a", "c"), ("c", "d"), ("d", "a")], True),
        ([("a", "b"), ("b", "a"), ("c", "d"), ("d", "e"), ("e", "c")], False),
        ([("a", "a")], True),
        ([("a", "b"), ("b", "c")], True),
    ],
)
def test_is_aperiodic(cls, edges, expect):
    assert _qvx.is_aperiodic(build(cls, edges)) is expect


@pytest.mark.parametrize(
    "cls, edges, nodes, expect",
    [
        ("DiGraph", [("a", "b"), ("b", "a"), ("b", "c")], "", 0.33333333333333337),
        ("DiGraph", CYCLE3, "", 0.0),
        ("DiGraph", [], "ab", 1.0),
        ("DiGraph", [("a", "b"), ("b", "c")], "", 1.0),
        ("DiGraph", [("a", "a"), ("a", "b")], "", 0.5),
        ("MultiDiGraph", [("a", "b"), ("a", "b"), ("b", "a")], "", 0.0),
    ],
)
def test_flow_hierarchy(cls, edges, nodes, expect):
    out = _qvx.flow_hierarchy_rust(build(cls, edges, list(nodes)))
    assert type(out) is float and out == expect


REGISTERED_EDGE_DICTS = """
import quorvex._qvx as q

class EdgeDict(dict):
    fail = False
    def __setattr__(self, name, value):  # the graph ties each new edge dict to its watch
        if EdgeDict.fail:
            raise LookupError("no edge dicts now")
        super().__setattr__(name, value)

q._set_edge_attr_dict_class(EdgeDict)
G = q.DiGraph()
G.add_edge("a", "c", w=1)
G.add_edge("b", "c")
M = q.moral_graph_rust(G)
print(sorted(type(d).__name__ for _, _, d in M.edges(data=True)), M["a"]["c"])
EdgeDict.fail = True
try:
    q.moral_graph_rust(G)
except LookupError as e:
    print(e)
"""


def test_moral_graph_edge_dicts_are_the_registered_class_and_its_failure_propagates():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", REGISTERED_EDGE_DICTS], env=env, capture_output=True, text=True)
    assert r.stdout.splitlines() == ["['EdgeDict', 'EdgeDict', 'EdgeDict'] {'w': 1}", "no edge dicts now"], r.stderr
