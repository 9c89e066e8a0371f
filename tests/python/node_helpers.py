"""Node objects that test the display and mirror rules of every graph class."""


class Five:
    """Equal to 5 by Python equality, yet keyed by its repr: a node of its own."""

    def __hash__(self):
        return hash(5)

    def __eq__(self, other):
        return other == 5 or isinstance(other, Five)

    def __repr__(self):
        return "Five()"


def typed(x):
    """A node with its exact type, so that equal nodes of different types compare apart."""
    return (type(x).__name__, x)


class Faulty:
    """A hashable node object whose `str` (fails="str") or `repr` (fails="repr") raises `error`."""

    def __init__(self, fails, error):
        self.fails, self.error = fails, error

    def __hash__(self):
        return 1

    def __eq__(self, other):
        return self is other

    def __str__(self):
        if self.fails == "str":
            raise self.error
        return "Faulty()"

    def __repr__(self):
        if self.fails == "repr":
            raise self.error
        return "Faulty()"


class SwitchableHash:
    """A node whose hash raises RuntimeError("hash refused") while `SwitchableHash.fail` is set,
    so it can enter a graph and fail later, inside a result build."""

    fail = False

    def __init__(self, v):
        self.v = v

    def __hash__(self):
        if SwitchableHash.fail:
            raise RuntimeError("hash refused")
        return hash(self.v)

    def __eq__(self, other):
        return isinstance(other, SwitchableHash) and other.v == self.v
