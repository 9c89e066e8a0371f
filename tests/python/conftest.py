import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The test-only probe module is built next to the native tests.
PROBE_DIR = pathlib.Path(os.environ.get("QVX_PROBE_DIR", ROOT / "build" / "probe"))
if str(PROBE_DIR) not in sys.path:
    sys.path.insert(0, str(PROBE_DIR))
# The package and the stand-in from the source tree, unless the environment already points elsewhere.
if "PYTHONPATH" not in os.environ and str(ROOT / "python") not in sys.path:
    sys.path.insert(0, str(ROOT / "python"))

from hooks import hooks  # noqa: E402,F401  (the fixture)
