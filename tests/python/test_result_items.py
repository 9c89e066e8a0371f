"""Score dicts, paths, node lists, components, spanning edges and bidirectional paths back to
Python, run through the test hooks on a given graph with given keys."""

import gc
import sys

import pytest

from quorvex import _qvx
from rodozezu.exception import RodozezUError

Graph = _qvx.Graph


def panic_text(fn, *args):
    """The message of the internal-failure exception that fn(*args) must raise."""
    try:
        fn(*args)
    except Exception:
        raise
    except BaseException as e:  # noqa: B036
        assert type(e).__name__ == "PanicException"
        return str(e)
    raise AssertionError("no internal failure")


class Toggle:
    """Hashable until told otherwise; its key is its repr."""

    broken = False

    def __hash__(self):
        if Toggle.broken:
            raise TypeError("unhashable now")
        return 11

    def __eq__(self, other):
        return self is other

    def __repr__(self):
        return "Toggle()"


@pytest.fixture(params=[Graph, _qvx.DiGraph], ids=lambda c: c.__name__)
def people(request):
    g = request.param()
    a, b = "ann", ("b", 2)
    g.add_edge(a, b)
    g.add_edge(b, 3.5)
    return g, a, b


def test_centrality_dict(hooks, people):
    g, a, b = people
    d = hooks.centrality_to_dict(g, [("str:3:ann", 0.5), ("('b', 2)", 1.0), ("3.5", 0.25)])
    assert list(d.items()) == [("ann", 0.5), (("b", 2), 1.0), (3.5, 0.25)]
    keys = list(d)
    assert keys[0] is a and keys[1] is b
    assert hooks.centrality_to_dict(g, []) == {}
    # a later equal display object replaces the value and keeps the first position
    d = hooks.centrality_to_dict(g, [("3.5", 1.0), ("str:3:ann", 2.0), ("3.5", 3.0)])
    assert list(d.items()) == [(3.5, 3.0), ("ann", 2.0)]
    # two nodes that display equal share one entry
    g2 = Graph()
    g2.add_node((1, 2))
    g2.add_node((1.0, 2))
    assert hooks.centrality_to_dict(g2, [("(1, 2)", 1.0), ("(1.0, 2)", 2.0)]) == {(1, 2): 2.0}


def test_centrality_dict_unhashable_display_leaves_nothing(hooks):
    g = Graph()
    t = Toggle()
    g.add_node(t)
    g.add_node(1)
    Toggle.broken = True
    try:
        gc.collect()
        before = sys.getrefcount(t)
        with pytest.raises(TypeError, match="unhashable now"):
            hooks.centrality_to_dict(g, [("1", 1.0), ("Toggle()", 2.0)])
        gc.collect()
        assert sys.getrefcount(t) == before
    finally:
        Toggle.broken = False
    assert hooks.centrality_to_dict(g, [("Toggle()", 2.0)]) == {t: 2.0}


def test_paths_and_node_lists(hooks, people):
    g, a, b = people
    paths = hooks.paths_to_lists(g, [["str:3:ann", "('b', 2)", "3.5"], [], ["3.5", "3.5"]])
    assert paths == [["ann", ("b", 2), 3.5], [], [3.5, 3.5]]
    assert paths[0][0] is a and paths[0][1] is b
    keys = ["3.5", "str:3:ann", "('b', 2)"]
    assert hooks.node_keys_to_objects(g, [2, 0, 2, 1], keys) == [("b", 2), 3.5, ("b", 2), "ann"]
    assert hooks.node_keys_to_objects(g, [], keys) == []
    assert panic_text(hooks.node_keys_to_objects, g, [0, 3], keys) == "index out of range: 3 of 3"


LIST_MEMBERS = ["component_to_py_list", "component_to_py_list_wcc"]
SET_MEMBERS = ["component_to_py_set_cc", "component_to_py_set_scc", "component_to_py_set_clique_removal"]


@pytest.mark.parametrize("member", LIST_MEMBERS + SET_MEMBERS)
def test_components_from_keys(hooks, people, member):
    g, a, b = people
    comps = [["3.5", "str:3:ann", "('b', 2)"], [], ["3.5"]]
    out = hooks.component_items(g, member, comps)
    if member in LIST_MEMBERS:
        assert out == [[3.5, "ann", ("b", 2)], [], [3.5]]
        assert out[0][1] is a and out[0][2] is b
    else:
        assert out == [{3.5, "ann", ("b", 2)}, set(), {3.5}]
        assert all(type(c) is set for c in out)


@pytest.mark.parametrize(
    "member, kind",
    [("biconnected_to_py_list_a", list), ("biconnected_to_py_list_b", list), ("component_to_py_set_scc_b", set)],
)
def test_components_from_indices(hooks, people, member, kind):
    g, _, b = people
    names = ["str:3:ann", "('b', 2)", "3.5"]
    out = hooks.component_items(g, member, [[2, 1], [1], []], names)
    assert out == [kind([3.5, ("b", 2)]), kind([("b", 2)]), kind()]
    if kind is list:
        assert out[1][0] is b
    assert panic_text(hooks.component_items, g, member, [[0], [3]], names) == "index out of range: 3 of 3"


def test_set_components_collapse_equal_displays(hooks):
    g = Graph()
    for n in [(1, 2), (1.0, 2), 8]:
        g.add_node(n)
    keys = ["(1, 2)", "(1.0, 2)", "8"]
    assert hooks.component_items(g, "component_to_py_set_cc", [keys]) == [{(1, 2), 8}]
    out = hooks.component_items(g, "component_to_py_list", [keys])
    assert out == [[(1, 2), (1.0, 2), 8]] and type(out[0][1][0]) is float


@pytest.mark.parametrize("member", SET_MEMBERS)
def test_set_component_with_unhashable_display_fails_whole(hooks, member):
    g = Graph()
    t = Toggle()
    g.add_edge(t, 1)
    Toggle.broken = True
    try:
        gc.collect()
        before = sys.getrefcount(t)
        with pytest.raises(TypeError, match="unhashable now"):
            hooks.component_items(g, member, [["1"], ["Toggle()"], ["1"]])
        gc.collect()
        assert sys.getrefcount(t) == before
        # the list members never hash
        assert hooks.component_items(g, "component_to_py_list", [["Toggle()"]])[0][0] is t
    finally:
        Toggle.broken = False


def test_spanning_edges(hooks):
    g = Graph()
    g.add_edge("a", 1, w=2, tags=["x"])
    g.add_edge(1, 2)
    g.add_node(5)
    assert hooks.spanning_edges(g, [("str:1:a", "1"), ("1", "2")], False) == [("a", 1), (1, 2)]
    items = hooks.spanning_edges(g, [("str:1:a", "1"), ("2", "1"), ("5", "1")], True)
    assert items == [("a", 1, {"w": 2, "tags": ["x"]}), (2, 1, {}), (5, 1, {})]
    # copies, one level deep: writing into an item leaves the graph as it was
    items[0][2]["w"] = 99
    items[1][2]["new"] = 1
    assert g.get_edge_data("a", 1) == {"w": 2, "tags": ["x"]} and g.get_edge_data(1, 2) == {}
    assert items[0][2]["tags"] is g.get_edge_data("a", 1)["tags"]
    assert g.size("w") == 3.0  # the edge without w counts 1


def test_spanning_edge_data_follows_live_dicts(hooks):
    g = Graph()
    g.add_edge(1, 2, w=1)
    g[1][2]["w"] = 5  # live dict, not yet pushed into the store
    assert hooks.spanning_edges(g, [("2", "1")], True) == [(2, 1, {"w": 5})]


def test_bidirectional_path_objects(hooks):
    g = Graph()
    g.add_edge(0, 1)
    g.add_edge(1.0, 2)  # 1.0 stands for node 1 in the row of 2
    g.add_edge(2, 3)
    s, t = 0.0, True  # the caller's own objects for nodes 0 and 1 ... and the target
    steps = [
        (False, 0, 0, False),  # the source
        (True, 0, 1, False),  # reached from 0: 1 as it stands in 0's row
        (True, 2, 1, True),  # reached from 2 on the target's side: 1.0 as it stands in 2's row
        (True, 1, 2, False),
        (False, 0, 3, True),  # the target
    ]
    path = hooks.bidirectional_path(g, steps, s, t)
    assert path == [0, 1, 1, 2, 1]
    assert path[0] is s and path[-1] is t
    assert type(path[1]) is int and type(path[2]) is float


def test_bidirectional_path_indices_are_dense_positions(hooks):
    g = Graph()
    g.add_edge("gone", "a")
    g.add_edge("a", "b")
    g.add_edge(2.0, "b")
    g.remove_node("gone")  # a hole: "a" is now at dense position 0
    path = hooks.bidirectional_path(g, [(False, 0, 0, False), (True, 0, 1, False), (True, 1, 2, False)], "S", "T")
    assert path == ["S", "b", 2.0] and type(path[2]) is float
    with pytest.raises(RodozezUError, match="^internal bidirectional path index out of bounds$"):
        hooks.bidirectional_path(g, [(True, 0, 3, False)], "S", "T")


@pytest.mark.parametrize(
    "step, text",
    [
        ((True, 0, 9, False), "internal bidirectional path index out of bounds"),
        ((False, 0, 9, False), "internal bidirectional path index out of bounds"),
        ((True, 9, 1, False), "internal bidirectional parent index out of bounds"),
    ],
)
@pytest.mark.parametrize("cls", [Graph, _qvx.DiGraph])
def test_bidirectional_path_bad_index(hooks, cls, step, text):
    g = cls()
    g.add_edge(0, 1)
    with pytest.raises(RodozezUError) as info:
        hooks.bidirectional_path(g, [(False, 0, 0, False), step], 0, 1)
    assert str(info.value) == text


def test_degree_items_by_dense_position():
    g = Graph()
    g.add_edge("a", "a")
    g.add_edge("a", "b")
    g.add_edge("x", "b")
    assert list(g.degree) == [("a", 3), ("b", 2), ("x", 1)]
    g.add_edge("c", "c")
    g.remove_node("a")  # a hole in the node table: dense positions skip it
    assert list(g.degree) == [("b", 1), ("x", 1), ("c", 2)]


def test_node_data_items_read_the_store_until_a_dict_is_made(hooks):
    g = hooks.graph_from_native([("0", {"w": 4}), "1"], [])
    assert list(g.nodes(data="w", default=0)) == [(0, 4), (1, 0)]
    assert list(g.nodes(data="w")) == [(0, 4), (1, None)]
    first = list(g.nodes(data=True))
    assert first == [(0, {"w": 4}), (1, {})]
    # the dicts made are the nodes' live ones from then on
    assert [d for _, d in g.nodes(data=True)] == [d for _, d in first]
    assert all(a[1] is b[1] for a, b in zip(first, g.nodes(data=True)))
    first[0][1]["w"] = 8
    first[1][1]["w"] = 2
    assert list(g.nodes(data="w", default=0)) == [(0, 8), (1, 2)]


def test_node_data_items_while_the_graph_is_held(hooks):
    g = Graph()
    g.add_node(1, w=1)

    def during():
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            list(g.nodes(data=True))  # each step takes the graph exclusively
        return list(g.nodes(data="w"))

    assert hooks.graph_ref_hold(g, during) == [(1, 1)]
    assert list(g.nodes(data=True)) == [(1, {"w": 1})]
