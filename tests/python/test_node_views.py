"""G.nodes: membership, item access through the per-view cache, data forms and items()."""

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx
from view_helpers import CHANGED_KEYS, CHANGED_SIZE, Graph, graph_of, star  # noqa: F401


def test_node_view_basics(star):
    star.add_node("a", color=1)
    nv = star.nodes
    assert len(nv) == 4 and bool(nv) and not Graph().nodes and list(nv) == [1, 2, 3, "a"]
    assert 1 in nv and 1.0 in nv and "a" in nv and 5 not in nv and None not in nv
    assert nv["a"] == {"color": 1} and nv["a"] is star.nodes["a"] is nv["a"]
    assert nv[1.0] is nv[True] is nv[1]
    assert nv.get("zz", 5) == 5 and nv.get("zz") is None and nv.get("zz", None) is None
    assert nv.get([1]) is None and nv.get([1], 5) == 5
    assert nv.get("a") is nv["a"]
    assert nv.keys() == [1, 2, 3, "a"]
    assert nv.values() == [{}, {}, {}, {"color": 1}] and nv.values()[3] is nv["a"]
    assert repr(nv) == "NodeView(('1', '2', '3', 'str:1:a'))" and repr(Graph().nodes) == "NodeView(())"
    with pytest.raises(TypeError):
        [1] in nv
    with pytest.raises(TypeError):
        nv[[1]]


def test_node_view_item_cache_follows_the_graph():
    G = Graph()
    nv = G.nodes
    for i in range(9):  # more absent keys than the view remembers
        with pytest.raises(KeyError) as ei:
            nv["x%d" % i]
        assert ei.value.args == ("x%d" % i,)
    with pytest.raises(KeyError):
        nv["x0"]
    G.add_node("x0", c=1)
    assert nv["x0"] == {"c": 1}
    d = nv["x0"]
    G.add_node("y")
    assert nv["x0"] is d


@pytest.mark.parametrize("key", [(1, 9), (), (5,), (1, (2,)), "x", 99], ids=repr)
def test_node_view_missing_key_is_the_one_argument_of_key_error(star, key):
    # The second lookup is answered from the view's cache of absent keys.
    for _ in range(2):
        with pytest.raises(KeyError) as ei:
            star.nodes[key]
        assert ei.value.args == (key,)


def test_node_view_removal_keeps_order():
    G = Graph()
    for n in range(4):
        G.add_node(n)
    G.remove_node(1)
    assert G.nodes.keys() == [0, 2, 3] and len(G.nodes) == 3


def mirror_of(items_view):
    import gc

    (d,) = [r for r in gc.get_referents(items_view) if type(r) is dict]
    return d


def test_node_items_mirror():
    G = Graph()
    G.add_node(1, c=1)
    first, second = G.nodes.items(), G.nodes.items()
    assert list(first) == [(1, {"c": 1})]
    G.nodes[1]["c"] = 2
    assert list(second) == [(1, {"c": 2})]
    assert mirror_of(first) is mirror_of(second)
    G.add_node(2)
    third = G.nodes.items()
    assert mirror_of(third) is not mirror_of(first) and list(third) == [(1, {"c": 2}), (2, {})]
    assert list(first) == [(1, {"c": 2})]


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda nv: nv(data=True), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv(data="c"), [(1, 1), (2, None)]),
        (lambda nv: nv(data="c", default=0), [(1, 1), (2, 0)]),
        (lambda nv: nv(data=False), [1, 2]),
        (lambda nv: nv(), [1, 2]),
        (lambda nv: nv.data("c", 7), [(1, 1), (2, 7)]),
        (lambda nv: nv.items(), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data(), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data(False), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data(1), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data(""), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data("c"), [(1, 1), (2, None)]),
        (lambda nv: nv(True), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv("c", 0), [(1, 1), (2, 0)]),
        (lambda nv: nv(data=True, default=0), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.values(), [{"c": 1}, {}]),
    ],
)
def test_node_view_data_forms(call, expected):
    G = Graph()
    G.add_node(1, c=1)
    G.add_node(2)
    assert list(call(G.nodes)) == expected


def test_node_data_membership_tests_the_pair_as_a_node(star):
    with pytest.raises(TypeError):
        (1, {}) in star.nodes(data=True)
    star.add_node((1, 2))
    assert (1, 2) in star.nodes(data=True)


@pytest.mark.parametrize("data", [1, 0, 1.0, b"c", "\ud800", "a\udcffb"], ids=repr)
def test_node_view_data_arg_is_checked(star, data):
    with pytest.raises(TypeError, match="^data must be True, False, or a string attribute name$"):
        star.nodes(data=data)


def test_node_view_data_arg_takes_numpy_booleans():
    np = pytest.importorskip("numpy")
    G = Graph()
    G.add_node(1, c=1)
    assert list(G.nodes(data=np.bool_(True))) == [(1, {"c": 1})]
    assert list(G.nodes(data=np.bool_(False))) == [1]


def test_node_data_dicts_are_live(star):
    star.add_node(1, c=1)
    (_, d), = [x for x in star.nodes(data=True) if x[0] == 1]
    d["c"] = 2
    assert star.nodes[1]["c"] == 2


@pytest.mark.parametrize("a,b", [((0, 6), (0.0, 6)), (("t", (0, 1)), ("t", (0.0, 1)))], ids=["float-twin", "nested"])
def test_node_view_keeps_python_equal_twins_apart(a, b):
    G = Graph()
    G.add_node(a, k="a")
    N = G.nodes
    assert N[a] == {"k": "a"}
    with pytest.raises(KeyError):
        N[b]  # b is another node, not yet in the graph
    G.add_node(b, k="b")
    assert (N[a], N[b], N.get(b)) == ({"k": "a"}, {"k": "b"}, {"k": "b"})
    assert N[b] is G.nodes[b] and N[a] is not N[b]
