"""G.subgraph(nodes) of all four classes against its definition, built from the parent's own reads:
the kept nodes with their data in G's node order, then the kept edges with their keys and data in
G's edge order, added one by one to a fresh graph. Both must show the same nodes (and their display
objects), node and edge data, keys and key display objects, row orders on every side, and the
records of those adds after the parent's own. Random graphs carry holes, reused slots, self-loops,
parallel edges of different weights, user keys, str / tuple / mixed nodes and edited live dicts;
the subsets come as lists with repeats and absent nodes, sets and generators."""

import pickle
import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
SEEDS = range(300)
BLOCK = 50


def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


def unkeyed(recs):
    return [
        {**r, "evidence": [e for e in r["evidence"] if e["signal"] != "edge_key"]} if r["operation"] == "add_edge" else r
        for r in recs
    ]


def node_names(rnd):
    kind = rnd.choice(["int", "str", "tuple", "mixed"])
    n = rnd.randrange(1, 30)
    if kind == "int":
        return list(range(n))
    if kind == "str":
        return [f"n{i}" for i in range(n)]
    if kind == "tuple":
        return [(i % 3, f"t{i}") for i in range(n)]
    return [rnd.choice([i, f"s{i}", (i,), float(i) + 0.5]) for i in range(n)]


def random_graph(cls, rnd):
    names = node_names(rnd)
    G = cls()
    for n in rnd.sample(names, len(names)):
        G.add_node(n)  # a tuple given to add_nodes_from would read as (node, data)
    for n in rnd.sample(names, len(names) // 4):
        G.nodes[n]["c"] = rnd.randrange(3)
    multi = G.is_multigraph()
    for _ in range(rnd.randrange(0, 90)):
        u, v = rnd.choice(names), rnd.choice(names)
        if rnd.random() < 0.1:
            v = u  # self-loop
        d = {} if rnd.random() < 0.3 else {"weight": rnd.choice([1, 2.5, -3.0, rnd.random()])}
        if multi and rnd.random() < 0.3:
            G.add_edge(u, v, key=rnd.choice(["a", "b", 7, (1, 2)]), **d)
        else:
            G.add_edge(u, v, **d)
    # Holes and moved store entries, then reused slots and names added back.
    for n in rnd.sample(list(G), min(len(G), rnd.randrange(0, 4))):
        G.remove_node(n)
    edges = list(G.edges(keys=True) if multi else G.edges)
    for e in rnd.sample(edges, min(len(edges), rnd.randrange(0, 8))):
        G.remove_edge(*e)
    for _ in range(rnd.randrange(0, 6)):
        u, v = rnd.choice(names), rnd.choice(names)
        G.add_edge(u, v, weight=-1.0)
    if rnd.random() < 0.4:  # edited live dicts, which the store lags behind
        for e in (G.edges(keys=True, data=True) if multi else G.edges(data=True)):
            if rnd.random() < 0.3:
                e[-1]["weight"] = rnd.choice([0, "text", None, 4.5])
    if rnd.random() < 0.3:
        for n, d in G.nodes(data=True):
            if rnd.random() < 0.3:
                d["x"] = [n]
    return G, names


def defined(G, kept, keyed=True):
    """keyed=False adds the keyed edges without their keys: the same records but for the keys."""
    H = G.__class__()
    for n, d in G.nodes(data=True):
        if n in kept:
            H.add_node(n, **d)
    if G.is_multigraph():
        for u, v, k, d in G.edges(keys=True, data=True):
            if u in kept and v in kept:
                if keyed:
                    H.add_edge(u, v, key=k, **d)
                else:
                    H.add_edge(u, v, **d)
    else:
        for u, v, d in G.edges(data=True):
            if u in kept and v in kept:
                H.add_edge(u, v, **d)
    return H


def picture(G):
    nodes = list(G)
    multi = G.is_multigraph()
    out = {
        "nodes": [(n, type(n)) for n in nodes],
        "node data": list(G.nodes(data=True)),
        "edges": list(G.edges(keys=True, data=True) if multi else G.edges(data=True)),
        "rows": [(n, list(G[n])) for n in nodes],
        "size": (G.number_of_nodes(), G.number_of_edges()),
    }
    if multi:
        edges = list(G.edges(keys=True))
        out["key types"] = [type(k) for _, _, k in edges]
        out["row keys"] = [(u, v, list(G[u][v])) for u in nodes for v in G[u]]
    if G.is_directed():
        out["pred rows"] = [(n, list(G.pred[n])) for n in nodes]
        out["pred data"] = [(n, [(p, dict(d)) for p, d in G.pred[n].items()]) for n in nodes]
    return out


def given(rnd, G, names):
    kept = set(rnd.sample(names, rnd.randrange(0, len(names) + 1)))
    items = list(kept) + rnd.sample(list(kept), len(kept) // 3)  # repeats
    items += ["absent", 10**6, ("no", "such")]  # names the graph lacks
    rnd.shuffle(items)
    form = rnd.choice(["list", "set", "gen"])
    if form == "set":
        arg = set(items)
    elif form == "gen":
        arg = (x for x in items)
    else:
        arg = items
    return {n for n in G if n in kept}, arg


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("block", range(0, len(SEEDS), BLOCK))
def test_subgraph_is_its_definition(cls, block):
    for seed in SEEDS[block : block + BLOCK]:
        rnd = random.Random(seed)
        G, names = random_graph(cls, rnd)
        kept, arg = given(rnd, G, names)
        # Read nothing of G before the call: a read makes live dicts, which the call then takes
        # instead of the stored maps.
        S = G.subgraph(arg)
        H = defined(G, kept)
        assert type(S) is cls, seed
        assert picture(S) == picture(H), seed
        # The parent's ledger, then what adding the kept items one by one records (a keyed edge
        # keeps its internal key, which adds after removals number afresh).
        strip = unkeyed if G.is_multigraph() else (lambda r: r)
        assert strip(records(S)) == strip(records(G) + records(defined(G, kept, keyed=False))), seed
        if G.is_multigraph():
            assert S._qvx_revision() == H._qvx_revision(), seed
        # The parent is left as it was (its twin never gave a subgraph), and the new graph's store
        # agrees with its dicts.
        twin, _ = random_graph(cls, random.Random(seed))
        assert (picture(G), records(G)) == (picture(twin), records(twin)), seed
        S._qvx_sync_edge_attrs_to_inner()
        assert S.size(weight="weight") == H.size(weight="weight") if all(
            isinstance(d.get("weight", 1), (int, float)) for *_, d in H.edges(data=True)
        ) else True, seed


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_subgraph_is_independent_of_its_parent(cls):
    G = cls()
    G.add_edge(1, 2, weight=1.0)
    G.add_edge(2, 3, weight=2.0)
    G.add_edge(3, 3, weight=3.0)
    G.nodes[1]["c"] = [1]
    S = G.subgraph([1, 2, 3])
    S.add_edge(1, 3)
    S.nodes[1]["c"].append(2)  # values are shared, dicts are not
    S.nodes[1]["d"] = 0
    next(iter(S.edges(data=True)))[-1]["weight"] = 9.0
    G.remove_node(2)
    assert G.nodes[1] == {"c": [1, 2]}
    assert sorted((u, v, d["weight"]) for u, v, d in G.edges(data=True)) == [(3, 3, 3.0)]
    assert S.number_of_nodes() == 3 and S.number_of_edges() == 4
    assert sorted(d.get("weight", 0) for *_, d in S.edges(data=True)) == [0, 2.0, 3.0, 9.0]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_subgraph_passes_over_items_that_name_no_node(cls):
    class RaisingHash:
        def __hash__(self):
            raise RuntimeError("hash")

    class RaisingEq:
        def __hash__(self):
            return hash(1)

        def __eq__(self, other):
            raise RuntimeError("eq")

    G = cls()
    G.add_edges_from([(1, 2), (2, 3), (3, 1)])
    S = G.subgraph([1, [2], {}, RaisingHash(), RaisingEq(), 3])
    assert list(S) == [1, 3]
    assert list(S.edges) == list(G.subgraph([1, 3]).edges)
    assert picture(G.subgraph(x for x in [3, 1, 3])) == picture(G.subgraph([1, 3]))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("n", [0, 1, 2])
def test_subgraph_of_few_nodes(cls, n):
    G = cls()
    G.add_nodes_from(range(4))
    G.add_edge(0, 0, weight=1.0)
    G.add_edge(0, 1)
    S = G.subgraph(range(n))
    assert picture(S) == picture(defined(G, set(range(n))))
    assert unkeyed(records(S)) == unkeyed(records(G) + records(defined(G, set(range(n)), keyed=False)))


def test_graph_subgraph_store_reads_as_the_adds_give(hooks):
    # The store's edges in store order, each read the way round it was given (names in sorted
    # order for an add_edge), which the edge views do not show.
    for seed in SEEDS:
        rnd = random.Random(seed)
        G, names = random_graph(_qvx.Graph, rnd)
        kept, arg = given(rnd, G, names)
        S, H = G.subgraph(arg), defined(G, kept)
        assert hooks.graph_ref_projection(S, "undirected") == hooks.graph_ref_projection(H, "undirected"), seed


def ranged_graph(cls, rnd):
    """Integer nodes that came in as a range or with the first edges (held without a display entry
    each), then nodes that need one (str, tuple, float, negative and past-the-range ints); each
    pair once, self-loops among them, and for the multigraphs now and then parallel edges of
    different weights."""
    n = rnd.randrange(1, 40)
    G = cls()
    if rnd.random() < 0.5:
        G.add_nodes_from(range(n))
    pairs = list({(rnd.randrange(n), rnd.randrange(n)) for _ in range(rnd.randrange(0, 4 * n))})
    rnd.shuffle(pairs)
    G.add_edges_from(pairs)
    G.add_nodes_from(range(n))
    extras = rnd.sample(["s", ("t", 1), 2.5, -3, n + 5, 10**30], rnd.randrange(0, 7))
    for x in extras:
        G.add_node(x)
    names = list(range(n)) + extras
    for _ in range(rnd.randrange(0, 6)):
        G.add_edge(rnd.choice(names), rnd.choice(names), weight=rnd.random())
    if G.is_multigraph() and rnd.random() < 0.4:
        for u, v in rnd.sample(pairs, min(len(pairs), 5)):
            G.add_edge(u, v, weight=rnd.random())
            G.add_edge(u, v, key=rnd.choice(["k", 9]), weight=-rnd.random())
    return G, names


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_subgraph_of_ranged_nodes_is_its_definition(cls):
    # The kept integers show as ints in the new graph and in what is added to it after, as in a graph
    # built by the adds, and a pickled copy reads the same.
    strip = unkeyed if cls in (_qvx.MultiGraph, _qvx.MultiDiGraph) else (lambda r: r)
    for seed in SEEDS:
        rnd = random.Random(seed)
        G, names = ranged_graph(cls, rnd)
        kept = set(rnd.sample(names, rnd.randrange(0, len(names) + 1)))
        S = G.subgraph(list(kept) + [len(names) + 100])
        H = defined(G, kept)
        assert picture(S) == picture(H), seed
        assert strip(records(S)) == strip(records(G) + records(defined(G, kept, keyed=False))), seed
        assert picture(pickle.loads(pickle.dumps(S))) == picture(H), seed
        if S.is_multigraph():
            assert S._qvx_revision() == H._qvx_revision(), seed
        left_out = [x for x in names if x not in kept]
        added = [(x, rnd.choice(names)) for x in left_out[:2]]
        for X in (S, H):
            X.add_edges_from(added)
            X.add_node(len(names) + 7)
        assert picture(S) == picture(H), seed
        inner = set(rnd.sample(sorted(S, key=repr), len(S) // 2))
        assert picture(S.subgraph(inner)) == picture(defined(S, inner)), seed


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
@pytest.mark.parametrize("parallel", [False, True], ids=["one edge a pair", "parallel edges"])
def test_multigraph_subgraph_refuses_as_the_adds_refuse(cls, parallel):
    # An edge whose edited dict the gate refuses ends the subgraph with the error the adds meet first.
    for seed in range(60):
        rnd = random.Random(seed)
        G = cls()
        pairs = list({(rnd.randrange(12), rnd.randrange(12)) for _ in range(30)})
        G.add_edges_from(pairs)
        if parallel:
            for u, v in pairs[:4]:
                G.add_edge(u, v, weight=2.0)
        edges = list(G.edges(keys=True, data=True))
        for *_, d in rnd.sample(edges, rnd.randrange(1, 3)):
            d["__qvx_incompatible_x"] = 1
        kept = set(rnd.sample(range(12), rnd.randrange(1, 13)))
        try:
            defined(G, kept)
        except Exception as e:
            expected = (type(e), str(e))
        else:
            expected = None
        try:
            G.subgraph(kept)
        except Exception as e:
            assert (type(e), str(e)) == expected, seed
        else:
            assert expected is None, seed
