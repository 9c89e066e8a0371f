"""Edge insertion: add_edges_from through the batches (fresh integer layout, general layout with
integer pairs on a seeded graph, string pairs) and add_edge in a Python loop. Divide by n for ns/edge."""

from harness import case

import quorvex._qvx as q

N = (10**5, 10**6)

if hasattr(q, "Graph"):

    @case("Graph.add_edges_from: int pairs, fresh graph (per call of n edges)", sizes=N, number=1)
    def _fresh_ints(n):
        pairs = [(i, i + 1) for i in range(n)]
        return "G = q.Graph(); G.add_edges_from(pairs)", {"q": q, "pairs": pairs}

    @case("Graph.add_edges_from: int pairs, general layout (per call of n edges)", sizes=N, number=1)
    def _general_ints(n):
        pairs = [(i + 1, i) for i in range(n)]  # 1 before 0: not the fresh layout
        return "G = q.Graph(); G.add_edges_from(pairs)", {"q": q, "pairs": pairs}

    @case("Graph.add_edges_from: str pairs (per call of n edges)", sizes=N, number=1)
    def _strs(n):
        names = ["n%d" % i for i in range(n + 1)]
        pairs = list(zip(names, names[1:]))
        return "G = q.Graph(); G.add_edges_from(pairs)", {"q": q, "pairs": pairs}

    @case("Graph.add_edges_from: int triples with {'w': i} (per call of n edges)", sizes=N, number=1)
    def _attrs(n):
        rows = [(i, i + 1, {"w": i}) for i in range(n)]
        return "G = q.Graph(); G.add_edges_from(rows)", {"q": q, "rows": rows}

    @case("Graph.add_edges_from: str triples with {'w': i} (per call of n edges)", sizes=N, number=1)
    def _str_attrs(n):
        names = ["n%d" % i for i in range(n + 1)]
        rows = [(names[i], names[i + 1], {"w": i}) for i in range(n)]
        return "G = q.Graph(); G.add_edges_from(rows)", {"q": q, "rows": rows}

    @case("Graph(iterator of int triples with {'w': i}) (per call of n rows)", sizes=N, number=1)
    def _ctor_iter(n):
        rows = [(i, i + 1, {"w": i}) for i in range(n)]
        return "G = q.Graph(iter(rows))", {"q": q, "rows": rows}

    @case("Graph.add_edge in a Python loop (per call of n edges)", sizes=(10**5,), number=1)
    def _loop(n):
        pairs = [(i, i + 1) for i in range(n)]
        return "G = q.Graph()\nfor u, v in pairs: G.add_edge(u, v)", {"q": q, "pairs": pairs}

    @case("Graph.add_edges_from: int pairs on nodes 0..n-1 (per call of n edges)", sizes=N, number=1)
    def _indexed(n):
        pairs = [(i, (i * 7 + 1) % n) for i in range(n)]
        nodes = range(n)
        return "G = q.Graph(); G.add_nodes_from(nodes); G.add_edges_from(pairs)", {"q": q, "pairs": pairs, "nodes": nodes}

    @case("Graph.add_nodes_from(range(n)) (per call of n nodes)", sizes=(10**5,), number=1)
    def _nodes(n):
        return "G = q.Graph(); G.add_nodes_from(nodes)", {"q": q, "nodes": range(n)}
