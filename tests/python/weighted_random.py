"""Small seeded random weighted graphs for the tests that compare a search with a reference."""

import random


def random_weighted_graph(seed, cls, max_nodes, edges_per_node, weights):
    """1..max_nodes nodes (random ints below 3 * max_nodes, in random order) and up to
    edges_per_node * n edges between random nodes (self-loops and repeats included), each weight a
    random choice of `weights`."""
    rng = random.Random(seed)
    G = cls()
    n = rng.randint(1, max_nodes)
    G.add_nodes_from(rng.sample(range(3 * max_nodes), n))
    nodes = list(G)
    for _ in range(rng.randint(0, edges_per_node * n)):
        G.add_edge(rng.choice(nodes), rng.choice(nodes), weight=rng.choice(weights))
    return G
