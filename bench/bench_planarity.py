"""Planarity functions from Python: is_planar_lr and planar_embedding_data on a 1000 x 1000 grid and
a 10^5-node path, is_planar_lr on a near-maximal planar graph of 10^5 nodes, kuratowski_subgraph on
a K3,3 subdivision of 10^3 edges; total time and ns per edge. In the same run rustworkx's is_planar
(a left-right test too) beside is_planar_lr, as a ratio; the embedding and the Kuratowski search
have no peer here and are given against is_planar_lr on the same graph.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_planarity.py     # with rustworkx
    .venv/bin/python bench/bench_planarity.py          # quorvex alone
    PYTHONPATH=python $py bench/bench_planarity.py kuratowski 1000 10000 100000
    PYTHONPATH=python $py bench/bench_planarity.py kuratowski --once --only K3,3 10000

The `kuratowski` form times kuratowski_subgraph alone at the given edge counts on four families:
subdivided K3,3 and K5, a stacked triangulation plus one edge, and a random graph of mean degree 5;
none of the peers has a Kuratowski search, so rustworkx's is_planar on the same graph is the yardstick.

The kernel times without the Python call are bench_planarity.cpp's."""

import os
import random
import time


def grid(k):
    out = [(r * k + c, r * k + c + 1) for r in range(k) for c in range(k - 1)]
    out += [(r * k + c, (r + 1) * k + c) for r in range(k - 1) for c in range(k)]
    return k * k, out


def path(n):
    return n, [(i, i + 1) for i in range(n - 1)]


def near_maximal(n, seed=1):
    """A stacked triangulation (every new node inside a random face), less every hundredth edge."""
    rng = random.Random(seed)
    edges = [(0, 1), (1, 2), (0, 2)]
    faces = [(0, 1, 2), (0, 1, 2)]
    for v in range(3, n):
        f = rng.randrange(len(faces))
        a, b, c = faces[f]
        edges += [(a, v), (b, v), (c, v)]
        faces[f] = (a, b, v)
        faces += [(b, c, v), (a, c, v)]
    return n, [e for i, e in enumerate(edges) if i % 100 != 99]


def k33_subdivision(m):
    per = m // 9
    edges, n = [], 6
    for a in range(3):
        for b in range(3, 6):
            prev = a
            for _ in range(per - 1):
                edges.append((prev, n))
                prev, n = n, n + 1
            edges.append((prev, b))
    return n, edges


def k5_subdivision(m):
    per = m // 10
    edges, n = [], 5
    for a in range(5):
        for b in range(a + 1, 5):
            prev = a
            for _ in range(per - 1):
                edges.append((prev, n))
                prev, n = n, n + 1
            edges.append((prev, b))
    return n, edges


def triangulation_plus_one(m):
    """A stacked triangulation of about m / 3 nodes, maximal planar, and one edge more."""
    rng = random.Random(2)
    n = m // 3 + 2
    edges = _stacked(n, rng)
    have = {frozenset(e) for e in edges}
    while True:
        e = (rng.randrange(n), rng.randrange(n))
        if e[0] != e[1] and frozenset(e) not in have:
            return n, edges + [e]


def _stacked(n, rng):
    edges = [(0, 1), (1, 2), (0, 2)]
    faces = [(0, 1, 2), (0, 1, 2)]
    for v in range(3, n):
        f = rng.randrange(len(faces))
        a, b, c = faces[f]
        edges += [(a, v), (b, v), (c, v)]
        faces[f] = (a, b, v)
        faces += [(b, c, v), (a, c, v)]
    return edges


def random_sparse(m, seed=3):
    n = max(10, 2 * m // 5)
    rng = random.Random(seed)
    have, edges = set(), []
    while len(edges) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v and frozenset((u, v)) not in have:
            have.add(frozenset((u, v)))
            edges.append((u, v))
    return n, edges


KURATOWSKI_FAMILIES = [("K3,3 subdivision", k33_subdivision), ("K5 subdivision", k5_subdivision),
                       ("triangulation + 1", triangulation_plus_one), ("random mean degree 5", random_sparse)]


def kuratowski_main(args):
    from quorvex import _qvx
    once = "--once" in args  # one run per case, for the slow former search
    only = args[args.index("--only") + 1] if "--only" in args else ""
    sizes = [int(a) for a in args if a.isdigit()] or [1000, 10_000, 100_000]
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for family, make in KURATOWSKI_FAMILIES:
        if not family.startswith(only):
            continue
        for m in sizes:
            n, edges = make(m)
            G = _qvx.Graph()
            G.add_nodes_from(range(n))
            G.add_edges_from(edges)
            repeat = 3 if m <= 10**5 and not once else 1
            t = best(lambda: _qvx.kuratowski_subgraph(G), repeat)
            k = _qvx.kuratowski_subgraph(G).number_of_edges()
            lr = best(lambda: _qvx.is_planar_lr(G), repeat)
            rx_t = rustworkx_time(n, edges, repeat)
            peer = "" if rx_t is None else f"  {t / rx_t:9.1f}x rustworkx is_planar ({rx_t:.2f} ms)"
            print(f"{family:<22} m={len(edges):>8} witness {k:>7} edges  kuratowski_subgraph {t:10.2f} ms"
                  f"  {t / lr:7.1f}x is_planar_lr{peer}")


def best(fn, repeat):
    out = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        out = min(out, time.perf_counter() - t0)
    return out * 1e3


CASES = [
    ("grid 1000x1000", grid(1000), ["is_planar_lr", "planar_embedding_data"], 3),
    ("path 10^5", path(100_000), ["is_planar_lr", "planar_embedding_data"], 5),
    ("near-maximal 10^5", near_maximal(100_000), ["is_planar_lr"], 3),
    ("K3,3 subdivision 10^3 edges", k33_subdivision(1000), ["is_planar_lr", "kuratowski_subgraph"], 3),
]


def rustworkx_time(n, edges, repeat):
    try:
        import rustworkx as rx
    except ImportError:
        return None
    g = rx.PyGraph()
    g.add_nodes_from(range(n))
    g.add_edges_from_no_data(edges)
    return best(lambda: rx.is_planar(g), repeat)


def main():
    from quorvex import _qvx
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for name, (n, edges), fns, repeat in CASES:
        G = _qvx.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from(edges)
        m = len(edges)
        print(f"\n{name}: n={n} m={m}")
        times = {f: best(lambda f=f: getattr(_qvx, f)(G), repeat) for f in fns}
        lr = times["is_planar_lr"]
        for f, t in times.items():
            extra = "" if f == "is_planar_lr" else f"  {t / lr:8.2f}x is_planar_lr"
            print(f"  quorvex {f:<24} {t:10.2f} ms {t * 1e6 / m:9.1f} ns/edge{extra}")
        rx_t = rustworkx_time(n, edges, repeat)
        if rx_t is not None:
            print(f"  {'rustworkx is_planar':<32} {rx_t:10.2f} ms {rx_t * 1e6 / m:9.1f} ns/edge"
                  f"  is_planar_lr / rustworkx = {lr / rx_t:.3f}x")


if __name__ == "__main__":
    import sys
    if sys.argv[1:2] == ["kuratowski"]:
        kuratowski_main(sys.argv[2:])
    else:
        main()
