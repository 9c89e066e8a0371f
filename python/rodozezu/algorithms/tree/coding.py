"""Tree codings: only the exception raised for a graph that is not a tree."""

from rodozezu.exception import RodozezUException

__all__ = ["NotATree"]


class NotATree(RodozezUException):
    """The graph is not a tree (or a forest, where one is expected)."""
