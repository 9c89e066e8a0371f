"""The whole-list adders and the bulk attribute setters of Graph: integer nodes from a range or a
list, node batches, the weighted fill from coordinate arrays, and the broadcasts and dict-keyed
setters over every node or edge. Divide by n for ns per item."""

import random

from harness import case

import quorvex._qvx as q

N = (10**5, 10**6)

if hasattr(q, "Graph") and hasattr(q.Graph, "_fast_add_int_nodes"):

    @case("Graph._fast_add_int_nodes(range(n)) (per call)", sizes=N, number=1)
    def _int_range(n):
        return "G = q.Graph(); G._fast_add_int_nodes(range(n))", {"q": q, "n": n}

    @case("Graph._fast_add_int_nodes(shuffled list of n ints) (per call)", sizes=N, number=1)
    def _int_shuffled(n):
        values = list(range(n))
        random.Random(1).shuffle(values)
        return "G = q.Graph(); G._fast_add_int_nodes(values)", {"q": q, "values": values}

    @case("Graph._fast_add_int_nodes_range_stop(n) (per call)", sizes=N, number=1)
    def _range_stop(n):
        return "G = q.Graph(); G._fast_add_int_nodes_range_stop(n)", {"q": q, "n": n}

    @case("Graph._try_add_nodes_from_batch: n (str, {'w': i}) pairs (per call)", sizes=N, number=1)
    def _node_batch(n):
        items = [("n%d" % i, {"w": i}) for i in range(n)]
        return "G = q.Graph(); G._try_add_nodes_from_batch(items)", {"q": q, "items": items}

    @case("Graph._native_fill_weighted_int_edges: n entries over n/5 nodes (per call)", sizes=N, number=1)
    def _fill(n):
        rng = random.Random(2)
        nodes = max(1, n // 5)
        rows = [rng.randrange(nodes) for _ in range(n)]
        cols = [rng.randrange(nodes) for _ in range(n)]
        vals = [rng.random() for _ in range(n)]
        return ("G = q.Graph(); G._native_fill_weighted_int_edges(nodes, rows, cols, vals, 'weight')",
                {"q": q, "nodes": nodes, "rows": rows, "cols": cols, "vals": vals})

    def _filled(n):
        rng = random.Random(3)
        G = q.Graph()
        G._native_fill_weighted_int_edges(n, [rng.randrange(n) for _ in range(n)], [rng.randrange(n) for _ in range(n)],
                                          [1.0] * n, "weight")
        return G

    @case("Graph._native_broadcast_edge_attribute, every dict made (per call over ~n edges)", sizes=N, number=1)
    def _broadcast_edges(n):
        G = _filled(n)
        G._native_broadcast_edge_attribute("c", 0)
        return "G._native_broadcast_edge_attribute('c', 1)", {"G": G}

    @case("Graph._native_set_edge_attribute_scalar over ~n edges (per call)", sizes=N, number=1)
    def _set_edges(n):
        G = _filled(n)
        values = {e: 1.0 for e in G.edges()}
        return "G._native_set_edge_attribute_scalar(values, 'x')", {"G": G, "values": values}

    @case("Graph._native_set_node_attribute_scalar over n nodes (per call)", sizes=N, number=1)
    def _set_nodes(n):
        G = q.Graph()
        G._fast_add_int_nodes(range(n))
        values = {i: i for i in range(n)}
        return "G._native_set_node_attribute_scalar(values, 'x')", {"G": G, "values": values}
