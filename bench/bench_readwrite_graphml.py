"""GraphML writers and the reader kernel on a graph of 10^6 edges with two edge attributes (a float
weight and a short string label), files on tmpfs, beside igraph, rustworkx and networkit in the same
run, and the interpreter's xml.etree.ElementTree.parse of the same document (which builds no graph).
Prints MB/s and each case's ratio to the fastest peer. The reader kernel is timed natively by
build/bench_readwrite_graphml on the document write_graphml wrote; read_graphml is timed too once
the module has it.

    py=$(../shared/bench/peers/setup)
    cmake --build build --target bench_readwrite_graphml
    PYTHONPATH=python $py bench/bench_readwrite_graphml.py             # with the peers
    PYTHONPATH=python $py bench/bench_readwrite_graphml.py 200000      # fewer edges
"""

import os
import random
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def best(fn, repeat=3):
    out = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        out = min(out, time.perf_counter() - t0)
    return out


def make_edges(m):
    n = max(2, m // 10)
    rng = random.Random(1)
    seen = set()
    edges = []
    while len(edges) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if (u, v) in seen or (v, u) in seen:
            continue
        seen.add((u, v))
        edges.append((u, v, round(rng.random(), 6), f"e{len(edges) % 1000}"))
    return n, edges


def quorvex_graph(d, edges):
    from quorvex import _qvx as q

    path = os.path.join(d, "edges.txt")
    with open(path, "w") as f:
        f.writelines(f"n{u} n{v} weight={w};label={lab}\n" for u, v, w, lab in edges)
    return q.read_edgelist(path)


def writer_peers(n, edges, out):
    cases = {}
    try:
        import igraph

        g = igraph.Graph(n=n, edges=[(u, v) for u, v, _, _ in edges])
        g.es["weight"] = [w for _, _, w, _ in edges]
        g.es["label"] = [lab for _, _, _, lab in edges]
        cases["write: igraph write_graphml"] = lambda: g.write_graphml(out)
    except ImportError:
        pass
    try:
        import networkit as nk

        nk.engineering.setNumberOfThreads(1)
        G = nk.Graph(n, weighted=True)
        for u, v, w, _ in edges:
            G.addEdge(u, v, w)
        cases["write: networkit GraphMLWriter"] = lambda: nk.graphio.GraphMLWriter().write(G, out)
    except ImportError:
        pass
    return cases


def reader_peers(path):
    cases = {"read: xml.etree.ElementTree.parse (no graph)": lambda: ET.parse(path)}
    try:
        import igraph

        cases["read: igraph Read_GraphML"] = lambda: igraph.Graph.Read_GraphML(path)
    except ImportError:
        pass
    try:
        import rustworkx as rx

        cases["read: rustworkx read_graphml"] = lambda: rx.read_graphml(path)
    except ImportError:
        pass
    try:
        import networkit as nk

        cases["read: networkit GraphMLReader"] = lambda: nk.graphio.GraphMLReader().read(path)
    except ImportError:
        pass
    return cases


def kernel_times(path):
    exe = os.path.join(ROOT, "build", "bench_readwrite_graphml")
    if not os.access(exe, os.X_OK):
        return {}
    res = subprocess.run([exe, path], capture_output=True, text=True, check=True)
    return {line.split()[1]: float(line.split()[2]) / 1e3 for line in res.stdout.splitlines() if line.startswith("kernel")}


def main():
    m = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    from quorvex import _qvx as q

    n, edges = make_edges(m)
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as d:
        G = quorvex_graph(d, edges)
        ours_path = os.path.join(d, "ours.graphml")
        peer_out = os.path.join(d, "peer.graphml")
        q.write_graphml(G, ours_path)
        doc_mb = os.path.getsize(ours_path) / 1e6
        ours = {
            "write: write_graphml": lambda: q.write_graphml(G, ours_path),
            "write: write_graphml_string_rust": lambda: q.write_graphml_string_rust(G),
        }
        if hasattr(q, "read_graphml"):
            ours["read: read_graphml"] = lambda: q.read_graphml(ours_path)
        writers = writer_peers(n, edges, peer_out)
        readers = reader_peers(ours_path)
        peers = {**writers, **readers}
        times, sizes = {}, {}
        for k, f in {**ours, **peers}.items():
            times[k] = best(f)
            if k in writers:
                sizes[k] = os.path.getsize(peer_out) / 1e6
        kernels = kernel_times(ours_path)
        if "read_graphml_ms" in kernels:
            times["read: reader kernel (native)"] = kernels["read_graphml_ms"]
        sizes["write: write_graphml_string_rust"] = len(q.write_graphml_string_rust(G).encode()) / 1e6
        print(f"edges {m}, nodes ~{n}, document {doc_mb:.1f} MB; load {os.getloadavg()[0]:.1f}")
        for group in ("write", "read"):
            anchors = [t for k, t in times.items() if k.startswith(group) and k in peers and "ElementTree" not in k]
            fastest = min(anchors, default=None)
            for k, t in sorted((k, t) for k, t in times.items() if k.startswith(group)):
                mb = sizes.get(k, doc_mb)
                line = f"{k:48s} {t * 1e3:9.1f} ms {mb / t:8.1f} MB/s"
                if fastest:
                    line += f"  {t / fastest:5.2f}x fastest peer"
                print(line)


if __name__ == "__main__":
    main()
