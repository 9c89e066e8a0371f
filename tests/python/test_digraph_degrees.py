"""Native degrees of DiGraph: unweighted counts, pairs and subsets against the rows the edges were
added in, and weighted degrees and sizes against the interpreter's own sum() over the same weights,
in value and type to the last bit: random weight tables, the store kernels' refusals, written live
dicts, the subset methods and their nbunch, errors and hostile weights."""

import random

import pytest

from quorvex import _qvx

DiGraph = _qvx.DiGraph

CASCADE = {
    (True, True): "_native_weighted_degree_values",
    (True, False): "_native_weighted_out_degree_values",
    (False, True): "_native_weighted_in_degree_values",
}
SUBSET = {
    (True, True): "_native_weighted_degree_subset",
    (True, False): "_native_weighted_out_degree_subset",
    (False, True): "_native_weighted_in_degree_subset",
}
KERNELS = (
    "weighted_degree_int_store_values",
    "weighted_degree_float_store_values",
    "weighted_degree_mixed_store_values",
)
SIDES = [(True, True), (True, False), (False, True)]


def digraph(edges=(), nodes=()):
    """The nodes, in order, then the edges (u, v) or (u, v, attrs), each through the batch adders."""
    D = DiGraph()
    D.add_nodes_from(nodes)
    D.add_edges_from(edges)
    return D


class Rows:
    """The successor and predecessor rows of an edge list of distinct pairs, in the order the edges
    were added, with each edge's attribute dict: what the native rows must agree with."""

    def __init__(self, edges, nodes=()):
        self.nodes = list(nodes)
        self.succ, self.pred = {}, {}
        for n in nodes:
            self.succ.setdefault(n, [])
            self.pred.setdefault(n, [])
        for e in edges:
            u, v, attrs = e[0], e[1], (e[2] if len(e) > 2 else {})
            for n in (u, v):
                if n not in self.succ:
                    self.nodes.append(n)
                    self.succ[n], self.pred[n] = [], []
            self.succ[u].append((v, attrs))
            self.pred[v].append((u, attrs))

    def degree(self, n, out=True, inn=True):
        return (len(self.succ[n]) if out else 0) + (len(self.pred[n]) if inn else 0)

    def undirected(self, n):
        others = {m for m, _ in self.succ[n] + self.pred[n] if m != n}
        loop = any(m == n for m, _ in self.succ[n])
        return len(others) + (2 if loop else 0)

    def weighted(self, n, weight, out=True, inn=True):
        """The Python layer's degree: sum() of the out group, `+` sum() of the in group."""
        o = sum([a.get(weight, 1) for _, a in self.succ[n]]) if out else None
        i = sum([a.get(weight, 1) for _, a in self.pred[n]]) if inn else None
        if out and inn:
            return o + i
        return o if out else i

    def weighted_all(self, weight, out=True, inn=True):
        return [self.weighted(n, weight, out, inn) for n in self.nodes]

    def size(self, weight):
        return sum(self.weighted_all(weight)) / 2


def same(a, b):
    """Equal in type and value to the last bit."""
    return type(a) is type(b) and repr(a) == repr(b)


def assert_same_list(got, want):
    assert len(got) == len(want)
    for k, (g, w) in enumerate(zip(got, want)):
        assert same(g, w), (k, g, w)


# ---- unweighted ----


def random_rows(seed, nodes=30, edges=120, weights=None, missing=0.0):
    """Distinct random pairs, self-loops and reciprocal pairs included, a few isolated nodes first."""
    rnd = random.Random(seed)
    pairs, seen = [], set()
    while len(pairs) < edges:
        u, v = rnd.randrange(nodes), rnd.randrange(nodes)
        if (u, v) in seen:
            continue
        seen.add((u, v))
        attrs = {}
        if weights is not None and rnd.random() >= missing:
            attrs = {"w": weights(rnd)}
        pairs.append((u, v, attrs))
    isolated = [nodes + 1, nodes + 2]
    return Rows(pairs, isolated), digraph(pairs, isolated)


@pytest.mark.parametrize("seed", range(4))
def test_counts_and_pairs_follow_the_rows_in_node_order(seed):
    rows, D = random_rows(seed)
    assert list(D) == rows.nodes
    for name, out, inn in (("in", False, True), ("out", True, False)):
        want = [rows.degree(n, out, inn) for n in rows.nodes]
        assert getattr(D, f"_native_{name}_degree_counts")() == want
        assert getattr(D, f"_native_{name}_degree_pairs")() == list(zip(rows.nodes, want))
        assert [getattr(D, f"_native_{name}_degree")(n) for n in rows.nodes] == want
    assert D._native_undirected_degree_counts() == [rows.undirected(n) for n in rows.nodes]
    bunch = rows.nodes[::3] + ["absent", rows.nodes[0]]
    for name, out, inn in (("", True, True), ("in_", False, True), ("out_", True, False)):
        want = [(n, rows.degree(n, out, inn)) for n in bunch if n in rows.succ]
        assert getattr(D, f"_native_{name}degree_pairs_subset")(iter(bunch)) == want


def test_self_loops_reciprocal_pairs_and_the_undirected_count():
    D = digraph([("u", "v"), ("v", "u")])
    assert D._native_degree_pairs_subset(["u"]) == [("u", 2)]
    assert D._native_undirected_degree_counts() == [1, 1]
    D.add_edge("u", "u")
    assert D._native_undirected_degree_counts() == [3, 1]
    L = digraph([("a", "a")])
    assert (L._native_in_degree("a"), L._native_out_degree("a")) == (1, 1)
    assert L._native_degree_pairs_subset(["a"]) == [("a", 2)]
    assert L._native_undirected_degree_counts() == [2]


def test_empty_graph_and_objects_naming_no_node():
    E = DiGraph()
    for name in ("in_degree_counts", "out_degree_counts", "in_degree_pairs", "out_degree_pairs",
                 "undirected_degree_counts"):
        assert getattr(E, f"_native_{name}")() == []
    D = digraph([(1, 2)])
    # Not tested for hashability: anything naming no node has degree 0.
    for n in (9, [1, 2], {"a": 1}, "1"):
        assert D._native_in_degree(n) == 0
        assert D._native_out_degree(n) == 0


def test_subset_pairs_carry_the_callers_elements():
    a = 1
    D = digraph([(1, 2), (2, 1), (1, 3)])
    got = D._native_degree_pairs_subset([a, "x", 1.0, a])
    assert got == [(1, 3), (1.0, 3), (1, 3)]
    assert type(got[1][0]) is float and type(D._native_out_degree_pairs()[0][0]) is int


@pytest.mark.parametrize("method", ["_native_degree_pairs_subset", "_native_in_degree_pairs_subset",
                                    "_native_out_degree_pairs_subset"])
def test_subset_errors(method):
    D = digraph([(1, 2)])
    with pytest.raises(TypeError, match=r"^Node \[1, 2\] in sequence nbunch is not a valid node\.$"):
        getattr(D, method)([1, [1, 2]])
    with pytest.raises(TypeError, match="not iterable"):
        getattr(D, method)(5)

    def failing():
        yield 1
        raise LookupError("from the iterator")

    with pytest.raises(LookupError, match="from the iterator"):
        getattr(D, method)(failing())


class BadStr:
    __hash__ = None

    def __str__(self):
        raise ValueError("no text")


def test_unprintable_unhashable_element_is_named_by_a_question_mark():
    D = digraph([(1, 2)])
    for method in ("_native_degree_pairs_subset", "_native_weighted_degree_subset"):
        args = ([BadStr()],) if "weighted" not in method else ([BadStr()], "w")
        with pytest.raises(TypeError, match=r"^Node \? in sequence nbunch is not a valid node\.$"):
            getattr(D, method)(*args)


# ---- weighted: random tables against the interpreter ----

DRAWS = {
    "int": lambda r: r.randint(-1000, 1000),
    "float": lambda r: r.random(),
    "wide": lambda r: r.choice([-1, 1]) * 10 ** r.uniform(-12, 12),
    "mixed": lambda r: r.choice([r.randint(-50, 50), r.random(), 10 ** r.uniform(-8, 8)]),
    "huge_int": lambda r: r.choice([2**62, -(2**62), 3]),
}


@pytest.mark.parametrize("kind", sorted(DRAWS))
@pytest.mark.parametrize("missing", [0.0, 0.2])
@pytest.mark.parametrize("seed", range(3))
def test_weighted_values_equal_the_interpreters_sums(kind, missing, seed):
    rows, D = random_rows(seed, weights=DRAWS[kind], missing=missing)
    for out, inn in SIDES:
        want = rows.weighted_all("w", out, inn)
        assert_same_list(getattr(D, CASCADE[(out, inn)])("w"), want)
        assert_same_list(D.weighted_degree_exact_values("w", out, inn), want)
        for kernel in KERNELS:
            got = getattr(D, kernel)("w", out, inn)
            if got is not None:
                assert_same_list(got, want)
        bunch = rows.nodes[::2] + [rows.nodes[1], "absent"]
        got = getattr(D, SUBSET[(out, inn)])(bunch, "w")
        assert [n for n, _ in got] == [n for n in bunch if n in rows.succ]
        assert_same_list([d for _, d in got], [rows.weighted(n, "w", out, inn) for n, _ in got])
    pairs = D._native_weighted_degree("w")
    assert [n for n, _ in pairs] == rows.nodes
    assert_same_list([d for _, d in pairs], rows.weighted_all("w"))
    size = D._weighted_size_fast_float("w")
    if size is not None:
        assert same(size, rows.size("w"))
    size = D._weighted_size_fast("w")
    if size is not None:
        assert same(size, rows.size("w"))
    assert D.weighted_degree_exact_values("w", False, False) == [0] * len(rows.nodes)


@pytest.mark.parametrize(
    "kind, missing, answering",
    [
        ("int", 0.0, {"weighted_degree_int_store_values", "weighted_degree_mixed_store_values"}),
        ("int", 0.2, {"weighted_degree_int_store_values", "weighted_degree_mixed_store_values"}),
        ("float", 0.0, {"weighted_degree_float_store_values", "weighted_degree_mixed_store_values"}),
        ("float", 0.2, {"weighted_degree_mixed_store_values"}),
        ("mixed", 0.0, {"weighted_degree_mixed_store_values"}),
        ("huge_int", 0.0, set()),
    ],
)
def test_which_store_kernels_answer(kind, missing, answering):
    _, D = random_rows(7, weights=DRAWS[kind], missing=missing)
    for kernel in KERNELS:
        assert (getattr(D, kernel)("w", True, True) is not None) == (kernel in answering), kernel
    assert (D._weighted_size_fast("w") is not None) == (kind in ("int", "huge_int"))  # exact to 128 bits
    assert (D._weighted_size_fast_float("w") is not None) == (kind != "huge_int")


# ---- weighted: the cases one by one ----


def test_float_out_weights_sum_as_the_interpreter_sums_them():
    D = digraph([("a", "b", {"w": 0.1}), ("a", "c", {"w": 0.2}), ("a", "d", {"w": 0.3})])
    want = sum([0.1, 0.2, 0.3])
    got = D._native_weighted_out_degree_values("w")[0]
    assert same(got, want)
    assert same(got, D.weighted_degree_exact_values("w", True, False)[0])
    assert same(D.weighted_degree_float_store_values("w", True, False)[0], want)


@pytest.mark.parametrize(
    "edges, node, sides, want",
    [
        ([("a", "b", {"w": 1}), ("a", "c", {"w": 2})], "a", (True, False), 1 + 2),
        ([("a", "b", {"w": 1.5}), ("c", "a", {"w": 2})], "a", (True, True), sum([1.5]) + sum([2])),
        ([("c", "a", {"w": 1.5})], "a", (True, True), sum([]) + sum([1.5])),
        ([("a", "a", {"w": 2})], "a", (True, True), 2 + 2),
        ([("a", "a", {"w": 2})], "a", (False, True), 2),
        ([("a", "b", {"w": 0.5}), ("a", "c")], "a", (True, False), sum([0.5, 1])),
        ([("a", "b", {"w": True})], "a", (True, True), sum([True])),
        ([("a", "b", {"w": 2**62}), ("a", "c", {"w": 2**62})], "a", (True, False), 2**63),
        ([("a", "b", {"w": 0.5}), ("a", "c", {"w": 2**53 + 1})], "a", (True, False), sum([0.5, 2**53 + 1])),
    ],
)
def test_weighted_degree_cases(edges, node, sides, want):
    D = digraph(edges)
    i = list(D).index(node)
    assert same(getattr(D, CASCADE[sides])("w")[i], want)
    assert same(D.weighted_degree_exact_values("w", *sides)[i], want)
    [(got_node, got)] = getattr(D, SUBSET[sides])([node], "w")
    assert got_node == node and same(got, want)


def test_an_edgeless_node_is_the_int_zero_everywhere():
    D = digraph([("a", "b", {"w": 0.5})], nodes=["z"])
    for out, inn in SIDES:
        for kernel in KERNELS[1:]:
            assert same(getattr(D, kernel)("w", out, inn)[0], 0)
        assert same(getattr(D, CASCADE[(out, inn)])("w")[0], 0)
        assert same(D.weighted_degree_exact_values("w", out, inn)[0], 0)
        assert same(getattr(D, SUBSET[(out, inn)])(["z"], "w")[0][1], 0)
    I = digraph([("a", "b", {"w": 4})], nodes=["z"])
    assert same(I.weighted_degree_int_store_values("w", True, True)[0], 0)


def test_refusals_of_the_store_kernels():
    huge = digraph([("a", "b", {"w": 2**62}), ("a", "c", {"w": 2**62})])
    assert huge.weighted_degree_int_store_values("w", True, False) is None
    assert huge.weighted_degree_mixed_store_values("w", True, False) is None
    got = huge._native_weighted_out_degree_values("w")[0]
    assert got == 2**63 and type(got) is int
    boolean = digraph([("a", "b", {"w": True})])
    for kernel in KERNELS:
        assert getattr(boolean, kernel)("w", True, True) is None
    assert same(boolean._native_weighted_degree_values("w")[0], sum([True]) + sum([]))
    late_int = digraph([("a", "b", {"w": 0.5}), ("a", "c", {"w": 2**53 + 1})])
    assert late_int.weighted_degree_mixed_store_values("w", True, False) is None
    missing = digraph([("a", "b", {"w": 0.5}), ("a", "c")])
    assert missing.weighted_degree_float_store_values("w", True, False) is None
    assert same(missing.weighted_degree_mixed_store_values("w", True, False)[0], sum([0.5, 1]))


@pytest.mark.parametrize("bad", ["heavy", None, (1,)])
def test_a_weight_sum_cannot_add_raises_the_interpreters_error(bad):
    D = digraph([("a", "b", {"w": 1}), ("a", "c", {"w": bad})])
    with pytest.raises(TypeError) as want:
        sum([1, bad])
    for kernel in KERNELS:
        assert getattr(D, kernel)("w", True, False) is None
    for call in (
        lambda: D._native_weighted_degree_values("w"),
        lambda: D._native_weighted_degree("w"),
        lambda: D.weighted_degree_exact_values("w", True, False),
        lambda: D._native_weighted_degree_subset(["a"], "w"),
    ):
        with pytest.raises(TypeError) as got:
            call()
        assert str(got.value) == str(want.value)


def test_weighted_sizes():
    D = digraph([(1, 2, {"w": 1}), (2, 3, {"w": 2}), (3, 1, {"w": 3})])
    assert same(D._weighted_size_fast("w"), 6.0)
    D.add_edge(1, 1, w=1.5)
    assert D._weighted_size_fast("w") is None
    rows = Rows([(1, 2, {"w": 1}), (2, 3, {"w": 2}), (3, 1, {"w": 3}), (1, 1, {"w": 1.5})])
    assert same(D._weighted_size_fast_float("w"), rows.size("w"))
    assert same(DiGraph()._weighted_size_fast_float("w"), 0.0)
    assert same(DiGraph()._weighted_size_fast("w"), 0.0)
    big = digraph([(1, 2, {"w": 2**52}), (2, 3, {"w": 2**52})])
    assert big._weighted_size_fast_float("w") is None  # the doubled total passes 2**53
    assert same(big._weighted_size_fast("w"), float(2**53))


def test_argument_errors():
    D = digraph([(1, 2, {"w": 1})])
    with pytest.raises(TypeError, match="weight"):
        D._native_weighted_degree_values(3)
    with pytest.raises(TypeError, match="inc_out"):
        D.weighted_degree_exact_values("w", 1, True)
    with pytest.raises(TypeError, match="inc_in"):
        D.weighted_degree_int_store_values("w", True, "yes")
    with pytest.raises(TypeError, match="weight"):
        D._native_weighted_degree_subset([1], b"w")
    assert D.weighted_degree_mixed_store_values(weight="w", inc_out=False, inc_in=True) == [0, 1]


# ---- live dicts ----


def test_a_write_through_a_live_dict_is_read_where_the_python_layer_reads_it():
    D = digraph([(1, 2, {"w": 3}), (2, 3, {"w": 4}), (3, 1, {"w": 5})])
    D[1][2]["w"] = 0.25
    for kernel in KERNELS:
        assert getattr(D, kernel)("w", True, True) is None
    want = Rows([(1, 2, {"w": 0.25}), (2, 3, {"w": 4}), (3, 1, {"w": 5})])
    assert_same_list(D._native_weighted_degree_values("w"), want.weighted_all("w"))
    assert_same_list([d for _, d in D._native_weighted_degree("w")], want.weighted_all("w"))
    assert_same_list([d for _, d in D._native_weighted_in_degree_subset([2, 1], "w")],
                     [want.weighted(2, "w", False, True), want.weighted(1, "w", False, True)])
    assert same(D._weighted_size_fast_float("w"), want.size("w"))
    del D[2][3]["w"]
    want = Rows([(1, 2, {"w": 0.25}), (2, 3), (3, 1, {"w": 5})])
    assert_same_list(D.weighted_degree_exact_values("w", True, True), want.weighted_all("w"))


class RaisingEq(str):
    """A key of a live dict whose hash matches "w" and whose equality raises."""

    def __hash__(self):
        return hash("w")

    def __eq__(self, other):
        raise ArithmeticError("no comparison")


def test_a_failing_lookup_in_a_live_dict_raises_its_error():
    D = digraph([(1, 2, {"w": 3})])
    live = D[1][2]
    del live["w"]
    live[RaisingEq("v")] = 1
    for kernel in KERNELS:
        assert getattr(D, kernel)("w", True, True) is None
    with pytest.raises(ArithmeticError, match="no comparison"):
        D._native_weighted_degree_values("w")
    assert D._weighted_size_fast("w") is None


class Meddler:
    """A weight whose addition tries to change the graph it is summed in."""

    def __init__(self, graph):
        self.graph = graph

    def __radd__(self, other):
        self.graph.add_edge("x", "y")
        return other


def test_a_weight_changing_the_graph_during_the_sum_is_refused():
    D = digraph([(1, 2, {"w": 1})])
    D[1][2]["w"] = Meddler(D)
    for call in (
        lambda: D._native_weighted_degree_values("w"),
        lambda: D.weighted_degree_exact_values("w", True, False),
        lambda: D._native_weighted_in_degree_subset([2], "w"),
    ):
        with pytest.raises(RuntimeError, match="borrow"):
            call()
    assert list(D) == [1, 2] and D.number_of_edges() == 1


def test_subset_reads_a_generator_once():
    D = digraph([(1, 2, {"w": 0.5}), (2, 1, {"w": 2})])
    seen = []

    def gen():
        for n in (1, 9, 2, 1):
            seen.append(n)
            yield n

    got = D._native_weighted_degree_subset(gen(), "w")
    assert seen == [1, 9, 2, 1]
    rows = Rows([(1, 2, {"w": 0.5}), (2, 1, {"w": 2})])
    assert [n for n, _ in got] == [1, 2, 1]
    assert_same_list([d for _, d in got], [rows.weighted(n, "w") for n in (1, 2, 1)])
    # The float weights take the float attempt, the int ones the int attempt; a mix the exact path.
    mixed = digraph([(1, 2, {"w": 1}), (1, 3, {"w": 2.5})])
    assert same(mixed._native_weighted_out_degree_subset([1], "w")[0][1], sum([1, 2.5]))
    assert same(mixed._native_weighted_in_degree_subset([1], "w")[0][1], 0)
