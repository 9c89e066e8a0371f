"""Hostile objects and small tools shared by the randomized graph tests: objects whose __hash__,
__eq__ or __repr__ raise, equal but distinct names, values that hold themselves, iterators that fail
midway, and the specs that name them in a call log."""

import contextlib
import copy
import os
import random
import time


# ---- hostile objects ----


class Boom(Exception):
    pass


class BadHash:
    def __init__(self, tag):
        self.tag = tag

    def __hash__(self):
        raise Boom("hash")

    def __eq__(self, other):
        return isinstance(other, BadHash) and other.tag == self.tag

    def __repr__(self):
        return "BadHash(%d)" % self.tag


class BadEq:
    def __init__(self, tag):
        self.tag = tag

    def __hash__(self):
        return hash(self.tag)

    def __eq__(self, other):
        raise Boom("eq")

    def __repr__(self):
        return "BadEq(%d)" % self.tag


class BadRepr:
    def __hash__(self):
        return 7

    def __eq__(self, other):
        return isinstance(other, BadRepr)

    def __repr__(self):
        raise Boom("repr")


class ZeroTwin:
    """Hashes like 0 and equals 0, yet names a node of its own."""

    def __hash__(self):
        return hash(0)

    def __eq__(self, other):
        return other == 0 or isinstance(other, ZeroTwin)

    def __repr__(self):
        return "ZeroTwin()"


MOOD = {"broken": False}


class Moody:
    """Well behaved until the run breaks it: then hashing, comparing and printing raise."""

    def __init__(self, tag):
        self.tag = tag

    def _check(self):
        if MOOD["broken"]:
            raise Boom("moody")

    def __hash__(self):
        self._check()
        return hash(("moody", self.tag))

    def __eq__(self, other):
        self._check()
        return isinstance(other, Moody) and other.tag == self.tag

    def __repr__(self):
        self._check()
        return "Moody(%d)" % self.tag


class Unprintable:
    def __str__(self):
        raise Boom("str")

    __repr__ = __str__


def self_holding_dict():
    d = {}
    d["self"] = d
    return d


def self_holding_list():
    x = []
    x.append(x)
    return x


def failing(items):
    """Yields the items, then raises."""
    yield from items
    raise RuntimeError("midway")


def make(spec):
    kind = spec[0]
    if kind in ("int", "float", "bool", "str", "tuple"):
        return copy.copy(spec[1])
    return {
        "nan": lambda: float("nan"),
        "zero_twin": ZeroTwin,
        "bad_eq": lambda: BadEq(spec[1]),
        "bad_hash": lambda: BadHash(spec[1]),
        "bad_repr": BadRepr,
        "moody": lambda: Moody(spec[1]),
        "unhashable": lambda: [1],
        "none": lambda: None,
        "self_dict": self_holding_dict,
        "self_list": self_holding_list,
        "unprintable": Unprintable,
        "list": lambda: [spec[1]],
    }[kind]()


def show(spec):
    return ":".join(str(s) for s in spec)


def safe_repr(x):
    try:
        return repr(x)
    except Exception:
        return "<%s, repr raises>" % type(x).__name__


def hashes(x):
    try:
        hash(x)
        return True
    except Exception:
        return False


VALUE_SPECS = [("int", 1), ("float", 0.5), ("str", "x"), ("self_dict",), ("self_list",), ("unprintable",),
               ("list", 3), ("bad_eq", 3), ("none",)]


class Draws:
    """Draws the arguments of random calls from a pool of node specs; each comes with its text."""

    def __init__(self, rng, specs):
        self.rng = rng
        self.specs = specs
        self.nodes = []  # the graph's nodes when the call is drawn

    def node(self):
        spec = self.rng.choice(self.specs)
        return show(spec), make(spec)

    def graph_node(self):
        """An object the graph handed out, or a new one."""
        if self.nodes and self.rng.random() < 0.6:
            n = self.rng.choice(self.nodes)
            return "node:" + safe_repr(n), n
        return self.node()

    def attrs(self):
        out, text = {}, []
        for name in self.rng.sample(["w", "c", "v"], self.rng.randrange(0, 3)):
            spec = self.rng.choice(VALUE_SPECS) if self.rng.random() < 0.5 else ("int", self.rng.randrange(9))
            out[name] = make(spec)
            text.append("%s=%s" % (name, show(spec)))
        return out, ", ".join(text)

    def maybe_failing(self, items, text):
        """The items as a list, or as an iterator that raises after them (made anew per use)."""
        if self.rng.random() < 0.4:
            return (lambda: failing(items)), "failing" + text
        return (lambda: list(items)), text

    def nodes_arg(self, k):
        picked = [self.graph_node() for _ in range(k)]
        return self.maybe_failing([o for _, o in picked], "[" + ", ".join(t for t, _ in picked) + "]")

    def edges_arg(self, k, with_data):
        items, text = [], []
        for _ in range(k):
            (tu, u), (tv, v) = self.graph_node(), self.graph_node()
            if with_data and self.rng.random() < 0.5:
                a, at = self.attrs()
                items.append((u, v, a))
                text.append("(%s, %s, {%s})" % (tu, tv, at))
            else:
                items.append((u, v))
                text.append("(%s, %s)" % (tu, tv))
        return self.maybe_failing(items, "[" + ", ".join(text) + "]")


# ---- rounds ----

SECONDS = float(os.environ.get("QVX_FUZZ_SECONDS", "0"))


def seed_from_env(default):
    return int(os.environ.get("QVX_FUZZ_SEED", str(default)))


def run_rounds(run_round, specs, seed, rounds):
    """`rounds` rounds from `seed`, and more until QVX_FUZZ_SECONDS have passed."""
    base = random.Random(seed)
    deadline = time.monotonic() + SECONDS
    done = 0
    while done < rounds or time.monotonic() < deadline:
        run_round(base.randrange(2**32), specs)
        done += 1


@contextlib.contextmanager
def logged_round(seed):
    """One round with the Moody objects mended at both ends. Yields the list the round logs its calls
    in (texts); an error leaving the round is re-raised as it is, with the seed and the last calls."""
    calls = []
    MOOD["broken"] = False
    try:
        yield calls
    except BaseException as e:
        e.add_note("round seed %d, call %d; the last calls:\n  %s" % (seed, len(calls) - 1, "\n  ".join(calls[-12:])))
        raise
    finally:
        MOOD["broken"] = False
