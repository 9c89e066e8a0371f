"""Exception classes raised by quorvex for graph-level conditions."""

__all__ = [
    "RodozezUException",
    "RodozezUError",
    "RodozezUPointlessConcept",
    "RodozezUAlgorithmError",
    "RodozezUUnfeasible",
    "RodozezUNoPath",
    "RodozezUNoCycle",
    "RodozezUUnbounded",
    "RodozezUNotImplemented",
    "NodeNotFound",
    "HasACycle",
    "PowerIterationFailedConvergence",
]


class RodozezUException(Exception):
    """Base class for the graph package's exceptions."""


class RodozezUError(RodozezUException):
    """A graph operation failed."""


class RodozezUPointlessConcept(RodozezUException):
    """The question makes no sense for this graph (the null graph, say)."""


class RodozezUAlgorithmError(RodozezUException):
    """An algorithm could not complete."""


class RodozezUUnfeasible(RodozezUAlgorithmError):
    """The problem has no feasible solution."""


class RodozezUNoPath(RodozezUUnfeasible):
    """No path joins the requested nodes."""


class RodozezUNoCycle(RodozezUUnfeasible):
    """No cycle was found."""


class RodozezUUnbounded(RodozezUAlgorithmError):
    """The optimisation problem is unbounded."""


class RodozezUNotImplemented(RodozezUException):
    """The algorithm does not support this kind of graph."""


class NodeNotFound(RodozezUException):
    """A requested node is not in the graph."""


class HasACycle(RodozezUException):
    """The graph has a cycle where none is allowed."""


class PowerIterationFailedConvergence(RodozezUException):
    """A power iteration did not converge within its iteration budget."""

    def __init__(self, num_iterations, *args, **kw):
        msg = f"power iteration failed to converge within {num_iterations} iterations"
        super().__init__(msg, *args, **kw)
