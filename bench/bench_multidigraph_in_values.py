"""_native_mdg_in_edges_data_key (the in_edges(data="w") list) on a random MultiDiGraph of
2*10^4 nodes / 2*10^5 keyed edges whose live dicts were handed out and synced back: the first call
builds the list, the calls after it on the unchanged graph may reuse it (a list is kept only while
every live dict reports its writes: a watched dict class is registered first, as the package's Python
layer does). Run once against each build to compare; milliseconds per call."""

import random
import sys
import time

from quorvex import _qvx


class EdgeDict(dict):
    def __setitem__(self, key, value):
        super().__setitem__(key, value)
        self._qvx_watch.note(self)


_qvx._set_edge_attr_dict_class(EdgeDict)


def main():
    n, m = (int(a) for a in sys.argv[1:3]) if len(sys.argv) > 2 else (20_000, 200_000)
    rng = random.Random(1)
    D = _qvx.MultiDiGraph()
    D.add_nodes_from(range(n))
    D.add_edges_from((rng.randrange(n), rng.randrange(n), {"w": rng.randint(1, 10)}) for _ in range(m))
    D._native_mdg_in_edges_with_data(True)  # live dicts for every edge
    D._qvx_sync_attrs_to_inner()
    for keys in (False, True):
        times = []
        for _ in range(20):
            t0 = time.perf_counter()
            D._native_mdg_in_edges_data_key("w", 0, keys)
            times.append((time.perf_counter() - t0) * 1e3)
        rest = sorted(times[1:])
        print(f"keys={keys!s:5s} first {times[0]:7.1f} ms, later median {rest[len(rest) // 2]:7.1f} ms/call")


if __name__ == "__main__":
    main()
