"""The weighted all-pairs Dijkstra entries on a random Graph of 2,000 nodes / 10^4 edges (integer
weights 1..10): all_pairs_dijkstra_path_length (searches on the worker pool, dicts after),
all_pairs_dijkstra (strict sweeps with the lock released, dicts after) and all_pairs_dijkstra_path;
and dijkstra_predecessor_and_distance on 2*10^5 nodes / 10^6 edges. bench_dijkstra_all_pairs (the
native bench) times the kernels alone, at 1, 2 and all worker threads. For the first two, the
share of the call in which another Python thread could run tells whether the lock was held."""

import random
import threading
import time

from harness import best_time
from quorvex import _qvx


def weighted(n, m, seed):
    rng = random.Random(seed)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    while G.number_of_edges() < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            G.add_edge(u, v, weight=rng.randint(1, 10))
    return G


def other_thread_share(fn):
    """The share of the call's wall time in which another Python thread ran (its loop steps during
    the call against its steps per second when alone)."""
    steps = [0]
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            steps[0] += 1

    t = threading.Thread(target=spin)
    t.start()
    time.sleep(0.2)
    s0, t0 = steps[0], time.perf_counter()
    time.sleep(0.5)
    rate = (steps[0] - s0) / (time.perf_counter() - t0)
    s0, t0 = steps[0], time.perf_counter()
    fn()
    took = time.perf_counter() - t0
    ran = steps[0] - s0
    stop.set()
    t.join()
    return min(1.0, ran / (rate * took))


def main():
    G = weighted(2000, 10_000, 1)
    rows = [
        ("all_pairs_dijkstra_path_length", lambda: _qvx.all_pairs_dijkstra_path_length(G)),
        ("all_pairs_dijkstra", lambda: _qvx.all_pairs_dijkstra(G)),
        ("all_pairs_dijkstra_path", lambda: _qvx.all_pairs_dijkstra_path(G)),
    ]
    big = weighted(200_000, 1_000_000, 2)
    rows.append(("dijkstra_predecessor_and_distance, 1e6 edges",
                 lambda: _qvx.dijkstra_predecessor_and_distance(big, 0)))
    print(f"{'case':52s} {'best':>10s}")
    for name, fn in rows:
        print(f"{name:52s} {best_time(fn) * 1e3:8.1f} ms")
    for name, fn in rows[:2]:
        print(f"{name + ': another thread ran':52s} {other_thread_share(fn) * 100:8.0f} %")


if __name__ == "__main__":
    main()
