"""Breadth-first searches over a graph's own row views, the references of the unweighted path tests."""

from traversal_helpers import rows_of


def reference_tree(rows, start, cutoff):
    """(order, parent, shown): breadth-first discovery by row views; a child is the object its
    parent's row shows."""
    order, parent, dist = [start], {start: None}, {start: 0}
    for u in order:
        if cutoff is not None and dist[u] >= cutoff:
            continue
        for v in rows(u):
            if v not in dist:
                dist[v], parent[v] = dist[u] + 1, u
                order.append(v)
    return order, parent, dist


def ref_source_paths(G, source, cutoff=None):
    order, parent, _ = reference_tree(rows_of(G), source, cutoff)
    paths = {}
    for v in order:
        paths[v] = [v] if parent[v] is None else paths[parent[v]] + [v]
    return paths
