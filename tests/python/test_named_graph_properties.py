"""Every fixed named graph against the properties that define it: node and edge counts, degree
sequence, planarity (the exact left-right test), girth, diameter, the order of the automorphism
group, 3-connectivity and Hamiltonicity where they are classical. Distances, cycles, cuts and
automorphisms are counted here from the rows alone, so a wrong edge list cannot agree with itself."""

import itertools

import pytest

from quorvex import _qvx

# name, nodes, edges, degree sequence (descending; one int: regular), planar, girth, diameter,
# |Aut|, 3-connected, Hamiltonian. None: not a defining property of that graph, not checked.
PROPERTIES = [
    ("null_graph", 0, 0, [], None, None, None, 1, None, None),
    ("trivial_graph", 1, 0, [0], True, None, 0, 1, None, None),
    ("bull_graph", 5, 5, [3, 3, 2, 1, 1], True, 3, 3, 2, False, False),
    ("diamond_graph", 4, 5, [3, 3, 2, 2], True, 3, 2, 4, False, True),
    ("tetrahedral_graph", 4, 6, 3, True, 3, 1, 24, True, True),
    ("house_graph", 5, 6, [3, 3, 2, 2, 2], True, 3, 2, 2, False, True),
    ("house_x_graph", 5, 8, [4, 4, 3, 3, 2], True, 3, 2, 4, False, True),
    ("octahedral_graph", 6, 12, 4, True, 3, 2, 48, True, True),
    ("cubical_graph", 8, 12, 3, True, 4, 3, 48, True, True),
    ("sedgewick_maze_graph", 8, 10, None, None, None, None, None, None, None),
    ("petersen_graph", 10, 15, 3, False, 5, 2, 120, True, False),
    ("krackhardt_kite_graph", 10, 18, [6, 5, 5, 4, 4, 3, 3, 3, 2, 1], None, 3, 4, None, False, False),
    ("frucht_graph", 12, 18, 3, True, 3, 4, 1, True, True),
    ("chvatal_graph", 12, 24, 4, False, 4, 2, 8, True, True),
    ("icosahedral_graph", 12, 30, 5, True, 3, 3, 120, True, True),
    ("truncated_tetrahedron_graph", 12, 18, 3, True, 3, 3, 24, True, True),
    ("heawood_graph", 14, 21, 3, False, 6, 3, 336, True, True),
    ("moebius_kantor_graph", 16, 24, 3, False, 6, 4, 96, True, True),
    ("pappus_graph", 18, 27, 3, False, 6, 4, 216, True, True),
    ("desargues_graph", 20, 30, 3, False, 6, 5, 240, True, True),
    ("dodecahedral_graph", 20, 30, 3, True, 5, 5, 120, True, True),
    ("truncated_cube_graph", 24, 36, 3, True, 3, 6, 48, True, True),
    ("tutte_graph", 46, 69, 3, True, 4, 8, 3, True, False),
    ("hoffman_singleton_graph", 50, 175, 7, False, 5, 2, 252000, True, None),
]

# The VF2++ enumeration answers these at once; on the 252,000 automorphisms of the Hoffman-Singleton
# graph only the counting below is quick.
VF2PP_COUNTED = {name for name, n, *_ in PROPERTIES if n <= 46}


def adjacency(G):
    return {v: set(G[v]) - {v} for v in G}


def distances_from(adj, s):
    dist, frontier = {s: 0}, [s]
    while frontier:
        nxt = []
        for u in frontier:
            for v in adj[u]:
                if v not in dist:
                    dist[v] = dist[u] + 1
                    nxt.append(v)
        frontier = nxt
    return dist


def diameter(adj):
    return max(max(distances_from(adj, s).values()) for s in adj)


def girth(adj):
    """Shortest cycle: for each edge (u, v), the shortest u-v path avoiding it, plus one."""
    best = None
    for u in adj:
        for v in adj[u]:
            if u < v:
                adj[u].discard(v), adj[v].discard(u)
                d = distances_from(adj, u).get(v)
                adj[u].add(v), adj[v].add(u)
                if d is not None and (best is None or d + 1 < best):
                    best = d + 1
    return best


def connected_without(adj, gone):
    rest = [v for v in adj if v not in gone]
    seen, stack = {rest[0]}, [rest[0]]
    while stack:
        for w in adj[stack.pop()]:
            if w not in gone and w not in seen:
                seen.add(w)
                stack.append(w)
    return len(seen) == len(rest)


def three_connected(adj):
    return len(adj) >= 4 and all(
        connected_without(adj, set(cut)) for k in (0, 1, 2) for cut in itertools.combinations(adj, k))


def hamiltonian(adj):
    """Backtracking from the first node; a step is undone as soon as a node off the path is left with
    fewer than two neighbours it could still be entered and left by."""
    nodes = sorted(adj)
    start, n = nodes[0], len(nodes)
    path, used = [start], {start}

    def stranded(v):
        # v has just become an inner node of the path: its other neighbours lost one way out.
        for u in adj[v]:
            if u not in used and sum(1 for x in adj[u] if x not in used or x in (start, path[-1])) < 2:
                return True
        return False

    def extend():
        if len(path) == n:
            return start in adj[path[-1]]
        for w in sorted(adj[path[-1]]):
            if w not in used:
                used.add(w)
                path.append(w)
                if not (len(path) > 2 and stranded(path[-2])) and extend():
                    return True
                path.pop()
                used.discard(w)
        return False

    return n >= 3 and extend()


# ---- automorphism group order by refinement and backtracking ----


def refine(adj, colours):
    """Equitable refinement of a colouring: a node's new colour is its old one with the multiset of
    its neighbours' colours, until the number of colours stops growing."""
    while True:
        sig = {v: (colours[v], tuple(sorted(colours[w] for w in adj[v]))) for v in adj}
        ranks = {s: i for i, s in enumerate(sorted(set(sig.values())))}
        new = {v: ranks[sig[v]] for v in adj}
        if len(ranks) == len(set(colours.values())):
            return new
        colours = new


def refine_pair(adj, left, right):
    """Both colourings refined in step, with colour names drawn from the signatures of both sides, so
    that equal names mean the same thing; None once the sides' colour counts differ."""
    while True:
        sig_l = {v: (left[v], tuple(sorted(left[w] for w in adj[v]))) for v in adj}
        sig_r = {v: (right[v], tuple(sorted(right[w] for w in adj[v]))) for v in adj}
        if sorted(sig_l.values()) != sorted(sig_r.values()):
            return None
        ranks = {s: i for i, s in enumerate(sorted(set(sig_l.values())))}
        new_l = {v: ranks[sig_l[v]] for v in adj}
        new_r = {v: ranks[sig_r[v]] for v in adj}
        done = len(ranks) == len(set(left.values()))
        left, right = new_l, new_r
        if done:
            return left, right


def extends(adj, left, right):
    """Whether some automorphism maps every node of each colour of `left` to one of that colour of
    `right`."""
    pair = refine_pair(adj, left, right)
    if pair is None:
        return False
    left, right = pair
    cells = {}
    for v, c in left.items():
        cells.setdefault(c, []).append(v)
    cell = min((c for c in cells if len(cells[c]) > 1), default=None, key=lambda c: (len(cells[c]), c))
    if cell is None:
        image = {v: next(w for w in adj if right[w] == left[v]) for v in adj}
        return all({image[w] for w in adj[v]} == adj[image[v]] for v in adj)
    fresh = max(left.values()) + 1
    v = cells[cell][0]
    for w in [w for w in adj if right[w] == cell]:
        if extends(adj, {**left, v: fresh}, {**right, w: fresh}):
            return True
    return False


def automorphism_count(adj):
    """Orbit-stabiliser along a base: |G_i| = |orbit of b_(i+1) under G_i| * |G_(i+1)|."""
    if not adj:
        return 1
    order, colours, fixed = 1, refine(adj, {v: 0 for v in adj}), 0
    while len(set(colours.values())) < len(adj):
        cells = {}
        for v, c in colours.items():
            cells.setdefault(c, []).append(v)
        cell = min((c for c in cells if len(cells[c]) > 1), key=lambda c: (len(cells[c]), c))
        b = cells[cell][0]
        fixed += 1
        mark = max(colours.values()) + 1
        orbit = sum(extends(adj, {**colours, b: mark}, {**colours, w: mark}) for w in cells[cell])
        order *= orbit
        colours = refine(adj, {**colours, b: mark})
    return order


@pytest.mark.parametrize("name, nodes, edges, degrees, planar, girth_, diameter_, aut, three_conn, ham", PROPERTIES)
def test_fixed_named_graph_properties(name, nodes, edges, degrees, planar, girth_, diameter_, aut, three_conn, ham):
    G = getattr(_qvx, name)()
    adj = adjacency(G)
    assert (G.number_of_nodes(), G.number_of_edges()) == (nodes, edges)
    assert sum(len(r) for r in adj.values()) == 2 * edges  # no self-loops, no repeats
    if degrees is not None:
        got = sorted((len(r) for r in adj.values()), reverse=True)
        assert got == ([degrees] * nodes if isinstance(degrees, int) else degrees)
    if planar is not None:
        assert _qvx.is_planar_lr(G) is planar
        assert (_qvx.planar_embedding_data(G) is not None) is planar
    if girth_ is not None:
        assert girth(adj) == girth_
    if diameter_ is not None:
        assert diameter(adj) == diameter_
    if aut is not None:
        assert automorphism_count(adj) == aut
        if name in VF2PP_COUNTED:
            assert sum(1 for _ in _qvx.vf2pp_all_isomorphisms_rust(G, G)) == aut
    if three_conn is not None:
        assert three_connected(adj) is three_conn
    if ham is not None:
        assert hamiltonian(adj) is ham


@pytest.mark.parametrize(
    "edges, aut",
    [
        # A path of three, a star, a 6-cycle, two disjoint triangles, and a 3-prism: small groups
        # whose orders are known, so the counting routine itself is seen to count.
        ([(0, 1), (1, 2)], 2),
        ([(0, 1), (0, 2), (0, 3)], 6),
        ([(i, (i + 1) % 6) for i in range(6)], 12),
        ([(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3)], 72),
        ([(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (0, 3), (1, 4), (2, 5)], 12),
    ],
)
def test_automorphism_counting_routine(edges, aut):
    G = _qvx.Graph(edges)
    assert automorphism_count(adjacency(G)) == aut
