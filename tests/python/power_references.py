"""Plain Python power iterations with the operation order the native kernels follow: nodes in
the byte order of their node keys (string nodes only: the key of s is "str:<UTF-8 length>:s"), each
sum left to right. Python floats are IEEE doubles without fused operations, so the results must
agree to the bit."""

import math


def key(s):
    b = s.encode()
    return b"str:%d:" % len(b) + b


def canonical(nodes):
    return sorted(nodes, key=key)


def out_rows(G):
    """name -> sorted out-neighbour names (successors of a directed graph); one entry per pair."""
    order = canonical(list(G))
    return order, {u: canonical(set(G[u])) for u in order}


def count_rows(G):
    """The adjacency as (order, position of each node, per canonical position the list of (position
    of the neighbour, number of edges u -> v)): a multigraph's parallel edges counted, a self-loop
    entry holding the loops at its node."""
    order, rows = out_rows(G)
    pos = {u: i for i, u in enumerate(order)}
    many = G.is_multigraph()
    return order, pos, [[(pos[v], float(G.number_of_edges(u, v)) if many else 1.0) for v in rows[u]] for u in order]


def fsum0(values):
    s = -0.0
    for v in values:
        s += v
    return s


def l1(a, b):
    return fsum0(abs(x - y) for x, y in zip(a, b))


def pagerank(G, weights=None, alpha=0.85, max_iter=100, tol=1e-6):
    """`weights`: None (unweighted) or a function (u, v) -> weight. Returns (dict, converged)."""
    order, rows = out_rows(G)
    pos = {u: i for i, u in enumerate(order)}
    n = len(order)
    if n == 0:
        return {}, True
    trans, out_w = [], []
    for u in order:
        row = rows[u]
        if weights is None:
            share = 1.0 / len(row) if row else 0.0
            trans.append([(pos[v], share) for v in row])
            out_w.append(float(len(row)))
        else:
            ws = [weights(u, v) for v in row]
            s = 0.0
            for w in ws:
                s += w
            if s > 0.0:
                ws = [w / s for w in ws]
            trans.append([(pos[v], w) for v, w in zip(row, ws)])
            out_w.append(s)
    x = [1.0 / n] * n
    threshold, teleport = tol * n, (1.0 - alpha) / n
    converged = False
    for _ in range(max_iter):
        d = fsum0(x[k] for k in range(n) if out_w[k] == 0.0)
        base = ((d * alpha) / n) + teleport
        nxt = [base] * n
        for u in range(n):
            a = x[u] * alpha
            for v, w in trans[u]:
                nxt[v] = w * a + nxt[v]
        err = l1(nxt, x)
        x = nxt
        if threshold > err:
            converged = True
            break
    return {u: x[pos[u]] for u in G}, converged


class NotConverged(Exception):
    """The iteration reached its limit with the change still at or above the tolerance."""


def hits(G):
    order, pos, idx = count_rows(G)
    n = len(order)
    if n == 0:
        return {}, {}
    if n == 1:
        return {order[0]: 1.0}, {order[0]: 1.0}
    h = [1.0 / n] * n
    a = [0.0] * n
    for _ in range(100):
        a = [0.0] * n
        for u in range(n):
            for v, m in idx[u]:
                a[v] = a[v] + m * h[u]
        a = [x if math.isfinite(x) else 0.0 for x in a]
        s = fsum0(a)
        if s > 0:
            a = [x / s for x in a]
        hn = []
        for u in range(n):
            t = 0.0
            for v, m in idx[u]:
                t += m * a[v]
            hn.append(t if math.isfinite(t) else 0.0)
        s = fsum0(hn)
        if s > 0:
            hn = [x / s for x in hn]
        err = l1(hn, h)
        h = hn
        if err < 1e-8:
            break
    else:
        raise NotConverged(100)

    def final(v):
        s = fsum0(v)
        return [x / s for x in v] if s > 0 else [1.0 / n] * n

    h, a = final(h), final(a)
    return {u: h[pos[u]] for u in G}, {u: a[pos[u]] for u in G}


def unit_norm(x):
    s = fsum0(v * v for v in x)
    norm = math.sqrt(s) if s > 0 else 1.0
    return [v / norm for v in x]


def katz(G):
    order, pos, idx = count_rows(G)
    n = len(order)
    if n <= 1:
        return {u: 1.0 for u in G}, True
    x = [0.0] * n
    threshold = n * 1e-6
    converged = False
    for _ in range(1000):
        y = [0.0] * n
        for u in range(n):
            for v, m in idx[u]:
                y[v] = y[v] + m * x[u]
        y = [v * 0.1 + 1.0 for v in y]
        err = l1(y, x)
        x = y
        if threshold > err:
            converged = True
            break
    x = unit_norm(x)
    return {u: x[pos[u]] for u in G}, converged


def eigenvector(G, max_iter=100, tol=1e-6):
    order, pos, idx = count_rows(G)
    n = len(order)
    if n <= 1:
        return {u: 1.0 for u in G}, True
    x = [1.0 / n] * n
    limit = tol * n
    for _ in range(max_iter):
        y = list(x)
        for u in range(n):
            for v, m in idx[u]:
                y[v] += m * x[u]
        y = unit_norm(y)
        err = l1(y, x)
        x = y
        if limit > err:
            return {u: x[pos[u]] for u in G}, True
    return {u: x[pos[u]] for u in G}, False
