"""The tuple-named builders (grids, lattices, Kneser graphs) leave their display objects to the first
use of the graph's display map. A graph used late must behave as the same graph whose objects were
made at once: a seeded table of builds, each followed by a random run of edits, copies, pickles,
set operators and relabellings (equal-but-distinct and hostile node objects among them), compared
step by step with its twin settled right after the build: nodes and their types, edges, rows, data,
which objects are one object, the objects the caller handed in, records and revisions."""

import copy
import gc
import pickle
import random

import pytest

from quorvex import _qvx


class TupleChild(tuple):
    """Equal to the tuple it was made from, hashed alike, of another type."""


class Touchy:
    """A node whose equality with a tuple raises."""

    def __init__(self, label):
        self.label = label

    def __hash__(self):
        return hash(self.label)

    def __eq__(self, other):
        if isinstance(other, tuple):
            raise RuntimeError("no comparison with tuples")
        return isinstance(other, Touchy) and other.label == self.label

    def __repr__(self):
        return f"Touchy({self.label!r})"


def builders(rng):
    m, n = rng.randrange(0, 7), rng.randrange(0, 7)
    choices = [
        ("grid_2d_graph_simple", lambda: _qvx.grid_2d_graph_simple(m, n)),
        ("hexagonal_lattice_graph_simple", lambda: _qvx.hexagonal_lattice_graph_simple(m % 4, n % 4)),
        ("triangular_lattice_graph_simple", lambda: _qvx.triangular_lattice_graph_simple(m, n)),
    ]
    dims = [rng.randrange(1, 5) for _ in range(rng.randrange(1, 4))]
    periodic = [rng.random() < 0.3 for _ in dims]
    choices.append(("grid_graph_native", lambda: _qvx.grid_graph_native(dims, periodic)))
    kn, kk = rng.randrange(1, 7), rng.randrange(1, 4)
    choices.append(("kneser_graph_native", lambda: _qvx.kneser_graph_native(kn, min(kk, kn))))
    return rng.choice(choices)


def labels(objs):
    """Which of the objects are one object: each replaced by the position of its first appearance."""
    first = {}
    return [first.setdefault(id(o), i) for i, o in enumerate(objs)]


def typed(x):
    return (type(x).__name__, repr(x))


def picture(G, held, own=True):
    nodes = list(G)
    view_nodes = list(G.nodes)
    edges = list(G.edges())
    adj = [(u, list(G.adj[u])) for u in nodes]
    objs = nodes + view_nodes + [x for e in edges for x in e] + [x for _, row in adj for x in row]
    return {
        "nodes": [typed(x) for x in nodes],
        "repr": repr(G.nodes),
        "edges": [(typed(u), typed(v)) for u, v in edges],
        "adj": [(typed(u), [typed(x) for x in row]) for u, row in adj],
        "data": [sorted(G.nodes[x].items()) for x in nodes],
        "same": labels(objs),
        "held": [any(x is h for h in held) for x in nodes],
        # a builder's tuples are left untracked; tuples made by unpickling are tracked until a pass
        "tracked": [gc.is_tracked(x) for x in nodes if not any(x is h for h in held)] if own else None,
        "seq": (G.nodes_seq, G.edges_seq),
        "records": [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()],
    }


def derived(G, other):
    """Graphs made from G by the copies and operators; each with whether its nodes are G's objects."""
    out = {}
    mine = list(G)

    def shared(H):
        return [any(x is y for y in mine) for x in H]

    H = G.copy()
    out["copy"] = (picture(H, mine, own=False), shared(H))
    P = pickle.loads(pickle.dumps(G))
    out["pickle"] = picture(P, [], own=False)
    keep = mine[::2]
    S = G.subgraph(keep)
    out["subgraph"] = ([typed(x) for x in S], [(typed(u), typed(v)) for u, v in S.edges()], shared(S))
    D = G.to_directed()
    out["to_directed"] = ([typed(x) for x in D], [(typed(u), typed(v)) for u, v in D.edges()], shared(D))
    C = _qvx.compose(G, other)
    out["compose"] = ([typed(x) for x in C], [(typed(u), typed(v)) for u, v in C.edges()], shared(C))
    X = _qvx.difference(G, G.copy())
    out["difference"] = ([typed(x) for x in X], shared(X))
    mapping = {x: ("r", i) for i, x in enumerate(mine[:3])}
    R = G._native_relabel_copy(mapping)
    out["relabel"] = None if R is None else ([typed(x) for x in R], [(typed(u), typed(v)) for u, v in R.edges()], shared(R))
    return out


def run_step(G, step, rng_state, held):
    """Applies one edit, chosen by `step`, with choices drawn from a stream seeded by rng_state; the
    objects it hands in are appended to `held`. Returns what the edit answered (or raised)."""
    rng = random.Random(rng_state)
    nodes = list(G)

    def pick():
        # an equal object of its own, not the one the graph shows
        x = rng.choice(nodes) if nodes else (0, 0)
        return tuple(list(x)) if type(x) is tuple else x

    try:
        if step == "readd_equal":
            x = pick()
            held.append(x)
            G.add_node(x, tag=1)
        elif step == "add_new":
            x = (rng.randrange(50, 60), rng.randrange(0, 3))
            held.append(x)
            G.add_node(x)
        elif step == "add_hostile":
            x = rng.choice([(True, 0), (1.0, 0), TupleChild((0, 1)), "(0, 1)", Touchy("t"), (0, 1.5), ((0, 1), 2)])
            held.append(x)
            G.add_node(x)
        elif step == "remove_one":
            G.remove_node(pick())
        elif step == "remove_many":
            doomed = [x for x in nodes if rng.random() < 0.7]
            G.remove_nodes_from(doomed)
        elif step == "add_edges":
            pairs = [(pick(), (rng.randrange(50, 53), 0)) for _ in range(3)]
            held.extend(v for _, v in pairs)
            G.add_edges_from(pairs)
        elif step == "add_edge_new_pair":
            u, v = (rng.randrange(70, 72), 1), TupleChild((rng.randrange(0, 3), 0))
            held.extend([u, v])
            G.add_edge(u, v, weight=rng.random())
        elif step == "data":
            if nodes:
                G.nodes[pick()]["seen"] = True
        elif step == "clear":
            G.clear()
            G.add_node((0, 0))
        elif step == "update":
            H = _qvx.grid_2d_graph_simple(2, 2)
            G.update(H)
        elif step == "lookups":
            return [G.has_node(pick()) for _ in range(3)] + [pick() in G, (99, 99) in G, "(0, 0)" in G]
        elif step == "iterate":
            return [typed(x) for x in G]
        return None
    except Exception as e:  # the twin must fail alike
        return ("raised", type(e).__name__, str(e))


STEPS = ["readd_equal", "add_new", "add_hostile", "remove_one", "remove_many", "add_edges", "add_edge_new_pair",
         "data", "clear", "update", "lookups", "iterate"]


def cases():
    rng = random.Random(138)
    for seed in range(300):
        name, build = builders(rng)
        steps = [rng.choice(STEPS) for _ in range(rng.randrange(1, 5))]
        yield pytest.param(build, steps, seed, id=f"{seed}-{name}-{'+'.join(steps)}")


@pytest.mark.parametrize("build,steps,seed", list(cases()))
def test_deferred_display_behaves_as_made_at_once(build, steps, seed, hooks):
    late, early = build(), build()
    if late.number_of_nodes():
        assert hooks.display_fill_deferred(late)
    hooks.settle_display(early)
    assert not hooks.display_fill_deferred(early)
    other = _qvx.grid_2d_graph_simple(2, 3)
    held_late, held_early = [], []
    for i, step in enumerate(steps):
        state = seed * 100 + i
        assert run_step(late, step, state, held_late) == run_step(early, step, state, held_early), step
        assert picture(late, held_late) == picture(early, held_early), step
    assert derived(late, other) == derived(early, other)


@pytest.mark.parametrize(
    "build",
    [
        lambda: _qvx.grid_2d_graph_simple(40, 30),
        lambda: _qvx.grid_graph_native([5, 6, 7], [True, False, True]),
        lambda: _qvx.hexagonal_lattice_graph_simple(9, 7),
        lambda: _qvx.triangular_lattice_graph_simple(8, 9),
        lambda: _qvx.kneser_graph_native(8, 3),
    ],
)
def test_first_use_is_a_removal_that_compacts(build, hooks):
    # The first use removes most nodes (the store compacts its slots), then new ones come.
    late, early = build(), build()
    hooks.settle_display(early)
    rng = random.Random(7)
    doomed_keys = None
    assert hooks.display_fill_deferred(late)
    for G in (early, late):
        if doomed_keys is None:
            doomed_keys = [x for x in G if rng.random() < 0.8]
        G.remove_nodes_from([tuple(list(x)) if type(x) is tuple else x for x in doomed_keys])
        G.add_node((1000, 0), kind="new")
        G.add_edge((1000, 1), TupleChild(tuple(doomed_keys[0])) if isinstance(doomed_keys[0], tuple) else doomed_keys[0])
    assert picture(late, []) == picture(early, [])
    assert derived(late, early) == derived(early, early)


def test_collector_walk_makes_nothing_and_the_graph_is_freed(hooks):
    import weakref

    G = _qvx.grid_2d_graph_simple(30, 30)
    gc.collect()
    assert hooks.display_fill_deferred(G)  # the collector's walk left the fill alone
    G.graph["self"] = G  # a cycle through the graph
    ref = weakref.ref(G)
    nodes = list(G)
    assert not hooks.display_fill_deferred(G)
    assert all(type(x) is tuple for x in nodes) and nodes[31] == (1, 1)
    del G, nodes
    gc.collect()
    assert ref() is None


def _relabel(G):
    nodes = sorted(G, key=repr)[:3]
    return G._native_relabel_copy({x: ("r", i) for i, x in enumerate(nodes)})


FIRST_USES = {
    "copy": lambda G: G.copy(),
    "pickle": lambda G: pickle.loads(pickle.dumps(G)),
    "deepcopy": lambda G: copy.deepcopy(G),
    "shallow_copy": lambda G: copy.copy(G),
    "getitem": lambda G: [list(G[x]) for x in [(0, 0), (1, 1), 0, 1] if x in G],
    "nbunch": lambda G: list(G.edges([(0, 0), (0, 1), 0, "absent"])),
    "has_edge": lambda G: [G.has_edge((0, 0), (0, 1)), G.has_edge((0, 0), (1, 0)), G.has_edge(0, 1)],
    "subgraph": lambda G: G.subgraph([(0, 0), (0, 1), (1, 0), (1, 1), 0, 1]),
    "edge_subgraph": lambda G: G.edge_subgraph(list(G.edges())[:5]),
    "to_directed": lambda G: G.to_directed(),
    "to_undirected": lambda G: G.to_undirected(),
    "compose": lambda G: _qvx.compose(G, _qvx.grid_2d_graph_simple(2, 2)),
    "union": lambda G: _qvx.union(G, _qvx.path_graph(3)),
    "difference": lambda G: _qvx.difference(G, G.__class__(G)),
    "difference_fresh": lambda G: _qvx.difference(G, _qvx.grid_2d_graph_simple(4, 5)),
    "symmetric_difference_fresh": lambda G: _qvx.symmetric_difference(G, _qvx.grid_2d_graph_simple(4, 5)),
    "as_digraph": lambda G: _qvx.DiGraph(G),
    "as_multigraph": lambda G: _qvx.MultiGraph(G),
    "as_multidigraph": lambda G: _qvx.MultiDiGraph(G),
    "graph_of_graph": lambda G: _qvx.Graph(G),
    "intersection": lambda G: _qvx.intersection(G, _qvx.grid_2d_graph_simple(3, 3)),
    "symmetric_difference": lambda G: _qvx.symmetric_difference(G, _qvx.grid_2d_graph_simple(2, 3)),
    "relabel": _relabel,
    "edges": lambda G: list(G.edges()),
    "adjacency": lambda G: [(u, list(row)) for u, row in G.adjacency()],
    "degree": lambda G: list(G.degree()),
    "neighbors": lambda G: list(G.neighbors((0, 0))) if (0, 0) in G else list(G.neighbors(0)),
    "node_data": lambda G: list(G.nodes(data=True)),
    "repr": lambda G: repr(G.nodes),
    "add_equal": lambda G: G.add_node((0, 0), seen=1),
    "remove_equal": lambda G: G.remove_node((0, 0)),
    "add_edges_batch": lambda G: G.add_edges_from([((0, 0), (9, 9)), (TupleChild((9, 9)), (True, 0))]),
    "update": lambda G: G.update(_qvx.grid_2d_graph_simple(2, 2)),
}

FIRST_BUILDS = {
    "grid_2d": lambda: _qvx.grid_2d_graph_simple(4, 5),
    "grid_nd": lambda: _qvx.grid_graph_native([3, 2, 2], [False, True, False]),
    "grid_1d": lambda: _qvx.grid_graph_native([4], [True]),
    "hexagonal": lambda: _qvx.hexagonal_lattice_graph_simple(2, 3),
    "triangular": lambda: _qvx.triangular_lattice_graph_simple(3, 4),
    "kneser": lambda: _qvx.kneser_graph_native(5, 2),
}


def outcome(G, use):
    try:
        r = FIRST_USES[use](G)
    except Exception as e:
        return ("raised", type(e).__name__, str(e)), None
    return r, list(G)


def shape(r, mine):
    """A result as comparable values, and which of its node objects are the graph's own."""
    if hasattr(r, "nodes") and hasattr(r, "edges"):
        nodes = list(r)
        return ([typed(x) for x in nodes], [(typed(u), typed(v)) for u, v in r.edges()],
                [any(x is y for y in mine) for x in nodes], labels(nodes + [x for e in r.edges() for x in e]))
    if isinstance(r, list):
        flat = []
        for item in r:
            flat.extend(item if isinstance(item, tuple) else [item])
        return repr(r), [any(x is y for y in mine) for x in flat if isinstance(x, tuple)]
    return repr(r)


@pytest.mark.parametrize("use", sorted(FIRST_USES))
@pytest.mark.parametrize("build", sorted(FIRST_BUILDS))
def test_each_first_use_as_on_a_graph_shown_at_once(build, use, hooks):
    late, early = FIRST_BUILDS[build](), FIRST_BUILDS[build]()
    hooks.settle_display(early)
    assert hooks.display_fill_deferred(late)
    r_late, after_late = outcome(late, use)
    r_early, after_early = outcome(early, use)
    mine_late, mine_early = list(late), list(early)
    assert shape(r_late, mine_late) == shape(r_early, mine_early)
    assert picture(late, []) == picture(early, [])


@pytest.mark.parametrize(
    "build,expected",
    [
        (lambda: _qvx.grid_2d_graph_simple(300, 3), [(i, j) for i in range(300) for j in range(3)]),
        (lambda: _qvx.grid_graph_native([2, 280], [False, True]), [(j, i) for i in range(2) for j in range(280)]),
        (lambda: _qvx.grid_graph_native([5], [False]), list(range(5))),
        (lambda: _qvx.triangular_lattice_graph_simple(1, 600), [(i, j) for i in range(301) for j in range(2)]),
        (lambda: _qvx.kneser_graph_native(5, 2), [(a, b) for a in range(5) for b in range(a + 1, 5)]),
    ],
)
def test_late_display_objects_are_the_builders_own(build, expected, hooks):
    G = build()
    assert hooks.display_fill_deferred(G)
    nodes = list(G)
    assert sorted(nodes) == sorted(expected)
    shape = type(expected[0])
    assert all(type(x) is shape for x in nodes)
    if shape is tuple:
        assert all(type(c) is int for x in nodes for c in x)
        assert not any(gc.is_tracked(x) for x in nodes)
        # one int object per coordinate value, shared by the tuples holding it
        by_value = {}
        assert all(by_value.setdefault(c, c) is c for x in nodes for c in x)
    assert all(G.has_node(tuple(list(x)) if shape is tuple else x) for x in expected)
    assert list(G) == nodes and all(a is b for a, b in zip(G, nodes))


# ---- kernel stores shown through their names (the named generators, products, line graphs) ----


def key_texts(rng):
    """Texts of the forms a kernel names nodes by, written right and a little wrong."""
    def num():
        v = rng.choice([0, 1, 7, 10, 255, 2**31, 2**63 - 1, -(2**63), -5, 10**19, -(10**19)])
        t = str(v)
        return rng.choice([t, t, t, "0" + t, "+" + t, "-0", t + " ", "1_0"])
    out = []
    for _ in range(400):
        kind = rng.randrange(4)
        if kind == 0:
            out.append(num())
        elif kind == 1:
            items = [num() for _ in range(rng.randrange(0, 4))]
            sep = rng.choice([", ", ", ", ",", " ,"])
            body = sep.join(items) + ("," if len(items) == 1 and rng.random() < 0.8 else "")
            out.append("(" + body + ")" + rng.choice(["", "", " "]))
        elif kind == 2:
            text = "".join(rng.choice("ab,0:( é€") for _ in range(rng.randrange(0, 6)))
            n = len(text.encode()) + rng.choice([0, 0, 0, 1, -1])
            out.append(f"str:{rng.choice(['', '0'] if n else [''])}{n}:{text}")
        else:
            out.append("".join(rng.choice("0123(), -str:") for _ in range(rng.randrange(0, 8))))
    return out


def test_names_kept_as_keys_are_told_from_their_text_alone(hooks):
    rng = random.Random(1380)
    kept = 0
    for text in key_texts(rng) + ["0", "-1", "(0, 1)", "(5,)", "(-3, 4, 5)", "str:3:0,1", "str:0:"]:
        raw = text.encode()
        own, key = hooks.decoded_key_round_trip(raw)
        # Claimed only where the decoded object's key is the text itself.
        assert not own or key == raw, text
        kept += own
        plain = (text.lstrip("-").isdigit() and str(int(text)) == text and -(2**63) <= int(text) < 2**63)
        if plain:
            assert own, text
    assert kept > 40


NAMED_BUILDS = {
    "grid_2d_graph": lambda: _qvx.grid_2d_graph(4, 5),
    "grid_graph": lambda: _qvx.grid_graph([3, 2, 2]),
    "kneser_graph": lambda: _qvx.kneser_graph(6, 2),
    "line_graph": lambda: _qvx.line_graph(_qvx.cycle_graph(7)),
    "line_graph_of_grid": lambda: _qvx.line_graph(_qvx.grid_2d_graph_simple(3, 3)),
    "cartesian_product": lambda: _qvx.cartesian_product(_qvx.path_graph(3), _qvx.cycle_graph(4)),
    "tensor_product": lambda: _qvx.tensor_product(_qvx.path_graph(4), _qvx.path_graph(3)),
}


@pytest.mark.parametrize("use", sorted(FIRST_USES))
@pytest.mark.parametrize("build", sorted(NAMED_BUILDS))
def test_kernel_store_first_use_as_on_a_graph_shown_at_once(build, use, hooks):
    late, early = NAMED_BUILDS[build](), NAMED_BUILDS[build]()
    hooks.settle_display(early)
    r_late, _ = outcome(late, use)
    r_early, _ = outcome(early, use)
    assert shape(r_late, list(late)) == shape(r_early, list(early))
    # the decoded tuples are made tracked, and a collection pass may untrack them at any time
    untimed = lambda G: {k: v for k, v in picture(G, []).items() if k != "tracked"}
    assert untimed(late) == untimed(early)


@pytest.mark.parametrize("build", ["grid_2d_graph", "grid_graph", "kneser_graph"])
def test_kernel_store_names_wait_for_the_first_use(build, hooks):
    G = NAMED_BUILDS[build]()
    assert hooks.display_fill_deferred(G)
    nodes = list(G)
    assert not hooks.display_fill_deferred(G)
    assert all(type(x) in (int, str, tuple) for x in nodes)
    assert all(G.has_node(x) and x in G for x in nodes)
    assert len(set(nodes)) == G.number_of_nodes()


@pytest.mark.parametrize("settle_target,settle_source", [(False, False), (False, True), (True, False)])
def test_reinitialised_and_restored_graphs_as_when_shown_at_once(settle_target, settle_source, hooks):
    # The deferred objects go with the contents: __init__ over an existing graph and __setstate__
    # leave the graph as they leave its twin whose objects were made at once.
    def view(G):
        return [typed(x) for x in G], [(typed(u), typed(v)) for u, v in G.edges()], repr(G.nodes)

    def run(settle_target, settle_source):
        G, H = _qvx.grid_2d_graph_simple(3, 3), _qvx.hexagonal_lattice_graph_simple(1, 2)
        R, S = _qvx.grid_2d_graph_simple(2, 2), _qvx.triangular_lattice_graph_simple(1, 2)
        for target in (G, R):
            if settle_target:
                hooks.settle_display(target)
        for source in (H, S):
            if settle_source:
                hooks.settle_display(source)
        R.__setstate__(S.__getstate__())
        G.__init__(H)
        given = list(S)
        return view(G), view(R), [type(x) is tuple for x in R], [any(x is y for y in given) for x in R]

    assert run(settle_target, settle_source) == run(True, True)
