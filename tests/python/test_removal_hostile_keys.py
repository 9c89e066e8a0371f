"""Keyed removals whose edge keys run their own code: keys of one hash whose hashing and comparing
start to raise after a given number of calls, swept over that number, so that the raise falls on
every call a removal makes in turn. A pair's key dict, held by the caller, must agree with the
graph whatever happens: a removal that raises leaves the graph and the dict as before, one that
does not leaves both as after, and a remove_edges_from (which drops what an item raises) leaves
each item's edge in or out with the dict saying the same."""

import pytest

from quorvex import _qvx


class Budget:
    left = None  # calls allowed before every call raises; None: no limit


class FlakyKey:
    """Keys that hash alike (every lookup compares them) and raise once the budget is spent."""

    def __init__(self, name):
        self.name = name

    def _spend(self):
        if Budget.left is not None:
            if Budget.left <= 0:
                raise ValueError("key refuses")
            Budget.left -= 1

    def __hash__(self):
        self._spend()
        return 12345

    def __eq__(self, other):
        self._spend()
        return self is other

    def __repr__(self):
        return "FlakyKey(%s)" % self.name


def start(cls):
    G = cls()
    keys = [FlakyKey(i) for i in range(3)]
    for i, k in enumerate(keys):
        G.add_edge("a", "b", key=k, w=float(i))
    G.add_edge("a", "c", key=keys[0], w=9.0)
    kd = G.get_edge_data("a", "b")  # the pair's live key dict, held
    return G, keys, kd


def picture(G, kd):
    # The held dict's keys and data as the graph's edges between a and b read them.
    edges = [(u, v, repr(k), dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]
    return edges, [(repr(k), dict(d)) for k, d in kd.items()], G.number_of_edges()


def agrees(G, kd):
    stored = [k for u, v, k in G.edges(keys=True) if {u, v} == {"a", "b"}]
    return list(kd) == stored and all(kd[k] is G.get_edge_data("a", "b", k) for k in stored)


HOWS = ["remove_edge", "remove_edge last", "remove_edges_from"]


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
@pytest.mark.parametrize("how", HOWS)
def test_a_key_that_raises_part_way_leaves_graph_and_key_dict_agreeing(cls, how):
    outcomes = set()
    for budget in range(0, 40):
        G, keys, kd = start(cls)
        before = picture(G, kd)
        R, rkeys, rkd = start(cls)
        Budget.left = None
        if how == "remove_edge":
            R.remove_edge("a", "b", key=rkeys[0])
        elif how == "remove_edge last":
            R.remove_edge("a", "b")
        else:
            R.remove_edges_from([("a", "b", rkeys[0]), ("a", "b", rkeys[2])])
        after = picture(R, rkd)
        Budget.left = budget
        raised = False
        try:
            if how == "remove_edge":
                G.remove_edge("a", "b", key=keys[0])
            elif how == "remove_edge last":
                G.remove_edge("a", "b")
            else:
                G.remove_edges_from([("a", "b", keys[0]), ("a", "b", keys[2])])
        except ValueError:
            raised = True
        finally:
            Budget.left = None
        got = picture(G, kd)
        assert agrees(G, kd), (budget, got)
        if how == "remove_edges_from":
            # Each item's edge is in or out: the graph is as one of the subsets of the items left it.
            subsets = [before, after]
            for i in (0, 2):
                S, skeys, skd = start(cls)
                S.remove_edges_from([("a", "b", skeys[i])])
                subsets.append(picture(S, skd))
            assert got in subsets, budget
            outcomes.add(subsets.index(got))
        else:
            assert got == (before if raised else after), (budget, raised)
            outcomes.add(raised)
        # And the graph goes on: the dict follows a later add and a later removal.
        G.add_edge("a", "b", key="late", w=5.0)
        assert agrees(G, kd), budget
        G.remove_edge("a", "b", key=keys[1])
        assert agrees(G, kd), budget
    assert len(outcomes) > 1, "the sweep never reached the removal's own calls"
