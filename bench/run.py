"""Runs the benchmark cases: `python bench/run.py [name-substring ...]`."""

import os
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path[:0] = [str(HERE), str(ROOT / "python"), str(ROOT / "build" / "probe")]

import harness  # noqa: E402

# Only the files that register cases are imported: the others are scripts that do their work when
# run (python bench/bench_x.py), some reading their repeat count from sys.argv, and some need the
# peer libraries' interpreter.
CASE_MARK = re.compile(r"^@(harness\.)?case\(", re.M)
for f in sorted(HERE.glob("bench_*.py")):
    if CASE_MARK.search(f.read_text(encoding="utf-8")):
        __import__(f.stem)

rows = harness.run(sys.argv[1:] or None)
ref = next((r for r in rows if r[0].startswith("reference: len")), None)
if ref:
    print()
    for name, size, best, _ in rows:
        if name != ref[0]:
            print(f"{name}: {best / ref[2]:.2f}x len(())")
# Native timing binaries, if built.
build = ROOT / "build"
for exe in sorted(build.glob("bench_*")):
    if exe.is_file() and os.access(exe, os.X_OK):
        print(f"\n== {exe.name}")
        sys.stdout.flush()
        os.system(str(exe))
