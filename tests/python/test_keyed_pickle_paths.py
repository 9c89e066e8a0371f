"""Pickling of the keyed classes through their one-pass paths, each held against the path it
shortcuts: pickles made by the earlier writer still load as they did, the state written now is
what the public protocol shows (edges with display keys and row objects, rows over one text per
node), and a restore that takes the edge list whole, skips the row lists or reads them by slot gives
what the item-by-item restore gives, for a table of graphs and of row lists (those the general
reading refuses fail with its errors)."""

import pickle
import random
import re

import pytest

from node_helpers import typed
from quorvex import _qvx
from state_helpers import check_earlier_pickles, sharing

MultiGraph, MultiDiGraph = _qvx.MultiGraph, _qvx.MultiDiGraph


def _keyed(cls):
    G = cls()
    G.add_nodes_from([("z", {"c": 1}), 3, 1, (0, 1)])
    G.add_edge(3, 1, w=1.5)
    G.add_edge(3, 1)
    G.add_edge(3, 1, tags=[1, 2])
    G.remove_edge(3, 1, key=1)  # keys 0 and 2 stay
    G.add_edge(3, 1, key="x", note="s")
    G.add_edge(1, "z")
    G.add_edge(2, 1.0)  # 2's row shows 1.0
    G.add_edge(2, 2, key=7)
    G.add_edge((0, 1), "z", key=(5, "k"))
    G.add_edge("a", "b")
    G.remove_node("a")  # a hole in the node table
    G.add_edge("b", 3)
    G.add_edge(1, 3)  # the pair (1, 3) again, from the other side
    shared = [9]
    G.add_edge("z", 3, tags=shared)
    G.add_edge("z", "b", tags=shared)
    G.get_edge_data(3, 1, 0)["w"] = 2.5  # an edit the store has not seen yet
    G.graph["name"] = "g"
    return G


def keyed_multigraph():
    return _keyed(MultiGraph)


def keyed_multidigraph():
    G = _keyed(MultiDiGraph)
    G.add_edge(1, 3, key=4)
    return G


def _ints(cls, walked):
    G = cls()
    G.add_nodes_from(range(16))
    G.add_edges_from([(i, (3 * i + 1) % 16) for i in range(16)] + [((7 * i + 2) % 16, i) for i in range(16)])
    G.add_edges_from([(i, (3 * i + 1) % 16, {"w": i}) for i in range(8)])
    G.add_edge(4, 4)
    G.remove_edge(5, 0, key=0)
    if walked:
        for _ in G.edges(data=True):
            pass
        G.get_edge_data(0, 1, 1)["w"] = -1
    return G


def int_multigraph():
    return _ints(MultiGraph, False)


def int_multidigraph():
    return _ints(MultiDiGraph, False)


def walked_multigraph():
    return _ints(MultiGraph, True)


def walked_multidigraph():
    return _ints(MultiDiGraph, True)


BUILDERS = [keyed_multigraph, keyed_multidigraph, int_multigraph, int_multidigraph, walked_multigraph,
            walked_multidigraph]

# pickle.dumps([b() for b in BUILDERS], protocol), zlib-compressed and in base64, as the writer
# before the one-pass paths made it.
OLD_PICKLES = {
    4: (
        "eNrtXU1vG7sV1Yy+bcnqJgi6KOqqQJGHpxoaSf6E63ZRwEiF7rp4QGsIY4nWjCNrVM3IcV5goG/jbmbXee2f6Kab/Cltug+QlLwc"
        "zockJ3mB/VDHxwGYS17ykjxzoijhucO/5b7/U1bLiJ+T4Jlf/OvMmV6yq8Bf++Ns5NnHU3NiBf8IvvouuObu3IUzYIFfcL2p3fcC"
        "f2M6G3v2BetNnJHdfxV8c/XzTOZ1XfSqH9Rlr3qjbo5GzsuR7Xr1gz+fNOoD1rdd2xn3Rs6wfvC6PmV9ZzpwufN13XN7s7F91bvg"
        "VWN3f7fT2W3v7xjN/UbdmbCp6fFxPLQ5GPTGYpbG8mR91UfMyhvscd+5mPCRp/bI9l71JlPn1JR2/aC51WzUZVhzJOKY0+GFPd5k"
        "VxPW99hgc+S47qZzyaabrylg42w2GvUuzZE9MD3WODPtUa/PO7HBNZ+LXdoDNu4z2otrD3lQHlOslE/L2BXHwB4PeUfn1GUc6IGI"
        "NBPznpkjV2yHY9Ib2S/YyLYcZ9CjpdUPft3eal43EiFNz5u6vb7D8V8Vzbg9ksEjnYhYgPpOoG4CakANqD8MNRsM7wTqvfvHWiy1"
        "94K9+oGotBbwpTAC5M/6kF6MNmJnXs+ceU5/yvhOBp9BAGOrtZ2KObWH1p0EfaRkMO6UDC2Q4SGToXWnZGiDDA+ZDG2QAWTAdwaQ"
        "4WGRwZvOwAVwAVwAF+6dC58QE1TA94XHTobOnZKhAzLgkwGfDCDDF0yGE/5YmGdP+cDoXLlJbaY95o19c2L26RnuGfut60Z94rge"
        "m9rOVBxFf+yhb++nfvY6jXrfGZ+ph9fc2m3vqKUTOULID4yda7Fy1+1dmJxyV2Iy4kWPttUbsyHvf8ljGE06UlJM4QHEuXlrm86Z"
        "2DlnVziEL9yWQ3b4iOvrwM+LcyI3EAf52rcBb9D6QVdzb4Ju9jrgpWb9hJcZKnVpd7WbQFi+dkq/Mz8v6EJBnvEBFdHdC55ZT7iZ"
        "97UXgejPG7pZ4eNz5DxzKLp3y6YrOj6V7dam9QtR72rdLPXTXgbHv8uR0iATOXTR8YQqOlOtvnYlFp8bOx7j49wg6p5VUz8NlyXG"
        "KVPnv4rC5HsYkm6BgpgXIsgwcP2SOTjvTZ2XEqEi/6N/YBx8K+EyAr/wrNnYNL7induB8p4GjO/3iHexDuO2eKzwHgrvUdzmay3R"
        "7mtNHpr7j2m0dSza1BwniRjmTWK6hVhMPJF1se7JK/FJIJZuHVuHN8Hxb/8rsbwJzNlpQrhRIeHG7xekG1YhUm1YpW/+/UvINCDT"
        "wIE2oAbUgBrfje/qu7HrzKZ9dtffjj2OH8O/lR6gUgN8gFgDfIBeA3zA9wfwAXy4Hz78wPPZB0+HVgt0wMcDPh7w8QA6/J/QAXIe"
        "/GWBTwfwAXwAH8AH8AF8wNnFvfPhfqVeu58s7dq7f2mXtSaEQRVubKQFXQMSdA1I0MVL6wmVT0XJrJ8KEZdVkQIsobNSGq2KEFCR"
        "RuuCtFXZrkb1X6UVWqJ5WaHFW62vI32WtSXVWaQUG0SCr9jMSVOPBEvKKfVag1BcZv1Mmk/VaGZ1+NQ71q7rl91Zv79auRWLpSKp"
        "lnVohqqsuKd1JJzPP0ePZR2ZQoRVnhDPVq7hMIqj1GJxgFg3llSL0ezxeqxjM7WY9ApSS2N+hdBI68EicP8u1GBWdpXo659fQ/QF"
        "eQygBtSAGlADakANqAE1oAbUgBpQA2pADagBNaAG1IAaUD8eqNmVx8YD8b/pTJ4aur2Xtmf15ApmY/lf4HRQ9QAexanp9S3axgcy"
        "FFpIG8QLfXHuDjKADCADyAAygAwgA8gAMoAMIAPIADJ80WR4tPnDj/rVne12c3dnvxWVi/LunVZnpby7tfMjybuFAps03W9IzS3K"
        "LJU5KvNUFqgsUlmiskzlGpXrVFaorFK5QWVNlKEeXLzzs5ux3ggJtjA1ofvuSsF3ppsP6/mwrsdddbE0qerOqVZhygFa+JLOcuwq"
        "qwF6t6hahSkH6DRgPZ5hjZTfkSl7ZUPJeUG5hCldhdBVjF1FNWM1XmI1WmKOBmzELmGGA3Jxa4WDEJr52CzE8xSiPRRdOaAQjy2o"
        "iKUYiiqvRDtLmZoaVo5ba8pc5wuMzFrSjHZZjbcSdpCy+T2hMn8utenadiDl5iQ9f+5rncDX9kmMfkzvPt0NfN0wAut5pF7XjSbv"
        "sxOc61omI1rfyVC60RZ9O7xBtL6VAXWjxW3ecF7U6BpZ64gGkkM062HzMXUgLb6v7ZF0/r2K2aQFvedt50/UWOtQ9BQ+qfTXje2A"
        "vLLZoOZjWhD5ZHNLBrbe0myyrU1t71Todti1E8jdGnI87YqsCIQwtkFvYp2dWn9Zpaz/D5T1OH8D1IAaUANqQA2oATWgBtSAGlAD"
        "akANqAE1oAbUgBpQA2oo66Gsh/wBLzGDHAZ8AB/AB/ABfAAfwAfwAXwAH8AH8AF8wI1deKn+F/ES9Qcjuj//jZbJCN29MrLKyCkj"
        "r4yCMorKKCmjrIw1Zawro6KMqjI2lFELjZRCn9pWi/T1hJfE+Knakh4/8pIOP1VLSvF51IQ3211bqKUF+clIOaFDT9WSgvuckLEn"
        "vMn15sXuEgkHJLiPvAWREZCqJZX/hW4l4S0KEX6qlpToF1ORSilUSqmdllNRy6knQdr8RK2UqK2nnsp6qmcltatKaqXVVJRqCskN"
        "HidZSyJXS6FaS/SUGQDfxRkACfX/O+u90v2TKn9B85/S+69W+y8I/Rc1/rHCn7T2SuIfq/uXhf23y/rTiv4lPf/tav5FIX9Cw2/9"
        "KwLmbTItIgZmIRmCZl1OhEiispwBcUv+QwqYWzIfFpIeFoG5JdthOddhBTC3ZDhEyQ24NgBHoIAaUANqQA2oATWgBtSAGlADakAN"
        "qAE1oAbUgBpQA2pAjeQGJDcguQHvdoTyCGQAGUAGkAFkABlABpABZAAZQAaQAWTAtQG4NgDXBvxYGQxzlcEwVxkMc5XBMFcZDHOV"
        "wTBXGQxzlcEwVxkMc5XBMFcZDHOVwTBXGQxzlcEwVxkM8+UMhusglb7wh/f85/ZrBlRvXbiizIbYXEprUK6yGkDpDbG5dM2AdNE1"
        "A7G5dM2AdK28ZkC5imrGarzEldcMSNeGdEXZD9KkpABp5mOzEM+z8poBNbagIpZiKCiVQO0sZWpqWDlurSmTrhlQZi1pRrusxlsJ"
        "OyxdM7Cgpl9MNFh1w8Atyvq7umIglYCAOwZwgoTDOkANqAE1oAbUgBpQA2pADagBNaAG1IAaUANqQA2oATWghgwfMnxoJfDOR/AB"
        "fAAfwAfwAXwAH8AH8AF8AB/AB/ABfIA8H3cMQKH/EYX+929yGfpJS/V9PZTqh0ZWGTll5JVRUEZRGSVllJWxpox1ZVSUUVXGhjJq"
        "ofGpUn09KcL/uB7/AyJ8umBAaejXkubS1QJKLV9NmkuXCixp6ldeJ6DU9NmkuXSRgHQVY439yisEljT3pXgj5ThMOcY0IbRPiPIT"
        "+QgJzX0iJSAh9k/I+lNK/PVkfkFo1mJYaqoD7gPAfQCfdR8A2/ofrqatQA=="
    ),
}


def picture(G):
    directed = G.is_directed()
    return (
        [(typed(n), d) for n, d in G.nodes(data=True)],
        [(typed(u), typed(v), typed(k), d) for u, v, k, d in G.edges(keys=True, data=True)],
        [(typed(n), [typed(x) for x in G.adj[n]]) for n in G],
        [(typed(n), [typed(x) for x in G.pred[n]]) for n in G] if directed else None,
        dict(G.graph),
        sharing(d for *_, d in G.edges(keys=True, data=True)),
    )


@pytest.mark.parametrize("protocol", sorted(OLD_PICKLES))
def test_pickles_of_the_earlier_writer_load_as_before(protocol):
    check_earlier_pickles(OLD_PICKLES[protocol], protocol, BUILDERS, picture)


def texts_of(state):
    rows = state["adj_rows"] if "adj_rows" in state else state["succ_rows"]
    return [owner for owner, _ in rows]


@pytest.mark.parametrize("build", BUILDERS, ids=[b.__name__ for b in BUILDERS])
def test_state_is_what_the_protocol_shows(build):
    G = build()
    state = G.__getstate__()
    nodes = list(G)
    text = dict(zip(nodes, texts_of(state)))
    expected = []
    for u, v, k, d in G.edges(keys=True, data=True):
        if not G.is_directed() and text[v] < text[u]:
            u, v = v, u  # the endpoint with the smaller text first
        shown = [x for x in G.adj[u] if x == v]
        assert len(shown) == 1
        expected.append((typed(u), typed(shown[0]), typed(k), d))
    assert [(typed(u), typed(v), typed(k), d) for u, v, k, d in state["edges"]] == expected
    sides = [("succ_rows", G.succ), ("pred_rows", G.pred)] if G.is_directed() else [("adj_rows", G.adj)]
    owners = texts_of(state)
    for name, rows in sides:
        assert state[name] == [(text[n], [text[x] for x in rows[n]]) for n in nodes]
        # One text object per node, however many rows list it: the pickle writes it once.
        assert all(m is owners[nodes.index(x)] for (_, members), n in zip(state[name], nodes)
                   for m, x in zip(members, rows[n]))


def restored(cls, state):
    H = cls.__new__(cls)
    H.__setstate__(state)
    return H


def item_by_item(state):
    """The same state in a form only the item-by-item restore reads: tuples, not lists."""
    out = dict(state)
    out["edges"] = tuple(state["edges"])
    for name in ("adj_rows", "succ_rows", "pred_rows"):
        if name in state:
            out[name] = tuple((owner, tuple(members)) for owner, members in state[name])
    return out


def inner(hooks, G):
    st = (hooks.multidigraph_state if G.is_directed() else hooks.multigraph_state)(G)
    return dict({k: st[k] for k in ("stored", "node_attrs", "nodes_seq", "edges_seq", "dirty")},
                records=sorted(st["mirror_records"]))


def records(G):
    return re.sub(r'"ts_unix_ms":\d+', "", G.__getstate__()["runtime_policy"])


def general(hooks, cls, state):
    H = cls.__new__(cls)
    hooks.keyed_restore_general(H, state)
    return H


def same_restores(hooks, cls, state):
    """The state restored by the one-pass readings and by the general paths, held item by item."""
    fast, slow = restored(cls, state), general(hooks, cls, state)
    assert picture(fast) == picture(slow)
    assert inner(hooks, fast) == inner(hooks, slow)
    assert records(fast) == records(slow)
    return fast


def _texts(cls):
    G = cls()
    names = [f"n{i}" for i in range(12)] + [("t", 1)]
    G.add_nodes_from(names)
    G.add_edges_from([(names[i], names[(5 * i + 3) % 13]) for i in range(13)] + [(names[i], names[i]) for i in (0, 4)])
    G.add_edge("n1", ("t", 1), w=2)
    return G


def text_multigraph():
    return _texts(MultiGraph)


def text_multidigraph():
    return _texts(MultiDiGraph)


RESTORED = BUILDERS + [text_multigraph, text_multidigraph]


@pytest.mark.parametrize("build", RESTORED, ids=[b.__name__ for b in RESTORED])
def test_restore_by_the_shortcuts_matches_the_paths_they_replace(build, hooks):
    G = build()
    state = G.__getstate__()
    assert picture(same_restores(hooks, type(G), state)) == picture(G)
    # through a pickle: texts shared by the memo, ints made anew
    assert picture(same_restores(hooks, type(G), pickle.loads(pickle.dumps(state, 4)))) == picture(G)
    assert picture(restored(type(G), item_by_item(state))) == picture(G)


def crafted(G, change):
    state = dict(G.__getstate__())
    edges = list(state["edges"])
    u, v, k, d = next(e for e in edges if type(e[2]) is int and e[0] != e[1])
    if change == "repeated edge":
        edges.append((u, v, k, {"w": 99}))
    elif change == "repeated from the other end":
        edges.append((v, u, k, {"w": 98}))
    elif change == "float endpoint":
        edges.append((float(u), v, 50, {}))
    elif change == "new endpoint":
        edges.append((u, 1000, 0, {}))
    elif change == "bool key":
        edges.append((u, v, True, {}))
    elif change == "large key":
        edges.append((u, v, 1 << 40, {}))
    elif change == "nested value":
        edges.append((u, v, 51, {"tags": [1]}))
    elif change == "short list":
        edges = edges[:5]
    elif change == "rows reversed":
        for name in ("adj_rows", "succ_rows", "pred_rows"):
            if name in state:
                state[name] = [(owner, members[::-1]) for owner, members in state[name]]
    elif change == "a row listed twice":
        for name in ("adj_rows", "succ_rows", "pred_rows"):
            if name in state:
                owner, members = next((o, m) for o, m in state[name] if len(m) > 1)
                state[name] = [(owner, members[::-1])] + list(state[name])
    elif change == "rows of no node":
        for name in ("adj_rows", "succ_rows", "pred_rows"):
            if name in state:
                state[name] = [("str:4:nope", ["1", "2"])] + list(state[name]) + [("3", ["str:4:nope"])]
    state["edges"] = edges
    return state


CHANGES = ["repeated edge", "repeated from the other end", "float endpoint", "new endpoint", "bool key",
           "large key", "nested value", "short list", "rows reversed", "a row listed twice", "rows of no node"]


@pytest.mark.parametrize("change", CHANGES)
@pytest.mark.parametrize("build", [int_multigraph, int_multidigraph, walked_multigraph])
def test_states_the_shortcuts_decline_restore_as_the_general_paths(build, change, hooks):
    state = crafted(build(), change)
    cls = type(build())
    fast = same_restores(hooks, cls, state)
    assert picture(fast) == picture(restored(cls, item_by_item(state)))
    if change == "rows reversed":
        assert [list(fast.adj[n]) for n in fast] != [list(build().adj[n]) for n in fast]


# ---- row lists read by slot ----

def _shuffled(cls, seed, ints_only=False):
    """Rows far from the order a replay of the edge list builds them in: edges added in random order,
    parallel edges, self-loops, removals (holes in the node table), pairs linked again later."""
    rnd = random.Random(seed)
    names = list(range(40)) if ints_only else list(range(25)) + [f"s{i}" for i in range(8)] + [(1, "t"), 2.5]
    rnd.shuffle(names)
    G = cls()
    G.add_nodes_from(names)
    for _ in range(240):
        u, v = rnd.choice(names), rnd.choice(names)
        r = rnd.random()
        if r < 0.1 and not ints_only:
            G.add_edge(u, v, key=rnd.choice(["a", (2, "b"), 7.5, -3]), c=1)
        elif r < 0.3:
            G.add_edge(u, v, w=round(rnd.random(), 3))
        else:
            G.add_edge(u, v)
    G.add_edges_from([(names[0], names[0]), (names[0], names[0]), (names[1], names[1], {"loop": True})])
    G.remove_nodes_from(names[5:9])
    for u, v, k in rnd.sample(list(G.edges(keys=True)), 30):
        G.remove_edge(u, v, key=k)
    G.add_edges_from([(names[12], names[3]), (names[3], names[12]), (names[12], names[12])])
    return G


SHUFFLED = [(cls, seed, ints) for cls in (MultiGraph, MultiDiGraph) for seed, ints in ((1, False), (2, True), (3, False))]
SHUFFLED_IDS = [f"{c.__name__}-{s}-{'ints' if i else 'mixed'}" for c, s, i in SHUFFLED]


def row_keys(G):
    """Every row with each member's keys, in row order and key order, on every side."""
    sides = [G.succ, G.pred] if G.is_directed() else [G.adj]
    return [[(typed(n), [(typed(x), [typed(k) for k in side[n][x]]) for x in side[n]]) for n in G] for side in sides]


def same_row_restores(hooks, cls, state):
    fast = same_restores(hooks, cls, state)
    assert row_keys(fast) == row_keys(general(hooks, cls, state))
    return fast


def row_sides(state):
    return [name for name in ("adj_rows", "succ_rows", "pred_rows") if name in state]


@pytest.mark.parametrize("cls,seed,ints", SHUFFLED, ids=SHUFFLED_IDS)
def test_rows_read_by_slot_restore_every_order(cls, seed, ints, hooks):
    G = _shuffled(cls, seed, ints)
    state = G.__getstate__()
    for st in (state, pickle.loads(pickle.dumps(state, 4))):
        fast = same_row_restores(hooks, cls, st)
        assert picture(fast) == picture(G)
        assert row_keys(fast) == row_keys(G)
        # the restored graph pickles again to the same rows
        assert pickle.loads(pickle.dumps(fast, 4)).__getstate__()["edges"] == state["edges"]


class Text(str):
    pass


def altered_rows(state, change, rnd):
    """The state with its row lists changed as `change` says (each side alike)."""
    out = dict(state)
    for name in row_sides(state):
        rows = [(owner, list(members)) for owner, members in state[name]]
        if change == "rows shuffled":
            rnd.shuffle(rows)
            for _, members in rows:
                rnd.shuffle(members)
        elif change == "members repeated":
            rows = [(o, m[::-1] + m) for o, m in rows]
        elif change == "texts of no node":
            rows = [("str:4:none", rows[0][1])] + [(o, ["str:2:no"] + m + ["int:999"]) for o, m in rows]
        elif change == "members of other rows":
            rows = [(o, rows[(i + 1) % len(rows)][1] + m[:1]) for i, (o, m) in enumerate(rows)]
        elif change == "owners repeated":
            rows = rows + [(o, m[::-1]) for o, m in rows[::2]]
        elif change == "equal texts, other objects":
            rows = [("".join(list(o)), ["".join(list(x)) for x in m[::-1]]) for o, m in rows]
        elif change == "a text of a str subclass":
            rows = [(Text(o), m[::-1]) if i == 1 else (o, m[::-1]) for i, (o, m) in enumerate(rows)]
        elif change == "members in a tuple":
            rows = [(o, tuple(m[::-1])) for o, m in rows]
        elif change == "a pair as a list":
            rows = [[o, m[::-1]] for o, m in rows]
        elif change == "empty list":
            rows = []
        out[name] = rows
    return out


ROW_CHANGES = ["rows shuffled", "members repeated", "texts of no node", "members of other rows", "owners repeated",
               "equal texts, other objects", "a text of a str subclass", "members in a tuple", "a pair as a list",
               "empty list"]


@pytest.mark.parametrize("change", ROW_CHANGES)
@pytest.mark.parametrize("cls,seed,ints", SHUFFLED[:2] + SHUFFLED[3:5], ids=SHUFFLED_IDS[:2] + SHUFFLED_IDS[3:5])
def test_altered_row_lists_restore_as_the_general_reading(cls, seed, ints, change, hooks):
    state = altered_rows(_shuffled(cls, seed, ints).__getstate__(), change, random.Random(seed))
    same_row_restores(hooks, cls, state)
    same_row_restores(hooks, cls, pickle.loads(pickle.dumps(state, 4)))


BAD_ROWS = {
    "a text that does not encode": lambda o, m: (o, m[:1] + ["\ud800"] + m[1:]),
    "an owner that does not encode": lambda o, m: ("\udfff", m),
    "bytes for a text": lambda o, m: (o, m + [b"int:1"]),
    "an int for a text": lambda o, m: (o, [1] + m),
    "a triple": lambda o, m: (o, m, None),
    "members as a text": lambda o, m: (o, "int:1"),
}


@pytest.mark.parametrize("bad", sorted(BAD_ROWS))
@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_row_lists_the_general_reading_refuses_fail_alike(cls, bad, hooks):
    G = _shuffled(cls, 1)
    state = G.__getstate__()
    for name in row_sides(state):
        st = dict(state)
        rows = [(o, list(m)[::-1]) for o, m in state[name]]
        rows[3] = BAD_ROWS[bad](*rows[3])
        st[name] = rows
        errors = []
        for restore in (lambda H: H.__setstate__(st), lambda H: hooks.keyed_restore_general(H, st)):
            H = cls()
            H.add_edge("x", "y")
            with pytest.raises(Exception) as info:
                restore(H)
            errors.append((type(info.value), str(info.value)))
            assert list(H.edges) == [("x", "y")]  # a state that fails leaves the graph as it was
        assert errors[0] == errors[1]


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_edges_without_stored_attributes_pickle_their_live_dicts(cls, hooks):
    G = cls()
    G.add_edges_from([(i, (3 * i + 1) % 12) for i in range(12)] + [(2, 7), (2, 7), (5, 5)])
    G.get_edge_data(2, 7, 1)["w"] = 3  # a live dict the store has not seen
    G.get_edge_data(5, 5, 0)["tags"] = [1]
    state = G.__getstate__()
    assert [d for *_, d in state["edges"]] == [d for *_, d in G.edges(keys=True, data=True)]
    assert picture(same_restores(hooks, cls, pickle.loads(pickle.dumps(G, 4)).__getstate__())) == picture(G)


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_text_endpoints_restore_as_the_general_paths(cls, hooks):
    """Keyed edges between text nodes (the one-pass reading finds each endpoint as the node's own
    display object): seeded graphs with int nodes among them, parallel keys of different weights,
    repeated pairs, self-loops and holes restore as the general paths restore them, records
    included, and take later edits alike."""
    for seed in range(120):
        r = random.Random(seed)
        names = [f"t{i}" for i in range(r.randrange(4, 30))] + ["", "5"]
        ends = names + list(range(r.randrange(0, 4)))
        G = cls()
        G.add_nodes_from(r.sample(ends, len(ends)))
        items = []
        for _ in range(r.randrange(16, 90)):
            u, v = r.choice(ends), r.choice(ends)
            items.append((u, v, {"weight": r.random()}) if r.random() < 0.7 else (u, v))
            if r.random() < 0.2:
                items.append((u, v, {"weight": r.random()}))  # a parallel edge of another weight
        G.add_edges_from(items)
        if seed % 4 == 0 and len(G) > 2:
            G.remove_node(r.choice(list(G)))
        state = pickle.loads(pickle.dumps(G, 5)).__getstate__()
        fast = same_restores(hooks, cls, state)
        assert picture(fast) == picture(G), seed
        slow = general(hooks, cls, state)
        for X in (fast, slow):
            X.add_edge(names[0], names[-1], weight=2)
            X.add_edges_from([(names[1], names[2], {"weight": 1})] * 3)
        assert picture(fast) == picture(slow) and inner(hooks, fast) == inner(hooks, slow), seed
