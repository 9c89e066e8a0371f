"""The add paths of Graph and DiGraph on random integer graphs: add_nodes_from(range(n)), add_edge
in a Python loop over existing nodes, and whole lists of integer pairs in random order (constructor,
add_edges_from on a new graph, add_edges_from after add_nodes_from(range(n))). Divide by n (or m)
for the cost per node (or edge)."""

import random

from harness import case

import quorvex._qvx as q


def random_pairs(n, m, seed):
    rnd = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k)
            out.append((u, v))  # random orientation and first-appearance order
    return out


for cls in (q.Graph, q.DiGraph):
    name = cls.__name__

    @case(f"{name}.add_nodes_from(range(n)) (per call of n nodes)", sizes=(10**5,), number=1)
    def _range_nodes(n, cls=cls):
        return "G = cls(); G.add_nodes_from(range(n))", {"cls": cls, "n": n}

    @case(f"{name}.add_edge loop over range nodes, n calls (add_nodes_from included)", sizes=(10**5,), number=1)
    def _loop(n, cls=cls):
        pairs = random_pairs(n, n, 4)
        stmt = "G = cls(); G.add_nodes_from(range(n)); ae = G.add_edge\nfor u, v in pairs: ae(u, v)"
        return stmt, {"cls": cls, "n": n, "pairs": pairs}

    @case(f"{name}(random int pairs), m = 10 n (per call)", sizes=(10**4, 10**5), number=1)
    def _ctor(n, cls=cls):
        return "cls(pairs)", {"cls": cls, "pairs": random_pairs(n, 10 * n, 1)}

    @case(f"{name}: add_nodes_from(range(n)) + add_edges_from(random int pairs), m = 10 n", sizes=(10**4, 10**5),
          number=1)
    def _nodes_first(n, cls=cls):
        stmt = "G = cls(); G.add_nodes_from(range(n)); G.add_edges_from(pairs)"
        return stmt, {"cls": cls, "n": n, "pairs": random_pairs(n, 10 * n, 1)}
