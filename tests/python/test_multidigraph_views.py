"""Views of a MultiDiGraph: successor and predecessor rows of key-dictionary views, G.nodes,
G.edges with its call form, and the three degree views."""

import pytest
from rodozezu.exception import RodozezUError

from quorvex import _qvx

MultiDiGraph = _qvx.MultiDiGraph


@pytest.fixture
def arcs():
    G = MultiDiGraph()
    G.add_edge(1, 2)
    G.add_edge(1, 2)
    G.add_edge(3, 1, w=4)
    return G


def test_rows_and_text_forms(arcs):
    G = arcs
    assert type(G[1]).__name__ == "MultiDiAtlasView"
    assert type(G[1][2]).__name__ == "MultiDiKeyDictView"
    assert repr(G[1]) == "AdjacencyView(" + repr({2: {0: {}, 1: {}}}) + ")"
    assert repr(G[1][2]) == "AtlasView(" + repr({0: {}, 1: {}}) + ")"
    assert list(G[1]) == [2] and len(G[1]) == 1 and list(G[1][2]) == [0, 1]
    assert 3 not in G[1] and 1 not in G[2]  # rows follow the arcs' direction
    pred = G._native_predecessor_row(1)
    assert list(pred) == [3] and pred == {3: {0: {"w": 4}}}
    assert pred[3][0] is G[3][1][0]
    assert G._native_successor_row(1) == G[1]
    with pytest.raises(KeyError):
        G[2][1]


def test_keydict_copy_keeps_stored_attributes(arcs):
    G = arcs
    c = G[3][1].copy()  # no live dict was handed out yet
    assert c == {0: {"w": 4}}
    c[0]["w"] = 99
    assert G.get_edge_data(3, 1, 0) == {"w": 4}
    rc = G._native_predecessor_row(1).copy()
    assert type(rc[3]).__name__ == "MultiDiKeyDictView" and rc[3] == {0: {"w": 4}}


def test_keydict_lookups_with_user_keys():
    G = MultiDiGraph()
    G.add_edge(1, 2, key="a")
    G.add_edge(1, 2, key=5)
    kv = G[1][2]
    assert list(kv) == ["a", 5]
    assert kv[5.0] is kv[5]
    with pytest.raises(KeyError) as e:
        kv["5"]
    assert e.value.args == ("5",)
    assert kv.get([1]) is None and [1] not in kv
    assert kv.get("zz", 7) == 7
    kv["a"]["c"] = 1
    assert G.get_edge_data(1, 2, "a") == {"c": 1}


def test_held_views_see_new_arcs(arcs):
    G = arcs
    row, kv = G[1], G[1][2]
    G.add_edge(1, 2)
    G.add_edge(1, 4)
    assert len(kv) == 3 and list(kv) == [0, 1, 2]
    assert list(row) == [2, 4] and 4 in row


def test_degree_views_count_every_key():
    G = MultiDiGraph()
    for _ in range(3):
        G.add_edge("a", "b")
    G.add_edge("c", "c")
    G.add_node("z")
    assert G.out_degree["a"] == 3 and G.in_degree["a"] == 0
    assert G.degree["b"] == 3 and G.in_degree["b"] == 3 and G.out_degree["b"] == 0
    assert G.degree["c"] == 2 and G.in_degree["c"] == 1 and G.out_degree["c"] == 1
    assert list(G.degree) == [("a", 3), ("b", 3), ("c", 2), ("z", 0)]
    assert sum(d for _, d in G.in_degree) == sum(d for _, d in G.out_degree) == G.number_of_edges()
    for view in (G.degree, G.in_degree, G.out_degree):
        with pytest.raises(KeyError) as e:
            view["missing"]
        assert e.value.args == ("missing",)


@pytest.fixture
def out_edges():
    G = MultiDiGraph()
    G.add_edge("a", "x", w=1)
    G.add_edge("b", "y")
    G.add_edge("b", "y", key="k")
    return G


def test_edge_call_forms(out_edges):
    G = out_edges
    assert len(G.edges) == 3
    assert list(G.edges) == [("a", "x"), ("b", "y"), ("b", "y")]
    assert list(G.edges(nbunch=["b", "a", "b"])) == [("b", "y"), ("b", "y"), ("a", "x")]
    assert list(G.edges(nbunch="a", keys=True)) == [("a", "x", 0)]
    assert list(G.edges(nbunch=["a", "nowhere"])) == [("a", "x")]
    assert list(G.edges(keys=True)) == [("a", "x", 0), ("b", "y", 0), ("b", "y", "k")]
    assert list(G.edges(data="w", default=-1)) == [("a", "x", 1), ("b", "y", -1), ("b", "y", -1)]
    rows = list(G.edges(data=True, keys=True))
    assert rows[0] == ("a", "x", 0, {"w": 1}) and rows[0][3] is G["a"]["x"][0]


@pytest.mark.parametrize(
    "nbunch, message",
    [(5, "Node 5 is not in the graph."), ([[1]], "Node [1] in sequence nbunch is not a valid node.")],
)
def test_edge_call_nbunch_errors(out_edges, nbunch, message):
    with pytest.raises(RodozezUError) as e:
        out_edges.edges(nbunch=nbunch)
    assert str(e.value) == message


@pytest.mark.parametrize(
    "edge, expected",
    [(("a", "x"), True), (("x", "a"), False), (("b", "y", "k"), True), (("b", "y", 0), True), (("b", "y", 1), False)],
)
def test_edge_membership_is_directed(out_edges, edge, expected):
    assert (edge in out_edges.edges) is expected


def test_node_view():
    G = MultiDiGraph()
    nv = G.nodes
    assert type(nv).__name__ == "MultiDiGraphNodeView"
    G.add_node("a", color=1)
    assert nv["a"] is nv["a"] and nv["a"] == {"color": 1}
    assert nv.get("missing", 5) == 5
    with pytest.raises(TypeError):
        [1] in nv
    G.add_edge(1, 2)
    assert list(nv) == ["a", 1, 2] and len(nv) == 3
    assert nv.data("color", 0) == [("a", 1), (1, 0), (2, 0)]
    assert list(nv.values())[0] is nv["a"]


@pytest.fixture
def noded():
    """Node "a" added with color 1 (it has a live dict); nodes 1 and 2 came with an edge (none)."""
    G = MultiDiGraph()
    G.add_node("a", color=1)
    G.add_edge(1, 2)
    return G


A_DICT = ("a", {"color": 1})

NODE_DATA_FORMS = {
    "call": (lambda nv: nv(), ["a", 1, 2]),
    "data false": (lambda nv: nv(data=False), ["a", 1, 2]),
    "data false default": (lambda nv: nv(False, 0), ["a", 1, 2]),
    "data true": (lambda nv: nv(data=True), [A_DICT, (1, {}), (2, {})]),
    "data true default": (lambda nv: nv(data=True, default=0), [A_DICT, (1, 0), (2, 0)]),
    "data true default none": (lambda nv: nv(True, None), [A_DICT, (1, {}), (2, {})]),
    "data()": (lambda nv: nv.data(), [A_DICT, (1, {}), (2, {})]),
    "data(None)": (lambda nv: nv.data(None, 0), [A_DICT, (1, {}), (2, {})]),
    "data(True)": (lambda nv: nv.data(True), [A_DICT, (1, {}), (2, {})]),
    "data(key)": (lambda nv: nv.data("color"), [("a", 1), (1, None), (2, None)]),
    "data(key, default)": (lambda nv: nv.data("color", 0), [("a", 1), (1, 0), (2, 0)]),
    "data(missing key)": (lambda nv: nv.data(data="size", default="-"), [("a", "-"), (1, "-"), (2, "-")]),
    "values": (lambda nv: nv.values(), [{"color": 1}, {}, {}]),
}


# The data forms are new lists; reading them makes no live dict, so a second read answers alike
# (a node without a dict keeps getting the default).
@pytest.mark.parametrize("form", list(NODE_DATA_FORMS.values()), ids=list(NODE_DATA_FORMS))
def test_node_view_data_forms_are_lists_and_make_no_dict(noded, form):
    call, want = form
    nv = noded.nodes
    for _ in range(2):
        got = call(nv)
        assert type(got) is list and got == want
    assert noded.nodes(data=True, default=0) == [A_DICT, (1, 0), (2, 0)]


def test_node_view_data_forms_hand_out_the_live_dicts(noded):
    nv = noded.nodes
    assert nv(data=True)[0][1] is nv["a"] and nv.data()[0][1] is nv["a"] and nv.values()[0] is nv["a"]
    nv[1]["w"] = 2  # node 1 has a live dict from now on
    assert nv(data=True, default=0) == [A_DICT, (1, {"w": 2}), (2, 0)]
    assert nv.data("w", 0) == [("a", 0), (1, 2), (2, 0)]


@pytest.mark.parametrize("data", ["color", None, 1, "", [True]])
def test_node_view_call_takes_a_bool_only(noded, data):
    with pytest.raises(TypeError, match="data"):
        noded.nodes(data=data)


def test_node_view_items_is_the_view_of_one_stamped_dict(noded):
    import gc

    def mapping(items):  # the dict under a dict_items view (its .mapping is a new proxy each time)
        (d,) = [r for r in gc.get_referents(items) if isinstance(r, dict)]
        return d

    nv = noded.nodes
    first = nv.items()
    assert list(first) == [A_DICT, (1, {}), (2, {})]
    assert mapping(nv.items()) is mapping(first) and mapping(noded.nodes.items()) is mapping(first)
    assert first.mapping == {"a": {"color": 1}, 1: {}, 2: {}}
    noded.add_node(3)
    assert mapping(nv.items()) is not mapping(first) and list(nv.items())[-1] == (3, {})


def test_guarded_edge_list_iter(arcs):
    G = arcs
    items = list(G.edges(keys=True))
    it = G._native_guarded_edge_list_iter(items)
    assert type(it).__name__ == "MultiDiGraphGuardedEdgeListIter" and iter(it) is it
    assert next(it) == (1, 2, 0)
    G[1][2][0]["x"] = 1  # attribute edits are no change
    assert next(it) == (1, 2, 1)
    G.add_edge(3, 1)  # a parallel arc moves edges_seq
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)
    assert list(it) == []  # exhausted for good
    it = G._native_guarded_edge_list_iter(items)
    G.add_node("n")
    with pytest.raises(RuntimeError):
        next(it)
    with pytest.raises(TypeError):
        G._native_guarded_edge_list_iter(5)


def test_keydict_store_refills_in_place_and_adds_new_keys():
    import types

    G = MultiDiGraph()
    G.add_edge(1, 2, key="a", w=1)
    live = G[1][2]["a"]
    seq = G.edges_seq
    G._qvx_keydict_store("1", "2", "a", {"c": 2})
    assert G[1][2]["a"] is live and live == {"c": 2} and G.edges_seq == seq
    assert G.get_edge_data(1, 2, "a") == {"c": 2}
    G._qvx_keydict_store("1", "2", "b", types.MappingProxyType({"z": 3}))
    assert list(G[1][2]) == ["a", "b"] and G[1][2]["b"] == {"z": 3} and G.edges_seq > seq
    G._qvx_keydict_store("2", "1", 0, {})  # a new arc, in its own direction
    assert list(G[2]) == [1] and list(G[1]) == [2]
    with pytest.raises(TypeError, match="mapping"):
        G._qvx_keydict_store("1", "2", "a", 5)
    assert live == {"c": 2}  # refused before anything was emptied


def test_a_held_key_view_follows_removals():
    G = _qvx.MultiDiGraph()
    G.add_edge(1, 2)
    G.add_edge(1, 2)
    view = G[1][2]
    assert list(view) == [0, 1]
    G.remove_edge(1, 2, 0)
    assert list(view) == [1]
    G.remove_edge(1, 2)
    assert list(view) == [] and len(view) == 0
    G.remove_node(1)
    G.add_node(1)
    assert 2 not in G[1]  # a kept key dict never answers for a removed node


def test_node_view_data_forms_of_nodes_added_in_a_batch():
    G = MultiDiGraph()
    G.add_nodes_from([("p", {"c": 2}), "q"])
    nv = G.nodes
    for _ in range(2):
        assert nv(data=True, default=0) == [("p", {"c": 2}), ("q", 0)]
        assert nv.values() == [{"c": 2}, {}]
    assert nv(data=True)[0][1] is nv["p"]


class _IterRefused:
    """An nbunch that is no node and whose iteration fails with an error of its own."""

    def __iter__(self):
        raise ValueError("no iteration here")


class _HashRefused:
    """An nbunch item whose hash fails with an error other than TypeError."""

    def __hash__(self):
        raise ValueError("no hash here")


class _NoKeyText:
    """Hashable, not iterable, and without a key text: its repr fails."""

    def __hash__(self):
        return 7

    def __repr__(self):
        raise ValueError("no repr here")

    def __str__(self):
        return "odd"


@pytest.mark.parametrize(
    "nbunch, kind, message",
    [
        (_IterRefused(), RodozezUError, "nbunch is not a node or a sequence of nodes."),
        (_NoKeyText(), RodozezUError, "Node odd is not in the graph."),
        (5, RodozezUError, "Node 5 is not in the graph."),
        ([_HashRefused()], ValueError, "no hash here"),
        (["a", _HashRefused()], ValueError, "no hash here"),
        ([[1]], RodozezUError, "Node [1] in sequence nbunch is not a valid node."),
    ],
    ids=["iteration fails otherwise", "no key text", "not iterable", "item hash fails otherwise", "after a node",
         "unhashable item"],
)
def test_edge_call_nbunch_errors_follow_their_kind(out_edges, nbunch, kind, message):
    """The nbunch's own iteration error becomes the graph error (a key text it cannot form only
    means it is no node); an item's hash error other than TypeError is the item's own and passes
    through."""
    with pytest.raises(Exception) as e:
        out_edges.edges(nbunch=nbunch)
    assert (type(e.value), str(e.value)) == (kind, message)


def test_edge_call_nbunch_matches_a_filter_of_the_edge_list():
    """Seeded random multidigraphs with parallel arcs and string keys: G.edges(nbunch=...) lists
    the out-arcs of the bunch's nodes, first occurrences in bunch order, non-nodes skipped."""
    import random

    rng = random.Random(133)
    for _ in range(300):
        G = MultiDiGraph()
        n = rng.randint(1, 6)
        G.add_nodes_from(range(n))
        for _ in range(rng.randint(0, 12)):
            u, v = rng.randrange(n), rng.randrange(n)
            if rng.random() < 0.3:
                G.add_edge(u, v, key=rng.choice("xyz"), w=rng.random())
            else:
                G.add_edge(u, v, w=rng.random())
        bunch = [rng.randrange(n + 2) for _ in range(rng.randint(0, 5))]
        order = list(dict.fromkeys(b for b in bunch if b < n))
        every = list(G.edges(keys=True, data="w"))
        want = [e for u in order for e in every if e[0] == u]
        assert list(G.edges(nbunch=bunch, keys=True, data="w")) == want, (list(G.edges(keys=True)), bunch)
