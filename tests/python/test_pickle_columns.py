"""Pickles whose node and edge lists are spelled in columns load to what the item-by-item spelling
loads to: the same graphs (nodes and their types, data, rows, keys, counters, records), the same
states entry by entry with the same sharing of dicts (the empty ones of a spelled list as one), also after edits of the loaded graph and
through round trips of round trips; with QVX_EARLIER_MODULE naming a python/ tree of an earlier
build, they load in that module, and its pickles load here; crafted columns raise and leave no graph half made."""

import copy
import os
import pickle
import pickletools
import random
import subprocess
import sys
import textwrap

import pytest

from graph_pictures import records
from node_helpers import typed
from pickle_spelling import plain_dumps
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
# What this module's loading makes of a spelled list (an earlier module, imported by the
# cross-version children, has none).
STATE_LIST = type(_qvx._state_list(())) if hasattr(_qvx, "_state_list") else None
# A python/ tree holding an earlier build of the module, for the cross-version cases.
BEFORE = os.environ.get("QVX_EARLIER_MODULE", "")


def picture(G):
    """All a user reads of a graph, node objects with their types."""
    multi = G.is_multigraph()
    edges = list(G.edges(keys=True, data=True)) if multi else list(G.edges(data=True))
    out = {
        "nodes": [(typed(n), d) for n, d in G.nodes(data=True)],
        "edges": [tuple(typed(x) for x in e[:-1]) + (e[-1],) for e in edges],
        "rows": [(typed(n), [typed(x) for x in G[n]]) for n in G],
        "graph": dict(G.graph),
        "counters": (G.nodes_seq, G.edges_seq),
        "records": records(G),
    }
    if G.is_directed():
        out["pred"] = [(typed(n), [typed(x) for x in G.pred[n]]) for n in G]
    if multi:
        out["keys"] = [(typed(n), [(typed(x), [typed(k) for k in G[n][x]]) for x in G[n]]) for n in G]
    return out


NODE_KINDS = ["ints", "mixed", "far ints", "bools"]


def node_of(kind, i):
    if kind == "ints":
        return i
    if kind == "far ints":
        return i * 7919 + (1 << 20) if i % 3 else -i
    if kind == "bools":
        return [True, False][i] if i < 2 else i
    return [i, str(i), (i, "t"), float(i) + 0.5][i % 4]


def random_graph(cls, seed):
    """Holes and reused slots, self-loops, parallel keyed edges of different weights, user keys,
    node and graph attributes, live dicts handed out and changed."""
    r = random.Random(seed)
    kind = NODE_KINDS[seed % len(NODE_KINDS)]
    n = r.randrange(1, 14)
    G = cls()
    G.graph["name"] = seed
    for i in range(n):
        if r.random() < 0.3:
            G.add_node(node_of(kind, i), x=r.random())
        else:
            G.add_node(node_of(kind, i))
    nodes = lambda: list(G)  # noqa: E731
    for _ in range(r.randrange(0, 40)):
        if not G:
            break
        u, v = r.choice(nodes()), r.choice(nodes())
        roll = r.random()
        if roll < 0.1:
            u = v  # self-loop
        if G.is_multigraph() and roll < 0.25:
            G.add_edge(u, v, key=r.choice(["k", "q", 7]), weight=r.random())
        elif roll < 0.5:
            G.add_edge(u, v, weight=r.randrange(5))
        else:
            G.add_edges_from([(u, v)])
    for _ in range(r.randrange(0, 3)):
        if len(G) > 1:
            G.remove_node(r.choice(nodes()))
    if len(G) and r.random() < 0.5:
        back = node_of(kind, n + 1)
        G.add_node(back, back=True)  # takes a freed slot
        G.add_edge(back, r.choice(nodes()))
    if r.random() < 0.5:  # a data pass: live dicts, some changed afterwards
        for e in G.edges(data=True):
            if r.random() < 0.3:
                e[-1]["seen"] = seed
    if r.random() < 0.3:
        for _ in G.edges:
            pass
        for u in G:
            for _ in G[u]:
                pass
    return G


def edit(G, seed):
    """The same edits on two equal graphs."""
    r = random.Random(seed)
    nodes = list(G)
    if nodes:
        u = r.choice(nodes)
        G.add_edge(u, "new", weight=1.5)
        G.nodes[u]["edited"] = True
        if len(nodes) > 2:
            G.remove_node(nodes[-1])
    G.add_edges_from([("new", "newer"), ("newer", "new")])


def loaded_state(data):
    """The state a pickle hands __setstate__, taken apart before any graph sees it."""

    class Taker:
        def __setstate__(self, state):
            self.state = state

    class Unpickler(pickle.Unpickler):
        def find_class(self, module, name):
            if module.startswith("quorvex"):
                return Taker
            return super().find_class(module, name)

    import io

    return Unpickler(io.BytesIO(data)).load().state


def sharing(state, empties=True):
    """Which attribute dicts of the state are one object, as positions of their first sight; without
    `empties`, empty dicts stand as None."""
    seen, out = {}, []
    for entry in ("nodes", "edges"):
        for item in state.get(entry, []):
            d = item[-1]
            if not empties and type(d) is dict and not d:
                out.append(None)
                continue
            out.append(seen.setdefault(id(d), len(seen)))
    return out


ROW_LISTS = ("adj_rows", "succ_rows", "pred_rows")


def text_sharing(state):
    """Which texts of the row lists are one object, as positions of their first sight, and the
    types of the pairs and member lists."""
    seen, out = {}, []
    for name in ROW_LISTS:
        for owner, members in state.get(name, []):
            out.append((type(owner), type(members), seen.setdefault(id(owner), len(seen))))
            out.extend(seen.setdefault(id(t), len(seen)) for t in members)
    return out


def empty_dicts(items):
    return {id(item[-1]) for item in items if type(item[-1]) is dict and not item[-1]}


SEEDS = range(300)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_columned_pickles_load_as_the_item_by_item_ones(cls):
    spelled = deferred = rows_deferred = 0
    for seed in SEEDS:
        G = random_graph(cls, seed)
        for protocol in (3, 5):
            columned, plain = pickle.dumps(G, protocol), plain_dumps(G, protocol)
            spelled += b"array" in columned
            st_c, st_p = loaded_state(columned), loaded_state(plain)
            assert list(st_c) == list(st_p) and type(st_c) is dict
            for name in st_p:
                if name != "runtime_policy":
                    got = st_c[name]
                    # A spelled list loads as the module's stand-in, made into the list when read.
                    if type(got) is STATE_LIST:
                        assert name in ("nodes", "edges") + ROW_LISTS and protocol >= 3
                        deferred += 1
                        rows_deferred += name in ROW_LISTS
                        got = list(got)
                    assert got == st_p[name], (seed, name)
                    assert type(got) is type(st_p[name])
            assert [type(x) for e in st_c["edges"] for x in e] == [type(x) for e in st_p["edges"] for x in e]
            # Dicts with items are shared as they were; the empty ones of a spelled list are one
            # dict (an empty dict loads as no attributes, whichever object it is).
            assert sharing(st_c, empties=False) == sharing(st_p, empties=False), seed
            # The row lists' texts are one object per node, owners and members alike, as written.
            assert text_sharing(st_c) == text_sharing(st_p), seed
            for name in ("nodes", "edges"):
                if type(st_c[name]) is STATE_LIST:
                    assert len(empty_dicts(st_c[name])) <= 1, (seed, name)
                else:
                    assert len(empty_dicts(st_c[name])) == len(empty_dicts(st_p[name])), (seed, name)
            A, B = pickle.loads(columned), pickle.loads(plain)
            assert picture(A) == picture(B), seed
            # Edits after the load, and a round trip of the round trip.
            edit(A, seed)
            edit(B, seed)
            assert picture(A) == picture(B), seed
            A2, B2 = pickle.loads(pickle.dumps(A, protocol)), pickle.loads(plain_dumps(B, protocol))
            assert picture(A2) == picture(B2), seed
    # The columns are taken for most graphs, not skipped, and load as stand-ins.
    assert spelled > len(SEEDS)
    assert deferred >= spelled
    assert rows_deferred >= spelled


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_loaded_dicts_are_new_and_apart(cls):
    G = cls()
    G.add_nodes_from([(0, {"x": 1}), 1, 2])
    G.add_edges_from([(0, 1), (1, 2), (2, 0, {"w": 2})])
    handed = [d for *_, d in G.edges(data=True)]
    H = pickle.loads(pickle.dumps(G, 5))
    loaded = [d for *_, d in H.edges(data=True)]
    assert not any(a is b for a in loaded for b in handed)
    loaded[0]["changed"] = 1
    assert all("changed" not in d for d in loaded[1:])
    assert all("changed" not in d for *_, d in G.edges(data=True))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_columns_only_where_they_rebuild_the_list(cls):
    """Endpoints not among the node objects (a row showing an object of its own) keep the list;
    int nodes go as arrays of their values; others as positions into the node objects."""
    cases = [
        ([(i, i + 1) for i in range(50)], True),
        ([(str(i), (i, "x")) for i in range(50)], True),
    ]
    for edges, columned in cases:
        G = cls()
        G.add_edges_from(edges)
        ops = [op.name for op, _, _ in pickletools.genops(pickle.dumps(G, 5))]
        assert ("STACK_GLOBAL" in ops and b"itertools" in pickle.dumps(G, 5)) == columned
        assert picture(pickle.loads(pickle.dumps(G, 5))) == picture(pickle.loads(plain_dumps(G, 5)))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_state_for_the_pickler_copies_as_its_dict(cls):
    G = random_graph(cls, 11)
    given = G.__reduce_ex__(5)[2]
    for copied in (copy.copy(given), copy.deepcopy(given)):
        assert type(copied) is dict and copied == G.__getstate__()
    assert pickle.loads(pickle.dumps(given, 5)) == G.__getstate__()
    assert pickle.loads(pickle.dumps(given, 0)) == G.__getstate__()


def _child(code, data):
    env = dict(os.environ, PYTHONPATH=BEFORE, PYTHONNOUSERSITE="1")
    here = os.path.dirname(os.path.abspath(__file__))
    script = f"import sys; sys.path.insert(0, {here!r}); BEFORE = {BEFORE!r}\n" + textwrap.dedent(code)
    out = subprocess.run([sys.executable, "-c", script], input=data, capture_output=True, env=env, timeout=300)
    assert out.returncode == 0, out.stderr.decode()
    return out.stdout


_LOAD_AND_PICTURE = """
    import pickle, sys, quorvex
    assert quorvex.__file__.startswith(BEFORE), quorvex.__file__
    from test_pickle_columns import picture
    graphs = pickle.loads(sys.stdin.buffer.read())
    sys.stdout.buffer.write(pickle.dumps([picture(G) for G in graphs]))
"""

_WRITE = """
    import pickle, sys, quorvex
    assert quorvex.__file__.startswith(BEFORE), quorvex.__file__
    from test_pickle_columns import random_graph, CLASSES
    names = pickle.loads(sys.stdin.buffer.read())
    sys.stdout.buffer.write(pickle.dumps([random_graph(getattr(quorvex, c), s) for c, s in names], 5))
"""

before_missing = pytest.mark.skipif(not BEFORE or not os.path.isdir(BEFORE),
                                    reason="QVX_EARLIER_MODULE names no earlier module")


@before_missing
def test_new_pickles_load_in_the_earlier_module():
    graphs = [random_graph(cls, seed) for cls in CLASSES for seed in range(0, 300, 3)]
    there = pickle.loads(_child(_LOAD_AND_PICTURE, pickle.dumps(graphs, 5)))
    here = [picture(pickle.loads(plain_dumps(G, 5))) for G in graphs]
    assert there == here


@before_missing
def test_earlier_pickles_load_here():
    names = [(cls.__name__, seed) for cls in CLASSES for seed in range(1, 300, 3)]
    data = _child(_WRITE, pickle.dumps(names))
    assert b"itertools" not in data
    loaded = pickle.loads(data)
    made = [random_graph(getattr(_qvx, c), s) for c, s in names]
    assert [picture(G) for G in loaded] == [picture(pickle.loads(plain_dumps(G, 5))) for G in made]


def _columned(cls):
    G = cls()
    G.add_nodes_from([(i, {"x": i}) for i in range(6)])
    G.add_edges_from([(i, (i + 1) % 6, {"w": i}) for i in range(6)] + [(str(i), (i,)) for i in range(4)])
    return G


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_truncated_pickles_raise(cls):
    G = _columned(cls)
    H = cls()
    H.add_edge("kept", "as it was")
    before = picture(H)
    data = pickle.dumps(G, 5)
    for cut in range(0, len(data) - 1, max(1, len(data) // 300)):
        with pytest.raises(Exception):
            pickle.loads(data[:cut])
    # A state that fails in __setstate__ leaves the graph it was given to as it was.
    with pytest.raises(Exception):
        H.__setstate__(dict(G.__getstate__(), edges=[(0, 1, {}), (0,)]))
    assert picture(H) == before


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_crafted_columns_raise(cls):
    """Positions past the node objects, endpoint columns of another length and bad rows."""
    G = cls()
    G.add_edges_from([(str(i), str(i + 1)) for i in range(5)])
    data = pickle.dumps(G, 3)  # no frames: a column may change its length
    assert b"getitem" in data
    # The first endpoint column (one byte per edge) patched where the pickle holds it.
    at = [(pos, arg) for op, arg, pos in pickletools.genops(data)
          if op.name == "SHORT_BINBYTES" and len(arg) == G.number_of_edges()]
    assert at
    pos, column = at[0]
    start = pos + 2
    assert data[start:start + len(column)] == column
    past = data[:start] + bytes([60]) + data[start + 1:]  # past the six node objects
    with pytest.raises(IndexError):
        pickle.loads(past)
    # A shorter column makes fewer edges, in a graph whose every part agrees.
    shorter = data[:pos + 1] + bytes([len(column) - 1]) + column[:-1] + data[start + len(column):]
    H = pickle.loads(shorter)
    assert H.number_of_edges() == G.number_of_edges() - 1 == len(list(H.edges))
    assert sum(len(H[u]) for u in H) == H.number_of_edges() * (1 if H.is_directed() else 2)
    H.add_edge("0", "x")
    assert picture(pickle.loads(pickle.dumps(H, 5))) == picture(pickle.loads(plain_dumps(H, 5)))


class Loud:
    """A node whose comparisons and hashing after insertion raise: the writer must call neither."""

    armed = False

    def __init__(self, v):
        self.v = v

    def __hash__(self):
        if Loud.armed:
            raise RuntimeError("hashed")
        return hash(self.v)

    def __eq__(self, other):
        if Loud.armed:
            raise RuntimeError("compared")
        return isinstance(other, Loud) and other.v == self.v

    def __repr__(self):
        return f"Loud({self.v})"

    def __reduce__(self):
        return (Loud, (self.v,))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_hostile_nodes_are_never_called_by_the_columns(cls):
    G = cls()
    nodes = [Loud(i) for i in range(8)]
    G.add_edges_from([(nodes[i], nodes[(i * 3 + 1) % 8]) for i in range(8)])
    Loud.armed = True
    try:
        data = pickle.dumps(G, 5)
    finally:
        Loud.armed = False
    assert b"getitem" in data
    H = pickle.loads(data)
    assert [(u.v, v.v) for u, v, *_ in H.edges] == [(u.v, v.v) for u, v, *_ in G.edges]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_a_node_that_refers_to_its_graph_round_trips(cls):
    from state_helpers import Holder

    G = cls()
    h = Holder(G)
    G.add_edges_from([(h, 1), (1, 2), (2, h)])
    H = pickle.loads(pickle.dumps(G, 5))
    held = [n for n in H if isinstance(n, Holder)]
    assert len(held) == 1 and held[0].g is H
    assert sorted(map(repr, H.edges)) == sorted(map(repr, pickle.loads(plain_dumps(G, 5)).edges))


class Text(str):
    pass


def _set(rows, i, item):
    rows[i] = item


# Changes of a state's row list (made in place, so every pair stays held by the list alone), each
# with whether the pickle spells the list in columns: only where the loaded list holds the same
# objects, sharing and types as the list.
ROW_CASES = [
    ("as written", lambda rows: None, True),
    ("a member equal to an owner, not one", lambda rows: rows[0][1].__setitem__(0, "".join(list(rows[0][1][0]))), True),
    ("an owner of a text subclass", lambda rows: _set(rows, 0, (Text(rows[0][0]), rows[0][1])), True),
    ("a member list held twice", lambda rows: _set(rows, 1, (rows[1][0], rows[0][1])), False),
    ("a pair held twice", lambda rows: _set(rows, 1, rows[0]), False),
    ("a pair as a list", lambda rows: _set(rows, 0, list(rows[0])), False),
    ("a member list as a tuple", lambda rows: _set(rows, 0, (rows[0][0], tuple(rows[0][1]))), False),
]


def _shape(rows):
    """The rows' types and which of their objects are one, by first sight."""
    seen = {}
    return [(type(p), type(p[0]), type(p[1]), seen.setdefault(id(p[0]), len(seen)),
             seen.setdefault(id(p[1]), len(seen)), [seen.setdefault(id(t), len(seen)) for t in p[1]])
            for p in rows]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_row_lists_are_spelled_only_where_they_rebuild_the_list(cls):
    G = cls()
    G.add_edges_from([("a", "b"), ("b", "c"), ("c", "a"), ("a", "c"), ("c", "c")])
    name = "succ_rows" if G.is_directed() else "adj_rows"
    for what, change, columned in ROW_CASES:
        given = G.__reduce_ex__(5)[2]
        change(given[name])
        plain = pickle.loads(pickle.dumps(dict(given), 5))[name]
        for protocol in (3, 5):
            loaded = pickle.loads(pickle.dumps(given, protocol))[name]
            assert (type(loaded) is STATE_LIST) == columned, what
            loaded = list(loaded)
            assert loaded == given[name] and _shape(loaded) == _shape(plain), what


def _row_bounds(data):
    """Where the first row list's starts and ends lie in a frameless pickle."""
    start = data.index(b"slice")
    found = [(pos, arg) for op, arg, pos in pickletools.genops(data) if op.name == "SHORT_BINBYTES" and pos > start]
    return found[0], found[1]


def _whole(H):
    """Whether every row of H names exactly the neighbours its edges give, as often as they do."""
    out = {u: [] for u in H}
    for u, v, *_ in H.edges(keys=True) if H.is_multigraph() else H.edges:
        out[u].append(v)
        if not H.is_directed() and u != v:
            out[v].append(u)
    count = (lambda u, x: len(H[u][x])) if H.is_multigraph() else (lambda u, x: 1)
    return all(sorted(map(repr, (x for x in H[u] for _ in range(count(u, x))))) == sorted(map(repr, out[u])) for u in H)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_crafted_row_bounds_load_whole_graphs(cls):
    """Bounds that cut the members otherwise are row orders that fit no row: both readings load
    the same graph, whose rows agree with its edges."""
    from test_pickle_state_lists import lists_only_loads

    G = cls()
    G.add_edges_from([(str(i), str((i * 5 + 1) % 7)) for i in range(7)] + [("0", "3"), ("3", "3")])
    data = pickle.dumps(G, 3)
    (s_pos, starts), (e_pos, ends) = _row_bounds(data)
    assert len(starts) == len(ends) == len(G)

    def patched(pos, column, new):
        assert len(new) == len(column)
        return data[:pos + 2] + new + data[pos + 2 + len(column):]

    assert picture(pickle.loads(patched(e_pos, ends, ends))) == picture(pickle.loads(plain_dumps(G, 3)))
    crafted = [
        patched(e_pos, ends, bytes([ends[0] + 2]) + ends[1:]),  # a row takes its neighbour's members
        patched(s_pos, starts, bytes(len(starts))),  # every row starts at the first member
        patched(e_pos, ends, bytes([0]) + ends[1:]),  # a row loses its members
    ]
    for bad in crafted:
        A, B = pickle.loads(bad), lists_only_loads(bad)
        assert picture(A) == picture(B)
        assert _whole(A) and sorted(map(repr, A.edges)) == sorted(map(repr, G.edges))
        assert picture(pickle.loads(pickle.dumps(A, 5))) == picture(pickle.loads(plain_dumps(A, 5)))
