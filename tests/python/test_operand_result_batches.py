"""A kernel's store handed back over its operands' objects (the set operators' general path, the
Kuratowski subgraph) is built in one batch. It must be what adding the store's nodes one by one and
then its edges one by one makes of it: the graph_from_native_with_operands_per_item hook is that
rebuild, and both are held against each other on seeded tables of stores and operands of the four
classes. Compared: nodes and their objects (identity where an operand holds one), edges in order
and stored orientation, every row's order, node and edge dicts, the structural revision, the
decision log without its clocks and the posterior."""

import io
import json
import os
import random
import subprocess
import sys
import textwrap

import pytest

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
EVERY_CLASS = [Graph, DiGraph, MultiGraph, MultiDiGraph]


def picture(G, hooks):
    state = G.__getstate__()
    policy = json.loads(state.pop("runtime_policy"))
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    b = io.BytesIO()  # each edge in its stored orientation
    if not G.is_multigraph():
        _qvx.write_edgelist(G, b)
    return {
        "state": state,
        "nodes": [(type(n), n) for n in G],
        "policy": policy,
        "revision": hooks.store_revision(G),
        "written": b.getvalue(),
        "edges": list(G.edges(keys=True, data=True)) if G.is_multigraph() else list(G.edges(data=True)),
        "node_dicts": [dict(G.nodes[n]) for n in G],
        "rows": [(n, list(G[n])) for n in G],
        "graph": dict(G.graph),
        "mode": G.mode,
    }


# Key texts of the kernel-made store: operand keys, keys whose decoded objects are keyed otherwise
# ("007", "+7", "0,1,2"), plain kernel-made ints, strs and int tuples.
KEY_POOL = ["1", "7", "007", "+7", "-0", "0", "9", "0,1,2", "str:1:a", "str:1:b", "('b', 1)", "(0, 1)",
            "(5,)", "x y", "str:2:é", "12"]


def operand(cls, rng):
    g = cls()
    names = rng.sample([1.0, "a", ("b", 1), 7, 0, "0,1,2", (0, 1), 12], rng.randint(0, 6))
    for n in names:
        g.add_node(n)
    for _ in range(rng.randint(0, 8)):
        if names:
            u, v = rng.choice(names), rng.choice(names)
            g.add_edge(u, v, w=rng.randint(0, 3)) if rng.random() < 0.5 else g.add_edge(u, v)
    if names and rng.random() < 0.5:
        g.nodes[names[0]]["c"] = 1
    return g


def description(rng):
    """(nodes, edges, removed) of a kernel-made store: some keys only reached through an edge, a
    few self-loops, repeated pairs (one edge), removed keys leaving holes."""
    keys = rng.sample(KEY_POOL, rng.randint(0, len(KEY_POOL)))
    listed = keys[: rng.randint(0, len(keys))]
    edges = []
    for _ in range(rng.randint(0, 3 * len(keys))):
        if keys:
            edges.append((rng.choice(keys), rng.choice(keys)))
    removed = rng.sample(keys, rng.randint(0, min(2, len(keys)))) if rng.random() < 0.3 else None
    return listed, edges, removed


@pytest.mark.parametrize("gcls", EVERY_CLASS, ids=lambda c: c.__name__)
@pytest.mark.parametrize("hcls", [Graph, MultiDiGraph], ids=lambda c: c.__name__)
def test_batch_equals_the_item_by_item_rebuild(hooks, gcls, hcls):
    rng = random.Random(f"{gcls.__name__} {hcls.__name__}")
    for i in range(60):
        g, h = operand(gcls, rng), operand(hcls, rng)
        nodes, edges, removed = description(rng)
        args = (g, h, nodes, edges) if removed is None else (g, h, nodes, edges, removed)
        before = picture(g, hooks)
        got = hooks.graph_from_native_with_operands(*args)
        want = hooks.graph_from_native_with_operands_per_item(*args)
        assert picture(got, hooks) == picture(want, hooks), (nodes, edges, removed)
        # An operand's node shows as the operand's own object (ints and strs may be made anew).
        held = list(g) + list(h)
        ids = {id(x) for x in held}
        assert all(id(a) in ids for a in got if type(a) not in (int, str) and (a in g or a in h))
        assert picture(g, hooks) == before


def test_past_the_ledger_retention(hooks):
    # More records than the log keeps (8192): the runs drop what retention drops.
    rng = random.Random(5)
    g = Graph()
    g.add_edges_from((rng.randrange(400), rng.randrange(400)) for _ in range(3000))
    nodes = [str(i) for i in rng.sample(range(6000), 6000)]
    edges = [(rng.choice(nodes), rng.choice(nodes)) for _ in range(9000)] + [("1", "1"), ("2", "2")]
    got = hooks.graph_from_native_with_operands(g, g, nodes, edges)
    want = hooks.graph_from_native_with_operands_per_item(g, g, nodes, edges)
    assert picture(got, hooks) == picture(want, hooks)
    assert len(got.decision_records()) < len(nodes) + len(edges)


def test_refusing_losses_refuse_as_add_edge_does(hooks):
    # A policy whose losses refuse every edge: the rebuild raised at the first edge; so must the batch.
    g = Graph()
    g.add_node(1)
    state = g.__getstate__()
    policy = json.loads(state["runtime_policy"])
    policy["loss_matrix"] = {"allow_false_negative": 100.0, "validate_cost": 100.0, "reject_false_positive": 0.0}
    state["runtime_policy"] = json.dumps(policy)
    g.__setstate__(state)
    errors = []
    for build in (hooks.graph_from_native_with_operands, hooks.graph_from_native_with_operands_per_item):
        with pytest.raises(Exception) as e:
            build(g, g, ["1", "2"], [("1", "2")])
        errors.append((type(e.value), str(e.value)))
    assert errors[0] == errors[1]
    assert list(g) == [1] and g.number_of_edges() == 0


def k33_subdivision(rng, per):
    g = Graph()
    n = 6
    for a in range(3):
        for b in range(3, 6):
            prev = a
            for _ in range(per - 1):
                g.add_edge(prev, n)
                prev, n = n, n + 1
            g.add_edge(prev, b)
    for _ in range(rng.randint(0, 10)):
        g.add_edge(rng.randrange(n), rng.randrange(n))
    return g


def keyed(G):
    rows = G.__getstate__()["adj_rows"]
    keys = [k for k, _ in rows]
    seen, walk = set(), []
    for k, row in rows:
        walk += [(k, j) for j in row if j not in seen]
        seen.add(k)
    return keys, walk


@pytest.mark.parametrize("cls", EVERY_CLASS, ids=lambda c: c.__name__)
def test_kuratowski_subgraph_is_the_rebuild_of_its_store(hooks, cls):
    rng = random.Random(cls.__name__)
    for _ in range(15):
        base = k33_subdivision(rng, rng.randint(1, 4))
        g = cls()
        g.add_edges_from(base.edges())
        if g.is_multigraph():
            g.add_edges_from(list(base.edges())[:3])  # parallel edges
        k = _qvx.kuratowski_subgraph(g)
        if k is None:
            continue
        keys, walk = keyed(k)
        want = hooks.graph_from_native_with_operands_per_item(g, g, keys, walk)
        assert picture(k, hooks) == picture(want, hooks)
        own = list(g)
        assert {id(n) for n in k} <= {id(n) for n in own}  # the argument's own objects


FAILING_DICT_CLASS = """
    import sys
    sys.path.insert(0, {tests!r})
    from hooks import load_hooks
    import quorvex._qvx as q

    class Slotted(dict):
        __slots__ = ()

    hooks = load_hooks()  # a dict of the hook functions
    g = q.Graph()
    g.add_edge(("node", 1), 2)
    q._set_edge_attr_dict_class(Slotted)
    for name in ("graph_from_native_with_operands", "graph_from_native_with_operands_per_item"):
        try:
            hooks[name](g, g, ["('node', 1)", "2"], [("('node', 1)", "2")])
            print("built")
        except AttributeError as e:
            print("refused")
"""


def test_a_failing_edge_dict_class_fails_the_build(hooks):
    tests = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    script = textwrap.dedent(FAILING_DICT_CLASS).format(tests=tests)
    r = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True)
    assert r.stdout.splitlines() == ["refused", "refused"], r.stderr
