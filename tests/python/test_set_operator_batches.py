"""The set operators build their result in one batch straight from the two operands. Each result
must be what the rebuild of the intermediate store makes of it, node by node and edge by edge: the
intermediate store is written down here in plain Python from the operands' keys and rows (which
nodes, in which order, and the list of edge insertions), and handed to the rebuild itself (the
graph_from_native_with_operands hook); the kernels' own path (the set_operator_by_kernel hook) must
give it too. The results must agree on the nodes and their objects, the edges in order and in their
stored orientation, every row's order, the attribute dicts, the structural revision and the decision
log with the posterior; and on nodes, edges and rows with the definition's own simulation of the two
builds. Directed operands: arcs, successor and predecessor rows, against the definition and the
kernels' path."""
import io
import json
import os
import random
import subprocess
import sys
import textwrap

import pytest

from quorvex import _qvx

Graph, DiGraph = _qvx.Graph, _qvx.DiGraph
SET_OPS = ["union", "compose", "difference", "intersection", "symmetric_difference"]


class Shown:
    """A node keyed by its repr; changing `text` after it was added makes its key another text."""

    def __init__(self, text):
        self.text = text

    def __repr__(self):
        return self.text

    def __hash__(self):
        return hash(self.text)

    def __eq__(self, other):
        return isinstance(other, Shown) and other.text == self.text


# ---- the definition ----


def keyed(G):
    """G's node keys in node order, each key's row (keys, row order) and G's object for it."""
    rows = G.__getstate__()["adj_rows"]
    keys = [k for k, _ in rows]
    return keys, dict(rows), dict(zip(keys, list(G)))


def walk(order, rows):
    """The canonical walk: node by node, each row in row order, an edge from its endpoint met first."""
    seen, out = set(), []
    for k in order:
        for j in rows[k]:
            if j not in seen:
                out.append((k, j))
        seen.add(k)
    return out


def inserted(order, pairs):
    """The rows a store has after the nodes of `order` and then the edges of `pairs`, in turn."""
    rows = {k: [] for k in order}
    have = set()
    for a, b in pairs:
        if frozenset((a, b)) in have:
            continue
        have.add(frozenset((a, b)))
        rows[a].append(b)
        if a != b:
            rows[b].append(a)
    return rows


def intermediate(op, g, h):
    """The intermediate store of each operator: its nodes in order and its edge insertions."""
    gk, grows, _ = keyed(g)
    hk, hrows, _ = keyed(h)
    ge, he = walk(gk, grows), walk(hk, hrows)
    gs, hs = set(gk), set(hk)
    in_g = {frozenset(e) for e in ge}
    in_h = {frozenset(e) for e in he}
    g_then_h = gk + [k for k in hk if k not in gs]
    return {
        "union": (g_then_h, ge + [e for e in he if frozenset(e) not in in_g]),
        "compose": (hk + [k for k in gk if k not in hs], he + ge),
        "difference": (gk, [e for e in ge if frozenset(e) not in in_h]),
        "intersection": ([k for k in gk if k in hs], [e for e in ge if frozenset(e) in in_h]),
        "symmetric_difference": (
            g_then_h,
            [e for e in ge if frozenset(e) not in in_h] + [e for e in he if frozenset(e) not in in_g],
        ),
    }[op]


def expected_shape(op, g, h):
    """Nodes (keys), edges (keys, in order) and rows of the result, by simulating both builds."""
    order, pairs = intermediate(op, g, h)
    rebuilt = inserted(order, walk(order, inserted(order, pairs)))
    return order, walk(order, rebuilt), [(k, rebuilt[k]) for k in order]


# ---- pictures ----


def written(G):
    b = io.BytesIO()  # the edge list shows each edge in its stored orientation
    _qvx.write_edgelist(G, b)
    return b.getvalue().decode()


def picture(G, hooks):
    state = G.__getstate__()
    policy = json.loads(state.pop("runtime_policy"))
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    return {
        "state": state,
        "types": [type(n) for n in G],
        "policy": policy,
        "revision": hooks.store_revision(G),
        "written": written(G),
        "edges": list(G.edges(data=True)),
        "node_dicts": [G.nodes[n] for n in G],
        "rows": [(n, list(G[n])) for n in G],
        "graph": dict(G.graph),
        "mode": G.mode,
    }


def check(op, g, h, hooks):
    r = getattr(_qvx, op)(g, h)
    order, pairs = intermediate(op, g, h)
    old = hooks.graph_from_native_with_operands(g, h, order, pairs)
    assert picture(r, hooks) == picture(old, hooks)
    assert picture(r, hooks) == picture(hooks.set_operator_by_kernel(op, g, h), hooks)
    keys, edges, rows = expected_shape(op, g, h)
    rk, rrows, robjs = keyed(r)
    assert rk == keys and walk(rk, rrows) == edges and [(k, rrows[k]) for k in rk] == rows
    _, _, gobj = keyed(g)
    _, _, hobj = keyed(h)
    for k in rk:
        want = gobj[k] if k in gobj else hobj[k]
        # The operands' own objects; ints may be made anew from the key.
        assert robjs[k] is want or (type(want) is int and robjs[k] == want)
    return r


# ---- operands ----

NAME_POOLS = {
    "int": list(range(12)),
    "str": ["a", "b", "c", "10", "9", "", "a b", "é"],
    "tuple": [(0, 1), (1, 0), (0, "a"), ((1,), 2), ()],
    "mixed": [0, 1, 2, 7, -3, 10**20, "0", "x", (0, 1), 1.5, (1.0, 0)],
}


def twin(x):
    """An object of the same key that is another object (1.0 for 1, a new tuple or str)."""
    if type(x) is int and abs(x) < 2**53:
        return float(x)
    if type(x) is tuple:
        return tuple(twin(v) for v in x) if x else tuple([])
    if type(x) is str:
        return "".join(["", x])[:] + ""
    return x


def operand(rng, pool, holes, twins=False):
    g = Graph()
    names = rng.sample(pool, rng.randint(0, len(pool)))
    if twins:
        names = [twin(n) if rng.random() < 0.5 else n for n in names]
    for n in names:
        g.add_node(n)  # add_nodes_from would read a 2-tuple as (node, data)
    for _ in range(rng.randint(0, 3 * len(pool))):
        if names:
            u, v = rng.choice(names), rng.choice(names)
            if rng.random() < 0.3:
                g.add_edge(u, v, w=rng.randint(0, 3))
            else:
                g.add_edge(u, v)
    for n in rng.sample(names, min(len(names), 2)):
        g.nodes[n]["c"] = 1
    g.graph["name"] = "operand"
    if holes and names:
        for n in rng.sample(names, rng.randint(1, max(1, len(names) // 3))):
            g.remove_node(n)
        # A removed name added again lands at the end.
        if rng.random() < 0.5:
            g.add_edge(rng.choice(pool), rng.choice(pool))
    return g


def integer_operand(rng, n, holes):
    """Nodes 0 .. n-1 added in order (each name in its own slot), random edges."""
    g = Graph()
    g.add_nodes_from(range(n))
    for _ in range(rng.randint(0, 3 * n)):
        g.add_edge(rng.randrange(n), rng.randrange(n))
    if holes and n:
        g.remove_node(rng.randrange(n))
    return g


@pytest.mark.parametrize("op", SET_OPS)
@pytest.mark.parametrize("pool", sorted(NAME_POOLS))
def test_batch_result_equals_the_rebuild(op, pool, hooks):
    rng = random.Random(f"{op} {pool}")
    for i in range(40):
        g = operand(rng, NAME_POOLS[pool], holes=i % 3 == 1)
        h = operand(rng, NAME_POOLS[pool], holes=i % 3 == 2, twins=i % 2 == 0)
        check(op, g, h, hooks)
        if i % 8 == 0:
            check(op, g, g, hooks)  # one graph as both operands


@pytest.mark.parametrize("op", SET_OPS)
def test_integer_operands_in_their_own_slots(op, hooks):
    rng = random.Random(op)
    for i in range(30):
        g = integer_operand(rng, rng.randint(0, 15), holes=i % 4 == 1)
        h = integer_operand(rng, rng.randint(0, 15), holes=i % 4 == 2)
        if i % 5 == 0:
            h = operand(rng, NAME_POOLS["mixed"], holes=False)  # one table of integers only
        check(op, g, h, hooks)
        check(op, h, g, hooks)


@pytest.mark.parametrize("op", SET_OPS)
def test_large_operands(op, hooks):
    # Past the sizes where the edge index is built in bulk and the log's retention (8192 records).
    rng = random.Random(op)
    n = 3000
    g, h = Graph(), Graph()
    g.add_nodes_from(range(n))
    g.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(6000))
    h.add_nodes_from(rng.sample(range(n + 500), n))
    h.add_edges_from((rng.randrange(n + 500), rng.randrange(n + 500)) for _ in range(6000))
    h.add_edges_from(list(g.edges())[::3])
    r = check(op, g, h, hooks)
    assert r.number_of_edges() > 0


@pytest.mark.parametrize("op", SET_OPS)
def test_a_node_keyed_otherwise_than_its_object_is_renamed_as_before(op, hooks):
    a, b = Shown("p"), Shown("q")
    g = Graph()
    g.add_edges_from([(a, b), (b, 1)])
    h = Graph()
    h.add_edges_from([(Shown("p"), 2), (1, b)])
    a.text = "q"  # a's object now names the other node's key
    b.text = "zz"
    r = getattr(_qvx, op)(g, h)
    order, pairs = intermediate(op, g, h)
    assert picture(r, hooks) == picture(hooks.graph_from_native_with_operands(g, h, order, pairs), hooks)
    # Renamed: "p" shows as the str of its text (its object's key "q" is another node's), "q" as b.
    assert keyed(r)[0] != order and list(r)[0] == "p" and b in list(r)


class Failing:
    def __init__(self):
        self.armed = False

    def __repr__(self):
        if self.armed:
            raise ValueError("no text")
        return "failing"

    def __hash__(self):
        return 7

    def __eq__(self, other):
        return other is self


@pytest.mark.parametrize("op", ["union", "compose", "symmetric_difference"])
def test_a_failing_node_text_raises_and_changes_nothing(op):
    f = Failing()
    g, h = Graph(), Graph()
    g.add_edge(1, 2)
    h.add_edge(f, 1)
    f.armed = True
    before = (list(g.edges), list(h.edges), h.__getstate__()["adj_rows"])
    with pytest.raises(ValueError, match="no text"):
        getattr(_qvx, op)(g, h)
    assert (list(g.edges), list(h.edges), h.__getstate__()["adj_rows"]) == before


def test_results_have_fresh_empty_dicts_that_stay_theirs():
    g, h = Graph(), Graph()
    g.add_edge(1, 2, w=1)
    h.add_edge(2, 3, w=2)
    r = _qvx.union(g, h)
    d = r[1][2]
    assert d == {} and d is r.edges[1, 2] and d is r[2][1]
    d["x"] = 5
    r.nodes[3]["y"] = 1
    assert list(r.edges(data=True)) == [(1, 2, {"x": 5}), (2, 3, {})]
    assert list(r.nodes(data=True)) == [(1, {}), (2, {}), (3, {"y": 1})]
    assert g[1][2] == {"w": 1} and h[2][3] == {"w": 2} and "y" not in h.nodes[3]


FAILING_DICT_CLASS = """
    import gc, sys
    import quorvex._qvx as q

    class Slotted(dict):
        __slots__ = ()

    g = q.Graph()
    obj = ("node", 1)
    g.add_edge(obj, 2)
    h = q.Graph()
    h.add_edge(2, 3)
    q._set_edge_attr_dict_class(Slotted)
    gc.collect()
    before = sys.getrefcount(obj)
    try:
        q.{op}(g, h)
    except AttributeError:
        print("refused")
    gc.collect()
    print(sys.getrefcount(obj) - before, len(g), g.number_of_edges(), len(h))
"""


@pytest.mark.parametrize("op", ["union", "difference"])
def test_a_failing_edge_dict_class_fails_the_call_and_leaves_nothing(op):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    script = textwrap.dedent(FAILING_DICT_CLASS).format(op=op)
    r = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True)
    assert r.stdout.splitlines() == ["refused", "0 2 1 2"], r.stderr


# ---- directed operands ----


def keyed_directed(G):
    st = G.__getstate__()
    keys = [k for k, _ in st["succ_rows"]]
    return keys, dict(st["succ_rows"]), dict(zip(keys, list(G)))


def directed_expected(op, g, h):
    """Nodes (keys) and arcs (keys, insertion order) of the directed result."""
    gk, gsucc, _ = keyed_directed(g)
    hk, hsucc, _ = keyed_directed(h)
    ga = [(u, v) for u in gk for v in gsucc[u]]
    ha = [(u, v) for u in hk for v in hsucc[u]]
    gs, hs, in_g, in_h = set(gk), set(hk), set(ga), set(ha)
    g_then_h = gk + [k for k in hk if k not in gs]
    return {
        "union": (g_then_h, ga + [a for a in ha if a not in in_g]),
        "compose": (hk + [k for k in gk if k not in hs], ha + [a for a in ga if a not in in_h]),
        "difference": (gk, [a for a in ga if a not in in_h]),
        "intersection": ([k for k in gk if k in hs], [a for a in ga if a in in_h]),
        "symmetric_difference": (g_then_h, [a for a in ga if a not in in_h] + [a for a in ha if a not in in_g]),
    }[op]


def directed_operand(rng, pool, holes, twins=False):
    g = DiGraph()
    names = rng.sample(pool, rng.randint(0, len(pool)))
    if twins:
        names = [twin(n) if rng.random() < 0.5 else n for n in names]
    for n in names:
        g.add_node(n)
    for _ in range(rng.randint(0, 3 * len(pool))):
        if names:
            u, v = rng.choice(names), rng.choice(names)
            g.add_edge(u, v, w=1) if rng.random() < 0.3 else g.add_edge(u, v)
            if rng.random() < 0.2:
                g.add_edge(v, u)
    if holes and names:
        for n in rng.sample(names, rng.randint(1, max(1, len(names) // 3))):
            g.remove_node(n)
        if rng.random() < 0.5:
            g.add_edge(rng.choice(pool), rng.choice(pool))
    return g


def directed_picture(G, hooks):
    p = picture(G, hooks)
    p["pred"] = [(n, list(G.pred[n])) for n in G]
    return p


def check_directed(op, g, h, hooks):
    r = getattr(_qvx, op)(g, h)
    assert type(r) is DiGraph
    assert directed_picture(r, hooks) == directed_picture(hooks.set_operator_by_kernel(op, g, h), hooks)
    order, arcs = directed_expected(op, g, h)
    rk, rsucc, robjs = keyed_directed(r)
    pred = {k: [] for k in order}
    for u, v in arcs:
        pred[v].append(u)
    rpred = dict(r.__getstate__()["pred_rows"])
    assert rk == order
    assert [(u, v) for u in rk for v in rsucc[u]] == sorted(arcs, key=lambda a: order.index(a[0]))
    assert all(rpred[k] == pred[k] for k in rk)
    _, _, gobj = keyed_directed(g)
    _, _, hobj = keyed_directed(h)
    for k in rk:
        want = gobj[k] if k in gobj else hobj[k]
        assert robjs[k] is want or (type(want) is int and robjs[k] == want)
    # g's records, then one batch record for the nodes and one for the arcs (when there are any).
    tail = [x["operation"] for x in r.decision_records()][len(g.decision_records()) :]
    assert tail == ["extend_nodes_unrecorded"] * (len(order) > 0) + ["extend_edges_unrecorded"] * (len(arcs) > 0)


@pytest.mark.parametrize("op", SET_OPS)
@pytest.mark.parametrize("pool", sorted(NAME_POOLS))
def test_directed_batch_result_equals_the_kernels(op, pool, hooks):
    rng = random.Random(f"directed {op} {pool}")
    for i in range(30):
        g = directed_operand(rng, NAME_POOLS[pool], holes=i % 3 == 1)
        h = directed_operand(rng, NAME_POOLS[pool], holes=i % 3 == 2, twins=i % 2 == 0)
        if i % 4 == 0:
            # The same pairs in other directions, where reading arcs as edges goes wrong.
            h = DiGraph()
            h.add_nodes_from(g)
            h.add_edges_from((v, u) if rng.random() < 0.5 else (u, v) for u, v in g.edges())
        check_directed(op, g, h, hooks)
        if i % 8 == 0:
            check_directed(op, g, g, hooks)


@pytest.mark.parametrize("op", SET_OPS)
def test_directed_integer_and_large_operands(op, hooks):
    rng = random.Random(f"directed {op}")
    for n in (0, 1, 7, 3000):
        g, h = DiGraph(), DiGraph()
        g.add_nodes_from(range(n))
        h.add_nodes_from(range(n + n // 5))
        m = 2 * n
        g.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(m) if n)
        h.add_edges_from((rng.randrange(n + n // 5), rng.randrange(n + n // 5)) for _ in range(m) if n)
        h.add_edges_from(list(g.edges())[::3])
        check_directed(op, g, h, hooks)
        check_directed(op, h, g, hooks)
