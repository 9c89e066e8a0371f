"""Plain-Python references of the spanning-tree enumeration, the matrix-tree counts and the random
spanning tree, written from their rules step by step (string keys, dicts, lists of lists), so that
the native results can be compared with them exactly, floats to the last bit."""

import random


def ckey(n):
    """The canonical key text of an int or str node."""
    if isinstance(n, str):
        return f"str:{len(n.encode())}:{n}"
    return str(n)


def bkey(n):
    return ckey(n).encode()


def determinant(a):
    a = [row[:] for row in a]
    m = len(a)
    det = 1.0
    for c in range(m):
        p = c
        for j in range(c + 1, m):
            if abs(a[j][c]) > abs(a[p][c]):
                p = j
        if abs(a[p][c]) <= 1e-12:
            return 0.0
        if p != c:
            a[p], a[c] = a[c], a[p]
            det = -det
        pivot = a[c][c]
        for k in range(c + 1, m):
            f = a[k][c] / pivot
            if abs(f) <= 1e-12:
                continue
            for j in range(c + 1, m):
                a[k][j] = a[k][j] - a[c][j] * f
        det = det * pivot
    return 0.0 if abs(det) <= 1e-12 else det


def _connected(nodes, pairs):
    if not nodes:
        return False
    adj = {n: [] for n in nodes}
    for u, v in pairs:
        adj[u].append(v)
        adj[v].append(u)
    seen, stack = {nodes[0]}, [nodes[0]]
    while stack:
        for y in adj[stack.pop()]:
            if y not in seen:
                seen.add(y)
                stack.append(y)
    return len(seen) == len(nodes)


def count_trees(g, weight=None):
    nodes = list(g.nodes)
    n = len(nodes)
    if n == 0:
        return 0.0
    if n == 1:
        return 1.0
    if not _connected(nodes, list(g.edges())):
        return 0.0
    idx = {x: i for i, x in enumerate(nodes)}
    lap = [[0.0] * n for _ in range(n)]
    edges = sorted(((min(u, v, key=bkey), max(u, v, key=bkey), d) for u, v, d in g.edges(data=True)),
                   key=lambda e: (bkey(e[0]), bkey(e[1])))
    for u, v, d in edges:
        if u == v:
            continue
        w = 1.0 if weight is None else float(d.get(weight, 1.0))
        i, j = idx[u], idx[v]
        lap[i][i] += w
        lap[j][j] += w
        lap[i][j] -= w
        lap[j][i] -= w
    return determinant([row[1:] for row in lap[1:]])


# ---- the enumeration ----

def _discovery(g, weight):
    nodes = list(g.nodes)
    idx = {x: i for i, x in enumerate(nodes)}
    edges = []
    for u, v, d in g.edges(data=True):
        if idx[u] > idx[v]:
            u, v = v, u
        if u != v:
            edges.append((u, v, float(d.get(weight, 1.0))))
    return nodes, idx, edges


def _tree_order(idx, pairs):
    """The edge order of a store made by adding `pairs` in turn: node-major, rows by insertion."""
    return sorted(pairs, key=lambda p: idx[p[0]])


class _Heap:
    def __init__(self):
        self.a = []

    def push(self, item, key):
        a = self.a
        a.append((item, key))
        i = len(a) - 1
        while i > 0 and a[(i - 1) // 2][1] > a[i][1]:
            a[i], a[(i - 1) // 2] = a[(i - 1) // 2], a[i]
            i = (i - 1) // 2

    def pop(self):
        a = self.a
        if not a:
            return None
        last = a.pop()
        if not a:
            return last
        top, hole, n = a[0], 0, len(a)
        while 2 * hole + 1 < n:
            left, right = 2 * hole + 1, 2 * hole + 2
            child = right if right < n and not (a[left][1] < a[right][1]) else left
            a[hole] = a[child]
            hole = child
        a[hole] = last
        while hole > 0 and a[hole][1] < a[(hole - 1) // 2][1]:
            a[hole], a[(hole - 1) // 2] = a[(hole - 1) // 2], a[hole]
            hole = (hole - 1) // 2
        return top


def enumerate_trees(g, weight="weight", minimum=True, max_count=100):
    """The trees in yield order, each as its edge list in the yielded graph's edge order."""
    if max_count == 0:
        return []
    nodes, idx, edges = _discovery(g, weight)
    n = len(nodes)
    if n <= 1:
        return [[]]
    order = sorted(range(len(edges)), key=lambda e: ((edges[e][2] if minimum else -edges[e][2]), e))

    def best(part):
        parent = {x: x for x in nodes}

        def find(x):
            while parent[x] != x:
                x = parent[x]
            return x

        taken, total = [], 0.0
        for e in sorted(e for e, s in part.items() if s == "in") + [e for e in order if e not in part]:
            if len(taken) == n - 1:
                break
            u, v, w = edges[e]
            ru, rv = find(u), find(v)
            if ru != rv:
                parent[ru] = rv
                taken.append(e)
                total += w
        if len(taken) != n - 1:
            return None
        taken.sort(key=lambda e: (bkey(edges[e][0]), bkey(edges[e][1])))
        return total, taken

    if not _connected(nodes, [(u, v) for u, v, _ in edges]):
        # one forest, Kruskal's over the whole edge list
        part = {}
        parent = {x: x for x in nodes}

        def find(x):
            while parent[x] != x:
                x = parent[x]
            return x

        taken = []
        for e in order:
            u, v, _ = edges[e]
            if find(u) != find(v):
                parent[find(u)] = find(v)
                taken.append((u, v))
        return [_tree_order(idx, taken)]
    heap, out = _Heap(), []
    first = best({})
    if first:
        heap.push({}, first[0] if minimum else -first[0])
    while len(out) < max_count:
        got = heap.pop()
        if got is None:
            break
        part = got[0]
        tree = best(part)
        if tree is None:
            continue
        a, b = dict(part), dict(part)
        for e in tree[1]:
            if e in part:
                continue
            a[e], b[e] = "out", "in"
            t = best(a)
            if t:
                heap.push(dict(a), t[0] if minimum else -t[0])
            a = dict(b)
        out.append(_tree_order(idx, [(edges[e][0], edges[e][1]) for e in tree[1]]))
    return out


# ---- the random spanning tree ----

def _okp(a, b):
    return (a, b) if a.encode() <= b.encode() else (b, a)


def _find(rep, x):
    if x in rep:
        root = _find(rep, rep[x])
        rep[x] = root
        return root
    return x


def _build(node_keys, edge_list, wt, allowed, contractions):
    rep = {}
    for x, y in contractions:
        rx, ry = _find(rep, x), _find(rep, y)
        if rx != ry:
            rep[ry] = rx
    nodes = []
    for x in node_keys:
        r = _find(rep, x)
        if r not in nodes:
            nodes.append(r)
    ent = {}
    for u, v in edge_list:
        k = _okp(u, v)
        if k not in allowed:
            continue
        ru, rv = _find(rep, u), _find(rep, v)
        if ru == rv:
            continue
        e = ent.setdefault(_okp(ru, rv), [0.0, 0])
        e[0] += wt[k]
        e[1] += 1
    return rep, (nodes, dict(sorted(ent.items(), key=lambda kv: (kv[0][0].encode(), kv[0][1].encode()))))


def _contract(mg, a, b):
    nodes, ent = mg
    if a == b or b not in nodes:
        return (list(nodes), dict(ent))
    nn = [x for x in nodes if x != b]
    if a not in nn:
        nn.insert(0, a)
    out = {}
    for (x, y), (s, m) in ent.items():
        x, y = (a if x == b else x), (a if y == b else y)
        if x == y:
            continue
        e = out.setdefault(_okp(x, y), [0.0, 0])
        e[0] += s
        e[1] += m
    return nn, dict(sorted(out.items(), key=lambda kv: (kv[0][0].encode(), kv[0][1].encode())))


def _total(mg, weighted):
    nodes, ent = mg
    k = len(nodes)
    if k == 0:
        return 0.0
    if k == 1:
        return 1.0
    if not _connected(nodes, list(ent)):
        return 0.0
    idx = {x: i for i, x in enumerate(nodes)}
    lap = [[0.0] * k for _ in range(k)]
    for (a, b), (s, m) in ent.items():
        x = s if weighted else float(m)
        i, j = idx[a], idx[b]
        lap[i][i] += x
        lap[j][j] += x
        lap[i][j] -= x
        lap[j][i] -= x
    return determinant([row[1:] for row in lap[1:]])


def _tree_total(mg, multiplicative):
    if multiplicative:
        return _total(mg, True)
    ent = mg[1]
    if not ent:
        return 0.0
    if sum(m for _, m in ent.values()) == 1:
        return next(iter(ent.values()))[0]
    s = 0.0
    for (a, b), (w, _) in ent.items():
        s += w * _total(_contract(mg, a, b), False)
    return s


def random_tree(g, weight=None, multiplicative=True, seed=None):
    """The drawn tree's edges as node pairs in the result graph's edge order, or the exception class
    the draw ends with."""
    rnd = random.Random(seed)
    node_of = {ckey(x): x for x in g}
    node_keys = [ckey(x) for x in g]
    edge_list = [(ckey(u), ckey(v)) for u, v in g.edges()]
    wt = {_okp(ckey(u), ckey(v)): (1.0 if weight is None else float(d[weight])) for u, v, d in g.edges(data=True)}
    shuffled = list(edge_list)
    rnd.shuffle(shuffled)
    draws = [rnd.uniform(0.0, 1.0) for _ in shuffled]
    n = len(node_keys)
    if n <= 1:
        return []
    allowed, contractions, total, kept = set(wt), [], 0.0, []
    if not shuffled:
        return "assembly"
    for q, (u, v) in enumerate(shuffled):
        r = draws[q]
        rep, g1 = _build(node_keys, edge_list, wt, allowed, contractions)
        t0 = _tree_total(g1, multiplicative)
        w = wt[_okp(u, v)]
        ru, rv = _find(rep, u), _find(rep, v)
        if ru == rv:
            allowed.discard(_okp(u, v))
            continue
        if abs(t0) <= 1e-12:
            return ZeroDivisionError
        g2 = _contract(g1, ru, rv)
        t1 = _tree_total(g2, multiplicative)
        if multiplicative:
            p = (t1 * w) / t0
        else:
            a1, a2 = _total(g1, False), _total(g2, False)
            d = t0 + a1 * total
            if abs(d) <= 1e-12:
                return ZeroDivisionError
            p = (t1 + (total + w) * a2) / d
        if r > p:
            allowed.discard(_okp(u, v))
            continue
        contractions.append(_okp(u, v))
        kept.append(_okp(u, v))
        if len(kept) == n - 1:
            break
        total += w
    else:
        return "assembly"
    idx = {k: i for i, k in enumerate(node_keys)}
    rows = {k: [] for k in node_keys}
    for a, b in kept:
        rows[a].append(b)
        rows[b].append(a)
    out, seen = [], set()
    for x in node_keys:
        for y in rows[x]:
            if y not in seen:
                out.append((node_of[x], node_of[y]))
        seen.add(x)
    assert all(idx[a] != idx[b] for a, b in kept)
    return out
