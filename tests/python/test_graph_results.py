"""Kernel stores back to Python as Graph objects, through the test hooks that build a native store
from a description: (nodes, edges[, removed[, mode]]), nodes as key texts or (key, attrs), edges as
(u, v) or (u, v, attrs)."""

import copy
import os
import pickle
import random
import subprocess
import sys
import textwrap

import pytest

from quorvex import _qvx

Graph = _qvx.Graph
BIG = 2**63


@pytest.mark.parametrize(
    "key, expected",
    [
        ("7", 7),
        ("+7", 7),
        ("007", 7),
        ("-0", 0),
        ("-12", -12),
        (str(BIG - 1), BIG - 1),
        (str(-BIG), -BIG),
        (str(BIG), str(BIG)),
        (str(-BIG - 1), str(-BIG - 1)),
        ("+", "+"),
        ("-", "-"),
        ("", ""),
        ("7a", "7a"),
        (" 7", " 7"),
        ("1.5", "1.5"),
        # string nodes and int tuples come back as the objects their keys were made from
        ("str:1:a", "a"),
        ("str:0:", ""),
        ("str:3:a:b", "a:b"),
        ("str:2:a", "str:2:a"),
        ("str:01:a", "str:01:a"),
        ("(0, 1)", (0, 1)),
        ("(-3, 4, 5)", (-3, 4, 5)),
        ("(5,)", (5,)),
        ("(0,1)", "(0,1)"),
        ("(007, 1)", "(007, 1)"),
        ("(5)", "(5)"),
        ("()", "()"),
        (f"({BIG}, 1)", f"({BIG}, 1)"),
    ],
)
def test_decoded_display(hooks, key, expected):
    got = hooks.decoded_display(key)
    assert got == expected and type(got) is type(expected)


def test_generated_nodes_are_plain_objects_that_find_their_nodes(hooks):
    names = [str(i) for i in range(5)]
    edges = [(names[i], names[i + 1], {"weight": float(i)}) for i in range(4)]
    G = hooks.graph_from_native([(names[0], {"w": 10})] + names[1:], edges)
    assert type(G) is Graph
    assert list(G) == [0, 1, 2, 3, 4] and all(type(n) is int for n in G)
    assert all(G.has_node(n) and n in G for n in G)
    # attributes live in the store until first asked for
    assert G.nodes[0] == {"w": 10}
    assert G.nodes[1] == {}
    assert G[2][3] == {"weight": 2.0}
    assert G.get_edge_data(0, 1) == {"weight": 0.0}
    assert G.size("weight") == 6.0
    assert G.nodes_seq == 0 and G.edges_seq == 0
    assert G.graph == {}

    grid = hooks.graph_from_native(["(0, 0)", "(0, 1)", "str:1:a"], [("(0, 0)", "(0, 1)"), ("(0, 1)", "str:1:a")])
    assert list(grid) == [(0, 0), (0, 1), "a"]
    assert grid.has_edge((0, 0), (0, 1)) and grid.has_edge("a", (0, 1))
    assert sorted(grid.degree, key=repr) == sorted([((0, 0), 1), ((0, 1), 2), ("a", 1)], key=repr)


# A name of the kernel's store that is not the key of the object it shows: the node is stored under
# that object's key, so the object finds it.
SHOWN_BY_OTHER_KEYS = [
    ("0,1,2", "0,1,2"),
    ("x y", "x y"),
    ("(0,1)", "(0,1)"),
    ("(007, 1)", "(007, 1)"),
    ("str:2:a", "str:2:a"),
    ("1.5", "1.5"),
    ("", ""),
    ("007", 7),
    ("+8", 8),
    ("-0", 0),
]


@pytest.mark.parametrize("name, shown", SHOWN_BY_OTHER_KEYS, ids=[repr(n) for n, _ in SHOWN_BY_OTHER_KEYS])
def test_nodes_are_found_by_the_objects_they_show(hooks, name, shown):
    G = hooks.graph_from_native([(name, {"c": 1}), "5", "6"], [(name, "5", {"w": 3}), ("6", name), ("5", "6")])
    assert list(G) == [shown, 5, 6] and type(list(G)[0]) is type(shown)
    assert shown in G and G.has_node(shown)
    assert G.nodes[shown] == {"c": 1} and G.degree[shown] == 2
    assert G.get_edge_data(shown, 5) == {"w": 3} and G.has_edge(6, shown)
    # rows in the store's own order
    assert [list(G[n]) for n in G] == [[5, 6], [shown, 6], [shown, 5]]
    assert list(G.nodes(data=True)) == [(shown, {"c": 1}), (5, {}), (6, {})]
    for H in (G.copy(), pickle.loads(pickle.dumps(G))):
        assert shown in H and H.nodes[shown] == {"c": 1} and H.get_edge_data(shown, 5) == {"w": 3}
    G.remove_node(shown)
    assert list(G) == [5, 6] and G.number_of_edges() == 1


def test_equal_displays_of_distinct_keys(hooks):
    # "007" and "7" are two nodes of the store that both decode to 7: the one keyed "7" shows as 7,
    # the other as the str of its name, each found by what it shows
    G = hooks.graph_from_native(["007", "7", "8"], [("007", "8")])
    assert G.number_of_nodes() == 2 + 1
    assert [(n, type(n)) for n, _ in G.degree] == [("007", str), (7, int), (8, int)]
    assert list(G.degree) == [("007", 1), (7, 0), (8, 1)]
    assert G.degree[7] == 0 and G.degree["007"] == 1 and list(G[8]) == ["007"]
    assert all(n in G for n in G)
    # "+7" claims 7 first when no node holds "7"; "007" then shows as its name
    G = hooks.graph_from_native(["+7", "007", "str:3:007"], [("+7", "007")])
    assert list(G) == [7, ("007",), "007"] and all(n in G for n in G)
    assert G.has_edge(7, ("007",)) and G.degree["007"] == 0


def test_holes_are_skipped_and_order_kept(hooks):
    G = hooks.graph_from_native(["5", "str:1:x", "3", "9"], [("5", "3"), ("3", "9"), ("9", "str:1:x")], ["3"])
    assert list(G) == [5, "x", 9]
    assert {frozenset(e) for e in G.edges()} == {frozenset((9, "x"))}
    assert G.number_of_edges() == 1


def test_mode_and_fresh_policy(hooks):
    G = hooks.graph_from_native(["1", "2"], [("1", "2")], None, "hardened")
    assert G.mode == "hardened"
    # the kernel store's own records stay behind
    assert G.decision_records() == []
    assert hooks.graph_from_native(["1"], []).mode == "strict"


def test_result_graph_works_fully(hooks):
    G = hooks.graph_from_native([("0", {"c": "red"}), "1", "2"], [("0", "1", {"w": 1}), ("1", "2", {"w": 2})])
    G[0][1]["w"] = 7  # a live dict handed out: the next native reader sees the write
    assert G.size("w") == 9.0
    G.add_edge(2, "z", w=3)
    G.remove_node(1)
    assert list(G) == [0, 2, "z"]
    assert sorted(G.edges(data="w"), key=repr) == [(2, "z", 3)]
    assert dict(iter(G.nodes(data="c"))) == {0: "red", 2: None, "z": None}
    assert G.nodes_seq > 0 and G.edges_seq > 0

    C = G.copy()
    assert list(C) == list(G) and C.nodes[0] == {"c": "red"} and C.get_edge_data(2, "z") == {"w": 3}
    D = copy.deepcopy(G)
    assert list(D.edges(data=True)) == list(G.edges(data=True))
    P = pickle.loads(pickle.dumps(G))
    assert list(P) == [0, 2, "z"] and type(P.nodes(data=True)) is type(G.nodes(data=True))
    assert dict(iter(P.nodes(data="c"))) == {0: "red", 2: None, "z": None}
    assert P.get_edge_data(2, "z") == {"w": 3} and P.mode == G.mode


def _operands(classes=(Graph, Graph)):
    g = classes[0]()
    g.add_node(1.0, color="red")
    g.add_edge(1.0, "a", w=5)
    h = classes[1]()
    one, b = 1, ("b", 1)
    h.add_node(one)
    h.add_edge(one, b, w=9)
    return g, h, b


# The operands' classes: the undirected ones and a DiGraph on either side.
OPERAND_CLASSES = [(Graph, Graph), (_qvx.DiGraph, Graph), (Graph, _qvx.DiGraph)]
EVERY_CLASS = [Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


@pytest.mark.parametrize("classes", [(c, d) for c in EVERY_CLASS for d in (Graph, _qvx.MultiDiGraph)],
                         ids=lambda c: "-".join(k.__name__ for k in c))
def test_operands_results_are_found_by_the_objects_they_show(hooks, classes):
    g, h, b = _operands(classes)
    u = hooks.graph_from_native_with_operands(
        g, h, ["1", "0,1,2", "str:1:a", "007", "('b', 1)"], [("1", "0,1,2"), ("0,1,2", "str:1:a"), ("007", "('b', 1)")]
    )
    assert list(u) == [1.0, "0,1,2", "a", 7, b]
    assert all(n in u for n in u)
    assert u.has_edge("0,1,2", "a") and u.has_edge(1.0, "0,1,2") and u.has_edge(7, b)
    assert u.nodes["0,1,2"] == {} and u.get_edge_data(7, b) == {}
    u["0,1,2"]["a"]["w"] = 2
    assert u.get_edge_data("a", "0,1,2") == {"w": 2} and u.size("w") == 2.0 + 1 + 1


@pytest.mark.parametrize("classes", OPERAND_CLASSES, ids=lambda c: "-".join(k.__name__ for k in c))
def test_operands_display_first_operand_first(hooks, classes):
    g, h, b = _operands(classes)
    u = hooks.graph_from_native_with_operands(
        g, h, ["1", "str:1:a", "('b', 1)", "9"], [("1", "str:1:a"), ("1", "('b', 1)"), ("9", "1")]
    )
    nodes = list(u)
    assert nodes == [1.0, "a", b, 9]
    assert type(nodes[0]) is float and nodes[0] is next(iter(g))  # g's own object
    assert nodes[2] is b  # only h holds it
    assert type(nodes[3]) is int  # neither holds it: decoded
    assert u.mode == g.mode


def test_operands_start_with_empty_attributes(hooks):
    g, h, _ = _operands()
    u = hooks.graph_from_native_with_operands(g, h, ["1", "str:1:a"], [("1", "str:1:a")])
    assert list(u.nodes(data=True)) == [(1.0, {}), ("a", {})]
    assert list(u.edges(data=True)) == [(1.0, "a", {})]
    # the dicts are the graph's live ones
    u.nodes[1.0]["k"] = 1
    u[1.0]["a"]["w"] = 4
    assert u.nodes[1.0] == {"k": 1} and u.size("w") == 4.0
    u.add_edge("a", "c")
    u.remove_node(1.0)
    assert list(u.edges()) == [("a", "c")]
    assert pickle.loads(pickle.dumps(u)).nodes["a"] == {}


@pytest.mark.parametrize("classes", OPERAND_CLASSES, ids=lambda c: "-".join(k.__name__ for k in c))
def test_operands_ledger_continues_the_first_operands(hooks, classes):
    g, h, _ = _operands(classes)
    before = g.decision_records()
    assert before
    u = hooks.graph_from_native_with_operands(g, h, ["1", "str:1:a", "9"], [("1", "str:1:a"), ("9", "1")])
    recs = u.decision_records()
    assert recs[: len(before)] == before
    assert [r["operation"] for r in recs[len(before):]] == ["add_node"] * 3 + ["add_edge"] * 2
    # a deep copy: the operand's ledger is untouched
    assert g.decision_records() == before
    assert h.decision_records() != recs


@pytest.mark.parametrize("cls", [Graph, _qvx.DiGraph])
def test_operands_mode_follows_first_operand(hooks, cls):
    _qvx.set_compatibility_mode("hardened")
    try:
        g = cls()
    finally:
        _qvx.set_compatibility_mode("strict")
    g.add_node(1)
    h = Graph()
    u = hooks.graph_from_native_with_operands(g, h, ["1", "2"], [("1", "2")])
    assert (g.mode, h.mode, u.mode) == ("hardened", "strict", "hardened")
    assert all(r["mode"] == "hardened" for r in u.decision_records())


def test_operands_rows_follow_the_rebuild(hooks):
    g = Graph()
    h = Graph()
    # in the result store 2's row lists 3 before 1; the rebuild re-inserts the edges node-major
    u = hooks.graph_from_native_with_operands(g, h, ["1", "2", "3"], [("2", "3"), ("1", "2")])
    assert list(u) == [1, 2, 3]
    assert list(u[2]) == [1, 3]
    assert list(u.edges()) == [(1, 2), (2, 3)]


FAILING_DICT_CLASS = """
    import gc, sys
    sys.path.insert(0, {tests!r})
    from hooks import load_hooks
    import quorvex._qvx as q

    class Slotted(dict):
        __slots__ = ()

    hooks = load_hooks()
    g = q.Graph()
    obj = ("node", 1)
    g.add_edge(obj, 2)
    h = q.Graph()
    q._set_edge_attr_dict_class(Slotted)
    gc.collect()
    before = sys.getrefcount(obj)
    try:
        hooks["graph_from_native_with_operands"](g, h, ["('node', 1)", "2"], [("('node', 1)", "2")])
    except AttributeError:
        print("refused")
    gc.collect()
    print(sys.getrefcount(obj) - before, len(g), g.number_of_edges())
"""


def test_failed_rebuild_leaves_nothing_behind(hooks):
    tests = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    script = textwrap.dedent(FAILING_DICT_CLASS).format(tests=tests)
    r = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True)
    assert r.stdout.splitlines() == ["refused", "0 2 1"], r.stderr


def test_repeated_conversions_keep_memory_flat(hooks):
    import tracemalloc

    g, h, _ = _operands()
    nodes = [f"({i}, {i})" for i in range(50)] + ["str:1:a", "1"]
    edges = [(nodes[i], nodes[i + 1], {"w": i}) for i in range(len(nodes) - 1)]

    def round_trip():
        G = hooks.graph_from_native(nodes, edges)
        list(G.nodes(data=True)), list(G.edges(data=True))
        U = hooks.graph_from_native_with_operands(g, h, nodes, edges)
        hooks.centrality_to_dict(U, [(k, 1.0) for k in nodes])
        hooks.component_items(U, "component_to_py_set_cc", [nodes])

    for _ in range(20):
        round_trip()
    gc_collect()
    tracemalloc.start()
    try:
        base = tracemalloc.get_traced_memory()[0]
        for _ in range(200):
            round_trip()
        gc_collect()
        grown = tracemalloc.get_traced_memory()[0] - base
    finally:
        tracemalloc.stop()
    assert grown < 64 * 1024, grown


def gc_collect():
    import gc

    gc.collect()


@pytest.mark.parametrize("names", [["5", "6"], ["0,1", "6"], ["007", "6"]], ids=["kept", "renamed", "shown-as-int"])
def test_converted_graph_starts_with_an_empty_log(hooks, names):
    # Renaming the nodes rebuilds the store; its batches are not the new graph's decisions.
    G = hooks.graph_from_native(names, [tuple(names)])
    assert G.decision_records() == []
    assert G.compatibility_mode == "strict" and G.number_of_edges() == 1


def own_key(text):
    """Whether a key text is the key of the object it decodes to, by the key writer's forms: a
    canonical int64, "str:<byte length>:<ASCII text>" (no leading zeros), a canonical int tuple."""
    def canonical_int(t):
        try:
            v = int(t)
        except ValueError:
            return False
        return str(v) == t and -BIG <= v < BIG
    if text.startswith("str:"):
        length, colon, body = text[4:].partition(":")
        return (colon == ":" and length.isascii() and length.isdigit() and (length == "0" or length[0] != "0")
                and int(length) == len(body.encode()) and body.isascii())
    if text.startswith("(") and text.endswith(")"):
        inner = text[1:-1]
        if inner.endswith(","):
            return inner.count(",") == 1 and canonical_int(inner[:-1])
        items = inner.split(", ")
        return len(items) > 1 and all(canonical_int(t) for t in items)
    return canonical_int(text)


def key_text_table(rng):
    pieces = ["0", "7", "-3", "007", "+7", "-0", str(BIG), str(BIG - 1), "", "a"]
    out = ["str:0:", "str:00:", "str::", "str:1", "str:+1:a", "str:-1:", "str:2:é", "str:1:é", "str:1:\x7f",
           "str:" + "9" * 19 + ":", "str:" + "1" + "0" * 19 + ":x", "str:1:a:", "str:3:a:b", "str:09:012345678"]
    for _ in range(300):
        body = "".join(rng.choice("ab,:0é") for _ in range(rng.randrange(0, 12)))
        n = len(body.encode()) + rng.choice([0, 0, 0, 1, -1])
        lead = rng.choice(["", "", "", "0", "+"])
        out.append(f"str:{lead}{n}:{body}")
        out.append(rng.choice(pieces))
        out.append("(" + ", ".join(rng.choice(pieces) for _ in range(rng.randrange(1, 4))) + rng.choice([")", ",)"]))
    return out


def test_own_key_texts_are_told_as_the_key_writer_writes_them(hooks):
    rng = random.Random(1424)
    owned = 0
    for text in key_text_table(rng):
        own, key = hooks.decoded_key_round_trip(text.encode())
        assert own == own_key(text), text
        assert not own or key == text.encode(), text
        owned += own
    assert owned > 150


def test_kernel_stores_with_int_heads_and_other_names_show_objects_that_find_them(hooks):
    # Node lists that open with "0", "1", ... and go on with other names: the int range holds only
    # while it lasts, and names past it decide alone whether the objects wait for their first use.
    rng = random.Random(1425)
    others = ["str:1:a", "str:3:a,b", "(0, 1)", "(4,)", "12", "-5", "007", "+7", "str:2:é", "x", "(0,1)"]
    for _ in range(250):
        head = rng.randrange(0, 6)
        names = [str(i) for i in range(head)]
        for name in rng.sample(others, rng.randrange(0, 4)):
            if name not in names:
                names.append(name)
        removed = [names[-1]] if names and rng.random() < 0.2 else None
        edges = [(names[i], names[i + 1]) for i in range(len(names) - 1)]
        G = hooks.graph_from_native(names, edges, removed)
        live = [n for n in names if not removed or n not in removed]
        nodes = list(G.nodes())
        assert len(nodes) == len(live), names
        assert all(u in G for u in nodes), names
        if live == [str(i) for i in range(len(live))]:
            assert nodes == list(range(len(live))), names
        elif all(own_key(n) for n in live):
            assert nodes == [hooks.decoded_display(n) for n in live], names
        assert G.number_of_edges() == len([e for e in edges if not removed or removed[0] not in e]), names
