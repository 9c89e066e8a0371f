"""What the alternated benches share: the modules of earlier builds loaded beside this one, rounds in
which every module (and the peer) runs once, call by call, the best reading of each kept, and the
cells that set each module's best beside the peer's of the same rounds.

Timing the builds in one process, alternated, gives each the same share of a loaded machine; turning
the order every other round keeps any run from always following the same one (each call frees what
the call before it built). A peer figure taken apart from the rounds moves the ratios of a loaded
machine by half or more.

    mods = modules(args.before, current)            # [("before", b), ("after", current)]
    best = best_of([(name, lambda m=m: m.Graph(pairs)) for name, m in mods], repeat, wall_s)
    print("; ".join(cells(best, lambda name, t, ref: f"{name} {t * 1e3:.1f} ms{ratio(t, ref)}")))
"""

import importlib
import time

from harness import cold_caches, load_module, wall_and_cpu

PEER = "rustworkx"


def modules(before, current, label=None, after="after"):
    """[(name, module)]: the module of each earlier build in `before` (a path, a list of paths or None;
    each a _qvx*.so or a python/ tree holding one) loaded beside `current`, which comes last under the
    name `after`. The earlier ones are named label(i, path, count): by default "before" when there is
    one, b0, b1, ... when there are more."""
    paths = [] if before is None else [before] if isinstance(before, str) else list(before)
    if label is None:
        label = lambda i, path, count: "before" if count == 1 else f"b{i}"  # noqa: E731
    loaded = [(label(i, p, len(paths)), load_module(p, f"b{i}_quorvex._qvx")) for i, p in enumerate(paths)]
    return loaded + [(after, current)]


def peer_module(name=PEER):
    """The peer library, or None where this interpreter has none (then the benches time ours alone)."""
    try:
        return importlib.import_module(name)
    except ImportError:
        return None


def turned(runs, r, turn=True):
    """`runs` in the order of round r: reversed on odd rounds when `turn`."""
    return runs[::-1] if turn and r % 2 else runs


def least(held, reading, by_first=False):
    """The better of a held reading (None: none yet) and a new one: the lesser number, or of tuples the
    lesser field by field, or (by_first) the tuple whose first field is less, the held one on a tie."""
    if held is None:
        return reading
    if not isinstance(reading, tuple):
        return min(held, reading)
    if by_first:
        return reading if reading[0] < held[0] else held
    return tuple(min(a, b) for a, b in zip(held, reading))


def call(fn):
    """The reading a run that times itself returns."""
    return fn()


def best_of(runs, repeat, measure=call, turn=True, by_first=False, last=()):
    """{name: best reading} in the order of `runs` [(name, payload)] and then `last`, over `repeat`
    rounds in which measure(payload) reads every run once, alternated call by call (the order of
    `runs` turned on odd rounds when `turn`; `last`, the peer's, read after them in every round);
    readings are kept as `least` keeps them."""
    held = {}
    for r in range(repeat):
        for name, payload in turned(runs, r, turn) + list(last):
            held[name] = least(held.get(name), measure(payload), by_first)
    return {name: held[name] for name, _ in list(runs) + list(last)}


def cells(best, cell, peer=PEER):
    """cell(name, reading, ref) for each name of `best` in its order, ref being the peer's best, or None
    for the peer's own cell and where the peer did not run."""
    ref = best.get(peer)
    return [cell(name, reading, None if name == peer else ref) for name, reading in best.items()]


def ratio(t, ref, form=" ({:.2f}x)"):
    """`form` filled with t / ref, or "" without a peer reading."""
    return form.format(t / ref) if ref else ""


def cpu_wall_cell(digits=2):
    """A cell of a (thread cpu s, wall s) best: wall and cpu ms, and both against the peer's."""
    def cell(name, best, ref):
        cpu, wall = best
        r = f" ({wall / ref[1]:.2f}x wall, {cpu / ref[0]:.2f}x cpu)" if ref else ""
        return f"{name} {wall * 1e3:.{digits}f} ms cpu {cpu * 1e3:.{digits}f}{r}"
    return cell


def on_target(run):
    """(thread cpu s, wall s) of fn(target) for a run (fn, make_target): the target made first, untimed
    (make_target None: no target), then caches read cold; the collector off during the call."""
    fn, make_target = run
    t = make_target()() if make_target else None
    cold_caches()
    wall, cpu = wall_and_cpu(lambda: fn(t))
    return cpu, wall


def wall_s(fn):
    """Wall seconds of fn() with the collector off (collected first), the result freed after the clock."""
    return wall_and_cpu(fn, collect=True)[0]


def wall_ms(fn):
    """Wall milliseconds of fn(), the collector as it is, the result freed after the clock stops."""
    t0 = time.perf_counter()
    out = fn()
    took = 1e3 * (time.perf_counter() - t0)
    del out
    return took


def cpu_ms(fn):
    """Thread CPU milliseconds of fn(), the collector as it is, the result freed after the clock stops."""
    c = time.thread_time()
    out = fn()
    took = (time.thread_time() - c) * 1e3
    del out
    return took
