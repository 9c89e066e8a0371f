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


def iterator_steps(it, count, width):
    """What `count` steps of an edge iterator give: each item's first `width` fields, or the error
    text it raised, or "end"."""
    out = []
    for _ in range(count):
        try:
            out.append(next(it)[:width])
        except RuntimeError as e:
            out.append(str(e))
        except StopIteration:
            out.append("end")
    return out


def busy_walk_outcomes(make_graph, walk, yielded, tail, width):
    """The steps of a walk begun on `make_graph()` after 0, 1 and 2 whole walks before it: two steps,
    two more from inside add_nodes_from's generator for each node it yields (the graph held for
    writing), then `tail` steps after it."""
    outcomes = []
    for walks_before in range(3):
        G = make_graph()
        for _ in range(walks_before):
            list(walk(G))
        it = iter(walk(G))
        seen = iterator_steps(it, 2, width)

        def nodes():
            for n in yielded:
                seen.extend(iterator_steps(it, 2, width))
                yield n

        G.add_nodes_from(nodes())
        seen.extend(iterator_steps(it, tail(G), width))
        outcomes.append(seen)
    return outcomes
