"""The row lists of a pickled state (adj_rows, succ_rows, pred_rows) as every class reads them back:
a list as the writer makes it is read in place (owners by position, members by identity), any other
form the general way. The two readings agree on every state, well formed or crafted: the same rows,
orders and pickles after, or the same error with the graph left as it was. With QVX_EARLIER_MODULE
naming a python/ tree of an earlier build, pickles that build writes load here into the same
graphs and are written back byte for byte."""

import json
import os
import pickle
import random
import re
import subprocess
import sys

import pytest

import quorvex._qvx as q

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]
ROW_ENTRIES = {q.Graph: ["adj_rows"], q.MultiGraph: ["adj_rows"], q.DiGraph: ["succ_rows", "pred_rows"],
               q.MultiDiGraph: ["succ_rows", "pred_rows"]}

GRAPH_SOURCE = '''
import random
def seeded(cls, seed):
    r = random.Random(seed)
    kinds = [lambda: r.randrange(12), lambda: f"s{r.randrange(6)}", lambda: (r.randrange(3), "t")]
    G = cls()
    for _ in range(r.randrange(0, 40)):
        u, v = r.choice(kinds)(), r.choice(kinds)()
        if r.random() < 0.1:
            v = u
        if G.is_multigraph() and r.random() < 0.3:
            G.add_edge(u, v, key=r.choice([None, "k", (1, 2), 7]), weight=r.random())
        G.add_edge(u, v, weight=r.random())
    nodes = list(G)
    for _ in range(r.randrange(0, 3)):
        if nodes:
            G.remove_node(nodes.pop(r.randrange(len(nodes))))
    if r.random() < 0.3:
        G.add_node(("lone", seed), a=1)
    if r.random() < 0.5:
        for _ in G.edges(data=True):
            pass
    return G
'''
exec(GRAPH_SOURCE)


from test_pickle_columns import STATE_LIST, loaded_state  # noqa: E402


def clockless(data):
    return re.sub(rb'"ts_unix_ms":[0-9]+', lambda m: b"0" * len(m.group(0)), data)


def state_bytes(data):
    """The state a pickle loads to, its lists made whole, written item by item (without clocks):
    two spellings of one state give the same bytes."""
    state = loaded_state(data)
    return clockless(pickle.dumps({k: list(v) if type(v) is STATE_LIST else v for k, v in state.items()}, 5))


def shape(G):
    """What a load must restore: nodes, edges (with keys) and data in order, and every row's order."""
    rows = [(u, list(G.adj[u])) for u in G]
    if G.is_directed():
        rows += [(u, list(G.pred[u])) for u in G]
    edges = list(G.edges(keys=True, data=True)) if G.is_multigraph() else list(G.edges(data=True))
    return list(G.nodes(data=True)), edges, rows


def loaded(cls, state):
    """The graph __setstate__ makes of `state`, or the error it raises (the graph then unchanged)."""
    G = cls()
    G.add_edge("keep", "me", w=1)
    was = shape(G)
    try:
        G.__setstate__(state)
    except Exception as e:  # the kind and text are compared
        assert shape(G) == was
        return (type(e), str(e))
    return shape(G), clockless(pickle.dumps(G, 5))


class Shy(str):
    pass


class Hostile:
    def __eq__(self, other):
        raise ArithmeticError("eq")

    def __hash__(self):
        raise ArithmeticError("hash")


def copied(t):
    return "".join(list(t)) if len(t) > 1 else t.encode().decode()


# Each crafted form of a row list: f(rows, r) gives the list to put in the state (rows as written:
# a list of (owner text, [member texts]) tuples sharing one text object per node).
def _members_edit(edit):
    def f(rows, r):
        out = [(o, list(m)) for o, m in rows]
        if out:
            i = r.randrange(len(out))
            out[i] = (out[i][0], edit(out[i][1], r, rows))
        return out
    return f


def _self_ref(rows, r):
    out = [(o, list(m)) for o, m in rows]
    if out:
        out[0][1].append(out[0][1])
    return out


CRAFTED = [
    ("as written", lambda rows, r: rows),
    ("texts copied", lambda rows, r: [(copied(o), [copied(x) for x in m]) for o, m in rows]),
    ("rows and members shuffled", lambda rows, r: r.sample([(o, r.sample(m, len(m))) for o, m in rows], len(rows))),
    ("rows dropped", lambda rows, r: rows[::2]),
    ("owner twice", lambda rows, r: rows + rows[:1]),
    ("missing owner", lambda rows, r: [("nope", [m[0] for _, m in rows if m][:1])] + rows),
    ("member names no node", _members_edit(lambda m, r, rows: m + ["nope"])),
    ("member twice", _members_edit(lambda m, r, rows: m + m[:1])),
    ("member not text", _members_edit(lambda m, r, rows: m + [7])),
    ("member a str subclass", _members_edit(lambda m, r, rows: [Shy(x) for x in m])),
    ("member does not encode", _members_edit(lambda m, r, rows: m + ["\ud800"])),
    ("member hostile", _members_edit(lambda m, r, rows: m + [Hostile()])),
    ("member list holds itself", _self_ref),
    ("owner not text", lambda rows, r: [(7, m) for o, m in rows[:1]] + rows[1:]),
    ("owner hostile", lambda rows, r: [(Hostile(), m) for o, m in rows[:1]] + rows[1:]),
    ("pair of three", lambda rows, r: [(o, m, None) for o, m in rows[:1]] + rows[1:]),
    ("members a tuple", lambda rows, r: [(o, tuple(m)) for o, m in rows]),
    ("members a text", lambda rows, r: [(o, "abc") for o, m in rows[:1]] + rows[1:]),
    ("many members", lambda rows, r: [(o, m * 50) for o, m in rows]),
]


def general(rows):
    """The same list in a form only the general reading takes."""
    return tuple(rows) if isinstance(rows, list) else rows


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("label,craft", CRAFTED, ids=[c[0] for c in CRAFTED])
def test_in_place_and_general_readings_agree(cls, label, craft):
    outcomes = set()
    for seed in range(40):
        G = seeded(cls, seed)
        state = G.__reduce_ex__(5)[2]
        state = pickle.loads(pickle.dumps(state, 5))  # texts shared as a loaded pickle shares them
        state = {k: list(v) if type(v) is STATE_LIST else v for k, v in state.items()}
        for entry in ROW_ENTRIES[cls]:
            r = random.Random(seed)
            crafted = craft(state[entry], r)
            a = loaded(cls, dict(state, **{entry: crafted}))
            b = loaded(cls, dict(state, **{entry: general(crafted)}))
            assert a == b, (label, seed, entry)
            outcomes.add(a[0] if isinstance(a[0], type) else "loaded")
            if label == "as written":
                assert a[0] == shape(G)
    assert outcomes  # every form was read


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_round_trips_restore_rows(cls):
    for seed in range(300):
        G = seeded(cls, seed)
        data = pickle.dumps(G, 5)
        H = pickle.loads(data)
        assert shape(H) == shape(G), seed
        # A loaded graph is written as the one it was loaded from, but for the load's own records.
        again = pickle.loads(pickle.dumps(H, 5))
        assert shape(again) == shape(G), seed


EARLIER = os.environ.get("QVX_EARLIER_MODULE")

WRITER = GRAPH_SOURCE + '''
import pickle, sys
import quorvex._qvx as q
out = {}
for name in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"):
    dumped = [pickle.dumps(seeded(getattr(q, name), seed), 5) for seed in range(300)]
    out[name] = [(d, pickle.dumps(pickle.loads(d), 5)) for d in dumped]
sys.stdout.buffer.write(pickle.dumps(out))
'''


@pytest.mark.skipif(not EARLIER, reason="QVX_EARLIER_MODULE names no earlier build")
def test_pickles_of_an_earlier_build_load_the_same():
    env = dict(os.environ, PYTHONPATH=EARLIER)
    written = subprocess.run([sys.executable, "-c", WRITER], env=env, check=True, capture_output=True).stdout
    # The earlier build's pickles name the same classes: loading them here finds this build's.
    by_class = pickle.loads(written)
    for cls in CLASSES:
        for seed, (data, rewritten) in enumerate(by_class[cls.__name__]):
            # Written here as the earlier build writes the same graph, before and after a load (a
            # pickle holds the graph's decision records, so nothing else is asked of either first).
            G = seeded(cls, seed)
            assert state_bytes(pickle.dumps(G, 5)) == state_bytes(data), (cls.__name__, seed)
            H = pickle.loads(data)
            assert type(H) is cls
            assert state_bytes(pickle.dumps(H, 5)) == state_bytes(rewritten), (cls.__name__, seed)
            assert shape(H) == shape(G), (cls.__name__, seed)
