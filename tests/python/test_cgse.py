"""The cgse submodule: tie-break policies, the reference registry and witness collection."""

import os
import re
import shutil
import struct
import subprocess
import sys
import threading
from pathlib import Path

import pytest

from quorvex import _qvx

cgse = _qvx.cgse
TieBreakPolicy = cgse.TieBreakPolicy

ROOT = Path(__file__).resolve().parents[2]
PROBE_DIR = Path(os.environ.get("QVX_BUILD_DIR", ROOT / "build")) / "probe"

EMPTY_DIGEST = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"

REGISTRY = {
    "dijkstra": ("shortest_path", "weight_then_insertion_order", "n_plus_m_log_n"),
    "bellman_ford": ("shortest_path", "insertion_order", "n_m"),
    "bfs": ("traversal", "insertion_order", "n_plus_m"),
    "dfs": ("traversal", "insertion_order", "n_plus_m"),
    "max_weight_matching": ("matching", "weight_then_lex", "n_m_alpha"),
    "min_weight_matching": ("matching", "weight_then_lex", "n_m_alpha"),
    "connected_components": ("connectivity", "lex_min", "n_plus_m"),
    "strongly_connected_components": ("connectivity", "insertion_order", "n_plus_m"),
    "kruskal": ("trees", "weight_then_lex", "m_log_m"),
    "prim": ("trees", "weight_then_lex", "m_log_n"),
    "eulerian_circuit": ("euler", "insertion_order", "m"),
    "topological_sort": ("dag", "insertion_order", "n_plus_m"),
}

# (constructor, tag, documentation)
POLICIES = [
    ("lex_min", 0, "Lexicographically smallest node/edge label wins."),
    ("lex_max", 1, "Lexicographically largest node/edge label wins."),
    ("insertion_order", 2, "First-inserted candidate wins (adjacency-list order)."),
    ("reverse_insertion_order", 3, "Last-inserted candidate wins (reverse adjacency-list order)."),
    ("weight_then_lex", 4, "Primary: weight ascending; secondary: lex-min label."),
    ("weight_then_insertion_order", 5, "Primary: weight ascending; secondary: insertion order (FIFO)."),
    ("lex_then_weight", 6, "Primary: lex-min label; secondary: weight ascending."),
    ("degree_min_then_lex", 8, "Minimum-degree node wins; ties broken by lex-min label."),
    ("degree_max_then_lex", 9, "Maximum-degree node wins; ties broken by lex-min label."),
    ("dfs_preorder", 10, "DFS pre-order traversal order."),
    ("bfs_level_lex", 11, "BFS level order, within-level lex-min."),
    ("edge_key_lex", 12, "Edge key lex-min (for multigraph algorithms)."),
]


def make(name):
    return getattr(TieBreakPolicy, name)()


# --- the submodule -----------------------------------------------------------------------------


def test_submodule_registration():
    assert type(cgse).__name__ == "module"
    assert cgse.__name__ == "cgse"
    assert cgse.__all__ == [
        "TieBreakPolicy",
        "ComplexityWitness",
        "algorithm_policy",
        "policy_registry",
        "reference_algorithms",
        "collect_witnesses",
    ]
    names = _qvx.__all__
    assert names.count("cgse") == 1
    # Added after every block and before the re-exported exception classes.
    assert names.index("cgse") == names.index("RodozezUException") - 1
    for fn in ("algorithm_policy", "policy_registry", "reference_algorithms", "collect_witnesses"):
        assert getattr(cgse, fn).__module__ == "cgse"
    assert cgse.ComplexityWitness.__doc__ == "A per-execution record emitted by CGSE-instrumented algorithms."


@pytest.mark.parametrize("cls", [TieBreakPolicy, cgse.ComplexityWitness])
def test_classes_cannot_be_instantiated(cls):
    with pytest.raises(TypeError):
        cls()


# --- the registry --------------------------------------------------------------------------------


def test_policy_registry_contents_and_order():
    reg = cgse.policy_registry()
    assert list(reg) == cgse.reference_algorithms() == list(REGISTRY)
    for name, (family, policy, dominant) in REGISTRY.items():
        assert list(reg[name].items()) == [
            ("family", family),
            ("policy", policy),
            ("dominant_complexity", dominant),
        ]


def test_registry_results_are_new_objects():
    reg = cgse.policy_registry()
    reg["bfs"]["family"] = "changed"
    del reg["dfs"]
    algs = cgse.reference_algorithms()
    algs.append("x")
    assert cgse.policy_registry()["bfs"]["family"] == "traversal"
    assert "dfs" in cgse.policy_registry()
    assert len(cgse.reference_algorithms()) == 12


@pytest.mark.parametrize("name", list(REGISTRY))
def test_algorithm_policy_of_each_reference_algorithm(name):
    p = cgse.algorithm_policy(name)
    assert isinstance(p, TieBreakPolicy)
    assert p.id() == REGISTRY[name][1]
    assert p == make(REGISTRY[name][1])
    assert cgse.algorithm_policy(algorithm=name) == p


@pytest.mark.parametrize("name", ["Prim", "", "DIJKSTRA", " bfs", "bfs ", "bfs\0", "kruskal\n", "dfs_"])
def test_algorithm_policy_unknown_names_give_none(name):
    assert cgse.algorithm_policy(name) is None


def test_algorithm_policy_accepts_str_subclass():
    class S(str):
        pass

    assert cgse.algorithm_policy(S("prim")).id() == "weight_then_lex"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: cgse.algorithm_policy(3), "argument 'algorithm': 'int' object cannot be converted to 'PyString'"),
        (lambda: cgse.algorithm_policy(b"bfs"), "argument 'algorithm': 'bytes' object cannot be converted to 'PyString'"),
        (lambda: cgse.algorithm_policy(), "algorithm_policy() missing 1 required positional argument: 'algorithm'"),
        (lambda: cgse.algorithm_policy("a", "b"), "algorithm_policy() takes 1 positional argument but 2 were given"),
        (lambda: cgse.algorithm_policy(name="bfs"), "algorithm_policy() got an unexpected keyword argument 'name'"),
    ],
)
def test_algorithm_policy_argument_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


# --- TieBreakPolicy ------------------------------------------------------------------------------


@pytest.mark.parametrize("name, tag, doc", POLICIES)
def test_constructors_id_repr_and_docs(name, tag, doc):
    p = make(name)
    assert p.id() == name
    assert repr(p) == "TieBreakPolicy." + name
    ctor = getattr(TieBreakPolicy, name)
    assert ctor.__doc__ == doc
    assert ctor.__text_signature__ == "()"
    assert make(name) is not p


def test_deterministic_hash_policy():
    p = TieBreakPolicy.deterministic_hash(7)
    assert p.id() == "deterministic_hash"
    assert repr(p) == "TieBreakPolicy.deterministic_hash"  # the seed is not shown
    assert TieBreakPolicy.deterministic_hash.__doc__ == "Deterministic hash of (seed, label)."
    assert TieBreakPolicy.deterministic_hash(seed=7) == p
    assert TieBreakPolicy.id.__doc__ == "Short stable identifier string."
    assert TieBreakPolicy.__doc__ == "One of the thirteen canonical tie-break orderings."


def test_deterministic_hash_seed_range():
    assert TieBreakPolicy.deterministic_hash(0) == TieBreakPolicy.deterministic_hash(0)
    assert TieBreakPolicy.deterministic_hash(2**64 - 1) == TieBreakPolicy.deterministic_hash(2**64 - 1)
    with pytest.raises(TypeError, match="^argument 'seed': "):
        TieBreakPolicy.deterministic_hash("1")
    with pytest.raises(TypeError, match="^argument 'seed': "):
        TieBreakPolicy.deterministic_hash(1.0)
    for bad in (-1, 2**64):
        with pytest.raises(OverflowError):
            TieBreakPolicy.deterministic_hash(bad)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'seed'"):
        TieBreakPolicy.deterministic_hash()


def test_equality_and_hash():
    a, b = TieBreakPolicy.deterministic_hash(1), TieBreakPolicy.deterministic_hash(2)
    assert a != b and not (a == b)
    assert a.id() == b.id() and repr(a) == repr(b)
    assert hash(a) != hash(b)
    c = TieBreakPolicy.deterministic_hash(1)
    assert a == c and not (a != c) and hash(a) == hash(c)
    assert make("lex_min") == make("lex_min") and hash(make("lex_min")) == hash(make("lex_min"))
    assert make("lex_min") != make("lex_max")
    assert len({make(n) for n, _, _ in POLICIES} | {a, b, c}) == len(POLICIES) + 2


@pytest.mark.parametrize("other", ["lex_min", 0, None, object()])
def test_comparison_with_other_objects(other):
    p = make("lex_min")
    assert (p == other) is False
    assert (p != other) is True
    assert (other == p) is False


@pytest.mark.parametrize("op", ["<", "<=", ">", ">="])
def test_ordering_is_not_supported(op):
    with pytest.raises(TypeError):
        eval("a %s b" % op, {"a": make("lex_min"), "b": make("lex_max")})


def test_hash_is_the_interpreters_siphash13_with_zero_keys():
    if sys.hash_info.algorithm != "siphash13":
        pytest.skip("interpreter does not hash with SipHash-1-3")
    # With hash randomisation off the interpreter's bytes hash is SipHash-1-3 under zero keys.
    script = (
        "import struct\n"
        "print([hash(struct.pack('<Q', t)) for t in range(13)])\n"
        "print([hash(struct.pack('<QQ', 7, s)) for s in (0, 1, 2, 12345, 2**64 - 1)])\n"
    )
    out = subprocess.run(
        [sys.executable, "-c", script],
        env={**os.environ, "PYTHONHASHSEED": "0"},
        capture_output=True,
        text=True,
        check=True,
    ).stdout.splitlines()
    tags, seeded = eval(out[0]), eval(out[1])
    for name, tag, _ in POLICIES:
        assert hash(make(name)) == tags[tag], name
    for seed, expected in zip((0, 1, 2, 12345, 2**64 - 1), seeded):
        assert hash(TieBreakPolicy.deterministic_hash(seed)) == expected


# --- collect_witnesses on the module itself ------------------------------------------------------


def test_collect_witnesses_without_kernels():
    assert cgse.collect_witnesses(lambda: 42) == (42, [])
    marker = object()
    result, witnesses = cgse.collect_witnesses(func=lambda: marker)
    assert result is marker and witnesses == []


def test_collect_witnesses_propagates_exception_unchanged():
    err = KeyError("boom")

    def fail():
        raise err

    with pytest.raises(KeyError) as e:
        cgse.collect_witnesses(fail)
    assert e.value is err
    assert cgse.collect_witnesses(lambda: None) == (None, [])


def test_collect_witnesses_nested_and_errors():
    assert cgse.collect_witnesses(lambda: cgse.collect_witnesses(lambda: "in")) == (("in", []), [])
    with pytest.raises(TypeError, match="not callable"):
        cgse.collect_witnesses(5)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'func'"):
        cgse.collect_witnesses()
    # A call with arguments is the function's own error, propagated.
    with pytest.raises(TypeError):
        cgse.collect_witnesses(lambda x: x)


# --- witnesses, through a test module with its own copy of the submodule -------------------------


@pytest.fixture(scope="module")
def probe():
    sys.path.insert(0, str(PROBE_DIR))
    try:
        import _qvx_cgse_probe
    except ImportError:
        pytest.skip("the cgse probe module is not built")
    finally:
        sys.path.remove(str(PROBE_DIR))
    return _qvx_cgse_probe


def framed(*texts):
    out = b""
    for t in texts:
        b = t.encode()
        out += struct.pack("<Q", len(b)) + b
    return out


def test_witness_fields_and_repr(probe):
    c = probe.cgse
    decisions = [("1", "0"), ("str:1:x", "1")]
    result, ws = c.collect_witnesses(lambda: probe.emit(2, 4, 5, decisions) or "done")
    assert result == "done"
    assert len(ws) == 1
    w = ws[0]
    assert type(w) is c.ComplexityWitness
    assert (w.n, w.m, w.observed_count, w.dominant_term, w.seed) == (4, 5, 2, "n_plus_m", None)
    assert w.policy == c.TieBreakPolicy.insertion_order()
    assert w.policy is not w.policy  # a new object each time
    h = w.decision_path_hash
    assert re.fullmatch("[0-9a-f]{64}", h)
    assert repr(w) == "ComplexityWitness(n=4, m=5, policy=insertion_order, observed_count=2, hash=%s...)" % h[:8]
    assert repr(w).endswith(h[:8] + "...)")
    if shutil.which("b3sum"):
        ref = subprocess.run(["b3sum", "--no-names"], input=framed("1", "0", "str:1:x", "1"),
                             capture_output=True, check=True).stdout.decode().strip()
        assert h == ref
    for prop, doc in [
        ("n", "Number of nodes in the input graph."),
        ("m", "Number of edges in the input graph."),
        ("dominant_term", 'Dominant complexity term symbol (e.g., "n_log_n", "n_m").'),
        ("observed_count", "Observed operation count (tie-break decisions)."),
        ("policy", "Which tie-break policy governed this execution."),
        ("seed", "Optional RNG seed (for randomized algorithms)."),
        ("decision_path_hash", "Blake3 hash over the ordered sequence of tie-break decisions, as hex."),
    ]:
        assert getattr(c.ComplexityWitness, prop).__doc__ == doc
        with pytest.raises(AttributeError):
            setattr(w, prop, 1)


def test_equal_runs_give_equal_digests_and_empty_runs_the_empty_digest(probe):
    c = probe.cgse

    def runs():
        probe.emit(2, 3, 2, [("b", "a"), ("c", "a")])
        probe.emit(2, 3, 2, [("b", "a"), ("c", "a")])
        probe.emit(2, 3, 2, [("c", "a"), ("b", "a")])
        probe.emit(2, 0, 0, [])

    _, ws = c.collect_witnesses(runs)
    assert [w.observed_count for w in ws] == [2, 2, 2, 0]
    assert ws[0].decision_path_hash == ws[1].decision_path_hash != ws[2].decision_path_hash
    assert ws[3].decision_path_hash == EMPTY_DIGEST


@pytest.mark.parametrize(
    "identity, policy, tag",
    [(0, "weight_then_insertion_order", "n_plus_m_log_n"), (1, "insertion_order", "n_m"),
     (6, "lex_min", "n_plus_m"), (8, "weight_then_lex", "m_log_m"), (10, "insertion_order", "m")],
)
def test_witness_takes_the_registry_policy_and_tag(probe, identity, policy, tag):
    _, ws = probe.cgse.collect_witnesses(lambda: probe.emit(identity, 1, 0, [("0", "component_root")]))
    assert [(w.policy.id(), w.dominant_term) for w in ws] == [(policy, tag)]


def test_nested_collection_lands_in_outer_list(probe):
    c = probe.cgse

    def inner():
        probe.emit(3, 2, 1, [("1", "0")])
        return "inner"

    def outer():
        probe.emit(2, 1, 0, [])
        r = c.collect_witnesses(inner)
        assert probe.collecting()  # the nested call leaves collection on
        probe.emit(11, 5, 4, [])
        return r

    result, ws = c.collect_witnesses(outer)
    assert result == ("inner", [])
    assert [(w.dominant_term, w.n) for w in ws] == [("n_plus_m", 1), ("n_plus_m", 2), ("n_plus_m", 5)]
    assert not probe.collecting()


def test_exception_drops_records_and_switches_collection_off(probe):
    c = probe.cgse

    def fail():
        probe.emit(2, 1, 0, [])
        raise ValueError("x")

    with pytest.raises(ValueError, match="^x$"):
        c.collect_witnesses(fail)
    assert not probe.collecting()
    probe.emit(2, 1, 0, [])  # collection off: nothing is recorded
    assert c.collect_witnesses(lambda: None) == (None, [])


def test_other_threads_are_not_collected(probe):
    c = probe.cgse

    def body():
        probe.emit(2, 1, 0, [], where="nogil")  # calling thread, lock released: collected
        probe.emit(2, 2, 0, [], where="thread")  # a native worker thread: not collected
        t = threading.Thread(target=lambda: probe.emit(2, 3, 0, []))
        t.start()
        t.join()

    _, ws = c.collect_witnesses(body)
    assert [w.n for w in ws] == [1]


def test_collections_on_two_threads_stay_apart(probe):
    c = probe.cgse
    barrier = threading.Barrier(2)
    results = {}

    def work(name, n):
        def body():
            barrier.wait()
            for _ in range(20):
                probe.emit(2, n, 0, [], where="nogil")
            barrier.wait()

        results[name] = c.collect_witnesses(body)[1]

    threads = [threading.Thread(target=work, args=(k, n)) for k, n in (("a", 1), ("b", 2))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert [w.n for w in results["a"]] == [1] * 20
    assert [w.n for w in results["b"]] == [2] * 20


def test_repeated_collection_does_not_leak(probe):
    import gc
    import tracemalloc

    c = probe.cgse
    token = object()

    def body():
        probe.emit(2, 3, 2, [("b", "a")])
        return token

    def round_trip():
        for _ in range(200):
            r, ws = c.collect_witnesses(body)
            ws[0].policy, ws[0].decision_path_hash, repr(ws[0])
            hash(c.algorithm_policy("bfs")), c.policy_registry(), c.reference_algorithms()

    round_trip()
    gc.collect()
    before = sys.getrefcount(token)
    tracemalloc.start()
    round_trip()
    gc.collect()
    first, _ = tracemalloc.get_traced_memory()
    round_trip()
    gc.collect()
    second, _ = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    assert sys.getrefcount(token) == before
    assert second - first < 4096
