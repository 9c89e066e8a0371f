"""Walk-count measures by their definitions over a dense adjacency matrix (numpy): subgraph
centrality, communicability betweenness and second-order centrality. The matrix holds each pair's
number of edges, so a multigraph's walks go along every parallel edge."""

import numpy as np


def expm(a):
    """exp(A) by scaling and squaring of a 40-term Taylor series."""
    a = np.asarray(a, dtype=float)
    norm = np.abs(a).sum(axis=1).max() if a.size else 0.0
    s = max(0, int(np.ceil(np.log2(norm))) + 1) if norm > 0.5 else 0
    b = a / (2.0**s)
    term = np.eye(len(a))
    out = np.eye(len(a))
    for k in range(1, 40):
        term = term @ b / k
        out = out + term
    for _ in range(s):
        out = out @ out
    return out


def subgraph_centrality(a):
    return np.diag(expm(a))


def communicability_betweenness(a, normalized=True):
    n = len(a)
    if n < 3:
        return [0.0] * n
    e = expm(a)
    out = []
    for r in range(n):
        b = np.array(a, dtype=float)
        b[r, :] = 0.0
        b[:, r] = 0.0
        er = expm(b)
        total = 0.0
        for p in range(n):
            for q in range(p + 1, n):
                if r in (p, q) or e[p, q] <= 1e-15:
                    continue
                total += (e[p, q] - er[p, q]) / e[p, q]
        if normalized:
            total /= (n - 1) * (n - 2) / 2
        out.append(total)
    return out


def connected(a):
    n = len(a)
    seen, todo = {0}, [0]
    while todo:
        u = todo.pop()
        for v in range(n):
            if a[u][v] and v not in seen:
                seen.add(v)
                todo.append(v)
    return len(seen) == n


def second_order(a):
    """From the fundamental matrix of the lazy walk made regular by self-steps; every node 0.0 for
    a disconnected graph (the system is singular) or one without edges."""
    n = len(a)
    a = np.asarray(a, dtype=float)
    deg = a.sum(axis=1)
    if n < 2 or deg.max() == 0 or not connected(a):
        return [0.0] * n
    dmax = deg.max()
    p = a / dmax + np.diag((dmax - deg) / dmax)
    z = np.linalg.inv(np.eye(n) - p + 1.0 / n)
    return [float(np.sqrt(max(z[i, i] * 2 * n * n - (n + 1) * n, 0.0))) for i in range(n)]


def adjacency(G):
    """The undirected form's matrix in node order: a pair's keyed edges for a MultiGraph, a
    MultiDiGraph's arcs of the pair in both directions merged where they share a key (as its
    to_undirected makes them), 1 per pair for the simple classes; a self-loop on the diagonal."""
    pos = {x: i for i, x in enumerate(G)}
    a = np.zeros((len(pos), len(pos)))
    if G.is_multigraph():
        seen = set()
        for u, v, k in G.edges(keys=True):
            key = (frozenset((u, v)), k)
            if key in seen:
                continue
            seen.add(key)
            a[pos[u], pos[v]] += 1
            if u != v:
                a[pos[v], pos[u]] += 1
    else:
        for u, v in G.edges():
            a[pos[u], pos[v]] = a[pos[v], pos[u]] = 1
    return a
