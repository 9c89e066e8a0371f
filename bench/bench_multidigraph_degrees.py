"""MultiDiGraph weighted degrees (whole graph, total/in/out) and the subset passes with int, float and
mixed weights on a 10^6-edge multidigraph, against iterating a Python list of the same pairs. Run
with PYTHONPATH pointing at the built package."""

import random
import sys

from harness import best_time
from quorvex import _qvx

WEIGHTS = {
    "int": lambda r: r.randrange(1, 100),
    "float": lambda r: r.random(),
    # a node's terms mix ints and floats: summed natively by the interpreter's rule
    "mixed": lambda r: r.randrange(1, 100) if r.random() < 0.5 else r.random(),
    # one object in ten is a Fraction: those nodes go to the interpreter's sum()
    "objects": None,
}


def build(n_nodes, n_edges, label):
    from fractions import Fraction

    rng = random.Random(7)
    weight = WEIGHTS[label] or (lambda r: Fraction(1, 3) if r.random() < 0.1 else r.randrange(1, 100))
    G = _qvx.MultiDiGraph()
    G.add_nodes_from(range(n_nodes))
    G.add_edges_from((rng.randrange(n_nodes), rng.randrange(n_nodes), {"w": weight(rng)}) for _ in range(n_edges))
    return G


def main(n_edges=10**6):
    n_nodes = n_edges // 10
    bunch = list(range(0, n_nodes, 2))
    for label in WEIGHTS:
        G = build(n_nodes, n_edges, label)
        baseline = list(G._native_weighted_degree("w"))
        t_list = best_time(lambda: [t for t in baseline])
        row = []
        for name, call in [
            ("degree", lambda: G._native_weighted_degree("w")),
            ("in", lambda: G._native_weighted_in_degree("w")),
            ("out", lambda: G._native_weighted_out_degree("w")),
            ("subset", lambda: G._native_weighted_degree_subset(bunch, "w")),
            ("in subset", lambda: G._native_weighted_in_degree_subset(bunch, "w")),
            ("out subset", lambda: G._native_weighted_out_degree_subset(bunch, "w")),
        ]:
            row.append(f"{name} {best_time(call) * 1e3:7.1f}")
        print(f"{label:7}: " + ", ".join(row) + f" ms; python list of {len(baseline)} pairs {t_list * 1e3:.1f} ms")
    G = build(n_nodes, n_edges, "int")
    print(f"unweighted: out pairs {best_time(G._native_out_degree_pairs) * 1e3:.1f} ms, "
          f"subset {best_time(lambda: G._native_degree_pairs_subset(bunch)) * 1e3:.1f} ms, "
          f"size {best_time(lambda: G._weighted_size_fast('w')) * 1e3:.1f} ms")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10**6)
