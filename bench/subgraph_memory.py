"""Bytes malloc holds for G.subgraph(half) (n = 10^5, m = 10^6, bare or weighted), as made and after
its first lookups (which index its store), with an earlier build or this one; freed memory the
allocator keeps is not counted.

    PYTHONPATH=python .venv/bin/python bench/subgraph_memory.py /tmp/qvx150-before/python Graph bare
    PYTHONPATH=python .venv/bin/python bench/subgraph_memory.py cur Graph bare
"""
import sys, random, gc
sys.path.insert(0, __import__("os").path.dirname(__file__))
from harness import load_module
import importlib
tree, cls_name, kind = sys.argv[1], sys.argv[2], sys.argv[3]
mod = load_module(tree, "m_quorvex._qvx") if tree != "cur" else importlib.import_module("quorvex._qvx")
import ctypes
class MI(ctypes.Structure):
    _fields_ = [(f, ctypes.c_size_t) for f in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks", "keepcost")]
_libc = ctypes.CDLL("libc.so.6"); _libc.mallinfo2.restype = MI
def rss():  # bytes in use by malloc (heap in use + mmapped blocks), freed memory not counted
    mi = _libc.mallinfo2(); return mi.uordblks + mi.hblkhd
n, m = 100000, 1000000
rnd = random.Random(1); seen=set(); pairs=[]
while len(pairs) < m:
    u, v = rnd.randrange(n), rnd.randrange(n)
    k = (min(u,v), max(u,v))
    if u != v and k not in seen: seen.add(k); pairs.append((u, v))
del seen
G = getattr(mod, cls_name)(); G.add_nodes_from(range(n))
if kind == "weighted": G.add_edges_from((u, v, {"weight": float(i)}) for i, (u, v) in enumerate(pairs))
else: G.add_edges_from(pairs)
half = sorted(random.Random(7).sample(range(n), n // 2))
G.subgraph(half)  # first use builds the row positions cache of G
gc.collect(); r0 = rss()
subs = [G.subgraph(half) for _ in range(3)]
gc.collect(); r1 = rss()
for S in subs: S.has_edge(half[0], half[1]); S.number_of_edges()
gc.collect(); r2 = rss()
print(f"{cls_name} {kind}: per subgraph {(r1-r0)/3/2**20:.1f} MiB, after first lookups {(r2-r0)/3/2**20:.1f} MiB")
