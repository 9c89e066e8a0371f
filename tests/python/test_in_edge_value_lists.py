"""The kept list of one attribute's values over a MultiDiGraph's in-edges: a kept list is handed
out again only while nothing it shows can have changed, and every list equals the walk over the
public protocol (target-major: each node's predecessors, each pair's keys)."""

import pytest

from quorvex import _qvx

MultiDiGraph = _qvx.MultiDiGraph


def protocol_in_values(D, keys, name, default):
    out = []
    for t in D:
        for s in D.predecessors(t):
            for k, d in D.get_edge_data(s, t).items():
                out.append((s, t) + ((k,) if keys else ()) + (d.get(name, default),))
    return out


@pytest.fixture
def d():
    """Parallel arcs s->t, a user key, a self-loop with a nested value, and live dicts handed out
    and synced back, so that the store and the live dicts agree and the list may be kept."""
    D = MultiDiGraph()
    D.add_nodes_from("ust")
    D.add_edge("u", "t", w=5)
    for i in range(3):
        D.add_edge("s", "t", w=i)
    D.add_edge("t", "t", m={"x": 1})
    D.add_edge("t", "u", key=("K",), w=7.5)
    D.add_edge("t", "s")
    D._native_mdg_in_edges_with_data(True)  # every edge gets its live dict
    D._qvx_sync_attrs_to_inner()
    return D


def in_values(D, keys=True, name="w", default=None):
    return D._native_mdg_in_edges_data_key(name, default, keys)


@pytest.mark.parametrize("keys", [False, True])
def test_kept_while_nothing_changes(d, keys):
    first = in_values(d, keys, default=0)
    assert first == protocol_in_values(d, keys, "w", 0)
    second = in_values(d, keys, default=0)
    assert first is not second and all(a is b for a, b in zip(first, second))
    second.append("caller's own")  # a handed-out list is the caller's
    assert in_values(d, keys, default=0) == first


def edit_live_dict(D):
    D.get_edge_data("s", "t", 1)["w"] = 99


def edit_through_setter(D):
    D._native_set_edge_attribute_scalar_multi({("s", "t", 2): 42}, "w")


def add_arc(D):
    D.add_edge("u", "s", w=3)


def remove_arc(D):
    D.remove_edge("s", "t", 0)


def add_node_first_in_order(D):
    D.add_edge("n", "u", w=1)


def hand_out_dicts_and_edit(D):
    for t in D._native_mdg_in_edges_with_data(True):
        t[-1]["w"] = -1


CHANGES = [edit_live_dict, edit_through_setter, add_arc, remove_arc, add_node_first_in_order, hand_out_dicts_and_edit]


@pytest.mark.parametrize("change", CHANGES, ids=lambda f: f.__name__)
def test_a_change_gives_a_fresh_list(d, change):
    first = in_values(d)
    change(d)
    after = in_values(d)
    assert after == protocol_in_values(d, True, "w", None)
    assert after != first


@pytest.mark.parametrize(
    "other",
    [
        dict(keys=False),  # the other tuple shape
        dict(name="m"),  # another attribute
        dict(default=[0]),  # another default object, equal or not
    ],
)
def test_another_request_is_not_the_kept_one(d, other):
    in_values(d, default=None)
    args = dict(keys=True, name="w", default=None) | other
    got = in_values(d, **args)
    assert got == protocol_in_values(d, args["keys"], args["name"], args["default"])
    if isinstance(args["default"], list):
        assert all(t[-1] is args["default"] for t in got if t[-1] == [0])


def test_equal_default_objects_are_told_apart(d):
    d1, d2 = [0], [0]
    in_values(d, name="absent", default=d1)
    got = in_values(d, name="absent", default=d2)
    assert all(t[-1] is d2 for t in got)


def test_the_out_edge_list_of_the_same_name_is_another_list(d):
    out_first = d._native_edge_view_list("w", True, None)
    got = in_values(d)
    assert got == protocol_in_values(d, True, "w", None) and got != out_first
    assert d._native_edge_view_list("w", True, None) == out_first


def test_a_nested_value_is_the_live_one_and_is_not_kept(d):
    (loop,) = [t for t in in_values(d, name="m") if t[-1] is not None]
    loop[-1]["x"] = 2
    assert d.get_edge_data("t", "t", 0)["m"] == {"x": 2}
    (again,) = [t for t in in_values(d, name="m") if t[-1] is not None]
    assert again[-1] is d.get_edge_data("t", "t", 0)["m"]
