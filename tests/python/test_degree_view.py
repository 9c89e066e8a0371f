"""G.degree: unweighted degrees of single nodes, bunches and the whole graph."""

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx
from view_helpers import CHANGED_KEYS, CHANGED_SIZE, Graph, graph_of, star  # noqa: F401


def test_degree_view(star):
    dv = star.degree
    assert dict(dv) == {1: 2, 2: 1, 3: 1}
    assert dv[1] == 2 and len(dv) == 3 and bool(dv) and not Graph().degree
    assert repr(dv) == "DegreeView({1: 2, 2: 1, 3: 1})"
    assert dv[1.0] == 2 and dv(None) is dv and dv() is dv


def test_degree_self_loop_and_bunches():
    G = graph_of((1, 1), (1, 2))
    dv = G.degree
    assert dv[1] == 3 and dv[2] == 1  # a self-loop counts twice
    assert dv(1) == 3 and type(dv(1)) is int
    assert dv([1, 2, 1]) == [(1, 3), (2, 1), (1, 3)]
    assert dv([1.0]) == [(1, 3)] and type(dv([1.0])[0][0]) is int


@pytest.mark.parametrize("call", [lambda dv: dv[99], lambda dv: dv(99), lambda dv: dv([1, 99])])
def test_degree_of_absent_node(star, call):
    with pytest.raises(rexc.NodeNotFound, match=r"^The node 99 is not in the graph\.$"):
        call(star.degree)


def test_degree_string_is_a_bunch_of_characters():
    G = Graph()
    G.add_edge("a", "b")
    assert G.degree("ab") == [("a", 1), ("b", 1)]


def test_degree_weight_is_left_to_the_python_layer():
    G = graph_of((1, 2, {"w": 5}))
    dv = G.degree
    assert dv(weight="w") is dv and list(dv) == [(1, 1), (2, 1)]
    assert G.degree(1, weight="w") == 1


def test_degree_iteration_is_a_snapshot(star):
    it = iter(star.degree)
    star.add_node(9)
    assert list(it) == [(1, 2), (2, 1), (3, 1)]


class _HashRaises:
    def __hash__(self):
        raise ValueError("no hash")


NOT_FOUND = rexc.NodeNotFound

# (class, degree view, the error of an object that names no node)
DEGREE_VIEWS = [
    (_qvx.Graph, "degree", NOT_FOUND),
    (_qvx.DiGraph, "degree", NOT_FOUND),
    (_qvx.DiGraph, "in_degree", NOT_FOUND),
    (_qvx.DiGraph, "out_degree", NOT_FOUND),
    (_qvx.MultiGraph, "degree", KeyError),
    (_qvx.MultiDiGraph, "degree", KeyError),
    (_qvx.MultiDiGraph, "in_degree", KeyError),
    (_qvx.MultiDiGraph, "out_degree", KeyError),
]


# An object that cannot be hashed still has a key, which names no node: the views answer it as an
# absent node, before and after the graph's caches were filled.
@pytest.mark.parametrize("cls, view, error", DEGREE_VIEWS, ids=lambda x: getattr(x, "__name__", x))
@pytest.mark.parametrize("node", [[1], {}, _HashRaises()], ids=["list", "dict", "failing hash"])
def test_degree_of_an_unhashable_object_is_of_no_node(cls, view, error, node):
    G = cls()
    G.add_edge(1, 2)
    dv = getattr(G, view)
    for _ in range(2):
        with pytest.raises(error) as ei:
            dv[node]
        if error is KeyError:
            assert ei.value.args == (node,)
        else:
            assert str(ei.value) == f"The node {node!r} is not in the graph."
            with pytest.raises(error, match=r"^The node .* is not in the graph\.$"):
                dv([1, node])
        assert dv[1] == 1 or view == "in_degree"
