"""The two-ended searches (bidirectional_dijkstra, bidirectional_shortest_path) and A* (astar_path,
astar_path_length): results on every class, the weight rule, node checks and messages, row
display, heuristics and their calls, check_rows and trace isolation."""

import math
import random

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUNoPath

from framework_helpers import Unverified

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
SIMPLE = [Graph, DiGraph]
MULTI = [MultiGraph, MultiDiGraph]
bidi, bfs_path = _qvx.bidirectional_dijkstra, _qvx.bidirectional_shortest_path
astar, astar_len = _qvx.astar_path, _qvx.astar_path_length


def chain(cls, *weights):
    """0 - 1 - 2 ... with one edge per weight (None: no weight attribute)."""
    G = cls()
    for i, w in enumerate(weights):
        G.add_edge(i, i + 1, **({} if w is None else {"weight": w}))
    return G


def typed(xs):
    return [(x, type(x)) for x in xs]


def step_weight(G, u, v):
    """The weight a search pays from u to v: the lightest parallel edge of a multigraph."""
    data = G.get_edge_data(u, v)
    rows = data.values() if G.is_multigraph() else [data]
    return min(float(d.get("weight", 1)) for d in rows)


def random_graph(cls, seed, n=40, m=90):
    rnd = random.Random(seed)
    G = cls()
    G.add_nodes_from(range(n))
    for _ in range(m):
        u, v = rnd.randrange(n), rnd.randrange(n)
        G.add_edge(u, v, weight=rnd.choice([rnd.randint(0, 9), rnd.random() * 9]))
    return G


def reached_from_0(G, call, no_path):
    """(target, hops) for each node a search from 0 reaches; `call` must raise `no_path` for the rest."""
    hops = _qvx.single_source_shortest_path_length(G, 0)
    for t in sorted(G):
        if t not in hops:
            with pytest.raises(no_path):
                call(G, 0, t)
        elif t != 0:
            yield t, hops[t]


# ---- bidirectional_dijkstra ----


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("w, expected", [(3, (3.0, True)), (3.5, (3.5, False)), ("3", (3.0, False)), (True, (1.0, True))])
def test_bidi_length_and_integral_flag(cls, w, expected):
    G = chain(cls, w)
    length, integral, path = bidi(G, 0, 1)
    assert (length, integral, path) == (*expected, [0, 1])
    assert type(length) is float and type(integral) is bool


@pytest.mark.parametrize("cls", ALL)
def test_bidi_source_equal_to_target_shows_the_stored_node(cls):
    G = chain(cls, 2)
    G.add_node(1)
    result = bidi(G, 1.0, 1)
    assert result == (0.0, True, [1]) and type(result[2][0]) is int


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize(
    "source, target, message",
    [(7, 0, "Source 7 is not in G"), ("x", 0, "Source str:1:x is not in G"), (0, 8, "Target 8 is not in G"),
     (7, 8, "Source 7 is not in G")],
)
def test_bidi_missing_nodes_are_named_by_key(cls, source, target, message):
    G = chain(cls, 1)
    with pytest.raises(NodeNotFound, match=f"^{message}$"):
        bidi(G, source, target)


@pytest.mark.parametrize("cls", ALL)
def test_bidi_no_path_names_the_arguments(cls):
    G = cls()
    G.add_edge("b", "a")
    G.add_node("c")
    unreachable = ("a", "b") if G.is_directed() else ("a", "c")
    with pytest.raises(RodozezUNoPath, match=rf"^No path between {unreachable[0]} and {unreachable[1]}\.$"):
        bidi(G, *unreachable)


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("seed", range(6))
def test_bidi_agrees_with_the_one_ended_search(cls, seed):
    G = random_graph(cls, seed)
    for t, _ in reached_from_0(G, bidi, RodozezUNoPath):
        length, integral, path = bidi(G, 0, t)
        assert length == pytest.approx(float(_qvx.dijkstra_path_length(G, 0, t)), abs=1e-9)
        assert path[0] == 0 and path[-1] == t
        assert sum(step_weight(G, u, v) for u, v in zip(path, path[1:])) == pytest.approx(length, abs=1e-9)
        ints = all(isinstance(min(
            (d.get("weight", 1) for d in (G.get_edge_data(u, v).values() if G.is_multigraph() else [G[u][v]])),
            key=float), int) for u, v in zip(path, path[1:]))
        assert integral == ints


def test_bidi_meets_where_the_forward_side_first_reached_the_meeting_node():
    # 0 settles forward, 3 backward, 1 forward, 2 backward, 2 forward: the meeting node is 2
    for cls in ALL:
        assert bidi(chain(cls, None, None, None), 0, 3) == (3.0, True, [0, 1, 2, 3])


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize(
    "edges, path",
    [([(0, 1), (0, 2), (1, 3), (2, 3)], [0, 1, 3]), ([(0, 1), (0, 2), (2, 3), (1, 3)], [0, 2, 3])],
)
def test_bidi_equal_routes_keep_the_meeting_node_found_first(cls, edges, path):
    # the target's side relaxes its row first in the order its edges were added; an equal total
    # through a later meeting node does not replace the first one
    G = cls()
    G.add_edges_from(edges)
    assert bidi(G, 0, 3) == (2.0, True, path)


@pytest.mark.parametrize("cls", ALL)
def test_bidi_skips_infinite_edges_and_refuses_unusable_ones(cls):
    G = cls()
    G.add_edge("a", "b", weight=float("inf"))
    G.add_edge("a", "c", weight=1)
    G.add_edge("c", "b", weight=1)
    assert bidi(G, "a", "b") == (2.0, True, ["a", "c", "b"])
    G.add_edge("c", "b", weight=-3)  # a multigraph's new parallel edge is unusable: it is refused
    named = "'c', 'b'" if G.is_directed() else "'c', 'b'|'b', 'c'"  # undirected: as the search read it
    with pytest.raises(ValueError, match=rf"^edge \(({named})\) has an unusable weight: -3$"):
        bidi(G, "a", "b")
    if not G.is_multigraph():
        with pytest.raises(Unverified):
            bidi(G, "a", "b", check_rows=True)


def test_bidi_names_an_edge_read_against_its_direction_in_its_own_direction():
    G = chain(DiGraph, 1, 1, float("nan"), 1)  # the target's side reads 2 -> 3 from 3's predecessor row
    with pytest.raises(ValueError, match=r"^edge \(2, 3\) has an unusable weight: nan$"):
        bidi(G, 0, 4)


@pytest.mark.parametrize("cls", ALL)
def test_bidi_sees_live_attribute_edits(cls):
    G = cls()
    G.add_edge(0, 1, weight=1)
    G.add_edge(1, 2, weight=1)
    G.add_edge(0, 2, weight=5)
    assert bidi(G, 0, 2)[2] == [0, 1, 2]
    (G[0][1][0] if G.is_multigraph() else G[0][1])["weight"] = 10
    assert bidi(G, 0, 2) == (5.0, True, [0, 2])


def test_bidi_multigraph_rows_follow_the_store_revision():
    G = MultiGraph()
    G.add_edge(0, 1, weight=5)
    G.add_edge(0, 1, weight=2)
    G.add_edge(1, 2, weight=3.5)
    assert bidi(G, 0, 2) == (5.5, False, [0, 1, 2])
    G.add_edge(0, 3, weight=1)
    G.add_edge(3, 2, weight=1)  # new rows: the cached ones are stale
    assert bidi(G, 0, 2) == (2.0, True, [0, 3, 2])
    G.remove_node(3)
    assert bidi(G, 0, 2) == (5.5, False, [0, 1, 2])


def test_bidi_integral_flag_needs_the_float_to_be_the_integer():
    assert bidi(chain(Graph, 2**53, 1), 0, 2)[:2] == (float(2**53), False)
    assert bidi(chain(Graph, 2**52, 1), 0, 2)[:2] == (float(2**52 + 1), True)


@pytest.mark.parametrize(
    "kwargs, message",
    [({"weight": None}, "weight"), ({"weight": 3}, "weight"), ({"check_rows": 1}, "check_rows")],
)
def test_bidi_argument_types(kwargs, message):
    with pytest.raises(TypeError, match=message):
        bidi(chain(Graph, 1), 0, 1, **kwargs)


# ---- bidirectional_shortest_path ----


@pytest.mark.parametrize("cls", ALL)
def test_bfs_path_shows_nodes_through_the_rows_that_reached_them(cls):
    G = cls()
    G.add_node(2)
    G.add_edge(0, 1)
    G.add_edge(1, 2.0)
    assert typed(bfs_path(G, 0, 2)) == typed([0, 1, 2.0])


@pytest.mark.parametrize("cls", ALL)
def test_bfs_path_shows_the_target_side_through_predecessor_rows(cls):
    # the source's level outgrows the target's, so the target's side meets 1 from 2's row
    G = cls()
    G.add_node(2)
    for u, v in [(0, 1), (0, 9), (1.0, 2), (2.0, 3)]:
        G.add_edge(u, v)
    assert typed(bfs_path(G, 0, 3.0)) == typed([0, 1.0, 2.0, 3.0])


@pytest.mark.parametrize("cls", ALL)
def test_bfs_path_ends_and_missing_nodes(cls):
    G = cls()
    G.add_edge(1, 2)
    G.add_edge(3, 3)
    G.add_nodes_from(["a", "b"])
    assert typed(bfs_path(G, 1.0, 1)) == typed([1.0])  # the caller's own object
    with pytest.raises(RodozezUNoPath, match=r"^No path between str:1:a and str:1:b\.$"):
        bfs_path(G, "a", "b")
    with pytest.raises(NodeNotFound, match="^Source z is not in G$"):
        bfs_path(G, "z", "a")
    with pytest.raises(NodeNotFound, match="^Target 7 is not in G$"):
        bfs_path(G, 1, 7)
    if G.is_directed():
        with pytest.raises(RodozezUNoPath):
            bfs_path(G, 2, 1)


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("seed", range(5))
def test_bfs_path_has_the_fewest_edges(cls, seed):
    G = random_graph(cls, seed, n=60, m=80)
    for t, hops in reached_from_0(G, bfs_path, RodozezUNoPath):
        path = bfs_path(G, 0, t)
        assert len(path) - 1 == hops and path[0] == 0 and path[-1] == t
        assert all(G.has_edge(u, v) for u, v in zip(path, path[1:]))


# ---- A* ----


def grid(cls, k, weight=lambda u, v: 1):
    G = cls()
    for x in range(k):
        for y in range(k):
            for nb in ((x + 1, y), (x, y + 1)):
                if nb[0] < k and nb[1] < k:
                    G.add_edge((x, y), nb, weight=weight((x, y), nb))
    return G


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("weights, length, integral", [((2, 5), 7.0, True), (("3", 4), 7.0, False), ((2.5, 1), 3.5, False)])
def test_astar_length_and_marker(cls, weights, length, integral):
    G = chain(cls, *weights)
    got = astar_len(G, 0, 2)
    assert type(got[0]) is float and got[0] == length
    assert got[1] == ([0, 1, 2] if G.is_multigraph() else integral)


@pytest.mark.parametrize("cls", ALL)
def test_astar_source_equal_to_target_never_calls_the_heuristic(cls):
    G = chain(cls, 1)

    def boom(u, v):
        raise RuntimeError("called")

    assert astar(G, 1, 1, boom) == [1]
    assert astar_len(G, 1, 1, boom) == (0.0, [1] if G.is_multigraph() else True)
    with pytest.raises(RuntimeError, match="called"):
        astar(G, 0, 1, boom)


@pytest.mark.parametrize(
    "edges, s, t, message",
    [([(5, 1)], 1, 5, "No path between 1 and 5."), ([("b", "a")], "a", "b", "No path between str:1:a and str:1:b.")],
)
@pytest.mark.parametrize("call", [astar, astar_len])
def test_astar_no_path_is_a_value_error(edges, s, t, message, call):
    G = DiGraph()
    G.add_edges_from(edges)
    with pytest.raises(ValueError, match=f"^{message}$") as info:
        call(G, s, t)
    assert type(info.value) is ValueError


@pytest.mark.parametrize("cls", ALL)
def test_astar_missing_nodes_show_the_object(cls):
    G = chain(cls, 1)
    with pytest.raises(NodeNotFound, match="^Source a is not in G$"):
        astar(G, "a", 0, lambda u, v: 1 / 0)
    with pytest.raises(NodeNotFound, match="^Target 9 is not in G$"):
        astar_len(G, 0, 9)


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("seed", range(5))
def test_astar_agrees_with_dijkstra(cls, seed):
    G = random_graph(cls, seed)
    for t, _ in reached_from_0(G, astar, ValueError):
        path = astar(G, 0, t)
        expected = float(_qvx.dijkstra_path_length(G, 0, t))
        assert sum(step_weight(G, u, v) for u, v in zip(path, path[1:])) == pytest.approx(expected, abs=1e-9)
        assert astar_len(G, 0, t, lambda u, v: 0.0)[0] == pytest.approx(expected, abs=1e-9)


def test_astar_consults_the_heuristic_once_per_newly_reached_node():
    calls = []

    def manhattan(u, v):
        calls.append((u, v))
        return abs(u[0] - v[0]) + abs(u[1] - v[1])

    target = (5, 0)
    path = astar(grid(Graph, 6), (0, 0), target, manhattan)
    assert path == [(x, 0) for x in range(6)]
    nodes = [u for u, _ in calls]
    assert len(nodes) == len(set(nodes)) and all(v is target for _, v in calls)
    # row 0 is expanded up to the target (which is never expanded); row 1 is only reached
    assert set(nodes) == {(x, 0) for x in range(6)} | {(x, 1) for x in range(5)}
    calls.clear()
    astar(grid(Graph, 6), (0, 0), target, lambda u, v: calls.append(u) or 0)
    assert len(calls) == len(set(calls)) and len(calls) > 12  # unguided, the search spreads wider
    calls.clear()
    astar(grid(DiGraph, 6), (0, 0), target, manhattan)
    assert (0, 0) not in [u for u, _ in calls]  # the source's own entry is never consulted


@pytest.mark.parametrize("cls", ALL)
def test_astar_nan_heuristic_still_ends(cls):
    G = grid(cls, 5, weight=lambda u, v: 1 + (u[0] * 7 + v[1]) % 3)
    path = astar(G, (0, 0), (4, 4), lambda u, v: math.nan)
    assert path[0] == (0, 0) and path[-1] == (4, 4)
    assert all(G.has_edge(u, v) for u, v in zip(path, path[1:]))


@pytest.mark.parametrize(
    "result, error", [("x", TypeError), (None, TypeError), (object(), TypeError)],
)
def test_astar_heuristic_results_that_are_no_float_propagate(result, error):
    with pytest.raises(error):
        astar(chain(Graph, 1), 0, 1, lambda u, v: result)


def test_astar_heuristic_is_only_called_once_a_neighbour_is_reached():
    G = chain(Graph, 1)
    G.add_node(5)
    with pytest.raises(ValueError, match="^No path between 5 and 0.$"):
        astar(G, 5, 0, heuristic=42)  # an isolated source consults nothing
    with pytest.raises(TypeError, match="not callable"):
        astar(G, 0, 1, heuristic=42)


def test_astar_heuristic_may_return_ints_and_objects_with_float():
    class F:
        def __float__(self):
            return 0.5

    assert astar(chain(Graph, 1, 1), 0, 2, lambda u, v: F()) == [0, 1, 2]
    assert astar(chain(Graph, 1, 1), 0, 2, lambda u, v: 1) == [0, 1, 2]


@pytest.mark.parametrize("cls", ALL)
def test_astar_multigraph_uses_the_lightest_parallel_edge(cls):
    G = cls()
    G.add_edge(0, 1, weight=5)
    G.add_edge(0, 1, weight=2)  # a simple graph's edge is overwritten, a multigraph's is parallel
    G.add_edge(1, 2, weight=1)
    assert astar_len(G, 0, 2)[0] == 3.0


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("check_rows", [False, True])
def test_astar_refuses_a_negative_weight_on_a_reachable_cycle(cls, check_rows):
    G = cls()
    G.add_edge(0, 1, weight=1)
    G.add_edge(1, 2, weight=-2)  # undirected: a negative cycle by itself
    G.add_edge(2, 3, weight=1)
    if G.is_directed():
        G.add_edge(2, 1, weight=1)
    G.add_node(9)
    if check_rows:
        with pytest.raises(Unverified):
            astar(G, 0, 9, check_rows=True)
        return
    with pytest.raises(ValueError, match=r"^edge \((1, 2|2, 1)\) has an unusable weight: -2$"):
        astar(G, 0, 9)
    with pytest.raises(ValueError, match="unusable weight"):
        astar_len(G, 0, 9, lambda u, v: 0)


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("call, found", [(bidi, (3.0, True, [0, 1, 2])), (astar, [0, 1, 2])])
def test_check_rows_verifies_simple_graphs_and_refuses_multigraphs(cls, call, found):
    G = chain(cls, 1, 2)
    if G.is_multigraph():
        with pytest.raises(Unverified):
            call(G, 0, 2, check_rows=True)
    else:
        assert call(G, 0, 2, check_rows=True) == found
    big = chain(cls, *[1] * 600)
    with pytest.raises(Unverified):
        call(big, 0, 600, check_rows=True)  # more expansions than the budget of 256
    assert call(big, 0, 600)[-1] == 600 if call is astar else call(big, 0, 600)[0] == 600.0


def test_astar_heuristic_running_another_search_leaves_the_outer_trace_alone():
    other = chain(Graph, *[1] * 30)
    G = grid(Graph, 8)
    plain = astar(G, (0, 0), (7, 7), lambda u, v: 0, check_rows=True)

    def nested(u, v):
        assert _qvx.dijkstra_path_length(other, 0, 30) == 30
        assert _qvx.dijkstra_path_length(other, 0, 30, check_rows=True) == 30
        return 0

    assert astar(G, (0, 0), (7, 7), nested, check_rows=True) == plain
    assert astar_len(G, (0, 0), (7, 7), nested) == (14.0, True)


def test_astar_heuristic_errors_yield_to_a_failed_verification():
    def boom(u, v):
        raise KeyError("h")

    with pytest.raises(Unverified):
        astar(chain(MultiGraph, 1), 0, 1, boom, check_rows=True)
    with pytest.raises(KeyError):
        astar(chain(Graph, 1), 0, 1, boom, check_rows=True)


def test_astar_sees_live_attribute_edits():
    G = chain(Graph, 1, 1)
    G.add_edge(0, 2, weight=5)
    assert astar(G, 0, 2) == [0, 1, 2]
    G[0][1]["weight"] = 9
    assert astar(G, 0, 2) == [0, 2] and astar_len(G, 0, 2) == (5.0, True)


@pytest.mark.parametrize("call", [astar, astar_len])
@pytest.mark.parametrize("kwargs, message", [({"weight": None}, "weight"), ({"weight": b"w"}, "weight")])
def test_astar_argument_types(call, kwargs, message):
    with pytest.raises(TypeError, match=message):
        call(chain(Graph, 1), 0, 1, **kwargs)


def test_astar_path_check_rows_must_be_a_bool():
    with pytest.raises(TypeError, match="check_rows"):
        astar(chain(Graph, 1), 0, 1, check_rows="yes")
