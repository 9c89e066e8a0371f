"""The kept list of one attribute's values over a MultiDiGraph's in-edges: a kept list is handed
out again only while nothing it shows can have changed, and every list equals the walk over the
public protocol (target-major: each node's predecessors, each pair's keys). A list is kept only
while every live dict reports its writes, so the scripts run with a watched dict class registered
(a fresh interpreter each)."""

import pytest

from watched_dicts import run_with_watched_dicts

# `D` has parallel arcs s->t, a user key, a self-loop with a nested value, and every edge's live
# dict handed out and synced back, so that the store and the live dicts agree.
SETUP = """
def protocol(D, keys, name, default):
    out = []
    for t in D:
        for s in D.predecessors(t):
            for k, d in D.get_edge_data(s, t).items():
                out.append((s, t) + ((k,) if keys else ()) + (d.get(name, default),))
    return out

def values(D, keys=True, name="w", default=None):
    return D._native_mdg_in_edges_data_key(name, default, keys)

def check(got, keys=True, name="w", default=None):
    # Reading the protocol hands dicts out (the graph then keeps nothing): synced back after.
    want = protocol(D, keys, name, default)
    assert got == want, (got, want)
    D._qvx_sync_attrs_to_inner()

def same_tuples(a, b):
    return len(a) == len(b) and all(x is y for x, y in zip(a, b))

D = q.MultiDiGraph()
D.add_nodes_from("ust")
D.add_edge("u", "t", w=5)
for i in range(3):
    D.add_edge("s", "t", w=i)
D.add_edge("t", "t", m={"x": 1})
D.add_edge("t", "u", key=("K",), w=7.5)
D.add_edge("t", "s")
D._native_mdg_in_edges_with_data(True)
D._qvx_sync_attrs_to_inner()
"""


@pytest.mark.parametrize("keys", [False, True])
def test_kept_while_nothing_changes(keys):
    body = f"""
first = values(D, {keys}, default=0)
second = values(D, {keys}, default=0)
assert first is not second and same_tuples(first, second)
second.append("caller's own")  # a handed-out list is the caller's
third = values(D, {keys}, default=0)
assert same_tuples(third, first)
check(first, {keys}, default=0)
print("ok")
"""
    assert run_with_watched_dicts(SETUP, body) == ["ok"]


CHANGES = {
    "write through a live dict": 'D.get_edge_data("s", "t", 1)["w"] = 99',
    "the attribute setter": 'D._native_set_edge_attribute_scalar_multi({("s", "t", 2): 42}, "w")',
    "a new arc": 'D.add_edge("u", "s", w=3)',
    "a removed arc": 'D.remove_edge("s", "t", 0)',
    "a new node with an arc": 'D.add_edge("n", "u", w=1)',
    "dicts handed out and written": 'for t in D._native_mdg_in_edges_with_data(True): t[-1]["w"] = -1',
}


@pytest.mark.parametrize("change", list(CHANGES.values()), ids=list(CHANGES))
def test_a_change_gives_a_fresh_list(change):
    body = f"""
first = values(D)
assert same_tuples(values(D), first)  # kept from here on
{change}
D._qvx_sync_attrs_to_inner()  # clean again: only the stamps and the dropped list tell the change
after = values(D)
check(after)
assert after != first
print("ok")
"""
    assert run_with_watched_dicts(SETUP, body) == ["ok"]


def test_other_requests_are_not_the_kept_one():
    body = """
for other in (dict(keys=False), dict(name="m"), dict(default=[0])):
    values(D)
    args = dict(dict(keys=True, name="w", default=None), **other)
    check(values(D, **args), **args)
d1, d2 = [0], [0]
values(D, name="absent", default=d1)
got = values(D, name="absent", default=d2)  # equal, but another object
assert all(t[-1] is d2 for t in got)
print("ok")
"""
    assert run_with_watched_dicts(SETUP, body) == ["ok"]


def test_the_out_edge_list_of_the_same_name_is_another_list():
    body = """
out_first = D._native_edge_view_list("w", True, None)
got = values(D)
assert got != out_first and sorted(got, key=repr) == sorted(out_first, key=repr)
assert D._native_edge_view_list("w", True, None) == out_first
again = values(D)
assert same_tuples(again, got)
check(again)
print("ok")
"""
    assert run_with_watched_dicts(SETUP, body) == ["ok"]


def test_a_nested_value_is_the_live_one_and_is_not_kept():
    body = """
(loop,) = [t for t in values(D, name="m") if t[-1] is not None]
loop[-1]["x"] = 2
assert D.get_edge_data("t", "t", 0)["m"] == {"x": 2}
(again,) = [t for t in values(D, name="m") if t[-1] is not None]
assert again[-1] is D.get_edge_data("t", "t", 0)["m"]
print("ok")
"""
    assert run_with_watched_dicts(SETUP, body) == ["ok"]
