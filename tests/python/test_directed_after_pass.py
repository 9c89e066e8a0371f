"""Graph and DiGraph after a pass that handed out their live dicts (row dicts and empty edge dicts
among them): the subgraphs, copies and walks that skip or reuse what the pass left give what the
general path gives, item by item, on a table of graphs (attributes, holes, self-loops, pending edits
to the live dicts, edits after the pass that must reach the store)."""

import pickle

import pytest

from graph_checks import busy_walk_outcomes
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


def _shapes(cls):
    out = {}
    G = cls()
    G.add_edges_from([(0, 1), (1, 2), (2, 0), (2, 3), (3, 3)])
    out["plain with a loop"] = G
    G = cls()
    G.add_edges_from([(0, 1, {"w": 1}), (1, 2), (2, 0, {"tags": ["a"]}), (3, 1), (2, 2, {"w": 2.5})])
    G.add_node(7, x=1)
    out["attributes"] = G
    G = cls()
    G.add_edges_from([(i, (i * 7) % 11) for i in range(11)] + [(i, i + 1) for i in range(10)])
    G.remove_node(3)
    G.remove_edge(4, 5)
    G.add_edges_from([(20, 0), (21, 21), (0, 20, {"w": 3})])  # freed slots taken again
    out["holes and reuse"] = G
    G = cls()
    G.add_edges_from([("a", "b", {"w": 1}), ("b", (1, 2)), ("b", "b"), (1.5, "a")])
    out["named nodes"] = G
    return out


def _hand_out_rows(G):
    """What the peers' benchmark does before its copies: every row walked through the adjacency."""
    step = G.successors if G.is_directed() else G.neighbors
    for u in list(G):
        list(step(u))
        dict(G[u])  # the row dict and the live dict of every edge in it
        if G.is_directed():
            list(G.predecessors(u))


def _data_pass(G):
    for _ in G.edges(data=True):
        pass


PASSES = {"rows": _hand_out_rows, "data pass": _data_pass, "both": lambda G: (_hand_out_rows(G), _data_pass(G))}


def _first_edge(hooks, G, want_data):
    # Found through the store, so that a graph left untouched hands out only the dict it edits.
    for u, v in G.edges:
        if bool(hooks.stored_edge_attrs(G, u, v)) == want_data:
            return u, v
    return None


def _edit_cleared(hooks, G):
    e = _first_edge(hooks, G, True)
    if e:
        G[e[0]][e[1]].clear()  # empty now, its stored map not yet
    return e


def _edit_added(hooks, G):
    e = _first_edge(hooks, G, False)
    if e:
        G[e[0]][e[1]]["late"] = [1]
    return e


EDITS = {"none": lambda hooks, G: None, "a dict cleared": _edit_cleared, "a key added": _edit_added}


def _cases():
    return [
        pytest.param(cls, shape, p, e, id=f"{cls.__name__}-{shape}-{p}-{e}")
        for cls in CLASSES
        for shape in _shapes(cls)
        for p in PASSES
        for e in EDITS
    ]


def _picture(G):
    return (
        list(G.nodes(data=True)),
        [(u, v, dict(d)) for u, v, d in G.edges(data=True)],
        {u: list(G[u]) for u in G},
    )


def _kept(G):
    nodes = list(G)
    return set(nodes[::2]) | {nodes[-1]}


def _induced(G, kept):
    """The subgraph as the general walk gives it: kept nodes in node order, kept edges in edge order."""
    nodes = [(n, dict(d)) for n, d in G.nodes(data=True) if n in kept]
    edges = [(u, v, dict(d)) for u, v, d in G.edges(data=True) if u in kept and v in kept]
    return nodes, edges


def _after_edit_reaches_store(hooks, G, H):
    """An edit to a dict the new graph makes on first use is live: its copies, pickles and store
    see it, the source does not."""
    u, v = next(iter(H.edges))
    before = dict(G[u][v])
    H[u][v]["fresh"] = 9
    assert G[u][v] == before
    for K in (H.copy(), pickle.loads(pickle.dumps(H))):
        assert K[u][v]["fresh"] == 9
    H._qvx_sync_attrs_to_inner()
    assert hooks.stored_edge_attrs(H, u, v).get("fresh") == 9


@pytest.mark.parametrize("cls,shape,pass_name,edit", _cases())
def test_subgraph_after_a_pass_matches_the_general_walk(hooks, cls, shape, pass_name, edit):
    G = _shapes(cls)[shape]
    PASSES[pass_name](G)
    edited = EDITS[edit](hooks, G)
    kept = _kept(G) | set(edited or ())  # the edited edge among the kept ones
    want = _induced(G, kept)
    H = G.subgraph(kept)
    assert (list(H.nodes(data=True)), [(u, v, dict(d)) for u, v, d in H.edges(data=True)]) == want
    # A twin that never handed out a dict, edited the same way, gives the same subgraph.
    T = _shapes(cls)[shape]
    EDITS[edit](hooks, T)
    assert _picture(T.subgraph(kept)) == _picture(H)
    assert all(H[u][v] is not G[u][v] for u, v in H.edges)
    if H.number_of_edges():
        _after_edit_reaches_store(hooks, G, H)


@pytest.mark.parametrize("cls,shape,pass_name,edit", _cases())
def test_copy_after_a_pass_matches_the_general_walk(hooks, cls, shape, pass_name, edit):
    G = _shapes(cls)[shape]
    PASSES[pass_name](G)
    EDITS[edit](hooks, G)
    want = _picture(G)
    H = G.copy()
    assert _picture(H)[:2] == want[:2]
    # A twin that never handed out a dict, edited the same way, gives the same copy, rows included.
    T = _shapes(cls)[shape]
    EDITS[edit](hooks, T)
    assert _picture(T.copy()) == _picture(H)
    assert all(H[u][v] is not G[u][v] for u, v in H.edges)
    if H.number_of_edges():
        _after_edit_reaches_store(hooks, G, H)


def _scrambled_digraph():
    # Predecessor rows filled against node order, a freed slot taken again, loops.
    G = _qvx.DiGraph()
    G.add_nodes_from(range(12))
    G.add_edges_from([(u, v) for v in range(12) for u in reversed(range(12)) if (u * 5 + v) % 3 == 0])
    G.remove_node(4)
    G.add_edges_from([(30, 2), (2, 30), (5, 5), (11, 0, {"w": 1})])
    return G


@pytest.mark.parametrize(
    "graph",
    [lambda: _shapes(_qvx.DiGraph)["holes and reuse"], lambda: _shapes(_qvx.DiGraph)["named nodes"], _scrambled_digraph],
    ids=["holes and reuse", "named nodes", "scrambled rows"],
)
@pytest.mark.parametrize("pass_name", ["none", *PASSES])
def test_copy_predecessor_rows_list_sources_in_node_order(graph, pass_name):
    G = graph()
    if pass_name != "none":
        PASSES[pass_name](G)
    H = G.copy()
    order = list(H)
    for v in H:
        # The general rule: a copy's predecessor row lists the sources in node order.
        assert list(H.predecessors(v)) == [u for u in order if v in H.succ[u]]
        assert set(H.predecessors(v)) == set(G.predecessors(v))
    assert dict(H.in_degree) == dict(G.in_degree)


# ---- the whole data walk of a DiGraph: made lazily the first time, kept as tuples once repeated ----


def _walk_graphs():
    return {name: (lambda name=name: _shapes(_qvx.DiGraph)[name]) for name in _shapes(_qvx.DiGraph)}


def _general_walk(G):
    """The same walk through the node-bunch form, which builds its list by the general path."""
    return [(u, v, dict(d)) for u, v, d in G.edges(nbunch=list(G), data=True)]


@pytest.mark.parametrize("shape", list(_shapes(_qvx.DiGraph)))
def test_data_walks_first_second_and_kept_match_the_general_walk(shape):
    import operator

    G = _shapes(_qvx.DiGraph)[shape]
    want = _general_walk(_shapes(_qvx.DiGraph)[shape])
    walks = []
    for _ in range(3):  # made lazily, turned into the kept list, read from it
        it = iter(G.edges(data=True))
        assert operator.length_hint(it) == len(want)
        got = []
        for item in it:
            got.append(item)
            assert operator.length_hint(it) == len(want) - len(got)
        walks.append(got)
        assert [(u, v, dict(d)) for u, v, d in got] == want
    # The live dicts, the same ones on every walk; an edit through one reaches the store.
    assert all(a[2] is b[2] is c[2] is G[a[0]][a[1]] for a, b, c in zip(*walks))
    if want:
        walks[0][0][2]["edited"] = 1
        assert G.copy()[want[0][0]][want[0][1]]["edited"] == 1
        assert pickle.loads(pickle.dumps(G))[want[0][0]][want[0][1]]["edited"] == 1


def _remove_some_edge(G):
    G.remove_edge(*list(G.edges)[-1])


def _replace_a_node(G):
    G.remove_node(list(G)[-1])
    G.add_node("replacement")


@pytest.mark.parametrize("walks_before", [0, 1, 2], ids=["first walk", "second walk", "kept walk"])
@pytest.mark.parametrize(
    "change,error",
    [
        (lambda G: G.add_node("late"), "dictionary changed size during iteration"),
        (_replace_a_node, "dictionary keys changed during iteration"),
        (_remove_some_edge, None),
        (lambda G: G.add_edge(0, 2, w=5), None),
    ],
    ids=["node added", "node replaced", "edge removed", "edge added"],
)
def test_data_walk_under_changes_behaves_alike_in_every_form(walks_before, change, error):
    G = _shapes(_qvx.DiGraph)["holes and reuse"]
    want = _general_walk(_shapes(_qvx.DiGraph)["holes and reuse"])
    for _ in range(walks_before):
        list(G.edges(data=True))
    it = iter(G.edges(data=True))
    head = [next(it) for _ in range(3)]
    change(G)
    if error is None:
        # A structural edge change leaves the walk begun on what it was.
        rest = list(it)
        assert [(u, v, dict(d)) for u, v, d in head + rest] == want
        return
    # The guard fails on every later step (the item it took is gone), then the walk ends.
    failures = 0
    while True:
        try:
            next(it)
        except RuntimeError as e:
            assert str(e) == error
            failures += 1
            continue
        except StopIteration:
            break
        raise AssertionError("a step after the change gave an item")
    assert failures == len(want) - 3


@pytest.mark.parametrize("yielded", [[0], [0, "late"]], ids=["node already there", "node added"])
def test_data_walk_steps_while_the_graph_is_busy_behave_alike_in_every_form(yielded):
    # A step taken while add_nodes_from holds the graph for writing (from its generator) is refused
    # as any read of the graph is, in the lazily made, the converted and the kept walk alike.
    outcomes = busy_walk_outcomes(
        lambda: _shapes(_qvx.DiGraph)["holes and reuse"],
        lambda G: G.edges(data=True),
        yielded,
        lambda G: G.number_of_edges(),
        2,
    )
    assert outcomes[0] == outcomes[1] == outcomes[2]
    assert outcomes[0].count("Already mutably borrowed") == 2 * len(yielded)
    assert ("dictionary changed size during iteration" in outcomes[0]) == (len(yielded) == 2)


def _kept_sets(G):
    nodes = list(G)
    return {
        "every other": set(nodes[1::2]),
        "latest slots": set(nodes[-3:]),
        "a loop alone": {next((u for u, v in G.edges if u == v), nodes[0])},
        "all but the first": set(nodes[1:]),
    }


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("shape", list(_shapes(_qvx.Graph)))
def test_subgraph_takes_the_edits_of_exactly_the_edges_between_kept_nodes(cls, shape):
    # Every live dict edited after the pass (pending, not in the store): the subgraph shows the edits
    # of the edges among the kept nodes, whichever slots they sit in, and no other edge.
    for name, kept in _kept_sets(_shapes(cls)[shape]).items():
        G = _shapes(cls)[shape]
        _hand_out_rows(G)
        for u, v, d in list(G.edges(data=True)):
            d["seen"] = (u, v)
        H = G.subgraph([*reversed([n for n in G if n in kept]), "no such node"])
        want = _induced(G, kept)
        assert (list(H.nodes(data=True)), [(u, v, dict(d)) for u, v, d in H.edges(data=True)]) == want, name
