"""The small-world and random regular generators, Python graph in hand: watts_strogatz_graph(10^5, 10,
0.1) beside igraph Graph.Watts_Strogatz and networkit WattsStrogatzGenerator, random_regular_graph(3,
10^5) beside igraph Graph.K_Regular, each as the ratio to the fastest peer; powerlaw_cluster_graph(2*10^4,
3, 0.1) and the two pyset entries beside the interpreter's own loop on random.Random and a real set,
written from their draw descriptions (no peer draws alike).

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_generators_small_world.py     # with the peers
    .venv/bin/python bench/bench_generators_small_world.py          # quorvex and the interpreter loops"""

import os
import random
import sys
from collections import deque

from harness import best_ms

N_WS, K_WS, P_WS = 100_000, 10, 0.1
N_RR, D_RR = 100_000, 3
N_PC, M_PC, P_PC = 20_000, 3, 0.1


def peer_cases():
    out = {}

    def add(case, lib, fn, repeat=3):
        out.setdefault(case, {})[lib] = best_ms(fn, repeat)

    try:
        import igraph
        # igraph's dimension-1 lattice with nei = k / 2 neighbours on each side
        add("watts_strogatz", "igraph Graph.Watts_Strogatz",
            lambda: igraph.Graph.Watts_Strogatz(1, N_WS, K_WS // 2, P_WS))
        add("random_regular", "igraph Graph.K_Regular", lambda: igraph.Graph.K_Regular(N_RR, D_RR))
    except ImportError:
        pass
    try:
        import networkit as nk
        nk.engineering.setNumberOfThreads(1)
        add("watts_strogatz", "networkit WattsStrogatzGenerator",
            lambda: nk.generators.WattsStrogatzGenerator(N_WS, K_WS // 2, P_WS).generate())
    except ImportError:
        pass
    return out


# ---- the interpreter's loops ----

def powerlaw_loop(n, m, p, r):
    rows = {u: [] for u in range(n)}
    repeated = list(range(m))
    for source in range(m, n):
        candidates, seen = [], set()
        while len(candidates) < m:
            x = repeated[r._randbelow(len(repeated))]
            if x not in seen:
                seen.add(x)
                candidates.append(x)
        queue = deque(set(candidates))
        linked = set()

        def link(v):
            if v not in rows[source]:
                rows[source].append(v)
                rows[v].append(source)
            linked.add(v)
            repeated.append(v)

        target = queue.popleft()
        link(target)
        count = 1
        while count < m:
            if r.random() < p:
                tri = [x for x in rows[target] if x != source and x not in linked]
                if tri:
                    link(tri[r._randbelow(len(tri))])
                    count += 1
                    continue
            if not queue:
                break
            target = queue.popleft()
            link(target)
            count += 1
        repeated.extend([source] * m)
    return rows


def regular_pyset_loop(d, n, r):
    while True:
        stubs, edges, accepted = list(range(n)) * d, set(), []
        while stubs:
            r.shuffle(stubs)
            left = {}
            for i in range(0, len(stubs) - 1, 2):
                u, v = sorted(stubs[i:i + 2])
                if u == v or (u, v) in edges:
                    left[u] = left.get(u, 0) + 1
                    left[v] = left.get(v, 0) + 1
                else:
                    edges.add((u, v))
                    accepted.append((u, v))
            if not left:
                break
            nodes = list(left)
            if not (len(nodes) >= 2 and (not edges or any(
                    (min(a, b), max(a, b)) not in edges for i, a in enumerate(nodes) for b in nodes[:i]))):
                break
            stubs = [v for v, c in left.items() for _ in range(c)]
        if not left:
            return set(accepted)


def main():
    from quorvex import _qvx
    print(f"load: {os.getloadavg()}", file=sys.stderr)
    ours = {
        "watts_strogatz": best_ms(lambda: _qvx.watts_strogatz_graph(N_WS, K_WS, P_WS, 1), 5),
        "random_regular": best_ms(lambda: _qvx.random_regular_graph(D_RR, N_RR, 1), 5),
    }
    peers = peer_cases()
    print(f"{'case':28} {'quorvex ms':>11}  {'fastest peer':38} {'ms':>9} {'ratio':>6}")
    for case, ms in ours.items():
        if case in peers:
            lib, best = min(peers[case].items(), key=lambda kv: kv[1])
            print(f"{case:28} {ms:11.1f}  {lib:38} {best:9.1f} {ms / best:6.2f}")
            for other, t in sorted(peers[case].items(), key=lambda kv: kv[1])[1:]:
                print(f"{'':28} {'':11}  {other:38} {t:9.1f}")
        else:
            print(f"{case:28} {ms:11.1f}  (no peer installed)")
    loops = [
        ("powerlaw_cluster(2*10^4, 3)", lambda: _qvx.powerlaw_cluster_graph(N_PC, M_PC, P_PC, 1),
         lambda: powerlaw_loop(N_PC, M_PC, P_PC, random.Random(1))),
        ("regular_edges_pyset(3, 10^5)", lambda: _qvx.random_regular_edges_pyset(D_RR, N_RR, 1),
         lambda: regular_pyset_loop(D_RR, N_RR, random.Random(1))),
        ("regular_graph_pyset_order", lambda: _qvx.random_regular_graph_pyset_order(D_RR, N_RR, 1),
         lambda: regular_pyset_loop(D_RR, N_RR, random.Random(1))),
    ]
    print(f"\n{'case':28} {'quorvex ms':>11} {'interpreter loop ms':>20} {'speed-up':>9}")
    for name, q, loop in loops:
        tq, tl = best_ms(q, 3), best_ms(loop, 1)
        print(f"{name:28} {tq:11.1f} {tl:20.1f} {tl / tq:8.1f}x")


if __name__ == "__main__":
    main()
