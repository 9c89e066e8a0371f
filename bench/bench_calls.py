"""Call overhead of module functions, against the built-in len(()) timed in the same run."""

from harness import case

import quorvex._qvx as q

try:
    import _qvx_probe
except ImportError:  # the probe is built with the native tests
    _qvx_probe = None


@case("reference: len(())")
def _len():
    return "len(t)", {"t": ()}


if hasattr(q, "get_compatibility_mode"):

    @case("_qvx.get_compatibility_mode()")
    def _mode():
        return "f()", {"f": q.get_compatibility_mode}


if _qvx_probe is not None:

    @case("probe.noargs()")
    def _noargs():
        return "f()", {"f": _qvx_probe.noargs}

    @case("probe.two_kw(a=1, b=2)")
    def _two_kw():
        return "f(a=1, b=2)", {"f": _qvx_probe.two_kw}

    @case("probe.bare_kw(a=1, b=2) (no boundary, no binding)")
    def _bare_kw():
        return "f(a=1, b=2)", {"f": _qvx_probe.bare_kw}
