"""Spelled lists of a pickled state load, in this module, as stand-ins that __setstate__ makes
into the lists with the collector paused; a module without the stand-in reads the lists
themselves. Both readings load the same graphs (data, rows, keys, counters, records, store
revisions), also after edits and through round trips of round trips; a stand-in read anywhere
else answers as its list; crafted stand-ins raise and leave the graph as it was."""

import gc
import io
import pickle
import random

import pytest

from graph_pictures import records
from hooks import load_hooks
from quorvex import _qvx
from test_pickle_columns import CLASSES, STATE_LIST, edit, picture, random_graph

HOOKS = load_hooks()


def full_picture(G):
    out = picture(G)
    if HOOKS and "store_revision" in HOOKS:
        out["revision"] = HOOKS["store_revision"](G)
    return out


def _no_hook_getattr(obj, name, *default):
    # As a module without the stand-in answers the pickle's lookup: the default, list.
    if name == "_state_list" and default:
        return default[0]
    return getattr(obj, name, *default)


class ListsOnly(pickle.Unpickler):
    """Loads a pickle as a module without the stand-in would: its spelled lists as lists."""

    def find_class(self, module, name):
        if (module, name) == ("builtins", "getattr"):
            return _no_hook_getattr
        return super().find_class(module, name)


def lists_only_loads(data):
    return ListsOnly(io.BytesIO(data)).load()


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_stand_ins_and_lists_load_the_same_graphs(cls):
    for seed in range(300):
        G = random_graph(cls, seed)
        for protocol in (3, 5):
            data = pickle.dumps(G, protocol)
            A, B = pickle.loads(data), lists_only_loads(data)
            assert full_picture(A) == full_picture(B), seed
            edit(A, seed)
            edit(B, seed)
            assert full_picture(A) == full_picture(B), seed
            again = pickle.dumps(A, protocol)
            A2, B2 = pickle.loads(again), lists_only_loads(pickle.dumps(B, protocol))
            assert full_picture(A2) == full_picture(B2), seed
            A3, B3 = pickle.loads(pickle.dumps(A2, protocol)), lists_only_loads(pickle.dumps(B2, protocol))
            assert full_picture(A3) == full_picture(B3), seed


def _state_alone(G):
    return pickle.loads(pickle.dumps(G.__reduce_ex__(5)[2], 5))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_a_stand_in_read_elsewhere_answers_as_its_list(cls):
    G = random_graph(cls, 21)
    plain = G.__getstate__()
    state = _state_alone(G)
    names = ["nodes", "edges"] + [r for r in ("adj_rows", "succ_rows", "pred_rows") if r in plain]
    for name in names:
        got, want = state[name], plain[name]
        assert type(got) is STATE_LIST
        assert len(got) == len(want) and list(got) == want and got == want and not got != want
        assert [got[i] for i in range(len(want))] == want and got[-1:] == want[-1:]
        assert repr(got) == repr(want)
        # Made once: every reading gets the same items.
        assert got[0] is got[0] and list(got)[0] is got[0]
        with pytest.raises(TypeError):
            hash(got)
        # Pickled or copied, it is its list.
        for copied in (pickle.loads(pickle.dumps(got, 5)), pickle.loads(pickle.dumps(got, 0))):
            assert type(copied) is list and copied == want
    # Two graphs given the one loaded state read the same lists.
    H1, H2 = cls.__new__(cls), cls.__new__(cls)
    H1.__setstate__(state)
    H2.__setstate__(state)
    assert picture(H1)["edges"] == picture(H2)["edges"] == picture(G)["edges"]
    assert picture(H1)["nodes"] == picture(G)["nodes"]


class Raising:
    def __init__(self, items, after):
        self.items, self.after = list(items), after

    def __iter__(self):
        for i, item in enumerate(self.items):
            if i == self.after:
                raise ZeroDivisionError("items ran out")
            yield item


class Rereading:
    """Items that read the stand-in they are being made for."""

    def __init__(self, items):
        self.items, self.box = list(items), None

    def __iter__(self):
        yield self.items[0]
        list(self.box)
        yield from self.items[1:]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_crafted_stand_ins_raise_and_change_nothing(cls):
    G = random_graph(cls, 8)
    if G.number_of_edges() < 3:
        G.add_edges_from([(0, 1), (1, 2), (2, 0)])
    plain = G.__getstate__()
    rereading = Rereading(plain["edges"])
    rereading.box = _qvx._state_list(rereading)
    cases = [
        ("edges", _qvx._state_list(5), TypeError),
        ("edges", _qvx._state_list(Raising(plain["edges"], 2)), ZeroDivisionError),
        ("nodes", _qvx._state_list(Raising(plain["nodes"], 1)), ZeroDivisionError),
        ("edges", rereading.box, RuntimeError),
        ("edges", _qvx._state_list([(0,)]), Exception),
        ("edges", _qvx._state_list(iter([[0, 1, {}]])), Exception),
        ("nodes", _qvx._state_list([("n", 5)]), TypeError),
    ]
    H = cls()
    H.add_edge("kept", "as it was", weight=2)
    before = full_picture(H)
    for name, value, error in cases:
        # Read while it is made, it refuses at once rather than recursing until the limit.
        with pytest.raises(error, match="being made" if value is rereading.box else None):
            H.__setstate__(dict(plain, **{name: value}))
        assert full_picture(H) == before, (name, error)
    # A stand-in that failed keeps failing rather than reading as an empty list.
    failed = _qvx._state_list(Raising(plain["edges"], 0))
    for _ in range(2):
        with pytest.raises((ZeroDivisionError, RuntimeError)):
            H.__setstate__(dict(plain, edges=failed))
    assert full_picture(H) == before


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_loading_leaves_the_collector_little_to_walk(cls):
    r = random.Random(3)
    G = cls()
    G.add_nodes_from(range(2000))
    G.add_edges_from((r.randrange(2000), r.randrange(2000)) for _ in range(30000))
    data = pickle.dumps(G, 5)
    counts = [0, 0, 0]

    def count(phase, info):
        if phase == "start":
            counts[info["generation"]] += 1

    old = gc.get_threshold()
    gc.set_threshold(700, 10, 10)
    gc.collect()
    gc.callbacks.append(count)
    try:
        H = pickle.loads(data)
    finally:
        gc.callbacks.remove(count)
        gc.set_threshold(*old)
    # The edge tuples (30000, each holding a dict) are made with the collector paused: a load that
    # made them as it read would run it some 45 times more (30000 / 700). The row lists stay.
    assert sum(counts) < 20, counts
    assert not any(type(o) is STATE_LIST for o in gc.get_objects())
    B = lists_only_loads(data)
    mine, theirs = H.__getstate__(), B.__getstate__()
    assert records(H) == records(B)
    assert [(k, v) for k, v in mine.items() if k != "runtime_policy"] == \
        [(k, v) for k, v in theirs.items() if k != "runtime_policy"]


def _empty_dict_ops(data):
    import pickletools

    return sum(op.name == "EMPTY_DICT" for op, _, _ in pickletools.genops(data))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_empty_live_dicts_are_written_once(cls):
    """Empty dicts handed out (a data pass) are written as one dict, whatever their number; the
    loaded graph's dicts are still its own, one per node and edge."""
    from pickle_spelling import plain_dumps

    counts = []
    for m in (40, 120):
        G = cls()
        G.add_nodes_from(range(30))
        G.add_edges_from((i % 30, (i * 7 + 1) % 30) for i in range(m))
        G.add_edge(0, 1, w=1)  # one dict with items among them
        handed = [d for *_, d in G.edges(data=True)] + [d for _, d in G.nodes(data=True)]
        data = pickle.dumps(G, 5)
        counts.append(_empty_dict_ops(data))
        H = pickle.loads(data)
        assert picture(H) == picture(pickle.loads(plain_dumps(G, 5)))
        loaded = [d for *_, d in H.edges(data=True)] + [d for _, d in H.nodes(data=True)]
        assert len({id(d) for d in loaded}) == len(loaded)
        assert not any(d is h for d in loaded for h in handed)
        loaded[-1]["x"] = 1
        loaded[0]["y"] = 2
        assert sum("x" in d for d in loaded) == 1 and sum("y" in d for d in loaded) == 1
        assert all("x" not in d and "y" not in d for d in handed)
    assert counts[0] == counts[1] <= 4, counts
