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
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(os.path.dirname(os.path.abspath(quorvex.__file__)))] + [p for p in [env.get("PYTHONPATH")] if p])
    return subprocess.run([sys.executable, str(script), *map(str, args)], capture_output=True, text=True,
                          timeout=timeout, env=env)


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
