"""numeric_assortativity_coefficient_rust notes what each live node dict held and takes it again while
the dict is unchanged, instead of reading it. Held bit for bit against reading every dict on every call
(the live_number_memo hook off) and the mixing-matrix definition, over seeded graphs of the four
classes with edits between calls that leave the store's revision as it was (live dict edits, values
moved between nodes, nodes removed and added again), two attribute names read in turn, values and keys
whose conversion runs code of their own, and code that edits the dict or calls the coefficient again
while its value is converted."""

import random

import pytest

from quorvex import _qvx
from test_numeric_assortativity_own_rows import seeded_graph
from test_numeric_assortativity_walk import PALETTE, edit_between_calls, exact_coefficient, same_bits

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]

HOOKS = None


@pytest.fixture(autouse=True)
def _hooks(hooks):
    global HOOKS
    HOOKS = hooks
    yield
    hooks.live_number_memo(True)


def coefficient(G, attr="x"):
    return _qvx.numeric_assortativity_coefficient_rust(G, attr)


def read_afresh(G, attr="x"):
    HOOKS.live_number_memo(False)
    try:
        return coefficient(G, attr)
    finally:
        HOOKS.live_number_memo(True)


def live_edit(G, values, rng):
    """An edit through the live dicts alone (the store's revision stays), or one of any kind."""
    nodes = list(G)
    kind = rng.randrange(6) if nodes else 5
    n = rng.choice(nodes) if nodes else None
    if kind == 0:
        G.nodes[n]["x"] = values[n] = rng.choice(PALETTE)
    elif kind == 1:
        G.nodes[n].pop("x", None)
        values.pop(n, None)
    elif kind == 2:
        G.nodes[n]["y"] = rng.random()  # another key: the dict changes, its value under x does not
    elif kind == 3:
        # removed and made again: a new dict, perhaps where the old one lay
        edges = [e[:2] for e in G.edges() if n in e[:2]]
        G.remove_node(n)
        values.pop(n, None)
        G.add_node(n)
        G.add_edges_from(edges)
        if rng.random() < 0.7:
            G.nodes[n]["x"] = values[n] = rng.choice(PALETTE)
    elif kind == 4:
        m = rng.choice(nodes)
        if m in values:
            G.nodes[n]["x"] = values[n] = values[m]  # the same object at another node
    else:
        edit_between_calls(G, values, rng)


@pytest.mark.parametrize("cls", CLASSES)
def test_noted_values_give_the_bits_of_every_dict_read(cls):
    rng = random.Random(f"numeric-noted-{cls}")
    for run in range(300):
        G, values = seeded_graph(cls, rng)
        for n in G:
            G.nodes[n]  # every dict handed out, so every value is read live
        for step in range(4):
            want = exact_coefficient(G, values)
            assert same_bits(read_afresh(G), want), (run, step)
            for call in range(3):  # the first call reads, the second notes, the third takes the notes
                assert same_bits(coefficient(G), want), (run, step, call)
            live_edit(G, values, rng)
            # The notes made before the edit meet the dicts it changed (reading afresh drops them).
            assert same_bits(coefficient(G), exact_coefficient(G, values)), (run, step, "after the edit")


@pytest.mark.parametrize("cls", CLASSES)
def test_two_names_and_two_graphs_read_in_turn(cls):
    rng = random.Random(f"numeric-noted-names-{cls}")
    for run in range(40):
        graphs = []
        for _ in range(3):  # more graphs than notes are kept for
            G, xs = seeded_graph(cls, rng)
            ys = {}
            for n in G:
                if rng.random() < 0.8:
                    G.nodes[n]["y"] = ys[n] = rng.choice(PALETTE)
            graphs.append((G, xs, ys))
        for step in range(6):
            for G, xs, ys in graphs:
                assert same_bits(coefficient(G, "x"), exact_coefficient(G, xs)), (run, step)
                assert same_bits(coefficient(G, "y"), exact_coefficient(G, {n: d["y"] for n, d in G.nodes(data=True)
                                                                            if "y" in d})), (run, step)
            G, xs, ys = rng.choice(graphs)
            n = rng.choice(list(G))
            G.nodes[n]["x"] = xs[n] = rng.choice(PALETTE)


class Dial:
    """A value whose number is turned without its dict changing."""

    def __init__(self, number):
        self.number = number

    def __float__(self):
        return self.number


class Named:
    """A key that is no str: its text, and so the name it stands for, can change with the dict unchanged."""

    def __init__(self, text):
        self.text = text

    def __str__(self):
        return self.text


def chain(cls):
    G = getattr(_qvx, cls)()
    G.add_edges_from([(0, 1), (1, 2), (2, 3), (3, 0), (0, 2)])
    for n, x in zip(range(4), [1, 2, 3, 4]):
        G.nodes[n]["x"] = x
    return G


@pytest.mark.parametrize("cls", CLASSES)
def test_values_and_keys_that_change_behind_an_unchanged_dict(cls):
    G = chain(cls)
    dial = Dial(2.0)
    G.nodes[1]["x"] = dial
    for number in [2.0, 7.5, -1.0, 2.0]:
        dial.number = number
        want = exact_coefficient(G, {0: 1, 1: number, 2: 3, 3: 4})
        for _ in range(2):
            assert same_bits(coefficient(G), want), number
    del G.nodes[1]["x"]
    key = Named("x")
    G.nodes[1][key] = 9
    for text, values in [("x", {0: 1, 1: 9, 2: 3, 3: 4}), ("z", {0: 1, 2: 3, 3: 4}), ("x", {0: 1, 1: 9, 2: 3, 3: 4})]:
        key.text = text
        for _ in range(2):
            assert same_bits(coefficient(G), exact_coefficient(G, values)), text


class Meddler:
    """A value whose conversion edits its node's dict, or asks for the coefficient again."""

    def __init__(self, act):
        self.act = act
        self.busy = False

    def __float__(self):
        if not self.busy:
            self.busy = True
            try:
                self.act()
            finally:
                self.busy = False
        return 2.0


@pytest.mark.parametrize("cls", CLASSES)
def test_code_run_while_a_value_converts(cls):
    G = chain(cls)
    inner = []
    G.nodes[1]["x"] = Meddler(lambda: inner.append(coefficient(G)))
    later = G.nodes[3]
    G.nodes[2]["x"] = Meddler(lambda: later.update(x=8))  # a later node's dict edited mid-walk
    got = [coefficient(G) for _ in range(3)]
    assert same_bits(got[0], exact_coefficient(G, {0: 1, 1: 2.0, 2: 2.0, 3: 8}))
    assert all(same_bits(g, got[0]) for g in got)
    assert all(same_bits(g, got[0]) for g in inner)
    assert same_bits(read_afresh(G), got[0])
    G.nodes[2]["x"] = 3
    G.nodes[3]["x"] = 5
    for _ in range(2):
        assert same_bits(coefficient(G), exact_coefficient(G, {0: 1, 1: 2.0, 2: 3, 3: 5}))
