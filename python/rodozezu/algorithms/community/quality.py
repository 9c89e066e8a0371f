"""Partition quality: only the exception raised for a non-partition."""

from rodozezu.exception import RodozezUError

__all__ = ["NotAPartition"]


class NotAPartition(RodozezUError):
    """The given communities do not partition the graph's nodes."""
