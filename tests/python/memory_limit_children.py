"""Child processes for the tests of what memory running out part-way leaves behind: each child sets
its own address-space limit, so it runs apart from the test process, importing the module this run
tests wherever it was found. The children import this module too (the test folder is on their
path) for the limit and their report."""

import os
import resource
import subprocess
import sys

import quorvex


def skip_under_sanitizer():
    import pytest

    if "asan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("an address-space limit starves the sanitizer's own shadow memory")


def run_child(script, *args, timeout):
    """Runs the script at `script` with `args` in a child process; its completed run."""
    env = dict(os.environ)
    # The module this run tests, then this folder (the children import this module).
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(os.path.dirname(os.path.abspath(quorvex.__file__))), os.path.dirname(os.path.abspath(__file__))]
        + [p for p in [env.get("PYTHONPATH")] if p])
    return subprocess.run([sys.executable, str(script), *map(str, args)], capture_output=True, text=True,
                          timeout=timeout, env=env)


def sweep_runs(script, limits, *args, timeout=240, stopped=lambda run: run[1] == "MemoryError", what="batch"):
    """Runs the child at `script` (its arguments: the allowance, then `args`) once per allowance in
    `limits`; the runs as (allowance, *words the child printed). Skips when no run was `stopped`."""
    import pytest

    runs = []
    for extra in limits:
        run = run_child(script, extra, *args, timeout=timeout)
        assert run.returncode == 0, (extra, run.stderr[-3000:])
        runs.append((extra, *run.stdout.split()))
    if not any(stopped(r) for r in runs):
        pytest.skip(f"no address-space limit stopped the {what} here")
    return runs


def sweep_limits(script, kibs, stop_above, *args, what):
    """Runs the child at `script` (its arguments: the allowance, then `args`) once per allowance in
    `kibs`, KiB of address space above its size just before the call, until one past `stop_above`
    succeeds. Each child prints what report() prints. Skips when no allowance stopped the call (`what`
    names it); otherwise every run must have left the graph wholly before the call (MemoryError) or
    wholly after it, and a follow-up edit must have agreed."""
    import pytest

    runs = []
    for extra_kib in kibs:
        run = run_child(script, extra_kib, *args, timeout=120)
        assert run.returncode == 0, (extra_kib, run.stderr[-3000:])
        runs.append((extra_kib, *run.stdout.split(), run.stderr.strip()[-300:]))
        if runs[-1][1] == "None" and extra_kib > stop_above:
            break
    if not any(r[1] == "MemoryError" for r in runs):
        pytest.skip(f"no address-space limit stopped the {what} here")
    bad = [r for r in runs if r[2] != ("before" if r[1] == "MemoryError" else "after") or r[3] != "True"]
    assert bad == [], [" ".join(map(str, r)) for r in runs]


# In the children.

def vm_size():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))


def call_under_limit(call, extra_kib):
    """Calls `call` with the address space limited to `extra_kib` KiB above this process's size now,
    the limit lifted after: "MemoryError" when it ran out, else None."""
    size = vm_size()
    hard = resource.getrlimit(resource.RLIMIT_AS)[1]
    resource.setrlimit(resource.RLIMIT_AS, (size + (extra_kib << 10), hard))
    try:
        call()
        err = None
    except MemoryError:
        err = "MemoryError"
    resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
    return err


def edges_agree(G, display_entries=None):
    """Whether the edges G walks are found by their ends and make its degrees and its count (and,
    given the display-entry hook, its nodes and their display entries agree)."""
    from collections import Counter

    walked = list(G.edges(keys=True) if G.is_multigraph() else G.edges())
    ends = Counter()
    for e in walked:
        ends[e[0], 0] += 1
        ends[e[1], 1] += 1
    if G.is_directed():
        degrees = all(d == ends[x, 0] for x, d in G.out_degree()) and all(d == ends[x, 1] for x, d in G.in_degree())
    else:
        degrees = all(d == ends[x, 0] + ends[x, 1] for x, d in G.degree())
    found = all(G.has_edge(*e) for e in walked[::31])
    shown = display_entries is None or (display_entries(G) <= G.number_of_nodes() and all(x in G for x in list(G)[::37]))
    return len(walked) == G.number_of_edges() and degrees and found and shown


def report_rebuild(G, cls, items, err, picture, display_entries):
    """For a first batch `items` that ran out (err) or not: prints the error, whether the edges
    agree, whether G holds all of the batch's edges or none, and whether G, given the batch again
    after running out, shows what a graph that never ran short shows."""
    try:
        agree = edges_agree(G, display_entries)
        R = cls()
        R.add_edges_from(items)
        whole = G.number_of_edges() in (0, R.number_of_edges())
        if err:
            G.add_edges_from(items)
        print(err, agree, whole, picture(G) == picture(R))
    except BaseException as e:  # a broken invariant is no Exception
        print(err, type(e).__name__, "-", "-")


def report(err, picture, before, after, follow_up, before_then, after_then, also=lambda: True):
    """Prints the error, which picture the graph shows now ("before", "after" or "neither") and
    whether the follow-up edit then leaves what it leaves on that picture (and `also()` holds); for
    "neither", the differing parts to stderr. A broken invariant prints its type."""
    try:
        got = picture()
        state = "after" if got == after else "before" if got == before else "neither"
        follows = follow_up() == (after_then if state == "after" else before_then)
        print(err, state, follows and also())
        if state == "neither":
            want = before if err else after
            print([i for i in range(len(got)) if got[i] != want[i]], file=sys.stderr)
    except BaseException as e:  # a broken invariant is no Exception
        print(err, type(e).__name__, "-")
