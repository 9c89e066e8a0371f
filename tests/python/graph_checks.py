"""Small helpers the graph class tests share: the interpreter's own errors to compare texts with,
and a graph's two mutation counters."""


def interpreter_error(action):
    """The exception the running interpreter raises for `action`, to compare texts with."""
    try:
        action()
    except Exception as e:  # noqa: BLE001 - the error itself is the answer
        return e
    raise AssertionError("the action did not raise")


def unhashable_error(obj):
    return interpreter_error(lambda: {}[obj])


def counters(G):
    return G.nodes_seq, G.edges_seq
