"""A small timing harness: named cases timed over repeats, printed as a table.

A case is a function taking its size parameter and returning what to time (setup runs once, outside
the timing): a callable, or a statement with its namespace `(stmt, globals)`, which timeit runs in its
own loop so that no wrapper call is counted. Each repeat times `number` runs; the table shows best and
median per run.
"""

import ctypes
import gc
import glob
import importlib.util
import os
import random
import resource
import statistics
import time
import timeit

_CASES = []


def random_pairs(m, directed=False, seed=1):
    """`m` distinct pairs of distinct nodes among range(max(10, m // 10)), sorted, from a seeded stream;
    undirected pairs are given as (smaller, larger). Also returns the node count and the stream."""
    rnd = random.Random(seed)
    n = max(10, m // 10)
    seen = set()
    while len(seen) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u != v:
            seen.add((u, v) if directed else (min(u, v), max(u, v)))
    return sorted(seen), n, rnd


_COLD_BUFFER = None


def cold_caches(mib=64):
    """Read a zeroed buffer twice the size of this machine's last-level cache (32 MiB), so that no
    earlier call leaves its data cached for the next timed one. Timing a copy back to back on the same
    graph measures a graph whose every line the previous call has just brought in (or freed): peers that
    walk one Python object per item gain most from that, and no program copies a graph it has just
    copied. A read, not a write: large copies use stores that bypass the cache."""
    global _COLD_BUFFER
    if _COLD_BUFFER is None or len(_COLD_BUFFER) != mib << 20:
        _COLD_BUFFER = bytearray(mib << 20)
    _COLD_BUFFER.find(b"\x01")


def minor_faults():
    """Minor page faults of this process so far (pages the kernel mapped in on first touch)."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


_LIBC = None


def fresh_heap():
    """Collect, hand the C heap's free pages back to the system (glibc malloc_trim) and read caches
    cold, so that the next call gets its memory as a program's first build of that size does: fresh
    pages it faults in. Without it, whether a large block costs its page faults depends on what the
    calls before it left: glibc serves a block from freed heap pages when a big enough free run is
    there (no faults) and maps fresh pages otherwise (rustworkx's 10^6 grid: 48 MB of edges, 11708
    faults, 56-60 ms against 25-29 ms when a previous job left such a run), so the order of jobs
    picked the reading."""
    global _LIBC
    gc.collect()
    if _LIBC is None:
        try:
            _LIBC = ctypes.CDLL("libc.so.6")
            _LIBC.malloc_trim(0)
        except (OSError, AttributeError):
            _LIBC = False
    elif _LIBC:
        _LIBC.malloc_trim(0)
    cold_caches()


def keep_heap_pages(limit=1 << 30):
    """Make glibc serve every block below `limit` from its heap and keep freed heap pages resident
    (mmap and trim thresholds raised): a block freed by one call is then reused, already faulted in,
    by the next, whatever its size. True if glibc took both settings."""
    try:
        libc = ctypes.CDLL("libc.so.6")
        M_TRIM_THRESHOLD, M_MMAP_THRESHOLD = -1, -3
        return bool(libc.mallopt(M_MMAP_THRESHOLD, limit)) and bool(libc.mallopt(M_TRIM_THRESHOLD, 2 * limit))
    except (OSError, AttributeError):
        return False


HEAPS = ("fresh", "warm", "kept")


def heap_timed(fn, heap="fresh"):
    """(wall s, thread CPU s, minor faults) of one call of fn, the result freed after the clocks stop,
    every library's call getting its memory the same way:
      fresh: from a trimmed heap with cold caches (fresh_heap): the call faults in the pages of what
        it builds, as a program's first build of that size does;
      warm: right after an untimed call of fn, caches then read cold: with keep_heap_pages set once
        beforehand, the blocks that call freed come back already faulted in;
      kept: straight after whatever ran before (collected, caches cold), so the reading depends on
        what the earlier calls left free in the heap."""
    if heap == "fresh":
        fresh_heap()
    elif heap == "warm":
        del_me = fn()
        del del_me
        gc.collect()
        cold_caches()
    else:
        gc.collect()
        cold_caches()
    f0 = minor_faults()
    wall, cpu = wall_and_cpu(fn)
    return wall, cpu, minor_faults() - f0


def load_module(path, name="_qvx"):
    """The native module at `path` (a .so, or a python/ tree holding quorvex/_qvx*.so), loaded beside
    the one already imported, for before / after runs in one process."""
    if os.path.isdir(path):
        path = glob.glob(os.path.join(path, "quorvex", "_qvx*.so"))[0]
    spec = importlib.util.spec_from_file_location(name, path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


def wall_and_cpu(fn, collect=False):
    """(wall s, thread CPU s) of one call of fn with the collector off (`collect` runs it first); the
    result is freed after the clocks stop."""
    if collect:
        gc.collect()
    gc.disable()
    try:
        w, c = time.perf_counter(), time.thread_time()
        out = fn()
        took = time.perf_counter() - w, time.thread_time() - c
        del out
        return took
    finally:
        gc.enable()


def best_time(fn, repeat=3, collect=False):
    """The least wall time of `repeat` calls of fn, in seconds. The result is dropped after the clock
    stops, so that freeing a large result is not timed; `collect` runs the collector before each call."""
    best = float("inf")
    for _ in range(repeat):
        if collect:
            gc.collect()
        t0 = time.perf_counter()
        out = fn()
        best = min(best, time.perf_counter() - t0)
        del out
    return best


def best_ms(fn, repeat=3, collect=False):
    """best_time in milliseconds."""
    return best_time(fn, repeat, collect) * 1e3


def case(name, sizes=(None,), number=None):
    def register(make):
        _CASES.append((name, make, sizes, number))
        return make

    return register


def _calibrate(fn, target=0.05):
    n = 1
    while True:
        t0 = time.perf_counter()
        for _ in range(n):
            fn()
        if time.perf_counter() - t0 >= target:
            return n
        n *= 4


def time_case(fn, number=None, repeats=7):
    if isinstance(fn, tuple):
        timer = timeit.Timer(fn[0], globals=fn[1])
        number = number or timer.autorange()[0]
        samples = [t / number for t in timer.repeat(repeats, number)]
        return min(samples), statistics.median(samples)
    number = number or _calibrate(fn)
    samples = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        for _ in range(number):
            fn()
        samples.append((time.perf_counter() - t0) / number)
    return min(samples), statistics.median(samples)


def _fmt(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return f"{seconds / scale:8.2f} {unit}"
    return f"{seconds / 1e-9:8.2f} ns"


def run(selected=None, repeats=7):
    rows = []
    for name, make, sizes, number in _CASES:
        if selected and not any(s in name for s in selected):
            continue
        for size in sizes:
            fn = make(size) if size is not None else make()
            best, median = time_case(fn, number, repeats)
            rows.append((name, "" if size is None else str(size), best, median))
    width = max([len(r[0]) for r in rows] + [4])
    print(f"{'case':<{width}}  {'size':>8}  {'best':>11}  {'median':>11}")
    for name, size, best, median in rows:
        print(f"{name:<{width}}  {size:>8}  {_fmt(best)}  {_fmt(median)}")
    return rows
