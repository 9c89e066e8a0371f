"""MultiDiGraph copies, pickling, reversal, undirected conversion, subgraphs, native copies, set
operations and absorbs: structure, row orders on both sides, display objects and keys, attributes
(live, pending or only stored) carried into independent graphs of the base classes."""

import copy
import pickle
import re

import pytest

from multigraph_helpers import directed_edges, keyed_edges
from quorvex import _qvx

MultiGraph = _qvx.MultiGraph
MultiDiGraph = _qvx.MultiDiGraph


class Sub(MultiDiGraph):
    pass


def sample(cls=MultiDiGraph):
    G = cls()
    G.add_node("c", colour="red")
    G.add_node("a")
    G.add_node("b")
    G.add_edge("c", "a", w=1)
    G.add_edge("c", "a", key="x", w=2)
    G.add_edge("b", "c")
    G.add_edge("a", "c", tags=[1])
    G.add_edge("b", "b", loop=True)
    G.graph["name"] = "g"
    return G


def succ_rows(G):
    return {n: list(G.successors(n)) for n in G}


def pred_rows(G):
    return {n: list(G.predecessors(n)) for n in G}


def plain(text):
    """A node's key text as the node itself, for text nodes ("str:1:a" -> "a")."""
    return text.split(":", 2)[2] if text.startswith("str:") else text


def stored(hooks, G, kind="multidigraph_state"):
    """{(u, v, key): stored attributes} of the store itself, by internal key."""
    return {(plain(u), plain(v), k): m for u, v, k, m in getattr(hooks, kind)(G)["stored"]}


def pickled(G):
    return pickle.loads(pickle.dumps(G))


COPIES = {
    "copy": lambda G: G.copy(),
    "to_directed": lambda G: G.to_directed(),
    "deepcopy_method": lambda G: G.__deepcopy__({}),
    "shallow": lambda G: G.__copy__(),
    "copy_module": lambda G: copy.copy(G),
    "native_copy": lambda G: G._native_copy(),
    "native_deepcopy": lambda G: G._native_deepcopy(),
    "native_directed_deepcopy": lambda G: G._native_to_directed_deepcopy(),
    "pickle": pickled,
    "double_reverse": lambda G: G.reverse().reverse(),
}

VERBATIM = [COPIES[k] for k in ("shallow", "copy_module", "native_deepcopy", "native_directed_deepcopy")]


@pytest.mark.parametrize("make", COPIES.values(), ids=COPIES.keys())
class TestEveryCopy:
    def test_same_nodes_edges_keys_and_attributes(self, make):
        G = sample()
        H = make(G)
        assert type(H) is MultiDiGraph
        assert list(H) == ["c", "a", "b"]
        assert directed_edges(H) == directed_edges(G)
        assert dict(H.nodes["c"]) == {"colour": "red"} and H.graph == {"name": "g"}

    def test_subclass_gives_the_base_class(self, make):
        # Unpickling makes the pickled object's own class again; every other copy is of the base.
        G = sample(Sub)
        assert type(make(G)) is (Sub if make is pickled else MultiDiGraph)

    def test_copy_is_independent(self, make):
        G = sample()
        H = make(G)
        H.add_edge("a", "b")
        H.get_edge_data("c", "a", "x")["w"] = 99
        H.nodes["c"]["colour"] = "blue"
        assert not G.has_edge("a", "b")
        assert G.get_edge_data("c", "a", "x") == {"w": 2} and G.nodes["c"]["colour"] == "red"

    def test_pending_live_edit_reaches_the_store(self, make, hooks):
        # The edit is in the live dict only; what native readers of the copy see is its store.
        G = sample()
        G.get_edge_data("c", "a", 0)["w"] = 50
        H = make(G)
        if make in VERBATIM:
            # A verbatim copy keeps the store as it was and says it lags behind its dicts.
            assert hooks.multidigraph_state(H)["dirty"]
            H._qvx_sync_attrs_to_inner()
        assert stored(hooks, H)[("c", "a", 0)] == {"w": 50}
        assert H.get_edge_data("c", "a", 0) == {"w": 50}


def test_copy_starts_with_fresh_counters_and_an_empty_ledger():
    G = sample()
    assert G.nodes_seq > 0 and G.decision_records()
    for H in (G.copy(), G.__copy__(), G.__deepcopy__({})):
        assert (H.nodes_seq, H.edges_seq) == (0, 0)
        assert H.decision_records() == []


def reordered():
    """Nodes a, b, c with edges a->c, b->c; c's predecessor row reordered to [b, a]."""
    G = MultiDiGraph()
    for n in "abc":
        G.add_node(n)
    G.add_edge("a", "c")
    G.add_edge("b", "c")
    G.add_edge("c", "a")
    G.add_edge("c", "b")
    assert G._qvx_set_row_orders([("c", ["b", "a"])], [("c", ["b", "a"])]) is True
    assert G.successors("c") == ["b", "a"] and G.predecessors("c") == ["b", "a"]
    return G


@pytest.mark.parametrize(
    "make, pred_c",
    [
        (COPIES["copy"], ["a", "b"]),
        (COPIES["to_directed"], ["a", "b"]),
        (COPIES["deepcopy_method"], ["a", "b"]),
        (COPIES["shallow"], ["b", "a"]),
        (COPIES["pickle"], ["b", "a"]),
        (COPIES["native_deepcopy"], ["b", "a"]),
    ],
)
def test_predecessor_rows(make, pred_c):
    H = make(reordered())
    assert H.successors("c") == ["b", "a"]
    assert H.predecessors("c") == pred_c


@pytest.mark.parametrize(
    "make, shares_graph_dict", [(COPIES["copy"], False), (COPIES["deepcopy_method"], False), (COPIES["shallow"], True)]
)
def test_graph_attribute_dict(make, shares_graph_dict):
    G = sample()
    make(G).graph["seen"] = 1
    assert ("seen" in G.graph) is shares_graph_dict


@pytest.mark.parametrize(
    "make, shares", [(COPIES["deepcopy_method"], True), (COPIES["copy"], True), (COPIES["native_deepcopy"], False)]
)
def test_mutable_attribute_values(make, shares):
    G = sample()
    H = make(G)
    assert (H.get_edge_data("a", "c", 0)["tags"] is G.get_edge_data("a", "c", 0)["tags"]) is shares
    assert H.get_edge_data("a", "c", 0)["tags"] == [1]


def with_display_objects():
    """Node 1 shown in a's successor row by 1.0 and in a's predecessor row by True."""
    G = MultiDiGraph()
    G.add_node(1)
    G.add_node("a")
    G.add_edge("a", 1.0)
    G.add_edge(True, "a")
    return G


@pytest.mark.parametrize(
    "make, succ_type, pred_type",
    [
        (COPIES["copy"], float, int),
        (COPIES["deepcopy_method"], float, bool),
        (COPIES["shallow"], float, bool),
        (COPIES["pickle"], float, bool),
        (lambda G: G.reverse().reverse(), float, bool),
    ],
)
def test_row_display_objects(make, succ_type, pred_type):
    H = make(with_display_objects())
    assert [type(x) for x in H.successors("a")] == [succ_type]
    assert [type(x) for x in H.predecessors("a")] == [pred_type]


class TestPickle:
    def test_state_keys_and_the_string_key(self):
        G = MultiDiGraph()
        G.add_edge(1, 2, key="a", w=1)
        s = G.__getstate__()
        assert list(s) == ["mode", "runtime_policy", "nodes", "edges", "graph", "succ_rows", "pred_rows"]
        H = pickled(G)
        assert directed_edges(H) == [(1, 2, "a", {"w": 1})]
        assert H.has_edge(1, 2, key="a")

    def test_display_object_lists_are_in_row_order(self):
        G = with_display_objects()
        s = G.__getstate__()
        assert s["succ_py_keys"] == [("str:1:a", "1", 1.0)]
        assert s["pred_py_keys"] == [("str:1:a", "1", True)]

    def test_equal_graphs_give_equal_states(self):
        def build(order):
            G = MultiDiGraph()
            G.add_node(1)
            for n in "abc":
                G.add_node(n)
            for n in order:
                G.add_edge(n, 1.0)
            return G

        a, b = build("abc").__getstate__(), build("abc").__getstate__()
        a.pop("runtime_policy"), b.pop("runtime_policy")
        assert a == b

    @pytest.mark.parametrize(
        "change, error, message",
        [
            (lambda s: s.pop("runtime_policy"), ValueError, "missing runtime_policy in graph state"),
            (lambda s: s.update(mode="Strict"), ValueError, "unknown compatibility mode `Strict` in graph state"),
        ],
        ids=["no policy", "bad mode"],
    )
    def test_refused_states_leave_the_graph(self, change, error, message):
        s = sample().__getstate__()
        change(s)
        G = MultiDiGraph()
        G.add_edge("p", "q")
        with pytest.raises(error, match=re.escape(message)):
            G.__setstate__(s)
        assert directed_edges(G) == [("p", "q", 0, {})]

    def test_setstate_on_a_used_graph_resets_its_mirrors(self, hooks):
        G = MultiDiGraph()
        G.add_edge("old", "gone", key="k", w=1)
        G.get_edge_data("old", "gone", "k")["w"] = 2  # live dict written, not synced
        keydict = G.get_edge_data("old", "gone")
        assert hooks.multidigraph_state(G)["keydict_pairs"] == 1 and hooks.multidigraph_state(G)["dirty"]
        G.__setstate__(sample().__getstate__())
        st = hooks.multidigraph_state(G)
        assert not st["dirty"] and st["keydict_pairs"] == 0 and not G.has_live_edge_key_view("old", "gone")
        assert all(r[0] != "old" for r in st["mirror_records"])
        assert list(G) == ["c", "a", "b"] and directed_edges(G) == directed_edges(sample())


UNDIRECTED = {
    "to_undirected": lambda G: G.to_undirected(),
    "deep": lambda G: G._native_to_undirected_deepcopy(),
}


def arcs(*edges, nodes=()):
    G = MultiDiGraph()
    for n in nodes:
        G.add_node(n)
    for u, v, k, d in edges:
        G.add_edge(u, v, key=k, **d)
    return G


@pytest.mark.parametrize("make", UNDIRECTED.values(), ids=UNDIRECTED.keys())
class TestUndirected:
    @pytest.mark.parametrize(
        "edges, expected",
        [
            ([("a", "b", 0, {}), ("b", "a", 1, {})], [("a", "b", 0, {}), ("a", "b", 1, {})]),
            ([("a", "b", "x", {}), ("b", "a", "y", {})], [("a", "b", "x", {}), ("a", "b", "y", {})]),
            ([("a", "b", 0, {"w": 1, "c": "x"}), ("b", "a", 0, {"w": 2})], [("a", "b", 0, {"w": 2, "c": "x"})]),
            ([("a", "a", "s", {"w": 1})], [("a", "a", "s", {"w": 1})]),
            ([("a", "b", 5, {}), ("b", "a", 5, {"w": 1})], [("a", "b", 5, {"w": 1})]),
            (
                [("a", "b", 0, {}), ("b", "a", "x", {}), ("b", "a", 0, {"w": 1})],
                [("a", "b", 0, {"w": 1}), ("a", "b", "x", {})],
            ),
        ],
        ids=["int keys", "text keys", "equal keys join", "self-loop", "large int key", "mixed keys"],
    )
    def test_arcs_join_by_display_key(self, make, edges, expected):
        U = make(arcs(*edges))
        assert type(U) is MultiGraph
        assert keyed_edges(U) == expected

    def test_keyless_arcs_both_ways_stay_two_edges(self, make):
        G = MultiDiGraph()
        G.add_edge("a", "b", key=0)
        G.add_edge("b", "a", key=1)
        G.add_edge("b", "a")
        U = make(G)
        assert sorted(k for _, _, k, _ in keyed_edges(U)) == [0, 1, 2]

    def test_every_node_in_node_order_with_stored_attributes(self, make):
        G = MultiDiGraph()
        G.add_nodes_from([("z", {"size": 3}), ("y", {})])
        G.add_node("x")
        G.add_edge("x", "z")
        U = make(G)
        assert list(U) == ["z", "y", "x"]
        assert dict(U.nodes["z"]) == {"size": 3}

    def test_live_edits_and_new_keys_on_the_result(self, make, hooks):
        G = arcs(("a", "b", "x", {"w": 1}))
        G.get_edge_data("a", "b", "x")["w"] = 7
        U = make(G)
        assert [m for m in stored(hooks, U, "multigraph_state").values()] == [{"w": 7}]
        assert U.add_edge("b", "a") not in ("x",)
        assert U.number_of_edges("a", "b") == 2 and U.has_edge("b", "a", key="x")


def test_deep_undirected_copy_options():
    G = arcs(("a", "b", 0, {"l": [1]}), ("b", "a", 0, {}), ("a", "c", 0, {}))
    U = G._native_to_undirected_deepcopy(reciprocal=True)
    assert keyed_edges(U) == [("a", "b", 0, {"l": [1]})]
    assert U.get_edge_data("a", "b", 0)["l"] is not G.get_edge_data("a", "b", 0)["l"]
    assert G.to_undirected().get_edge_data("a", "b", 0)["l"] is G.get_edge_data("a", "b", 0)["l"]
    with pytest.raises(TypeError):
        G._native_to_undirected_deepcopy(reciprocal=1)


def test_to_undirected_ledger_continues_the_source():
    G = sample()
    before = len(G.decision_records())
    U = G.to_undirected()
    assert len(U.decision_records()) > before
    assert U.decision_records()[:before] == G.decision_records()


class TestReverse:
    def test_edges_turned_with_keys_and_rows(self):
        G = reordered()
        G.add_edge("a", "b", key="x", w=1)
        R = G.reverse()
        assert type(R) is MultiDiGraph
        assert R.get_edge_data("b", "a", "x") == {"w": 1} and not R.has_edge("a", "b")
        assert R.predecessors("c") == G.successors("c")
        assert sorted((v, u, k) for u, v, k, _ in directed_edges(G)) == sorted(
            (u, v, k) for u, v, k, _ in directed_edges(R)
        )

    def test_dirty_edit_reaches_the_reversed_store(self, hooks):
        G = sample()
        G.get_edge_data("c", "a", "x")["w"] = 40
        R = G.reverse()
        assert {"w": 40} in [m for (u, v, _), m in stored(hooks, R).items() if (u, v) == ("a", "c")]
        assert R.get_edge_data("a", "c", "x") == {"w": 40}

    @pytest.mark.parametrize("deep, shared", [(False, True), (True, False)])
    def test_deep_copies_mutable_values(self, deep, shared):
        G = sample()
        R = G.reverse(deep=deep)
        assert (R.get_edge_data("c", "a", 0)["tags"] is G.get_edge_data("a", "c", 0)["tags"]) is shared
        assert R.get_edge_data("c", "a", 0)["tags"] == [1]

    def test_deep_must_be_a_bool(self):
        with pytest.raises(TypeError):
            sample().reverse(deep=1)

    def test_ledger_is_the_sources(self):
        G = sample()
        assert G.reverse().decision_records() == G.decision_records()


def batch_built():
    """Edges only in the store (no live dicts): built by a keyed batch."""
    G = MultiDiGraph()
    G.add_nodes_from(["d", "c", "b", "a"])
    G.add_edges_from([("a", "b", "k", {"w": 1}), ("c", "d", {"w": 2}), ("b", "a", {"w": 3})])
    return G


class TestSubgraphs:
    def test_subgraph_keeps_node_order_and_stored_attributes(self, hooks):
        G = batch_built()
        H = G.subgraph(["a", "b", "d", "zz"])
        assert list(H) == ["d", "b", "a"]
        assert directed_edges(H) == [("b", "a", 0, {"w": 3}), ("a", "b", "k", {"w": 1})]
        assert list(G.subgraph(["a", "b"])) == list(G.subgraph(["b", "a"]))

    def test_edge_subgraph_keys_and_order(self):
        G = batch_built()
        H = G.edge_subgraph([("c", "d"), ("a", "b", "k"), ("b", "a", "nope"), ("q", "r")])
        assert list(H) == ["c", "d", "a", "b"]
        assert directed_edges(H) == [("c", "d", 0, {"w": 2}), ("a", "b", "k", {"w": 1})]

    def test_row_display_objects_of_kept_pairs(self):
        G = with_display_objects()
        H = G.subgraph(["a", 1])
        assert [type(x) for x in H.successors("a")] == [float]
        assert [type(x) for x in H.predecessors("a")] == [bool]

    def test_non_tuple_edge_items_are_refused(self):
        G = MultiDiGraph()
        G.add_edge("a", "b")
        with pytest.raises(TypeError):
            G.edge_subgraph([["a", "b"]])
        assert directed_edges(G) == [("a", "b", 0, {})]


class TestNativeAndSetOperations:
    def test_symmetric_difference_holds_only_the_other_arc(self):
        G = arcs(("a", "b", 0, {}))
        H = arcs(("a", "b", 0, {}), ("b", "a", 0, {}))
        R = G._native_symmetric_difference(H)
        assert type(R) is MultiDiGraph and directed_edges(R) == [("b", "a", 0, {})]

    def test_difference_is_directed(self):
        G = arcs(("a", "b", 0, {}), ("b", "a", 0, {}))
        H = arcs(("b", "a", 0, {}), nodes="ab")
        assert directed_edges(G._native_difference(H)) == [("a", "b", 0, {})]

    def test_disjoint_union_carries_pending_edits(self, hooks):
        G = sample()
        G.get_edge_data("c", "a", 0)["w"] = 11
        R = G._native_disjoint_union(arcs(("p", "q", 0, {"w": 5})))
        assert list(R) == [0, 1, 2, 3, 4]
        assert stored(hooks, R)[("0", "1", 0)] == {"w": 11}
        assert R.get_edge_data(3, 4, 0) == {"w": 5}

    def test_absorb_copy(self):
        G = reordered()
        T = MultiDiGraph()
        T.add_edge("old", "x")
        T._qvx_absorb_copy(G)
        assert directed_edges(T) == directed_edges(G) and T.predecessors("c") == ["a", "b"]

    def test_absorb_of_itself_is_refused(self):
        G = sample()
        before = directed_edges(G)
        with pytest.raises(RuntimeError, match="Already mutably borrowed"):
            G._qvx_absorb_copy(G)
        assert directed_edges(G) == before


class TestAbsorbs:
    def test_graph_bidirected(self):
        S = _qvx.Graph()
        S.add_edge("a", "b", w=[1])
        S.add_edge("c", "c")
        G = MultiDiGraph()
        assert G._qvx_absorb_graph_bidirected(S) is True
        assert directed_edges(G) == [("a", "b", 0, {"w": [1]}), ("b", "a", 0, {"w": [1]}), ("c", "c", 0, {})]
        ab, ba = G.get_edge_data("a", "b", 0), G.get_edge_data("b", "a", 0)
        assert ab is not ba and ab["w"] is ba["w"] is S.get_edge_data("a", "b")["w"]

    def test_digraph_keyed(self):
        S = _qvx.DiGraph()
        S.add_nodes_from("abc")
        S.add_edge("b", "c", w=1)
        S.add_edge("a", "c")
        S.add_edge("c", "b")
        G = MultiDiGraph()
        assert G._qvx_absorb_digraph_keyed(S) is True
        assert directed_edges(G) == [("a", "c", 0, {}), ("b", "c", 0, {"w": 1}), ("c", "b", 0, {})]
        assert G.predecessors("c") == ["a", "b"]

    @pytest.mark.parametrize(
        "build",
        [
            lambda: (_qvx.DiGraph(), lambda S: (S.add_node(1), S.add_edge("a", 1.0))),
            lambda: (_qvx.DiGraph(), lambda S: (S.add_edge("a", "b"), S.get_edge_data("a", "b").update(__qvx_incompatible_x=1))),
            lambda: (_qvx.Graph(), lambda S: S.add_node("n", __qvx_incompatible=1)),
        ],
        ids=["display object", "incompatible edge", "incompatible node"],
    )
    def test_declined_sources_change_nothing(self, build):
        S, fill = build()
        fill(S)
        G = MultiDiGraph()
        G.add_edge("keep", "me")
        absorb = G._qvx_absorb_digraph_keyed if isinstance(S, _qvx.DiGraph) else G._qvx_absorb_graph_bidirected
        assert absorb(S) is False
        assert directed_edges(G) == [("keep", "me", 0, {})]

    @pytest.mark.parametrize("source", [MultiDiGraph(), MultiGraph(), None])
    def test_wrong_source_types(self, source):
        with pytest.raises(TypeError, match="source"):
            MultiDiGraph()._qvx_absorb_digraph_keyed(source)


class Hostile:
    """Equal to nothing, unhashable after the first hash, and refusing to be deep-copied."""

    def __init__(self):
        self.hashed = False

    def __hash__(self):
        if self.hashed:
            raise RuntimeError("no hash")
        self.hashed = True
        return 7

    def __eq__(self, other):
        raise RuntimeError("no eq")

    def __deepcopy__(self, memo):
        raise RuntimeError("no deepcopy")


SPENT = Hostile()
hash(SPENT)


@pytest.mark.parametrize(
    "derive",
    [
        lambda G: G.reverse(deep=True),
        lambda G: G._native_to_undirected_deepcopy(),
        lambda G: G._native_deepcopy(),
        lambda G: G.edge_subgraph([("a", "b"), ("a", SPENT)]),
    ],
    ids=["reverse deep", "undirected deep", "native deep", "edge_subgraph"],
)
def test_hostile_values_raise_and_leave_the_source(derive, hooks):
    G = sample()
    G.add_edge("a", "b", h=Hostile())
    before = (directed_edges(G), hooks.multidigraph_state(G)["stored"], succ_rows(G), pred_rows(G))
    with pytest.raises(RuntimeError):
        derive(G)
    assert (directed_edges(G), hooks.multidigraph_state(G)["stored"], succ_rows(G), pred_rows(G)) == before
