"""The single-pair Dijkstra entries: dijkstra_path, dijkstra_path_length and dijkstra_path_to_target
(paths, lengths as ints or floats, the weight rule, multigraph pairs, live edits, check_rows)."""

import math
import shutil
import struct
import subprocess

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUNoPath

from framework_helpers import Unverified, run

cgse = _qvx.cgse
Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]


def chain(cls, *weights):
    """0 - 1 - 2 ... with one edge per weight (None: no weight attribute)."""
    G = cls()
    for i, w in enumerate(weights):
        G.add_edge(i, i + 1, **({} if w is None else {"weight": w}))
    return G


def length(*args, **kw):
    return _qvx.dijkstra_path_length(*args, **kw)


def to_target(G, s, t, weight="weight", **kw):
    return _qvx.dijkstra_path_to_target(G, s, t, weight, **kw)


# ---- paths ----


def test_ties_follow_the_rows_of_a_copy_built_in_node_order():
    G = Graph()
    for n in range(4):
        G.add_node(n)
    for u, v in [(1, 3), (0, 1), (0, 2), (3, 2)]:
        G.add_edge(u, v, weight=1)
    assert list(G[1]) == [3, 0]
    assert _qvx.dijkstra_path(G, 1, 2) == [1, 0, 2]
    H = Graph()
    for u, v in [(0, 1), (0, 2), (1, 3), (2, 3)]:
        H.add_edge(u, v, weight=1)
    assert _qvx.dijkstra_path(H, 0, 3) == [0, 1, 3]


@pytest.mark.parametrize("cls", ALL)
def test_paths_come_back_as_the_users_objects(cls):
    a, b, c = (1, "x"), "b", 2.5
    G = cls()
    G.add_edge(a, b, weight=4)
    G.add_edge(b, c, weight=1)
    G.add_edge(a, c, weight=9)
    for found in (_qvx.dijkstra_path(G, a, c), to_target(G, a, c)[2]):
        assert found == [a, b, c]
        assert found[0] is a and found[1] is b and found[2] is c
    assert _qvx.dijkstra_path(G, b, b) == [b]
    assert length(G, b, b) == 0 and type(length(G, b, b)) is int
    assert to_target(G, b, b) == (0.0, True, [b])


def test_errors_of_the_path_entry():
    D = DiGraph()
    D.add_edge(1, 0)
    with pytest.raises(RodozezUNoPath, match=r"^No path between 0 and 1\.$"):
        _qvx.dijkstra_path(D, 0, 1)
    with pytest.raises(NodeNotFound, match=r"^Source 8 is not in G$"):
        _qvx.dijkstra_path(D, 8, 9)
    with pytest.raises(NodeNotFound, match=r"^Target 9 is not in G$"):
        _qvx.dijkstra_path(D, 0, 9)
    with pytest.raises(TypeError, match=r"^argument 'weight': 'NoneType' object cannot be converted to 'PyString'$"):
        _qvx.dijkstra_path(D, 1, 0, weight=None)
    G = Graph()
    G.add_nodes_from("ab")
    with pytest.raises(RodozezUNoPath, match=r"^No path between str:1:a and str:1:b\.$"):
        _qvx.dijkstra_path(G, "a", "b")
    with pytest.raises(RodozezUNoPath, match=r"^No path between str:1:a and str:1:b\.$"):
        length(G, "a", "b", check_rows=True)
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        _qvx.dijkstra_path({}, 0, 1)


@pytest.mark.parametrize("cls", ALL)
def test_path_to_target_reports_missing_nodes_as_no_path(cls):
    G = chain(cls, 1)
    G.add_node(9)
    for s, t in [(0, 9), (7, 1), (7, 9)]:
        with pytest.raises(RodozezUNoPath, match=rf"^No path to {t}\.$"):
            to_target(G, s, t)
    with pytest.raises(TypeError):
        _qvx.dijkstra_path_to_target(G, 0, 1)  # weight is required
    with pytest.raises(TypeError, match="check_rows"):
        to_target(G, 0, 1, check_rows=None)


# ---- lengths ----

LENGTH_WEIGHTS = [(1, 2), (1, 2.0), ("1", "2"), (True, 2), (False, 5), (2**62, 2**62), (2**53, 1), (None, None),
                  (0.1, 0.2), (2.0**70, 1.0)]


def expected_length(weights):
    """The interpreter's own sum: ints stay ints, anything else makes a float."""
    values = [1 if w is None else w for w in weights]
    if all(isinstance(v, (bool, int)) for v in values):
        return sum(int(v) for v in values)
    total = 0.0
    for v in values:
        total += float(v)
    return total


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("weights", LENGTH_WEIGHTS)
def test_lengths_are_ints_exactly_when_every_weight_is(cls, weights):
    G = chain(cls, *weights)
    want = expected_length(weights)
    got = length(G, 0, len(weights))
    assert type(got) is type(want) and got == want
    f, all_int, found = to_target(G, 0, len(weights))
    assert found == list(range(len(weights) + 1))
    assert f == float(want) and type(f) is float
    # the flag promises that the float is the integer length
    assert all_int == (type(want) is int and float(want) == want)


# ---- the weight rule ----


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("blocked", [math.inf, "inf", "Infinity"])
def test_an_infinite_weight_is_no_edge(cls, blocked):
    G = cls()
    G.add_edge("a", "b", weight=blocked)
    G.add_edge("a", "c", weight=1)
    G.add_edge("c", "b", weight=1)
    assert _qvx.dijkstra_path(G, "a", "b") == ["a", "c", "b"]
    assert length(G, "a", "b") == 2
    assert to_target(G, "a", "b") == (2.0, True, ["a", "c", "b"])
    H = cls()
    H.add_edge("a", "b", weight=blocked)
    with pytest.raises(RodozezUNoPath):
        _qvx.dijkstra_path(H, "a", "b")
    with pytest.raises(RodozezUNoPath):
        length(H, "a", "b")


UNUSABLE = [-3, -0.5, -math.inf, math.nan, "abc", " 2", "-1", "nan", {"x": 1}, None, (1, 2), [1]]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("w", UNUSABLE, ids=repr)
def test_an_unusable_weight_on_the_route_is_refused(cls, w):
    G = chain(cls, 1, 1)
    G[1][2]["weight"] = w  # a live edit: pushed into the store before the search
    message = rf"^edge \(1, 2\) has an unusable weight: {__import__('re').escape(repr(w))}$"
    for call in (lambda: _qvx.dijkstra_path(G, 0, 2), lambda: length(G, 0, 2), lambda: to_target(G, 0, 2)):
        with pytest.raises(ValueError, match=message):
            call()
    for call in (lambda: length(G, 0, 2, check_rows=True), lambda: to_target(G, 0, 2, check_rows=True)):
        with pytest.raises(Unverified):
            call()


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_only_weights_the_search_reads_are_refused(cls):
    G = chain(cls, 1, 1)
    G.add_edge(5, 6, weight=-1)  # never reached
    G.add_edge(2, 7, weight=-1)  # beyond the target: its row is not read
    assert _qvx.dijkstra_path(G, 0, 2) == [0, 1, 2]
    assert length(G, 0, 2) == 2
    assert length(G, 0, 2, check_rows=True) == 2
    assert to_target(G, 0, 2) == (2.0, True, [0, 1, 2])


# ---- multigraphs ----

PARALLEL = [  # parallel weights of one pair -> (length, all_int)
    ((5, 2), (2, True)),
    ((3, 2.5), (2.5, False)),
    ((3, 4), (3, True)),
    ((math.inf, 4), (4, True)),
    ((None, 2), (1, True)),
    ((False, 2), (0, True)),
    (("2.5", 3), (2.5, False)),
]


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
@pytest.mark.parametrize("weights, want", PARALLEL)
def test_a_multigraph_pair_weighs_its_lightest_edge(cls, weights, want):
    G = cls()
    for w in weights:
        G.add_edge("a", "b", **({} if w is None else {"weight": w}))
    value, all_int = want
    assert length(G, "a", "b") == value and (type(length(G, "a", "b")) is int) == all_int
    assert to_target(G, "a", "b") == (float(value), all_int, ["a", "b"])
    assert _qvx.dijkstra_path(G, "a", "b") == ["a", "b"]
    with pytest.raises(Unverified):
        length(G, "a", "b", check_rows=True)
    with pytest.raises(Unverified):
        to_target(G, "a", "b", check_rows=True)


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_an_unusable_parallel_edge_is_not_passed_over(cls):
    G = cls()
    G.add_edge(1, 2, weight=5)
    G.add_edge(1, 2, weight=-1)
    for call in (lambda: _qvx.dijkstra_path(G, 1, 2), lambda: length(G, 1, 2), lambda: to_target(G, 1, 2)):
        with pytest.raises(ValueError, match=r"^edge \(1, 2\) has an unusable weight: -1$"):
            call()


def test_multigraph_route_takes_the_light_parallel_edges():
    G = MultiGraph()
    G.add_edge(0, 1, weight=5)
    G.add_edge(0, 1, weight=2)
    G.add_edge(0, 2, weight=2)
    G.add_edge(2, 1, weight=1)
    assert _qvx.dijkstra_path(G, 0, 1) == [0, 1]
    assert to_target(G, 0, 1) == (2.0, True, [0, 1])
    G.add_edge(0, 1, weight=0.5)
    assert length(G, 0, 1) == 0.5


# ---- live edits ----


@pytest.mark.parametrize("cls", ALL)
def test_a_weight_edited_through_the_live_dict_is_seen(cls):
    G = chain(cls, 1, 1)
    G.add_edge(0, 2, weight=5)
    assert to_target(G, 0, 2)[2] == [0, 1, 2]
    data = G[0][1] if cls in (Graph, DiGraph) else G[0][1][0]
    data["weight"] = 10
    assert to_target(G, 0, 2) == (5.0, True, [0, 2])
    assert length(G, 0, 2) == 5
    assert _qvx.dijkstra_path(G, 0, 2) == [0, 2]


# ---- check_rows ----


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_check_rows_passes_clean_rows_and_bounds_the_search(cls):
    G = chain(cls, *([1] * 300))  # 300 edges: a budget of 256 expansions and 256 row entries
    assert length(G, 0, 100, check_rows=True) == 100  # 100 rows of 199 entries
    assert to_target(G, 0, 100, check_rows=True) == (100.0, True, list(range(101)))
    with pytest.raises(Unverified):
        length(G, 0, 140, check_rows=True)  # within the expansions, past the row entries
    with pytest.raises(Unverified):
        length(G, 0, 258, check_rows=True)  # past the expansions
    assert length(G, 0, 300) == 300
    H = chain(cls, 1, 1)
    H.add_node("lone")
    with pytest.raises(RodozezUNoPath):
        length(H, 0, "lone", check_rows=True)


def test_an_inner_search_neither_feeds_nor_is_cut_short_by_an_outer_trace(hooks):
    """A search called while an outer check_rows trace is installed on the thread (a heuristic
    calling back into the library) keeps to its own trace, or to none."""
    outer = chain(Graph, 1, 1)
    inner = chain(Graph, *([1] * 300))
    seen = []

    def callback(**kw):
        def cb():
            try:
                seen.append(length(inner, 0, 300, **kw))
            except Unverified:
                seen.append("unverified")
        return cb

    for kw, want in [({}, 300), ({"check_rows": False}, 300), ({"check_rows": True}, "unverified")]:
        seen.clear()
        # the outer search has pushed one node of a 256-node budget: the inner one expands 299
        assert run(hooks, outer, [0, 1], callback=callback(**kw)) == [True, True]
        assert seen == [want]
    # the inner trace never reaches the outer one: a negative weight on the inner rows is not seen
    negative = chain(Graph, -1, -1)
    clean = chain(Graph, 1, 1)

    def inner_negative():
        try:
            seen.append(length(negative, 0, 0, check_rows=True))
        except Unverified:
            seen.append("unverified")

    seen.clear()
    assert run(hooks, clean, [0], callback=inner_negative) == [True]
    assert seen == [0]


# ---- witnesses ----


def framed(*texts):
    return b"".join(struct.pack("<Q", len(t.encode())) + t.encode() for t in texts)


def test_undirected_searches_leave_one_dijkstra_witness():
    G = Graph()
    for n in range(4):
        G.add_node(n)
    for u, v in [(1, 3), (0, 1), (0, 2), (3, 2)]:
        G.add_edge(u, v, weight=1)
    # dijkstra_path feeds each relaxation (node, the node it was reached from): 0 and 3 from 1,
    # then 2 from 0; the length search feeds each node made final: 1, 3, 0 and the target 2
    cases = [
        (lambda: _qvx.dijkstra_path(G, 1, 2), [1, 0, 2], ["0", "1", "3", "1", "2", "0"]),
        (lambda: length(G, 1, 2), 2, ["1", "finalized", "3", "finalized", "0", "finalized", "2", "finalized"]),
    ]
    for call, result, decisions in cases:
        got, ws = cgse.collect_witnesses(call)
        assert got == result
        assert len(ws) == 1
        assert (ws[0].n, ws[0].m, ws[0].observed_count) == (4, 4, len(decisions) // 2)
        if shutil.which("b3sum"):
            ref = subprocess.run(["b3sum", "--no-names"], input=framed(*decisions), capture_output=True,
                                 check=True).stdout.decode().strip()
            assert ws[0].decision_path_hash == ref
    D = chain(DiGraph, 1)
    M = chain(MultiGraph, 1)
    for call in (lambda: _qvx.dijkstra_path(D, 0, 1), lambda: to_target(M, 0, 1)):
        assert cgse.collect_witnesses(call)[1] == []
