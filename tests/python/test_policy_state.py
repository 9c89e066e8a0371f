import json
import os
import sys

import pytest

PROBE_DIR = os.path.join(os.path.dirname(__file__), "..", "..", "build", "probe")
sys.path.insert(0, PROBE_DIR)
probe = pytest.importorskip("_qvx_probe")

RATIONALE = "argmin expected loss over {allow,full_validate,fail_closed}"


def test_record_dictionaries():
    recs = probe.sample_records()
    assert [list(r) for r in recs] == [
        ["ts_unix_ms", "operation", "mode", "action", "incompatibility_probability", "rationale", "evidence"]
    ] * 3
    first, recovery, big = recs
    assert first["operation"] == "add_edge"
    assert first["mode"] == "hardened"
    assert first["action"] == "full_validate"
    assert first["incompatibility_probability"] == 0.3
    assert first["rationale"] == RATIONALE
    assert first["evidence"] == [
        {"signal": "self_loop", "observed_value": "false", "log_likelihood_ratio": -0.5},
        {"signal": "edge_attr_count", "observed_value": "2", "log_likelihood_ratio": 0.25},
    ]
    assert [list(t) for t in first["evidence"]] == [["signal", "observed_value", "log_likelihood_ratio"]] * 2
    assert isinstance(first["ts_unix_ms"], int) and first["ts_unix_ms"] > 1_600_000_000_000
    assert recovery["action"] == "full_validate"
    assert recovery["incompatibility_probability"] == 0.7
    assert recovery["rationale"] == "skipped line \u00e9"
    assert recovery["evidence"] == []
    assert big["ts_unix_ms"] == 3 * 2**64 + 5
    assert big["action"] == "allow"


def test_drain_keeps_counters():
    drained, left, retired, capacity = probe.sample_drain()
    assert len(drained) == 3
    assert (left, retired, capacity) == (0, 0, 8192)


def test_state_round_trip():
    state = probe.sample_state()
    text = state["runtime_policy"]
    doc = json.loads(text)
    # Compact, keys in field order, non-ASCII kept as UTF-8.
    assert json.dumps(doc, separators=(",", ":"), ensure_ascii=False) == text
    assert list(doc) == ["mode", "allowlist", "decision_log", "posterior", "loss_matrix"]
    assert doc["allowlist"][0] == "CGSE-AMB-001" and doc["allowlist"][-1] == "bounded_diagnostic_enrichment"
    assert doc["decision_log"]["records"][2]["ts_unix_ms"] == 3 * 2**64 + 5
    assert probe.restore(state) == text


@pytest.mark.parametrize(
    "state,exc,message",
    [
        ({"mode": "hardened"}, ValueError, "missing runtime_policy in graph state"),
        ({"mode": "Strict", "runtime_policy": "{}"}, ValueError, "unknown compatibility mode `Strict` in graph state"),
        ({"mode": 1, "runtime_policy": "{}"}, TypeError, "'int' object cannot be converted to 'PyString'"),
        ({"mode": "hardened", "runtime_policy": b"{}"}, TypeError, "'bytes' object cannot be converted to 'PyString'"),
        (
            {"mode": "hardened", "runtime_policy": "{"},
            ValueError,
            "failed to deserialize runtime policy: EOF while parsing an object at line 1 column 1",
        ),
    ],
)
def test_state_faults(state, exc, message):
    with pytest.raises(exc) as e:
        probe.restore(state)
    assert str(e.value) == message


def test_mode_mismatch_and_absent_mode():
    state = probe.sample_state()
    for mode_entry in ("strict", None):
        s = dict(state)
        if mode_entry is None:
            del s["mode"]  # absent reads as strict, not as the effective mode
        else:
            s["mode"] = mode_entry
        with pytest.raises(ValueError) as e:
            probe.restore(s)
        assert str(e.value) == "runtime policy mode `hardened` does not match graph mode `strict`"


def test_raising_lookup_passes_through():
    class Mapping:
        def __getitem__(self, key):
            raise LookupError("boom")

    with pytest.raises(LookupError, match="boom"):
        probe.restore(Mapping())


@pytest.mark.parametrize(
    "extra, message",
    [
        ('"x":1,', None),
        ('"x":1,"x":[2],', "duplicate field `x` at line 1 column 26"),
        ('"mode":"strict",', "duplicate field `mode` at line 1 column 23"),
    ],
)
def test_graph_state_with_a_repeated_key(extra, message):
    from quorvex import _qvx

    G = _qvx.Graph()
    G.add_edge(1, 2)
    state = G.__getstate__()
    text = state["runtime_policy"]
    state["runtime_policy"] = text.replace('"mode":"strict",', '"mode":"strict",' + extra, 1)
    H = _qvx.Graph()
    if message is None:
        H.__setstate__(state)
        assert list(H.edges) == [(1, 2)]
        return
    with pytest.raises(ValueError) as e:
        H.__setstate__(state)
    assert str(e.value) == "failed to deserialize runtime policy: " + message
    assert len(H) == 0
