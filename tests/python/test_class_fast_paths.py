"""The shortcut paths of DiGraph, MultiGraph and MultiDiGraph (whole-graph degree lists, kept
whole-graph data walks, copies, subgraphs and pickles) give what the general paths give, item by
item, on a table of graphs: parallel edges, self-loops, removed nodes and edges (freed slots reused),
non-int nodes and keys."""

import pickle

import pytest

from quorvex import _qvx

KEYED = [_qvx.MultiGraph, _qvx.MultiDiGraph]
DIRECTED = [_qvx.DiGraph, _qvx.MultiDiGraph]


def _shapes(cls):
    keyed = cls.is_multigraph(cls())
    out = {}
    G = cls()
    G.add_edges_from([(0, 1), (1, 2), (2, 0), (2, 3)])
    out["single keys"] = G
    G = cls()
    G.add_edges_from([(0, 1), (0, 1), (1, 1), (1, 1), (2, 1), (3, 3)])
    G.add_node(9)
    out["parallel and loops"] = G
    G = cls()
    G.add_edges_from([(i, (i * 7) % 11) for i in range(11)] + [(i, i + 1) for i in range(10)])
    G.remove_node(3)
    G.remove_edge(4, 5)
    G.add_edges_from([(20, 0), (21, 21), (0, 20)])  # freed slots taken again
    out["removals and reuse"] = G
    G = cls()
    if keyed:
        G.add_edge("a", "b", key="x", w=1)
        G.add_edge("a", "b", key=("t", 1), w=2)
        G.add_edge("b", (1, 2), key=7)
        G.add_edge("b", "b", key="loop")
    else:
        G.add_edges_from([("a", "b", {"w": 1}), ("b", (1, 2)), ("b", "b")])
    G.add_edge(1.5, "a")
    out["named nodes and keys"] = G
    return out


def _cases(classes):
    return [pytest.param(cls, name, id=f"{cls.__name__}-{name}") for cls in classes for name in _shapes(cls)]


def _graph(cls, name):
    return _shapes(cls)[name]


def _counted(G, side):
    """Each node's degree counted from the edge list (parallel edges one by one, a loop twice)."""
    deg = {n: 0 for n in G}
    kw = {"keys": True} if G.is_multigraph() else {}
    for e in G.edges(**kw):
        u, v = e[0], e[1]
        if side in ("out", "total"):
            deg[u] += 1
        if side in ("in", "total"):
            deg[v] += 1
    return list(deg.items())


@pytest.mark.parametrize("cls,name", _cases(KEYED))
def test_keyed_degree_lists_match_the_edge_list(cls, name):
    G = _graph(cls, name)
    sides = {"total": G.degree}
    if G.is_directed():
        sides.update({"in": G.in_degree, "out": G.out_degree})
    for side, view in sides.items():
        want = _counted(G, side)
        assert list(view) == want, side
        assert [(n, view[n]) for n in G] == want, side  # one node at a time
        assert all(type(d) is int for _, d in view)


@pytest.mark.parametrize("cls", KEYED)
def test_keyed_degree_list_follows_removals(cls):
    G = cls()
    G.add_edges_from([(0, 1), (0, 1), (1, 2), (2, 2)])
    G.remove_edge(0, 1)
    G.remove_node(2)
    G.add_edge(3, 3)
    assert list(G.degree) == _counted(G, "total")
    G.remove_edge(0, 1)
    assert list(G.degree) == [(0, 0), (1, 0), (3, 2)]


THREE = [_qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def _data_walk(G, keys=False):
    return list(G.edges(keys=True, data=True)) if keys else list(G.edges(data=True))


def _live(G, e):
    """The live dict of a walked edge, found through the adjacency."""
    return G[e[0]][e[1]][e[2]] if len(e) == 4 else G[e[0]][e[1]]


def _key_cases(classes):
    return [
        pytest.param(cls, name, keys, id=f"{cls.__name__}-{name}-{'keys' if keys else 'nokeys'}")
        for cls in classes
        for name in _shapes(cls)
        for keys in ([False, True] if cls.is_multigraph(cls()) else [False])
    ]


@pytest.mark.parametrize("cls,name,keys", _key_cases(THREE))
def test_repeated_data_walk_hands_out_the_live_dicts(cls, name, keys):
    G = _graph(cls, name)
    first = _data_walk(G, keys)
    again = _data_walk(G, keys)
    assert again == first
    # The very dicts again, and the live ones the adjacency holds.
    keyed = _data_walk(G, True) if G.is_multigraph() else first
    assert all(a[-1] is b[-1] is c[-1] is _live(G, c) for a, b, c in zip(first, again, keyed))
    G.copy()  # a sync in between: later edits through the dicts must still reach the store
    again = _data_walk(G, keys)
    again[0][-1]["edited"] = 1
    want = [e[-1].get("edited") for e in _data_walk(G)]
    assert want.count(1) == 1
    for H in (G.copy(), pickle.loads(pickle.dumps(G))):
        assert [e[-1].get("edited") for e in _data_walk(H)] == want


@pytest.mark.parametrize("cls,name,keys", _key_cases(KEYED))
def test_first_data_walk_matches_the_plain_walk(cls, name, keys, hooks):
    G = _graph(cls, name)
    G.add_edges_from([(10, 9), (9, 10, {"w": 2}), (9, 9)])  # node order and text order differ
    G._qvx_sync_attrs_to_inner()  # clean: only what the walk below hands out may be written
    got = _data_walk(G, keys)
    for e in got:
        e[-1]["edited"] = 1
    G._qvx_sync_attrs_to_inner()
    state = hooks.multidigraph_state(G) if G.is_directed() else hooks.multigraph_state(G)
    assert all(m.get("edited") == 1 for *_, m in state["stored"])
    plain = list(G.edges(keys=True))
    assert [e[:-1] for e in got] == (plain if keys else [e[:2] for e in plain])
    assert all(e[-1] is G.get_edge_data(u, v, k) for e, (u, v, k) in zip(got, plain))


@pytest.mark.parametrize("cls", THREE)
@pytest.mark.parametrize(
    "change",
    [
        lambda G: G.add_edge("new", "other", w=3),
        lambda G: G.remove_edge(*next(iter(G.edges))),
        lambda G: G.add_node("lonely"),
        lambda G: G.remove_node(next(iter(G))),
        lambda G: G.clear_edges(),
    ],
    ids=["add edge", "remove edge", "add node", "remove node", "clear edges"],
)
def test_kept_data_walk_follows_changes(cls, change):
    G = _graph(cls, "removals and reuse")
    _data_walk(G)
    change(G)
    got = _data_walk(G)
    assert [e[:2] for e in got] == list(G.edges)
    if not G.is_multigraph():
        assert all(d is G[u][v] for u, v, d in got)
    else:
        assert [e[-1] for e in got] == [d for *_, d in G.edges(keys=True, data=True)]
    it = iter(G.edges(data=True))
    if G.number_of_edges():
        next(it)
        G.add_node("late")
        with pytest.raises(RuntimeError):
            list(it)


def _batch_rows(n_nodes, count, seed):
    import random

    rnd = random.Random(seed)
    return [(rnd.randrange(n_nodes), rnd.randrange(n_nodes)) for _ in range(count)]


def _picture(G):
    """Everything order-sensitive a keyed graph shows: nodes, rows with their keys, the edge list."""
    rows = {u: [(v, list(kd)) for v, kd in G[u].items()] for u in G}
    out = [list(G), rows, list(G.edges(keys=True, data=True))]
    if G.is_directed():
        out.append({u: [(v, list(kd)) for v, kd in G.pred[u].items()] for u in G})
    return out


@pytest.mark.parametrize("cls", KEYED)
@pytest.mark.parametrize("prefilled", [False, True], ids=["empty", "prefilled"])
def test_large_keyed_batch_matches_single_adds(cls, prefilled):
    # Few nodes, many items: parallel edges, loops and rows that grow by many entries at once.
    items = _batch_rows(40, 900, seed=5) + [(3, 3)] * 5 + [(7, 8), (8, 7)] * 4
    start = [(0, 1), (1, 0), (5, 5), (2, 39)] if prefilled else []
    batched, single = cls(), cls()
    for G in (batched, single):
        G.add_edges_from(start)
        if prefilled:
            G.remove_edge(0, 1)
    keys = batched.add_edges_from(items)
    single_keys = [single.add_edge(u, v) for u, v in items]
    assert _picture(batched) == _picture(single)
    assert keys is None or keys == single_keys
    fresh = cls(items)
    one_by_one = cls()
    for u, v in items:
        one_by_one.add_edge(u, v)
    assert _picture(fresh) == _picture(one_by_one)


def _rows_with_data(G):
    return [(u, v, dict(d)) for u, v, d in G.edges(data=True)]


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph])
@pytest.mark.parametrize("cleared", [False, True], ids=["as stored", "a dict emptied"])
def test_copy_after_handing_out_empty_dicts(cls, cleared):
    G = cls()
    G.add_edges_from([(0, 1), (1, 2), (2, 0), (2, 2), (3, 1)])
    G.add_edge(0, 1, w=1)
    G.add_edge(2, 0, tags=["a"])
    for u in list(G):  # every row dict handed out, empty dicts among them
        list(G.neighbors(u))
        dict(G[u])
    if cleared:
        G[0][1].clear()
    want = _rows_with_data(G)
    H = G.copy()
    assert _rows_with_data(H) == want
    assert all(H[u][v] is not G[u][v] for u, v in G.edges)
    assert H[2][0]["tags"] is G[2][0]["tags"]  # values are shared, as a copy shares them
    H[1][2]["new"] = 1  # a dict the copy makes on first use is live
    H[0][1]["w"] = 5
    assert G[1][2] == {} and G[0][1] == ({} if cleared else {"w": 1})
    for K in (H.copy(), pickle.loads(pickle.dumps(H))):
        assert K[1][2] == {"new": 1} and K[0][1]["w"] == 5



# ---- the keyed classes' per-edge records by node slot ----


def _tagged_walk(G):
    """Hands out every live dict through a data walk and writes a distinct tag into each one."""
    handed = {}
    for i, (u, v, k, d) in enumerate(G.edges(keys=True, data=True)):
        d["tag"] = i
        handed[(u, v, k)] = d
    return handed


def _many_nodes(cls):
    G = cls()
    G.add_edges_from([(i, (i * 5 + 1) % 40) for i in range(40)] + [(i, i) for i in range(0, 40, 9)])
    G.add_edge("s", 0, key="shown")
    G.add_edge(0, "s", key=("t", 2), w=1)
    return G


SLOT_CHANGES = {
    "remove one node, re-add its name": lambda G: (G.remove_node(1), G.add_edges_from([(1, 0), (1, 1), (0, 1)])),
    "freed slots taken by new names": lambda G: (G.remove_nodes_from([2, 3]), G.add_edges_from([("n2", 4), ("n3", 5)])),
    "most nodes removed (slots renumbered)": lambda G: G.remove_nodes_from(range(3, 40)),
    "most nodes removed one by one": lambda G: [G.remove_node(n) for n in range(39, 2, -1)],
    "an edge removed, then re-added": lambda G: (G.remove_edge(0, 1), G.add_edge(0, 1)),
    "edges cleared, then re-added": lambda G: (G.clear_edges(), G.add_edges_from([(0, 1), (1, 0)])),
}


def _check_records(G, handed, hooks):
    """Every surviving edge shows the dict it handed out (with its edits); every other edge a new dict;
    the store, a copy and a pickle say what the dicts say."""
    alive = list(G.edges(keys=True, data=True))
    for u, v, k, d in alive:
        old = handed.get((u, v, k))
        if old is not None and G.has_node(u) and "tag" in old and d is old:
            continue
        # No dict of a removed edge reaches an edge made afterwards.
        assert "tag" not in d, (u, v, k, d)
    survivors = [(u, v, k) for u, v, k in handed if G.has_edge(u, v, k)]
    for u, v, k in survivors:
        if G.get_edge_data(u, v, k) is not handed[(u, v, k)]:
            # Re-added after a removal: a new edge, so a new dict.
            assert "tag" not in G.get_edge_data(u, v, k)
    want = [dict(d) for *_, d in alive]
    G._qvx_sync_attrs_to_inner()
    state = hooks.multidigraph_state(G) if G.is_directed() else hooks.multigraph_state(G)
    assert [m for *_, m in state["stored"]] == want
    assert len(state["mirror_records"]) == state["edge_py_attrs"] + state["edge_py_keys"]
    for H in (G.copy(), pickle.loads(pickle.dumps(G))):
        assert [(u, v, k, dict(d)) for u, v, k, d in H.edges(keys=True, data=True)] == [
            (u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)
        ]


@pytest.mark.parametrize("cls", KEYED)
@pytest.mark.parametrize("change", list(SLOT_CHANGES.values()), ids=list(SLOT_CHANGES))
def test_records_follow_slot_changes(cls, change, hooks):
    G = _many_nodes(cls)
    handed = _tagged_walk(G)
    kept_before = {e: d for e, d in handed.items()}
    change(G)
    # Edges that were never removed keep their very dicts and their edits.
    for (u, v, k), d in kept_before.items():
        if G.has_edge(u, v, k) and G.get_edge_data(u, v, k) is d:
            assert d["tag"] == handed[(u, v, k)]["tag"]
    _check_records(G, handed, hooks)
    # The display keys survive with their edges.
    shown = {k for *_, k in G.edges(keys=True)}
    assert {k for (u, v, k) in handed if G.has_edge(u, v, k)} <= shown
    if G.number_of_edges() > 5:
        assert {"shown", ("t", 2)} <= shown


@pytest.mark.parametrize("cls", KEYED)
def test_pending_edits_survive_renumbering(cls, hooks):
    """Dicts written after a sync are written by the next sync, also when the slots were renumbered
    in between."""
    G = _many_nodes(cls)
    handed = _tagged_walk(G)
    G._qvx_sync_attrs_to_inner()
    keep = [(u, v, k) for (u, v, k) in handed if all(isinstance(x, int) and x < 3 for x in (u, v))]
    assert keep
    for i, e in enumerate(keep):
        G.get_edge_data(*e)["late"] = i  # noted one by one: the graph was clean
    G.remove_nodes_from(range(3, 40))
    for e in keep:
        assert G.get_edge_data(*e) is handed[e]
    G._qvx_sync_attrs_to_inner()
    state = hooks.multidigraph_state(G) if G.is_directed() else hooks.multigraph_state(G)
    stored = [m for *_, m in state["stored"]]
    assert sorted(m["late"] for m in stored if "late" in m) == list(range(len(keep)))
    _check_records(G, handed, hooks)


@pytest.mark.parametrize("cls", KEYED)
def test_records_after_clear_and_reuse(cls, hooks):
    G = _many_nodes(cls)
    handed = _tagged_walk(G)
    G.clear()
    G.add_edges_from([(0, 1), (1, 0), ("s", 0)])
    G.add_edge("s", 0, key="shown")
    _check_records(G, handed, hooks)
    assert [k for *_, k in G.edges(keys=True)].count("shown") == 1
