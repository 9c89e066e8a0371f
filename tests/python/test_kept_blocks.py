"""A store that goes leaves its large arrays for the next store that asks for arrays of the same size.
A graph built on such arrays must be the graph built on fresh ones: the same nodes, data, edge order,
row orders and lookups, nothing of the graph that held them before, and nothing shared with a graph
still alive. Checked on seeded sizes for the fixed builders and for batch builds of all four classes
(parallel edges of different weights on the keyed ones), and with builds on several threads at once."""

import gc
import random
import threading

import pytest

from quorvex import _qvx


def picture(G):
    multi = G.is_multigraph()
    adj = G.adj
    out = {
        "nodes": list(G.nodes(data=True)),
        "edges": list(G.edges(keys=True, data=True) if multi else G.edges(data=True)),
        "adj": [(u, [(v, dict(d)) for v, d in adj[u].items()]) for u in G],
        "graph": dict(G.graph),
    }
    if G.is_directed():
        pred = G.pred
        out["pred"] = [(u, list(pred[u])) for u in G]
    return out


def scribble(G, rng):
    # Data everywhere a later graph could show it if it were handed these arrays unwiped.
    for i, u in enumerate(list(G)):
        if i % 3 == 0:
            G.nodes[u]["left"] = rng.random()
    multi = G.is_multigraph()
    for i, e in enumerate(list(G.edges(keys=True) if multi else G.edges())):
        if i % 4 == 0:
            (G[e[0]][e[1]][e[2]] if multi else G[e[0]][e[1]])["left"] = i


# Sizes from about 3,000 nodes up: from there the rows and the node table fill blocks large enough
# to be kept.
BUILDERS = {
    "path": lambda r: _qvx.path_graph(r.randrange(3000, 12000)),
    "cycle": lambda r: _qvx.cycle_graph(r.randrange(3000, 12000)),
    "grid_2d": lambda r: _qvx.grid_2d_graph(r.randrange(55, 120), r.randrange(55, 120)),
    "grid_2d_simple": lambda r: _qvx.grid_2d_graph_simple(r.randrange(55, 120), r.randrange(55, 120)),
    "grid_named": lambda r: _qvx.grid_graph([r.randrange(55, 120), r.randrange(55, 120)]),
    "grid_native": lambda r: _qvx.grid_graph_native([r.randrange(55, 120), r.randrange(2, 60)],
                                                   [r.random() < 0.5, r.random() < 0.5]),
    "hexagonal": lambda r: _qvx.hexagonal_lattice_graph_simple(r.randrange(30, 60), r.randrange(30, 60)),
    "triangular": lambda r: _qvx.triangular_lattice_graph_simple(r.randrange(50, 90), r.randrange(50, 90)),
    "rary": lambda r: _qvx.full_rary_tree(r.randrange(2, 5), r.randrange(3000, 12000)),
}


@pytest.mark.parametrize("name", sorted(BUILDERS))
def test_a_build_on_kept_blocks_is_the_fresh_build(name, hooks):
    build = BUILDERS[name]
    rng = random.Random(f"kept {name}")
    taken = 0
    for k in range(4):
        seed = rng.random()
        hooks.kept_blocks(True)
        want = picture(build(random.Random(seed)))
        hooks.kept_blocks(True)
        twin = build(random.Random(seed))
        scribble(twin, rng)
        # A graph of another size alive meanwhile keeps its own arrays.
        other = build(random.Random(seed + 1)) if k % 2 else None
        other_want = picture(other) if other is not None else None
        del twin
        held = hooks.kept_blocks(False)[1]
        G = build(random.Random(seed))
        taken += held - hooks.kept_blocks(False)[1]
        assert picture(G) == want
        for u, v in list(G.edges())[::97]:
            assert G.has_edge(v, u)
        assert all(u in G for u in list(G)[::89])
        if other is not None:
            scribble(G, rng)
            assert picture(other) == other_want
    # The builds did run on kept arrays, not only next to them (the triangular lattice sizes its
    # arrays by its batches, which kept blocks rarely fit).
    assert taken > 0 or name == "triangular"


def batch_build(cls, seed):
    rng = random.Random(seed)
    n = rng.randrange(3000, 5000)
    names = [(i % 97, i // 97) for i in range(n)]
    rng.shuffle(names)
    G = cls()
    G.add_nodes_from(names)
    m = rng.randrange(n, 2 * n)
    pairs = [(names[rng.randrange(n)], names[rng.randrange(n)]) for _ in range(m)]
    if G.is_multigraph():
        # Parallel edges of different weights, each pair added twice.
        pairs += pairs[: m // 3]
    G.add_weighted_edges_from([(u, v, float(i)) for i, (u, v) in enumerate(pairs)])
    return G


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph],
                         ids=lambda c: c.__name__)
def test_batch_builds_of_every_class_on_kept_blocks(cls, hooks):
    rng = random.Random(f"batch {cls.__name__}")
    for _ in range(5):
        seed = rng.random()
        hooks.kept_blocks(True)
        want = picture(batch_build(cls, seed))
        hooks.kept_blocks(True)
        # A grid of about as many nodes, and a twin of the same build, both gone: their arrays wait.
        twin = batch_build(cls, seed)
        side = int(len(twin) ** 0.5)
        grid = _qvx.grid_2d_graph_simple(side, side)
        scribble(twin, rng)
        live = batch_build(cls, seed + 1)
        live_want = picture(live)
        del twin, grid
        G = batch_build(cls, seed)
        assert picture(G) == want
        scribble(G, rng)
        G.remove_nodes_from(list(G)[::5])
        assert picture(live) == live_want
        del G
        assert picture(live) == live_want


def test_builds_on_several_threads_share_the_kept_blocks_safely(hooks):
    hooks.kept_blocks(True)
    sizes = [(60, 70), (70, 60), (64, 64)]
    wants = {s: picture(_qvx.grid_2d_graph_simple(*s)) for s in sizes}
    failures = []

    def work(t):
        r = random.Random(t)
        for _ in range(6):
            s = sizes[r.randrange(len(sizes))]
            G = _qvx.grid_2d_graph_simple(*s)
            if picture(G) != wants[s]:
                failures.append((t, s))
            scribble(G, r)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    # A Graph whose adj was read holds its view and the view the graph: such graphs go, and leave
    # their blocks, when the collector takes the cycle.
    gc.collect()
    bytes_held, count = hooks.kept_blocks(False)
    assert 0 < count <= 16 and bytes_held <= 64 << 20


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph],
                         ids=lambda c: c.__name__)
def test_copies_on_several_threads_take_kept_blocks_apart(cls, hooks):
    # Copies of one graph made on several threads at once, each edited and dropped at once, so that
    # the next copies (on any thread) take the blocks the dropped ones left, while the other
    # threads keep copying and reading the same source: every copy is the source's copy, nothing
    # of an edited copy shows in a later one, and the source stays as it was (a copy lists its rows in
    # the order of the source's edges, which may differ from the source's own rows).
    hooks.kept_blocks(True)
    source = batch_build(cls, 0.25)
    for u in list(source)[::7]:
        source.nodes[u]["kept"] = 1
    want, source_want = picture(source.copy()), picture(source)
    failures = []

    def work(t):
        r = random.Random(t)
        for k in range(5):
            C = source.copy()
            if picture(C) != want:
                failures.append((t, k, "copy"))
            scribble(C, r)
            C.remove_nodes_from(list(C)[:: 3 + t])
            del C
            if k % 2 and picture(source) != source_want:
                failures.append((t, k, "source"))

    threads = [threading.Thread(target=work, args=(t,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    assert picture(source) == source_want
    gc.collect()  # the copies whose adj was read go with their views' cycles
    assert hooks.kept_blocks(False)[1] > 0


def item_by_item(G):
    H = type(G)()
    H.graph.update(G.graph)
    H.add_nodes_from(G.nodes(data=True))
    H.add_edges_from(G.edges(data=True))
    return H


def copy_after_a_dropped_graph(source, n, stride, k, rng, hooks, removed):
    # Another graph of n slots (edges i -> i * stride + k, its copy edited) is dropped first; the copy
    # of `source` must take a block it left, be the item-by-item build, and stay apart from its
    # source under edits (the nodes `removed(copy)` names go from the copy).
    want = picture(item_by_item(source))
    source_want = picture(source)
    other = _qvx.Graph()
    other.add_nodes_from(range(n))
    other.add_edges_from((i, (i * stride + k) % n) for i in range(n))
    dropped = other.copy()
    scribble(dropped, rng)
    del dropped, other
    held = hooks.kept_blocks(False)[1]
    C = source.copy()
    assert hooks.kept_blocks(False)[1] < held
    assert picture(C) == want
    scribble(C, rng)
    C.add_edge(0, n - 1)
    C.remove_nodes_from(removed(C))
    assert picture(source) == source_want


def test_graph_copies_on_the_row_array_of_a_dropped_graph(hooks):
    # A Graph's copy takes the row array a dropped store of as many slots left. The dropped one is
    # another graph of those slots (other edges, self-loops, edited), so rows it left behind would
    # show; each copy must be the item-by-item build of its source, and stay apart from it.
    rng = random.Random("graph rows kept")
    for k in range(6):
        n = rng.randrange(3000, 6000)
        hooks.kept_blocks(True)
        source = _qvx.Graph()
        source.add_nodes_from(range(n))
        source.add_weighted_edges_from(
            [(rng.randrange(n), rng.randrange(n), float(i)) for i in range(rng.randrange(n, 3 * n))])
        copy_after_a_dropped_graph(source, n, 7, k, rng, hooks, lambda C: range(0, n, 5))


# Below and above the row-entry count (2^20) where a copy's rows change from the scatter to the
# row-by-row build; both take the row array left by a dropped store.
@pytest.mark.parametrize("m", [100_000, 530_000])
def test_large_graph_copies_on_a_dropped_row_array(m, hooks):
    n = 20_000
    source = _qvx.gnm_random_graph(n, m, seed=3)
    order = list(source.edges())
    want = item_by_item(source)
    want_rows = [(u, list(want.adj[u])) for u in want]
    source_rows = [(u, list(source.adj[u])) for u in source]
    hooks.kept_blocks(True)
    dropped = _qvx.gnm_random_graph(n, m // 2, seed=4).copy()
    dropped.add_edges_from((u, (u * 11 + 1) % n) for u in range(0, n, 3))
    del dropped
    C = source.copy()
    assert [(u, list(C.adj[u])) for u in C] == want_rows
    assert list(C.edges()) == order
    C.remove_edges_from(order[::9])
    C.add_edge(1, n - 2, left=1)
    assert [(u, list(source.adj[u])) for u in source] == source_rows


@pytest.mark.parametrize("loops", [False, True], ids=["holes", "holes_and_self_loops"])
def test_copies_of_graphs_with_holes_on_the_arrays_of_a_dropped_graph(loops, hooks):
    # A source with removed nodes is copied slot for slot, then compacted and its rows rebuilt in
    # canonical order, on arrays a dropped graph of as many slots as the live nodes left (the rows'
    # among them). Each copy is the item-by-item build of its source, and stays apart from it.
    rng = random.Random(f"holes {loops}")
    for k in range(4):
        n = rng.randrange(3000, 6000)
        gone = rng.randrange(1, 200)
        hooks.kept_blocks(True)
        source = _qvx.Graph()
        source.add_nodes_from(range(n + gone))
        source.add_weighted_edges_from(
            [(rng.randrange(n + gone), rng.randrange(n + gone), float(i)) for i in range(rng.randrange(n, 3 * n))])
        source.remove_nodes_from(rng.sample(range(n + gone), gone))
        if loops:
            source.add_edges_from((u, u) for u in list(source)[::7])
        copy_after_a_dropped_graph(source, n, 5, k, rng, hooks, lambda C: list(C)[::5])
