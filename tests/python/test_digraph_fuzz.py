"""Random calls on one DiGraph, checked after every call against a plain-Python model of a directed
graph: node order, the order of every successor and predecessor row, node and edge data, and the very
objects each of them shows. Node objects mix ints, 1.0 and True beside the node 1, strs, tuples and
hostile objects whose __hash__, __eq__ or __repr__ raise.

A call the model says must fail has to raise; a call that fails may leave any state the model passes
through on its way (a batch that stops midway keeps the items before the failure), never another one.
Only ordinary exceptions escape: TypeError, ValueError, KeyError, RuntimeError, the graph package's
own errors, and the hostile object's own error passed through unchanged.

Each pool runs ROUNDS rounds of STEPS calls from a fixed seed. To run other rounds, and each pool for
at least that many seconds:
    QVX_FUZZ_SEED=123 QVX_FUZZ_SECONDS=60 make test-python
A failure names the seed of its round and the calls before it.
"""

import copy
import math
import pickle
import random
from collections import Counter

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx

from fuzz_helpers import (
    MOOD, VALUE_SPECS, Boom, Draws, Unprintable, logged_round, make, run_rounds, safe_repr, seed_from_env,
    self_holding_dict, show,
)

DiGraph = _qvx.DiGraph

SEED = seed_from_env(20261216)
ROUNDS = 60
STEPS = 80

# What a call may raise. Boom is the hostile objects' own error, passed through.
ALLOWED = (TypeError, ValueError, KeyError, RuntimeError, rexc.RodozezUException, Boom)


# ---- the model ----


class Refused(Exception):
    """The model's word for a call that must fail."""


def key(x):
    """The node a Python object names: ints, bools and integral floats by their integer, other floats
    by their repr, every nan one node, tuples by their repr with bools as ints, other objects by their
    type and repr once they hash."""
    try:
        if isinstance(x, (bool, int)):
            return ("n", str(int(x)))
        if isinstance(x, float):
            if math.isnan(x):
                return ("n", "nan")
            return ("n", str(int(x)) if x.is_integer() else repr(x))
        if isinstance(x, str):
            x.encode("utf-8")
            return ("s", x)
        if isinstance(x, tuple):
            return ("t", repr(tuple(int(e) if isinstance(e, bool) else e for e in x)))
        hash(x)
        return ("r", type(x).__name__, repr(x))
    except Exception as e:
        raise Refused(repr(e)) from None


def holds_itself(value, within=()):
    """A dict found again inside itself, through dict values: the graph refuses it as an attribute
    value (ValueError), since its native form would never end."""
    if not isinstance(value, dict):
        return False
    if any(value is w for w in within):
        return True
    return any(holds_itself(v, within + (value,)) for v in value.values())


def has_text(value):
    try:
        str(value)
        return True
    except Exception:
        return False


def checked(attrs):
    """Attribute values the store takes: no dict within itself, and each with a text of its own (the
    store keeps what it cannot hold natively as its text)."""
    if any(holds_itself(v) or not has_text(v) for v in attrs.values()):
        raise Refused("attribute value refused")
    return attrs


def text_key(x):
    """The node a batch removal looks for: the key without the hash check, so that an unhashable
    object names no node and is skipped; an object whose text cannot be made still fails."""
    if x is None or isinstance(x, (int, float, str, tuple)):
        return key(x)
    try:
        return ("r", type(x).__name__, repr(x))
    except Exception as e:
        raise Refused(repr(e)) from None


def storable(value):
    return not holds_itself(value) and has_text(value)


class Model:
    """Nodes by key with the object shown and their data; rows by key with the object each shows;
    one data dict per edge, seen from both of its rows."""

    def __init__(self, loose=False):
        self.loose = loose  # values compared by type and text alone (see `vid`)
        self.nodes = {}  # key -> shown object
        self.ndata = {}  # key -> dict
        self.succ = {}  # key -> {key: shown object}
        self.pred = {}
        self.edata = {}  # (ku, kv) -> dict

    def clone(self):
        m = Model(self.loose)
        m.nodes = dict(self.nodes)
        m.ndata = {k: dict(d) for k, d in self.ndata.items()}
        m.succ = {k: dict(r) for k, r in self.succ.items()}
        m.pred = {k: dict(r) for k, r in self.pred.items()}
        m.edata = {k: dict(d) for k, d in self.edata.items()}
        return m

    def holds_unstorable(self):
        """A value written through a live dict that the store cannot take."""
        return any(not storable(v) for d in (*self.ndata.values(), *self.edata.values()) for v in d.values())

    def number_of_edges(self):
        return len(self.edata)

    # Each change takes `snap`, called after every step a failure may stop behind.

    def _node(self, n, snap):
        k = key(n)
        if k not in self.nodes:
            self.nodes[k], self.ndata[k], self.succ[k], self.pred[k] = n, {}, {}, {}
            snap()
        return k

    def add_node(self, n, attrs, snap):
        checked(attrs)
        k = self._node(n, snap)
        self.ndata[k].update(attrs)
        snap()

    def add_nodes_from(self, items, attrs, snap):
        for n in items:
            if isinstance(n, tuple) and len(n) == 2:  # (node, data)
                n, data = n
                attrs = {**attrs, **data} if isinstance(data, dict) else attrs
            self.add_node(n, attrs, snap)

    def shown(self, k, x):
        """What a new row cell shows for the object x of node k: x itself only where it differs from
        the node's own object (another type, or unequal, or its == raises)."""
        n = self.nodes[k]
        if n is x or type(n) is str:
            return n
        try:
            same = type(n) is type(x) and bool(n == x)
        except Exception:
            same = False
        return n if same else x

    def add_edge(self, u, v, attrs, snap):
        """None names no endpoint; a refused attribute value leaves both endpoints added."""
        if u is None:
            raise Refused("None")
        ku = self._node(u, snap)
        if v is None:
            raise Refused("None")
        kv = self._node(v, snap)
        checked(attrs)
        if (ku, kv) not in self.edata:
            self.edata[ku, kv] = {}
            self.succ[ku][kv] = self.shown(kv, v)
            self.pred[kv][ku] = self.shown(ku, u)
        self.edata[ku, kv].update(attrs)
        snap()

    def add_edges_from(self, items, attrs, snap):
        for e in items:
            u, v = e[:2]
            self.add_edge(u, v, {**attrs, **(e[2] if len(e) > 2 else {})}, snap)

    def remove_node(self, n, snap):
        k = key(n)
        if k not in self.nodes:
            raise Refused("absent")
        for kv in self.succ[k]:
            del self.pred[kv][k]
            del self.edata[k, kv]
        for ku in self.pred[k]:
            if ku != k:
                del self.succ[ku][k]
                del self.edata[ku, k]
        for m in (self.nodes, self.ndata, self.succ, self.pred):
            del m[k]
        snap()

    def remove_nodes_from(self, items, snap):
        """Every key is taken before the first removal."""
        doomed = [text_key(n) for n in items]
        for k in doomed:
            if k in self.nodes:
                self.remove_node(self.nodes[k], lambda: None)
        snap()

    def remove_edge(self, u, v, snap):
        ku, kv = key(u), key(v)
        if (ku, kv) not in self.edata:
            raise Refused("absent")
        del self.succ[ku][kv], self.pred[kv][ku], self.edata[ku, kv]
        snap()

    def remove_edges_from(self, items, snap):
        for e in items:
            u, v = e[:2]
            if (text_key(u), text_key(v)) in self.edata:
                self.remove_edge(u, v, snap)

    def clear(self, snap):
        self.__init__(self.loose)
        snap()

    def clear_edges(self, snap):
        for k in self.nodes:
            self.succ[k], self.pred[k] = {}, {}
        self.edata = {}
        snap()

    def rebuilt(self):
        """What copy() makes: the nodes with copies of their data, then every edge in successor order,
        added from the node shown and the successor shown."""
        m = Model(self.loose)
        for k, n in self.nodes.items():
            m.add_node(n, self.ndata[k], lambda: None)
        for ku, row in self.succ.items():
            for kv, v in row.items():
                m.add_edge(self.nodes[ku], v, self.edata[ku, kv], lambda: None)
        return m

    def deep(self):
        """What copy.deepcopy makes: the rebuilt graph whose predecessor cells keep their objects. Its
        values are only compared by type and text: whether they are copies is not checked here."""
        m = self.rebuilt()
        m.loose = True
        for kv, row in m.pred.items():
            for ku in row:
                row[ku] = self.pred[kv][ku]
        return m

    # -- what the graph must show --

    def frozen(self):
        def items(d):
            return _items(d, self.loose)

        nodes = tuple((vid(n), items(self.ndata[k])) for k, n in self.nodes.items())
        succ = tuple((vid(self.nodes[ku]), tuple((vid(v), items(self.edata[ku, kv])) for kv, v in row.items()))
                     for ku, row in self.succ.items())
        pred = tuple((vid(self.nodes[kv]), tuple((vid(u), items(self.edata[ku, kv])) for ku, u in row.items()))
                     for kv, row in self.pred.items())
        return nodes, succ, pred


def frozen(D, loose=False):
    """The graph read without looking a node up: its nodes with data, and its successor and
    predecessor rows as its outgoing and incoming edges list them."""

    def items(d):
        return _items(d, loose)

    nodes = tuple((vid(n), items(d)) for n, d in D.nodes(data=True))
    succ, pred = {id(n): (n, []) for n in D}, {id(n): (n, []) for n in D}
    for u, v, d in D._native_edges_with_data():  # the successor rows one after another, in node order
        succ[id(u)][1].append((vid(v), items(d)))
    for u, v, d in D._native_in_edges_with_data():  # what in_edges(data=True) lists: the predecessor rows
        pred[id(v)][1].append((vid(u), items(d)))
    succ, pred = [tuple((vid(n), tuple(row)) for n, row in side.values()) for side in (succ, pred)]
    assert [(vid(n), ids(row)) for n, row in D.adjacency()] == [(n, [v for v, _ in row]) for n, row in succ]
    return nodes, succ, pred


SCALARS = (int, float, str, bool)


def vid(x, loose=False):
    """An object as the graph must show it: exact ints, floats, strs and bools, and tuples of them, by
    type and value (the store holds attribute values natively and hands out equal new objects, and a
    pickle keeps no float's identity), anything else itself, or when loose its type and text."""
    if type(x) in SCALARS or (type(x) is tuple and all(type(e) in SCALARS for e in x)):
        return type(x).__name__, repr(x)
    return (type(x).__name__, safe_repr(x)) if loose else id(x)


def items(d, loose=False):
    return tuple((k, vid(x, loose)) for k, x in d.items())


_items = items


def ids(xs):
    return [vid(x) for x in xs]


def keys_work(*xs):
    try:
        for x in xs:
            key(x)
        return True
    except Refused:
        return False


def check(D, M):
    """The graph against the model, through every reader."""

    def its(d):
        return items(d, M.loose)

    assert frozen(D, M.loose) == M.frozen()
    shown = list(M.nodes.values())
    assert ids(D) == ids(D.nodes) == ids(shown) and len(D) == D.number_of_nodes() == len(shown)
    assert D.number_of_edges() == M.number_of_edges() == len(D.edges)
    # The edge view names both endpoints by their nodes' objects, the rows' own objects aside.
    out_edges = [(M.nodes[ku], M.nodes[kv], M.edata[ku, kv]) for ku, row in M.succ.items() for kv in row]
    assert [ids(e) for e in D.edges] == [ids((u, v)) for u, v, _ in out_edges]
    got = list(D.edges(data=True))
    assert [(ids((u, v)), its(d)) for u, v, d in got] == [(ids((u, v)), its(d)) for u, v, d in out_edges]
    outs = [len(M.succ[k]) for k in M.nodes]
    ins = [len(M.pred[k]) for k in M.nodes]
    for view, want in ((D.out_degree, outs), (D.in_degree, ins), (D.degree, [a + b for a, b in zip(outs, ins)])):
        got = list(view)
        assert ids(n for n, _ in got) == ids(shown) and [d for _, d in got] == want
    for k, n in M.nodes.items():
        if not keys_work(n):
            continue
        assert n in D and D.has_node(n)
        succ, pred = M.succ[k], M.pred[k]
        assert ids(D.successors(n)) == ids(D[n]) == ids(D.succ[n]) == ids(D.adj[n]) == ids(succ.values())
        assert ids(D.predecessors(n)) == ids(D.pred[n]) == ids(pred.values())
        assert (D.out_degree[n], D.in_degree[n], D.degree[n]) == (len(succ), len(pred), len(succ) + len(pred))
        assert its(D.nodes[n]) == its(M.ndata[k])
        for kv, v in succ.items():
            if keys_work(v):
                d = D[n][v]
                assert d is D.pred[v][n] and D.has_edge(n, v) and D.get_edge_data(n, v) is d
                assert its(d) == its(M.edata[k, kv])


# ---- the calls ----


KEYED = [
    ("int", 0), ("int", 1), ("int", 2), ("int", 3), ("int", 2**70),
    ("float", 1.0), ("float", 2.5), ("float", -0.0), ("float", float(2**70)), ("bool", True), ("bool", False),
    ("str", "a"), ("str", "b"), ("str", "\ud800"),
    ("tuple", (1, 2)), ("tuple", (True, 2)), ("tuple", (0, True)), ("tuple", ()),
    ("nan",), ("bad_hash", 1), ("bad_repr",), ("unhashable",), ("none",),
]
# Distinct nodes that Python calls equal to others: 0 and ZeroTwin(), (1, 2) and (1.0, 2).
TWINS = [("zero_twin",), ("tuple", (1.0, 2))]
# Nodes whose __eq__ raises, with no other node of their hash: nothing ever compares them.
LONE = [("bad_eq", 11), ("bad_eq", 12)]
# Nodes whose __eq__ raises next to a node of the same hash, or whose hashing breaks later.
RAISING = [("bad_eq", 1), ("bad_eq", 2), ("moody", 1), ("moody", 2)]


class Box:
    """The graph under test with its model, and the copies made lately with theirs."""

    def __init__(self):
        self.D = DiGraph()
        self.M = Model()
        self.others = []


class Fuzz(Draws):
    def draw(self, box):
        self.nodes = list(box.M.nodes.values())
        ops = [
            (8, self.add_edge), (4, self.add_node), (3, self.add_nodes_from), (4, self.add_edges_from),
            (3, self.remove_node), (3, self.remove_edge), (2, self.remove_nodes_from), (2, self.remove_edges_from),
            (5, self.write), (2, self.queries), (1.5, self.derive), (1, self.mood), (0.3, self.clear_edges),
            (0.2, self.clear),
        ]
        op = self.rng.choices([o for _, o in ops], weights=[w for w, _ in ops])[0]
        return op(box)

    def edge(self, box):
        """An edge of the model as the objects its rows show, or two objects of any kind."""
        pairs = [(box.M.nodes[ku], v) for ku, row in box.M.succ.items() for v in row.values()]
        if pairs and self.rng.random() < 0.7:
            u, v = self.rng.choice(pairs)
            return ("node:" + safe_repr(u), u), ("node:" + safe_repr(v), v)
        return self.graph_node(), self.graph_node()

    # -- each returns (text, act, change): act(D) calls the graph, change(M, snap) the model --

    def add_edge(self, box):
        (tu, u), (tv, v) = self.graph_node(), self.graph_node()
        a, at = self.attrs()
        return ("D.add_edge(%s, %s, %s)" % (tu, tv, at), lambda D: D.add_edge(u, v, **a),
                lambda M, snap: M.add_edge(u, v, a, snap))

    def add_node(self, box):
        t, n = self.node()
        a, at = self.attrs()
        return ("D.add_node(%s, %s)" % (t, at), lambda D: D.add_node(n, **a),
                lambda M, snap: M.add_node(n, a, snap))

    def add_nodes_from(self, box):
        picked = [self.graph_node() for _ in range(self.rng.randrange(1, 5))]
        items = [o for _, o in picked]
        arg, text = self.maybe_failing(items, "[" + ", ".join(t for t, _ in picked) + "]")
        a, at = self.attrs()
        return ("D.add_nodes_from(%s, %s)" % (text, at), lambda D: D.add_nodes_from(arg(), **a),
                self.batch(items, text, lambda M, snap: M.add_nodes_from(items, a, snap)))

    def add_edges_from(self, box):
        arg, text, items = self.edges_items(self.rng.randrange(1, 5), True)
        a, at = self.attrs() if self.rng.random() < 0.3 else ({}, "")
        return ("D.add_edges_from(%s, %s)" % (text, at), lambda D: D.add_edges_from(arg(), **a),
                self.batch(items, text, lambda M, snap: M.add_edges_from(items, a, snap)))

    def edges_items(self, k, with_data):
        arg, text = self.edges_arg(k, with_data)
        return arg, text, list(arg()) if "failing" not in text else list(_prefix(arg))

    def batch(self, items, text, run):
        """A batch call's model: a failing iterator fails after its items."""

        def change(M, snap):
            run(M, snap)
            if text.startswith("failing"):
                raise Refused("midway")

        return change

    def remove_node(self, box):
        t, n = self.graph_node()
        return "D.remove_node(%s)" % t, lambda D: D.remove_node(n), lambda M, snap: M.remove_node(n, snap)

    def remove_edge(self, box):
        (tu, u), (tv, v) = self.edge(box)
        return ("D.remove_edge(%s, %s)" % (tu, tv), lambda D: D.remove_edge(u, v),
                lambda M, snap: M.remove_edge(u, v, snap))

    def remove_nodes_from(self, box):
        picked = [self.graph_node() for _ in range(self.rng.randrange(1, 4))]
        items = [o for _, o in picked]
        arg, text = self.maybe_failing(items, "[" + ", ".join(t for t, _ in picked) + "]")
        return ("D.remove_nodes_from(%s)" % text, lambda D: D.remove_nodes_from(arg()),
                self.batch(items, text, lambda M, snap: M.remove_nodes_from(items, snap)))

    def remove_edges_from(self, box):
        picked = [self.edge(box) for _ in range(self.rng.randrange(1, 4))]
        items = [(u, v) for (_, u), (_, v) in picked]
        arg, text = self.maybe_failing(items, "[" + ", ".join("(%s, %s)" % (a, b) for (a, _), (b, _) in picked) + "]")
        return ("D.remove_edges_from(%s)" % text, lambda D: D.remove_edges_from(arg()),
                self.batch(items, text, lambda M, snap: M.remove_edges_from(items, snap)))

    def write(self, box):
        rng = self.rng
        spec = rng.choice(VALUE_SPECS)
        value = make(spec)
        r = rng.random()
        name = rng.choice(["w", "c", "k"])
        if r < 0.55:
            (tu, u), (tv, v) = self.edge(box)
            how = rng.randrange(4)
            text = ["D[%s][%s]", "D.succ[%s][%s]", "D.pred[%s][%s]", "D.edges[%s, %s]"][how] % (
                (tu, tv) if how != 2 else (tv, tu))

            def act(D):
                d = [lambda: D[u][v], lambda: D.succ[u][v], lambda: D.pred[v][u], lambda: D.edges[u, v]][how]()
                d[name] = value

            def change(M, snap):
                ku, kv = key(u), key(v)
                if (ku, kv) not in M.edata:
                    raise Refused("absent")
                M.edata[ku, kv][name] = value
                snap()
        elif r < 0.7:
            text = "for u, v, d in D.edges(data=True): d[%r]" % name

            def act(D):
                for _, _, d in D.edges(data=True):
                    d[name] = value

            def change(M, snap):
                for d in M.edata.values():
                    d[name] = value
                snap()
        else:
            t, n = self.graph_node()
            text = "D.nodes[%s]" % t

            def act(D):
                D.nodes[n][name] = value

            def change(M, snap):
                k = key(n)
                if k not in M.nodes:
                    raise Refused("absent")
                M.ndata[k][name] = value
                snap()

        return "%s[%r] = %s" % (text, name, show(spec)), act, change

    def queries(self, box):
        (tu, u), (tv, v) = self.graph_node(), self.graph_node()
        M = box.M

        def act(D):
            if not keys_work(u, v):  # names no node: answers no, or raises
                qs = [lambda: D.has_edge(u, v), lambda: D.get_edge_data(u, v)]
                if not keys_work(u):
                    qs.append(lambda: u in D)
                for q in qs:
                    try:
                        answer = q()
                    except ALLOWED:
                        continue
                    assert answer is False or answer is None
                return
            ku, kv = key(u), key(v)
            assert (u in D) == D.has_node(u) == (ku in M.nodes)
            assert D.has_edge(u, v) == ((ku, kv) in M.edata)
            d = D.get_edge_data(u, v)
            assert (d is None) if (ku, kv) not in M.edata else (items(d, M.loose) == items(M.edata[ku, kv], M.loose))
            if ku not in M.nodes:
                for q in (lambda: D.successors(u), lambda: D.predecessors(u)):
                    with pytest.raises(rexc.RodozezUException):
                        q()
                for q in (lambda: D[u], lambda: D.succ[u], lambda: D.pred[u], lambda: D.nodes[u]):
                    with pytest.raises(KeyError):
                        q()
            else:
                assert ids(D.successors(u)) == ids(M.succ[ku].values())
                assert ids(D.predecessors(u)) == ids(M.pred[ku].values())

        return "queries(%s, %s)" % (tu, tv), act, None

    def derive(self, box):
        name, make_copy = self.rng.choice(DERIVED)
        go_on = self.rng.random() < 0.5
        return "H = %s%s" % (name, "; D = H" if go_on else ""), (make_copy, go_on), "derive"

    def mood(self, box):
        broken = not MOOD["broken"]
        MOOD["broken"] = broken  # drawing later calls sees the new mood too

        def act(D):
            MOOD["broken"] = broken

        return "Moody objects %s" % ("break" if broken else "mend"), act, lambda M, snap: snap()

    def clear_edges(self, box):
        return "D.clear_edges()", lambda D: D.clear_edges(), lambda M, snap: M.clear_edges(snap)

    def clear(self, box):
        return "D.clear()", lambda D: D.clear(), lambda M, snap: M.clear(snap)


def _prefix(arg):
    """The items a failing iterator yields before it fails."""
    out = []
    try:
        for x in arg():
            out.append(x)
    except RuntimeError:
        pass
    return out


def together(fn):
    """A copy of the graph and its model made in one go, so that the objects they share stay shared."""
    return lambda D, M: fn((D, M))


DERIVED = [
    ("D.copy()", lambda D, M: (D.copy(), M.rebuilt())),
    ("copy.copy(D)", lambda D, M: (copy.copy(D), M.clone())),
    ("copy.deepcopy(D)", lambda D, M: (copy.deepcopy(D), M.deep())),
    ("pickle.loads(pickle.dumps(D, 2))", together(lambda x: pickle.loads(pickle.dumps(x, 2)))),
    ("pickle.loads(pickle.dumps(D, 5))", together(lambda x: pickle.loads(pickle.dumps(x, 5)))),
]


def apply(box, act, change):
    """One call on the graph and on the model; the graph's state is one the model passed through."""
    if change == "derive":
        make_copy, go_on = act
        try:
            H, HM = make_copy(box.D, box.M)
        except ALLOWED:
            # A broken Moody node may stop a copy, and so may a value the store cannot take sitting in
            # a live dict (test_copies_take_any_value_a_live_dict_holds shows the fault).
            assert MOOD["broken"] or box.M.holds_unstorable(), "the copy failed"
            return
        check(H, HM)
        # The graph left behind must not change with the one that goes on.
        if go_on:
            box.others = (box.others + [(box.D, box.M)])[-2:]
            box.D, box.M = H, HM
        else:
            box.others = (box.others + [(H, HM)])[-2:]
        return
    if change is None:
        act(box.D)
        return
    states = []
    M = box.M.clone()

    def snap():
        states.append(M.clone())

    snap()
    try:
        change(M, snap)
        refused = False
    except Refused:
        refused = True
    try:
        act(box.D)
        raised = None
    except ALLOWED as e:
        raised = e
    if not refused:
        assert raised is None, "the call raised %r" % raised
        box.M = M
        return
    assert raised is not None, "the call should have failed"
    seen = frozen(box.D, M.loose)
    for s in reversed(states):
        if s.frozen() == seen:
            box.M = s
            return
    raise AssertionError("a failed call left a state the model never passed through")


def run_round(seed, specs, steps=STEPS):
    f = Fuzz(random.Random(seed), specs)
    box = Box()
    with logged_round(seed) as calls:
        for _ in range(steps):
            text, act, change = f.draw(box)
            calls.append(text)
            apply(box, act, change)
            check(box.D, box.M)
            for H, HM in box.others:
                check(H, HM)
            if len(box.M.nodes) > 30:
                box.D.clear()
                box.M = Model()


POOLS = [
    pytest.param(KEYED, id="keyed"),
    pytest.param(KEYED + LONE, id="lone-bad-eq"),
    pytest.param(KEYED + TWINS, id="twins", marks=pytest.mark.xfail(
        strict=True,
        reason="the row dicts behind D[u], D.succ[u], D.pred[v] and D.successors(u) are keyed by the row objects, "
        "so they merge neighbours that Python calls equal but the graph keeps apart ((1, 2) and (1.0, 2), 0 and "
        "ZeroTwin()): list(D.pred[v]) misses a predecessor that D.predecessors(v) lists")),
    pytest.param(KEYED + RAISING, id="raising", marks=pytest.mark.xfail(
        strict=True,
        reason="list(D) and list(D.nodes) build the node-key mirror, a dict keyed by the node objects, so they "
        "raise the node's own error: add_edge(True, BadEq(1)) stores two nodes and then iterating raises the "
        "__eq__'s error (the same call after the mirror is built raises and adds nothing), and a Moody node "
        "whose __hash__ has begun to raise stops every iteration")),
]


def test_raising_nodes_never_break_the_graph():
    """The raising pool without its model: every call either works or raises an ordinary exception,
    and once the Moody objects mend, the rows read one way agree with the rows read the other way."""
    base = random.Random(SEED + 1)
    for _ in range(4 * ROUNDS):  # no model to keep: four times the rounds
        seed = base.randrange(2**32)
        f = Fuzz(random.Random(seed), KEYED + RAISING)
        box = Box()
        with logged_round(seed) as calls:
            for _ in range(STEPS):
                text, act, change = f.draw(box)
                calls.append(text)
                try:
                    if change == "derive":
                        H = act[0](box.D, box.M)[0]
                        if act[1]:
                            box.D = H
                    elif change is not None:  # the queries check against the model: not here
                        act(box.D)
                except ALLOWED:
                    pass
                broken, MOOD["broken"] = MOOD["broken"], False
                D = box.D
                try:
                    list(D)
                except Boom:  # the node-key mirror compares node objects (the raising pool's fault)
                    pass
                else:
                    succ = Counter((key(u), key(v)) for u, v, _ in D._native_edges_with_data())
                    pred = Counter((key(u), key(v)) for u, v, _ in D._native_in_edges_with_data())
                    assert succ == pred and sum(succ.values()) == len(succ) == D.number_of_edges()
                MOOD["broken"] = broken
                if len(box.D) > 30:
                    box.D.clear()


# ---- faults the rounds step around, one case each ----


@pytest.mark.xfail(strict=True, reason="D.pred[v], D.succ[u], D[u] and D.successors(u) read dicts keyed by the "
                   "row objects: (1, 2) and (1.0, 2) are two nodes of the graph but one key of the row dict, so "
                   "one of them goes missing (D.predecessors(v) lists both)")
@pytest.mark.parametrize("row", ["pred", "succ"])
def test_rows_keep_nodes_python_calls_equal(row):
    D = DiGraph()
    if row == "pred":
        D.add_edge((1, 2), 7)
        D.add_edge((1.0, 2), 7)
        want, got = list(D.predecessors(7)), list(D.pred[7])
    else:
        D.add_edge(7, (1, 2))
        D.add_edge(7, (1.0, 2))
        want, got = list(D.successors(7)), list(D.succ[7])
    assert len(D) == 3 and [type(x[0]) for x in want] == [int, float]
    assert [type(x[0]) for x in got] == [int, float] and len(D[7] if row == "succ" else D.pred[7]) == 2


@pytest.mark.xfail(strict=True, reason="copy(), copy.deepcopy, reverse() and subgraph() push the live dicts into "
                   "the store first, so a value the store cannot take that was written through a live dict "
                   "(a dict holding itself, an object whose str() raises) makes them raise long after the write "
                   "succeeded, while pickling and copy.copy go through")
@pytest.mark.parametrize("where", ["node", "edge"])
@pytest.mark.parametrize("value", [self_holding_dict, Unprintable], ids=["self-dict", "unprintable"])
@pytest.mark.parametrize("how", ["copy", "deepcopy", "reverse", "subgraph"])
def test_copies_take_any_value_a_live_dict_holds(where, value, how):
    D = DiGraph([(1, 2), (2, 1)])
    v = value()
    (D.nodes[1] if where == "node" else D[1][2])["k"] = v
    H = {"copy": D.copy, "deepcopy": lambda: copy.deepcopy(D), "reverse": D.reverse,
         "subgraph": lambda: D.subgraph([1, 2])}[how]()
    d = H.nodes[1] if where == "node" else H[2][1] if how == "reverse" else H[1][2]
    assert type(d["k"]) is type(v)


@pytest.mark.parametrize("specs", POOLS)
def test_digraph_follows_its_model(specs):
    run_rounds(run_round, specs, SEED, ROUNDS)
