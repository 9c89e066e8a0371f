"""add_nodes_from(range(n)) makes its nodes and decision records as one run in the store; it must leave
every graph class exactly as adding the same ints one by one does: nodes, attributes, counters, the
decision log (records apart from their clock, retired count, capacity) and the posterior, whatever
the graph held before (nodes of the range present already, with few or many attributes, removed
nodes, refused edges whose records retention keeps)."""
import json

import pytest

import quorvex._qvx as q
from rodozezu.exception import RodozezUError

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]


def revision(G):
    # The store's structural revision, where the class shows it.
    return G._qvx_revision() if hasattr(G, "_qvx_revision") else None


def policy_without_clock(G):
    p = json.loads(G.__getstate__()["runtime_policy"])
    for r in p["decision_log"]["records"]:
        del r["ts_unix_ms"]
    return p


def fresh(G, n):
    pass


def some_present(G, n):
    # Nodes of the range present already, near its end too, where their records stay in the log.
    for k in (3, n - 2, n - 40):
        G.add_node(k)
    G.add_node(n - 7, a=1, b=2)
    G.add_node("x")


def many_attrs_present(G, n):
    G.add_node(n - 5, **{f"k{i}": i for i in range(40)})  # its count's label is not a static one
    G.add_node(n - 9, a=1)


def holes(G, n):
    G.add_nodes_from([5, 1, "y", 2, 8])
    G.remove_node(1)
    G.remove_node("y")


def tombstones(G, n):
    # Removed nodes amid live ones, some inside the range: MultiGraph takes their freed slots again.
    G.add_nodes_from(["p", 4, "q", n + 5, 9, "r", n - 3])
    for k in ("q", 9, n + 5):
        G.remove_node(k)
    G.add_edge("p", 4)


def refusals(G, n):
    # Refused edges leave fail_closed records, which retention keeps while it drops the run's.
    G.add_node("a")
    for i in range(3000):
        with pytest.raises(RodozezUError):
            G.add_edge("a", i, __qvx_incompatible=[1])
        G.add_node(("t", i))


def many_refusals(G, n):
    # More kept records than the capacity: retentions drop nothing and raise it.
    for i in range(9000):
        with pytest.raises(RodozezUError):
            G.add_edge("a", "b", __qvx_incompatible=[i])


CASES = [(cls, history, n) for cls in CLASSES for history in (fresh, some_present, many_attrs_present, holes, tombstones)
         for n in (0, 1, 8193, 30000)]
CASES += [(cls, refusals, n) for cls in CLASSES for n in (8193, 30000)]
CASES += [(cls, many_refusals, 30000) for cls in CLASSES]


@pytest.mark.parametrize("cls, history, n", CASES, ids=lambda x: getattr(x, "__name__", str(x)))
def test_range_run_matches_ints_one_by_one(cls, history, n):
    by_range, by_item = cls(), cls()
    history(by_range, n)
    history(by_item, n)
    by_range.add_nodes_from(range(n))
    by_item.add_nodes_from(list(range(n)))
    assert list(by_range.nodes(data=True)) == list(by_item.nodes(data=True))
    assert (by_range.nodes_seq, by_range.edges_seq) == (by_item.nodes_seq, by_item.edges_seq)
    assert revision(by_range) == revision(by_item)
    assert policy_without_clock(by_range) == policy_without_clock(by_item)
    # Both go on alike: later records, retentions and lazy int nodes.
    for G in (by_range, by_item):
        G.add_nodes_from(range(n // 2, n + 10))
        G.add_edge(0, n + 3)
    assert list(by_range.edges) == list(by_item.edges)
    assert revision(by_range) == revision(by_item)
    assert [type(x) for x in by_range] == [type(x) for x in by_item]
    assert policy_without_clock(by_range) == policy_without_clock(by_item)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("capacity", [0, 1, 5])
def test_range_run_over_a_restored_ledger_of_tiny_capacity(cls, capacity):
    # A stored policy may hold any retained capacity, one below its record count too: retention then
    # runs at nearly every record, and the run must keep pace with it.
    G = cls()
    G.add_nodes_from(range(50))
    state = G.__getstate__()
    policy = json.loads(state["runtime_policy"])
    policy["decision_log"]["retained_capacity"] = capacity
    state["runtime_policy"] = json.dumps(policy)
    by_range, by_item = cls.__new__(cls), cls.__new__(cls)
    by_range.__setstate__(dict(state))
    by_item.__setstate__(dict(state))
    by_range.add_nodes_from(range(3000))
    by_item.add_nodes_from(list(range(3000)))
    assert policy_without_clock(by_range) == policy_without_clock(by_item)
