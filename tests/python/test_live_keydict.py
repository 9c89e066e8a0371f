"""The live keydict registry of the multigraph classes, driven through the probe's stand-in owner."""

import gc
import os
import subprocess
import sys
import textwrap
import weakref

import pytest

_qvx_probe = pytest.importorskip("_qvx_probe")


def test_without_a_registered_class_keydicts_are_plain():
    code = """
        import _qvx_probe as p
        o = p.keydict_owner_type()()
        d = o.new("a", "b")
        print(type(d).__name__, d, hasattr(d, "_qvx_graph"), hasattr(d, "_qvx_u"))
        d[0] = {"w": 1}
        o.register("a", "b", d)
        p.detach_keydict_graph(d)      # the AttributeError is dropped
        o.clear_pair("a", "b")
        print(d, o.exists("a", "b"))
        o.register("a", "c", o.new("a", "c"))
        o.detach()
        print(o.shape(), sum([1, 2]))  # no exception left pending
    """
    r = subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                       env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)), capture_output=True, text=True)
    assert r.stdout.splitlines() == ["dict {} False False", "{} False", "({}, {}) 3"], r.stderr


class KeyDict(dict):
    """Stands in for the package's key dictionary class, with hooks the tests switch on."""

    refuse = set()      # attribute names whose assignment raises
    assigned = []       # attribute names in assignment order
    on_detach = None    # called with the dict when its _qvx_graph is set to None
    deleted = 0

    def __new__(cls, *a, **k):
        raise AssertionError("the class's __new__ must not run")

    def __init__(self, *a, **k):
        raise AssertionError("the class's __init__ must not run")

    def __setattr__(self, name, value):
        if name in KeyDict.refuse:
            raise PermissionError(name)
        KeyDict.assigned.append(name)
        super().__setattr__(name, value)
        if name == "_qvx_graph" and value is None and KeyDict.on_detach is not None:
            KeyDict.on_detach(self)

    def clear(self):
        raise AssertionError("an overridden clear must not run")

    def __del__(self):
        KeyDict.deleted += 1


@pytest.fixture
def owner():
    _qvx_probe.set_keydict_class(KeyDict)
    assert _qvx_probe.keydict_class() is KeyDict, "another class was registered with the probe first"
    KeyDict.refuse, KeyDict.assigned, KeyDict.on_detach = set(), [], None
    o = _qvx_probe.keydict_owner_type()()
    yield o
    KeyDict.refuse, KeyDict.on_detach = set(), None
    o.detach()


def fill(o, *pairs):
    """Registers a fresh key dictionary holding one edge per pair; returns them by pair."""
    out = {}
    for u, v in pairs:
        d = o.new(u, v)
        dict.__setitem__(d, 0, {"pair": (u, v)})
        o.register(u, v, d)
        out[(u, v)] = d
    return out


def test_new_keydict_is_bound_and_unregistered(owner):
    d = owner.new("str:2:\u00e9", "7")
    assert type(d) is KeyDict and d == {}
    assert (d._qvx_u, d._qvx_v) == ("str:2:\u00e9", "7") and d._qvx_graph is owner
    assert KeyDict.assigned == ["_qvx_u", "_qvx_v", "_qvx_graph"]
    assert not owner.exists("str:2:\u00e9", "7") and owner.shape() == ({}, {})


@pytest.mark.parametrize("refused", ["_qvx_u", "_qvx_v", "_qvx_graph"])
def test_a_refused_assignment_fails_and_releases_the_dict(owner, refused):
    KeyDict.refuse = {refused}
    gc.collect()
    before = KeyDict.deleted
    with pytest.raises(PermissionError, match=refused):
        owner.new("a", "b")
    assert KeyDict.deleted == before + 1
    order = ["_qvx_u", "_qvx_v", "_qvx_graph"]
    assert KeyDict.assigned == order[:order.index(refused)]


def test_register_get_exists_take(owner):
    d = fill(owner, ("a", "b"), ("a", "c"), ("c", "a"))
    assert owner.get("a", "b") is d[("a", "b")] and owner.get("b", "a") is None and owner.get("x", "y") is None
    assert [owner.exists(u, v) for u, v in [("a", "b"), ("a", "c"), ("c", "a"), ("b", "a"), ("b", "c")]] == \
        [True, True, True, False, False]
    assert owner.shape() == ({"a": ["b", "c"], "c": ["a"]}, {"a": ["c"], "b": ["a"], "c": ["a"]})

    taken = owner.take("a", "b")
    assert taken is d[("a", "b")] and taken._qvx_graph is owner  # a plain take does not detach
    assert owner.take("a", "b") is None and not owner.exists("a", "b")
    assert owner.shape() == ({"a": ["c"], "c": ["a"]}, {"a": ["c"], "c": ["a"]})
    # The only pair of c: both its forward entry and the reverse entry of its partner go.
    owner.take("c", "a")
    assert owner.shape() == ({"a": ["c"]}, {"c": ["a"]})
    owner.take("a", "c")
    assert owner.shape() == ({}, {}) and owner.get("a", "c") is None


def test_a_later_registration_replaces_and_releases_the_earlier(owner):
    d1, d2 = owner.new("a", "b"), owner.new("a", "b")
    base = sys.getrefcount(d1)
    owner.register("a", "b", d1)
    assert sys.getrefcount(d1) == base + 1
    owner.register("a", "b", d2)
    assert sys.getrefcount(d1) == base
    assert owner.get("a", "b") is d2 and d1._qvx_graph is owner
    assert owner.shape() == ({"a": ["b"]}, {"b": ["a"]})


def test_drop_node_takes_out_every_pair_of_the_node(owner):
    d = fill(owner, ("n", "a"), ("b", "n"), ("n", "n"), ("a", "b"))
    owner.drop_node("n")
    for pair in [("n", "a"), ("b", "n"), ("n", "n")]:
        assert d[pair]._qvx_graph is None and d[pair] == {0: {"pair": pair}}
        assert not owner.exists(*pair)
    assert d[("a", "b")]._qvx_graph is owner and owner.get("a", "b") is d[("a", "b")]
    assert owner.shape() == ({"a": ["b"]}, {"b": ["a"]})
    owner.drop_node("n")  # absent: nothing happens
    owner.drop_node("zz")
    assert owner.shape() == ({"a": ["b"]}, {"b": ["a"]})


def test_clear_pair_empties_and_detaches(owner):
    d = fill(owner, ("a", "b"), ("a", "c"))
    owner.clear_pair("a", "b")
    assert d[("a", "b")] == {} and d[("a", "b")]._qvx_graph is None
    assert not owner.exists("a", "b")
    owner.clear_pair("b", "a")  # not registered in that order: nothing happens
    owner.clear_pair("x", "a")
    assert d[("a", "c")] == {0: {"pair": ("a", "c")}} and owner.get("a", "c") is d[("a", "c")]
    assert owner.shape() == ({"a": ["c"]}, {"c": ["a"]})


def test_detach_all(owner):
    owner.detach()
    assert owner.shape() == ({}, {})
    d = fill(owner, ("a", "b"), ("b", "c"), ("c", "c"))
    owner.detach()
    assert owner.shape() == ({}, {})
    for pair, kd in d.items():
        assert kd._qvx_graph is None and kd == {0: {"pair": pair}}
    # The registry is usable afterwards, as after clear() on a multigraph.
    e = fill(owner, ("a", "b"))
    assert owner.get("a", "b") is e[("a", "b")] and owner.shape() == ({"a": ["b"]}, {"b": ["a"]})


def test_detach_hooks_may_use_the_registry(owner):
    d = fill(owner, *[(f"u{i}", f"v{i}") for i in range(40)])
    late = owner.new("late", "pair")

    def hook(kd):
        # Python code run by a detach: registering and dropping must not disturb the walk.
        if kd._qvx_u == "u3":
            owner.register("late", "pair", late)
            owner.drop_node("v7")
            owner.take("u9", "v9")
    KeyDict.on_detach = hook
    owner.detach()
    assert all(kd._qvx_graph is None for kd in d.values())
    assert owner.get("late", "pair") is late and late._qvx_graph is owner
    assert owner.shape() == ({"late": ["pair"]}, {"pair": ["late"]})

    d = fill(owner, ("n", "a"), ("n", "b"), ("c", "n"), ("d", "n"))

    def dropper(kd):
        owner.drop_node("n")
        owner.drop_node("a")
    KeyDict.on_detach = dropper
    owner.drop_node("n")
    assert all(kd._qvx_graph is None for kd in d.values())
    assert owner.shape() == ({"late": ["pair"]}, {"pair": ["late"]})


def test_traverse_shows_the_registered_dicts(owner):
    d = fill(owner, ("a", "b"), ("b", "c"))
    refs = gc.get_referents(owner)
    assert all(any(r is kd for r in refs) for kd in d.values())
    assert any(r is type(owner) for r in refs)
    owner.take("a", "b")
    assert not any(r is d[("a", "b")] for r in gc.get_referents(owner))


def test_the_graph_dict_cycle_is_collected():
    _qvx_probe.set_keydict_class(KeyDict)
    o = _qvx_probe.keydict_owner_type()()
    fill(o, ("a", "b"), ("b", "b"))
    kd = o.get("a", "b")
    w_owner, w_dict = weakref.ref(o), weakref.ref(kd)
    del o, kd
    gc.collect()
    assert w_owner() is None and w_dict() is None


def test_a_graph_freed_without_detaching_releases_its_dicts():
    _qvx_probe.set_keydict_class(KeyDict)
    o = _qvx_probe.keydict_owner_type()()
    kd = fill(o, ("a", "b"))[("a", "b")]
    base = sys.getrefcount(kd)
    kd._qvx_graph = None  # no cycle left: the owner goes with its last reference
    w = weakref.ref(o)
    del o
    assert w() is None
    assert sys.getrefcount(kd) == base - 1 and kd == {0: {"pair": ("a", "b")}}


def test_no_reference_leaks(owner):
    kd = owner.new("a", "b")
    base = sys.getrefcount(kd)
    for _ in range(200):
        owner.register("a", "b", kd)
        assert owner.get("a", "b") is kd
        owner.take("a", "b")
        owner.register("a", "b", kd)
        owner.drop_node("b")
        kd._qvx_graph = owner
    assert sys.getrefcount(kd) == base
