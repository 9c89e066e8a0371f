"""Times copy() of untouched graphs (int, weighted, DiGraph) and an induced subgraph."""
import random, sys, time
import quorvex as qx
from harness import best_time

def build(cls, n, m, weighted, seed=1):
    rng = random.Random(seed)
    G = cls()
    G.add_nodes_from(range(n))
    if weighted:
        G.add_edges_from((rng.randrange(n), rng.randrange(n), {"weight": rng.random()}) for _ in range(m))
    else:
        G.add_edges_from([(rng.randrange(n), rng.randrange(n)) for _ in range(m)])
    return G

def best(f, reps):
    return best_time(f, reps)

def main():
    n, m = 100_000, 1_000_000
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    only = sys.argv[2] if len(sys.argv) > 2 else "giwds"
    Gi = build(qx.Graph, n, m, False)
    if "g" in only: print(f"Graph copy int        {best(Gi.copy, reps)*1e3:8.1f} ms")
    if "w" in only:
        Gw = build(qx.Graph, n, m, True)
        print(f"Graph copy weighted   {best(Gw.copy, reps)*1e3:8.1f} ms")
    if "d" in only:
        D = build(qx.DiGraph, n, m, False)
        print(f"DiGraph copy int      {best(D.copy, reps)*1e3:8.1f} ms")
    if "s" in only:
        half = random.Random(2).sample(range(n), n // 2)
        print(f"Graph subgraph half   {best(lambda: Gi.subgraph(half), reps)*1e3:8.1f} ms")
    if "i" in only:
        for _ in Gi.edges(data=True): pass
        print(f"Graph copy int after data pass {best(Gi.copy, reps)*1e3:8.1f} ms")

if __name__ == "__main__":
    main()
