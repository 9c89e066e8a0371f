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

import pytest  # noqa: E402
import quorvex._qvx as _qvx  # noqa: E402


def _modes():
    thread = _qvx.get_thread_compatibility_mode()
    _qvx.set_thread_compatibility_mode(None)
    process = _qvx.get_compatibility_mode()
    _qvx.set_thread_compatibility_mode(thread)
    return process, thread


@pytest.fixture(autouse=True)
def _restore_compatibility_modes():
    """A test may switch the process or the thread mode; the next test in the same worker starts from
    the modes this one found, whichever tests ran before it there."""
    process, thread = _modes()
    yield
    _qvx.set_compatibility_mode(process)
    _qvx.set_thread_compatibility_mode(thread)



def _escape_surrogates(value):
    if isinstance(value, str):
        return value.encode("utf-8", "backslashreplace").decode("utf-8")
    if isinstance(value, dict):
        return {_escape_surrogates(k): _escape_surrogates(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return type(value)(_escape_surrogates(v) for v in value)
    return value


@pytest.hookimpl(hookwrapper=True)
def pytest_report_to_serializable(config, report):
    """Reports may quote lone surrogates (node names of hostile tests); the parallel runner sends them
    between processes as UTF-8, so such characters travel escaped."""
    outcome = yield
    outcome.force_result(_escape_surrogates(outcome.get_result()))
