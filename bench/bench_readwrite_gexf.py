"""GEXF writers and reader on a graph of 10^6 edges with two edge attributes (a float weight and a
short string label), files on tmpfs, beside networkit's GEXF writer and reader in the same run and
the interpreter's xml.etree.ElementTree.parse of the same document (which builds no graph). GraphML
is timed alongside for the MB/s of both formats. read_gexf and read_graphml are timed with the
Python graph in hand. Prints MB/s and each case's ratio to the fastest peer.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_readwrite_gexf.py             # with the peers
    PYTHONPATH=python $py bench/bench_readwrite_gexf.py 200000      # fewer edges
"""

import os
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench_readwrite_graphml import best, make_edges, quorvex_graph  # noqa: E402


def networkit_graph(n, edges):
    try:
        import networkit as nk
    except ImportError:
        return None, None
    nk.engineering.setNumberOfThreads(1)
    G = nk.Graph(n, weighted=True)
    for u, v, w, _ in edges:
        G.addEdge(u, v, w)
    return nk, G


def main():
    m = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    from quorvex import _qvx as q

    n, edges = make_edges(m)
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as d:
        G = quorvex_graph(d, edges)
        gexf_path = os.path.join(d, "ours.gexf")
        graphml_path = os.path.join(d, "ours.graphml")
        peer_out = os.path.join(d, "peer.gexf")
        q.write_gexf(G, gexf_path)
        q.write_graphml(G, graphml_path)
        sizes = {"gexf": os.path.getsize(gexf_path) / 1e6, "graphml": os.path.getsize(graphml_path) / 1e6}
        cases = {
            ("write", "gexf", "write_gexf"): lambda: q.write_gexf(G, gexf_path),
            ("write", "gexf", "write_gexf_string_rust"): lambda: q.write_gexf_string_rust(G),
            ("write", "graphml", "write_graphml"): lambda: q.write_graphml(G, graphml_path),
            ("read", "gexf", "read_gexf"): lambda: q.read_gexf(gexf_path),
            ("read", "gexf", "xml.etree.ElementTree.parse (no graph)"): lambda: ET.parse(gexf_path),
            ("read", "graphml", "read_graphml"): lambda: q.read_graphml(graphml_path),
        }
        peers = set()
        nk, K = networkit_graph(n, edges)
        if nk is not None:
            cases[("write", "gexf", "networkit GEXFWriter")] = lambda: nk.graphio.GEXFWriter().write(K, peer_out)
            cases[("read", "gexf", "networkit GEXFReader")] = lambda: nk.graphio.GEXFReader().read(gexf_path)
            peers |= {"networkit GEXFWriter", "networkit GEXFReader"}
        times = {}
        for key, fn in cases.items():
            try:
                times[key] = best(fn, repeat=1 if "networkit" in key[2] else 3)
            except Exception as e:  # a peer that cannot read our document is reported, not timed
                print(f"{key[2]}: {type(e).__name__}: {e}")
        if ("write", "gexf", "networkit GEXFWriter") in times:
            sizes["peer"] = os.path.getsize(peer_out) / 1e6
        print(f"edges {m}, nodes ~{n}, GEXF {sizes['gexf']:.1f} MB, GraphML {sizes['graphml']:.1f} MB; "
              f"load {os.getloadavg()[0]:.1f}")
        for group in ("write", "read"):
            anchors = [t for k, t in times.items() if k[0] == group and k[2] in peers]
            fastest = min(anchors, default=None)
            for key in sorted(k for k in times if k[0] == group):
                t = times[key]
                mb = sizes["peer"] if key[2] == "networkit GEXFWriter" else sizes[key[1]]
                line = f"{group}: {key[1]:8s} {key[2]:40s} {t * 1e3:9.1f} ms {mb / t:8.1f} MB/s"
                if fastest:
                    line += f"  {t / fastest:5.2f}x fastest peer"
                print(line)


if __name__ == "__main__":
    main()
