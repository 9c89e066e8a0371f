"""A pure-Python replay of the first Louvain level of a Graph or DiGraph, written from the level's
rules with the interpreter's own sum and list shuffle: what the native level must reproduce move for
move. Shared by the tests and bench_community.py."""


def replay_first_level(G, rng, resolution=1.0):
    """The first level of a Graph or DiGraph, from the node order, the edge order and the
    interpreter's sum and shuffle."""
    directed = G.is_directed()
    nodes = list(G)
    pos = {v: i for i, v in enumerate(nodes)}
    n = len(nodes)
    rows = [[] for _ in range(n)]
    in_rows = [[] for _ in range(n)]
    for u, v, w in G.edges(data="weight", default=1):
        a, b = pos[u], pos[v]
        rows[a].append((b, w))
        if directed:
            in_rows[b].append((a, w))
        elif a != b:
            rows[b].append((a, w))
    if directed:
        out = [sum(w for _, w in rows[u]) for u in range(n)]
        inn = [sum(w for _, w in in_rows[u]) for u in range(n)]
        degree = [out[u] + inn[u] for u in range(n)]
    else:
        degree = []
        for u in range(n):
            r = sum(w for _, w in rows[u])
            loops = [w for v, w in rows[u] if v == u]
            degree.append(loops[0] + r if loops else 0 + r)
        out = degree
    m = sum(degree) * 0.5
    dd = m**2 if directed else m**2 + m**2
    tot = list(out)
    tin = list(inn) if directed else None
    nbrs = []
    for u in range(n):
        merged = {}
        for v, w in rows[u] + in_rows[u]:
            if v != u:
                merged[v] = w + merged[v] if v in merged else w + 0.0
        nbrs.append(list(merged.items()) if directed else [(v, w) for v, w in rows[u] if v != u])
    order = list(range(n))
    if rng is not None:
        rng.shuffle(order)
    comm = list(range(n))
    seen = set()
    moves = []

    def cost(c, u):
        if directed:
            return ((tot[c] * inn[u] + tin[c] * out[u]) * resolution) / dd
        return ((tot[c] * out[u]) * resolution) / dd

    while tuple(comm) not in seen:
        seen.add(tuple(comm))
        moved = 0
        for u in order:
            old = comm[u]
            weights = {}
            for v, w in nbrs[u]:
                c = comm[v]
                weights[c] = w + weights[c] if c in weights else w + 0.0
            tot[old] = tot[old] - out[u]
            if directed:
                tin[old] = tin[old] - inn[u]
            if old in weights:
                w_old = weights[old]
            else:
                weights[old] = 0.0
                w_old = 0
            removal = cost(old, u) - w_old / m
            best_gain, best = 0.0, old
            for c, wt in weights.items():
                gain = (wt / m + removal) - cost(c, u)
                if gain > best_gain:
                    best_gain, best = gain, c
            tot[best] = out[u] + tot[best]
            if directed:
                tin[best] = inn[u] + tin[best]
            if best != old:
                comm[u] = best
                moves.append((u, old, best))
                moved += 1
        if not moved:
            break
    return moves
