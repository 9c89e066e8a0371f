"""The README's Use section runs as printed, and its list of known limits stays true."""

import copy
import itertools
import os
import pathlib
import pickle
import re
import subprocess
import sys

import pytest

import quorvex
import quorvex._qvx as qvx

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text()
CLASSES = [qvx.Graph, qvx.DiGraph, qvx.MultiGraph, qvx.MultiDiGraph]


def use_block():
    section = README.split("## Use", 1)[1]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_use_section_gives_the_results_it_shows():
    env = {}
    checked = 0
    for line in use_block().splitlines():
        code, _, shown = line.partition("  # ")
        if not code.strip():
            continue
        if shown:
            assert eval(code, env) == eval(shown), line
            checked += 1
        else:
            exec(code, env)
    assert checked >= 5


def shown_block(after):
    section = README.split(after, 1)[1]
    return re.search(r"```text\n(.*?)```", section, re.S).group(1)


def test_quickstart_prints_what_the_readme_shows():
    # The child inherits the environment (under the sanitizer run the module needs the sanitizer
    # runtimes preloaded, as this process had) and this interpreter's path.
    env = dict(os.environ, PYTHONPATH=":".join(sys.path))
    r = subprocess.run([sys.executable, str(ROOT / "examples" / "quickstart.py")], capture_output=True,
                       text=True, env=env, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout == shown_block("`make demo` runs")


def test_quickstart_answers_are_right():
    # The tour's printed answers, checked against definitions rather than against the module.
    out = shown_block("`make demo` runs")
    assert "fastest way home -> station: ['home', 'park', 'bakery', 'station'] taking 8.0" in out
    assert "strongly connected components: [[4, 5], [1, 2, 3]]" in out
    assert "minimum cut: 5.0 ['a', 'b', 's'] | ['t']" in out
    assert "K5 planar: False | 4x4 grid planar: True" in out
    assert "same edges as random.Random(42) gives: True" in out
    assert "F is isomorphic to its relabelled copy: True" in out
    # Spanning tree weight 11 is the least over all spanning trees of W (brute force).
    W = [(1, 2, 4), (1, 3, 1), (2, 3, 2), (2, 4, 5), (3, 4, 8), (4, 5, 3)]
    best = None
    for tree in itertools.combinations(W, 4):
        parent = {v: v for v in range(1, 6)}

        def find(v):
            while parent[v] != v:
                v = parent[v]
            return v

        ok = True
        for u, v, _ in tree:
            a, b = find(u), find(v)
            if a == b:
                ok = False
                break
            parent[a] = b
        if ok:
            total = sum(w for _, _, w in tree)
            best = total if best is None else min(best, total)
    line = next(x for x in out.splitlines() if x.startswith("minimum spanning tree:"))
    assert sum(e[2] for e in eval(line.split(":", 1)[1])) == best
    # The matching printed is one of the heaviest (brute force over edge subsets).
    heaviest = 0
    for k in range(3):
        for chosen in itertools.combinations(W, k + 1):
            ends = [x for u, v, _ in chosen for x in (u, v)]
            if len(ends) == len(set(ends)):
                heaviest = max(heaviest, sum(w for _, _, w in chosen))
    line = next(x for x in out.splitlines() if x.startswith("maximum-weight matching:"))
    weight = {frozenset((u, v)): w for u, v, w in W}
    assert sum(weight[frozenset(e)] for e in eval(line.split(":", 1)[1])) == heaviest


def family_entries():
    section = README.split("### What is in the module", 1)[1].split("\n## ", 1)[0]
    rows = [line for line in section.splitlines() if line.startswith("| ") and "`" in line]
    return [name for row in rows for name in re.findall(r"`([a-z_0-9]+)`", row.rsplit("|", 2)[1])]


def test_family_table_names_entries_of_the_module():
    names = family_entries()
    assert len(names) > 40
    missing = [n for n in names if n not in qvx.__all__ or not callable(getattr(qvx, n))]
    assert missing == []


@pytest.mark.parametrize("cls", CLASSES)
def test_constructing_from_a_graph_makes_it_empty_in_its_mode(cls):
    qvx.set_compatibility_mode("hardened")
    G = cls()
    qvx.set_compatibility_mode("strict")
    G.add_edge(1, 2, weight=3)
    H = cls(G)
    assert len(H) == 0 and H.number_of_edges() == 0
    assert H.__getstate__()["mode"] == "hardened"
    # The workarounds the README gives.
    data = (lambda g: list(g.edges(keys=True, data=True))) if G.is_multigraph() else \
        (lambda g: list(g.edges(data=True)))
    assert data(G.copy()) == data(G)
    assert data(cls(data(G))) == data(G)


@pytest.mark.parametrize("cls", CLASSES)
def test_nodes_are_told_apart_by_key_text(cls):
    G = cls()
    for n in (1, 1.0, True):
        G.add_node(n)
    assert list(G) == [1]
    G.add_edge(0, (1, 2))
    G.add_edge(0, (1.0, 2))
    G.add_edge((1, 2), 9)
    G.add_edge((1.0, 2), 9)
    assert len(G) == 5
    listed = list(G.predecessors(9) if G.is_directed() else G.neighbors(0))
    assert [type(t[0]) for t in listed] == [int, float]
    if cls is qvx.DiGraph:
        assert len(list(G.successors(0))) == 1
    row = G[0]
    assert row[(1, 2)] is not row[(1.0, 2)] and len(row) == 2
    listing = G.adj[0] if G.is_multigraph() else list(row)
    assert len(listing) == 1  # a dict keyed by the node objects holds one of the two


def self_holding_dict():
    d = {}
    d["self"] = d
    return d


class Unprintable:
    def __str__(self):
        raise ValueError("no text")


def derive(G, how):
    if how == "subgraph":
        return G.subgraph([1, 2])
    if how == "deepcopy":
        return copy.deepcopy(G)
    if how == "pickle":
        return pickle.loads(pickle.dumps(G))
    return getattr(G, how)()


@pytest.mark.parametrize("value", [self_holding_dict, Unprintable], ids=["self-dict", "unprintable"])
@pytest.mark.parametrize("cls", CLASSES)
def test_a_value_the_store_cannot_hold_stops_derived_graphs(cls, value):
    G = cls([(1, 2)])
    data = G.get_edge_data(1, 2)
    (data[0] if G.is_multigraph() else data)["bad"] = v = value()
    hows = ["copy", "deepcopy", "subgraph", "to_directed", "pickle"] + (["reverse"] if G.is_directed() else [])
    for how in hows:
        with pytest.raises(ValueError):
            derive(G, how)
    shallow = copy.copy(G)
    data = shallow.get_edge_data(1, 2)
    assert (data[0] if G.is_multigraph() else data)["bad"] is v


@pytest.mark.parametrize("step,tied", [(1e-12, True), (1e-3, False)])
def test_weighted_matchings_resolve_weights_to_integer_steps(step, tied):
    # On the path a-b-c the heavier edge wins; a difference below the scaling step is no difference.
    def chosen(w_ab, w_bc):
        g = qvx.Graph()
        g.add_edge("a", "b", weight=w_ab)
        g.add_edge("b", "c", weight=w_bc)
        (pair,) = qvx.max_weight_matching(g)
        return frozenset(pair)

    first = chosen(1.0, 1.0 + step)
    second = chosen(1.0 + step, 1.0)
    if tied:
        assert first == second
    else:
        assert (first, second) == (frozenset("bc"), frozenset("ab"))


@pytest.mark.parametrize("cls", [qvx.Graph, qvx.MultiGraph])
def test_weighted_betweenness_over_zero_weights_follows_the_row_order(cls):
    def scores(edges):
        G = cls()
        for u, v in edges:
            G.add_edge(u, v, w=0)
        return qvx.betweenness_centrality(G, weight="w", normalized=False)

    first = scores([("a", "b"), ("b", "c"), ("a", "c")])
    assert first == {"a": 0.75, "b": 1.5, "c": 0.0}
    other = scores([("b", "c"), ("a", "b"), ("a", "c")])
    assert other != first and sorted(other.values()) == sorted(first.values())


def test_a_multigraph_is_never_read_as_its_first_edge_projection():
    # The known limit that cut sizes and Stoer-Wagner count a node pair once is gone.
    assert "count a node pair once" not in README
    assert "A multigraph is never read as its first-edge projection" in README
    M = qvx.MultiGraph()
    M.add_edge("a", "b", weight=5)
    M.add_edge("a", "b", weight=1)
    M.add_edge("b", "c", weight=2)
    # Sums count every parallel edge, minimum choices pick among them, counts count them.
    assert qvx.cut_size(M, ["a"], weight="weight") == 6.0
    assert qvx.stoer_wagner(M)[0] == 2.0
    assert qvx.volume(M, ["a"]) == 2
    assert sorted(d["weight"] for _, _, d in qvx.minimum_spanning_tree(M).edges(data=True)) == [1, 2]
    assert qvx.number_of_spanning_trees(M) == 2.0
    assert qvx.is_forest(M) is False
