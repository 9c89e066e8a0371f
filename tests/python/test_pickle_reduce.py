"""What the graph classes hand the pickler: for protocol 2 and above the tuple object's own reduce
makes, for protocols 0 and 1 the reconstructor call, both around a state equal to `__getstate__`
whose entries without attributes share one empty dict; the graphs loaded from it keep every entry's
dict apart, and subclasses keep their own state and reduce."""

import copyreg
import pickle

import pytest

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
CLASSES = [Graph, DiGraph, MultiGraph, MultiDiGraph]
ALL_PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


def sample(cls, touched=False):
    """Edges with and without attributes, nodes with and without, a removal; `touched`: every
    edge and node dict handed out first."""
    G = cls()
    G.add_nodes_from([(0, {"x": 1}), 1, "a", "b"])
    G.add_edges_from([(0, 1), (1, "a", {"w": 2.5}), ("a", (2, 3)), ((2, 3), 0, {"tags": [1]}), (1, 1), (4, 5)])
    G.remove_node(5)
    if touched:
        HANDED_OUT[id(G)] = [d for *_, d in G.edges(data=True)] + [G.nodes[n] for n in G]
    return G


HANDED_OUT = {}  # id of a sample graph -> the dicts it handed out


@pytest.fixture(params=[(c, t) for c in CLASSES for t in (False, True)],
                ids=lambda p: f"{p[0].__name__}-{'touched' if p[1] else 'untouched'}")
def graph(request):
    cls, touched = request.param
    G = sample(cls, touched)
    yield G
    HANDED_OUT.pop(id(G), None)


@pytest.mark.parametrize("protocol", range(2, pickle.HIGHEST_PROTOCOL + 1))
def test_reduce_is_object_reduce_around_the_state(graph, protocol):
    newobj, args, state, items, dict_items = graph.__reduce_ex__(protocol)
    assert newobj is copyreg.__newobj__ and args == (type(graph),)
    assert items is None and dict_items is None
    assert state == graph.__getstate__()
    # A live dict goes in itself; entries without one share a single empty dict.
    given = [d for _, d in state["nodes"]] + [e[-1] for e in state["edges"]]
    handed_out = live_dicts(graph)
    assert all(any(d is x for x in handed_out) for d in given) if handed_out else True
    made_empty = [d for d in given if not d and not any(d is x for x in handed_out)]
    assert all(d is made_empty[0] for d in made_empty)
    assert len(made_empty) == (0 if handed_out else sum(1 for d in given if not d)) and len(given) > 8


def live_dicts(G):
    return HANDED_OUT.get(id(G), [])
def test_getstate_still_gives_each_entry_a_dict_of_its_own(graph):
    state = graph.__getstate__()
    empties = [d for _, d in state["nodes"] if not d] + [e[-1] for e in state["edges"] if not e[-1]]
    assert len({id(d) for d in empties}) == len(empties)


def edge(H, u, v):
    """The data dict of the edge (key 0 of a multigraph's pair)."""
    return H[u][v][0] if H.is_multigraph() else H[u][v]


# What is written into one dict of the loaded graph, and where the others are read back.
WRITES = [
    ("edge", lambda H: edge(H, 0, 1), lambda H: [edge(H, *e) for e in [("a", (2, 3)), (1, 1)]]),
    ("node", lambda H: H.nodes[1], lambda H: [H.nodes["a"], H.nodes[(2, 3)], H.nodes[4]]),
    ("node then edge", lambda H: H.nodes[4], lambda H: [edge(H, 0, 1), edge(H, 1, 1)]),
]


@pytest.mark.parametrize("protocol", [0, pickle.HIGHEST_PROTOCOL])
@pytest.mark.parametrize("name,target,others", WRITES, ids=[w[0] for w in WRITES])
def test_loaded_graph_keeps_its_dicts_apart(graph, name, target, others, protocol):
    H = pickle.loads(pickle.dumps(graph, protocol))
    assert list(H.edges(data=True)) == list(graph.edges(data=True))
    target(H)["new"] = 1
    assert all(d == {} for d in others(H))
    # and nothing of the source changed
    assert all("new" not in d for _, d in graph.nodes(data=True))
    assert all("new" not in d for *_, d in graph.edges(data=True))


def picture(G):
    edges = G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True)
    return list(G.nodes(data=True)), list(edges), [(n, list(G.adj[n])) for n in G], G.graph, G.mode


@pytest.mark.parametrize("protocol", [0, 1])
def test_old_protocols_reconstruct_through_the_class(graph, protocol):
    call, args, state = graph.__reduce_ex__(protocol)
    assert call is copyreg._reconstructor and args == (type(graph), type(graph), None)
    assert state == graph.__getstate__()
    H = pickle.loads(pickle.dumps(graph, protocol))
    assert type(H) is type(graph) and picture(H) == picture(graph)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_protocol_must_be_an_int(cls):
    with pytest.raises(TypeError):
        sample(cls).__reduce_ex__("5")


class PlainGraph(Graph):
    pass


class OwnStateGraph(Graph):
    def __getstate__(self):
        return {"own": list(self.edges())}

    def __setstate__(self, state):
        self.add_edges_from(state["own"])
        self.graph["restored"] = True


class OwnReduceDiGraph(DiGraph):
    def __reduce__(self):
        return (OwnReduceDiGraph, ())


class PlainDiGraph(DiGraph):
    pass


class PlainMultiGraph(MultiGraph):
    def __init__(self, *args):  # loading makes the object without calling it
        self.made_by_init = True


class OwnStateMultiDiGraph(MultiDiGraph):
    def __getstate__(self):
        return {"own": list(self.edges(keys=True))}

    def __setstate__(self, state):
        self.add_edges_from(state["own"])
        self.graph["restored"] = True


SUBCLASSES = [
    (PlainGraph, lambda G: sorted(G.edges()) == [(1, 2), (2, 3)] and G.graph == {}),
    (PlainDiGraph, lambda G: sorted(G.edges()) == [(1, 2), (2, 3)]),
    (OwnStateGraph, lambda G: sorted(G.edges()) == [(1, 2), (2, 3)] and G.graph == {"restored": True}),
    (OwnReduceDiGraph, lambda G: G.number_of_edges() == 0),
    (PlainMultiGraph, lambda G: sorted(G.edges(keys=True)) == [(1, 2, 0), (2, 3, 0)] and G.graph == {}
     and not hasattr(G, "made_by_init")),
    (OwnStateMultiDiGraph, lambda G: sorted(G.edges(keys=True)) == [(1, 2, 0), (2, 3, 0)] and G.graph["restored"]),
]


@pytest.mark.parametrize("protocol", ALL_PROTOCOLS)
@pytest.mark.parametrize("sub,check", SUBCLASSES, ids=[s[0].__name__ for s in SUBCLASSES])
def test_subclasses_keep_their_own_state_and_reduce(sub, check, protocol):
    H = pickle.loads(pickle.dumps(sub([(1, 2), (2, 3)]), protocol))
    assert type(H) is sub and check(H)
