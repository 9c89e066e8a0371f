"""Link-prediction indices on a Graph of 3000 nodes and 3e4 edges, with ebunch=None (one tuple per
non-adjacent pair, against a bare Python-side floor: building the same number of tuples) and with
an explicit ebunch of 1e6 pairs beside the peers that score given pairs (networkit's indices
runOn the same pairs, igraph's similarity_jaccard(pairs=...)), each as the ratio to the fastest;
SimRank all pairs on 500 nodes and the edit distance of two 7-node graphs (no peer: their bare
native loops are bench_link_prediction.cpp's).

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_link_prediction.py       # with the peers
    .venv/bin/python bench/bench_link_prediction.py            # quorvex alone
"""

import random
import time
from harness import best_ms


def gnm(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def best(fn, repeat=3):
    return best_ms(fn, repeat)


def report(title, times):
    print(f"-- {title}")
    fastest = min(times.values())
    for k, t in times.items():
        print(f"{k:<52} {t:10.1f} ms {t / fastest:7.2f}x")


def main():
    from quorvex import _qvx
    n, edges = 3000, gnm(3000, 30_000)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    rng = random.Random(5)
    pairs = [(rng.randrange(n), rng.randrange(n)) for _ in range(1_000_000)]
    names = ["jaccard_coefficient", "adamic_adar_index", "resource_allocation_index", "preferential_attachment"]

    count = len(_qvx.jaccard_coefficient(G))
    default = {f"quorvex {k}(G)": best(lambda k=k: getattr(_qvx, k)(G), 2) for k in names}
    default["floor: a list of as many (int, int, float) tuples"] = best(
        lambda: [(i, i, 0.5) for i in range(count)], 2)
    report(f"ebunch=None ({count} pairs)", default)

    peers = {}
    try:
        import networkit as nk
        H = nk.Graph(n)
        for u, v in edges:
            H.addEdge(u, v)
        for label, cls in [("JaccardIndex", nk.linkprediction.JaccardIndex),
                           ("AdamicAdarIndex", nk.linkprediction.AdamicAdarIndex),
                           ("ResourceAllocationIndex", nk.linkprediction.ResourceAllocationIndex),
                           ("PreferentialAttachmentIndex", nk.linkprediction.PreferentialAttachmentIndex)]:
            peers[f"networkit {label}.runOn"] = best(lambda cls=cls: cls(H).runOn(pairs))
    except ImportError:
        pass
    try:
        import igraph as ig
        I = ig.Graph(n=n, edges=edges)
        peers["igraph similarity_jaccard(pairs=...)"] = best(lambda: I.similarity_jaccard(pairs=pairs))
    except ImportError:
        pass
    explicit = {f"quorvex {k}(G, pairs)": best(lambda k=k: getattr(_qvx, k)(G, pairs)) for k in names}
    report("explicit ebunch, 1e6 pairs", {**explicit, **peers})

    S = _qvx.Graph()
    S.add_nodes_from(range(500))
    S.add_edges_from(gnm(500, 2000, seed=2))
    report("SimRank all pairs, 500 nodes, 2000 edges",
           {"quorvex simrank_similarity_rust(S)": best(lambda: _qvx.simrank_similarity_rust(S), 1)})
    g1, g2 = _qvx.Graph(), _qvx.Graph()
    g1.add_nodes_from(range(7))
    g2.add_nodes_from(range(7))
    g1.add_edges_from(gnm(7, 9, seed=3))
    g2.add_edges_from(gnm(7, 10, seed=4))
    report("edit distance, two 7-node graphs",
           {"quorvex graph_edit_distance_common_rust": best(lambda: _qvx.graph_edit_distance_common_rust(g1, g2))})


if __name__ == "__main__":
    main()
