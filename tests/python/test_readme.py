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


# ---- one test per remaining departure the README lists ----


def test_traversals_ignore_sort_neighbors():
    G = qvx.Graph([(0, 1), (0, 2), (2, 3), (1, 3)])
    plain = list(qvx.bfs_edges(G, 0))
    assert plain == [(0, 1), (0, 2), (1, 3)]
    assert list(qvx.bfs_edges(G, 0, sort_neighbors=lambda nbrs: sorted(nbrs, reverse=True))) == plain


@pytest.mark.parametrize("cls", CLASSES)
def test_descendants_at_distance_of_a_multigraph_is_left_to_the_python_layer(cls):
    G = cls([(0, 1), (1, 2)])
    got = qvx.descendants_at_distance(G, 0, 1)
    assert (got is None) if G.is_multigraph() else (got == [1])


def test_all_shortest_paths_of_every_pair_are_listed_without_a_bound():
    # k diamonds in a row: 2**k shortest paths between the two ends, every one listed.
    k = 10
    G = qvx.Graph()
    for i in range(k):
        a, b = 3 * i, 3 * i + 3
        G.add_edges_from([(a, a + 1), (a + 1, b), (a, a + 2), (a + 2, b)])
    paths = qvx.all_pairs_all_shortest_paths_rust(G)[0][3 * k]
    assert len(paths) == 2**k and len({tuple(p) for p in paths}) == 2**k


def test_shortest_simple_paths_stop_at_a_thousand():
    paths = qvx.shortest_simple_paths(qvx.complete_graph(8), 0, 1)
    assert isinstance(paths, list) and len(paths) == 1000
    assert paths[0] == [0, 1] and all(p[0] == 0 and p[-1] == 1 for p in paths)


def test_floyd_warshall_leaves_negative_cycles_as_the_loop_leaves_them():
    G = qvx.Graph()
    G.add_edge("a", "b", weight=-1)
    assert qvx.floyd_warshall(G) == {"a": {"a": -2.0, "b": -3.0}, "b": {"a": -3.0, "b": -4.0}}
    J = qvx.DiGraph()
    J.add_edge(0, 1, weight=1)
    J.add_edge(1, 2, weight=-3)
    J.add_edge(2, 1, weight=1)
    J.add_edge(5, 6, weight=1)
    with pytest.raises(qvx.RodozezUUnbounded):
        qvx.johnson_path_directed(J, "weight")


def test_ego_graph_and_dedensify_flags_change_nothing():
    E = qvx.Graph([(0, 1), (1, 2), (2, 3)])
    ego = [(list(r), list(r.edges)) for r in (qvx.ego_graph_rust(E, 1, 1, u) for u in (True, False))]
    assert ego[0] == ego[1] == ([1, 0, 2], [(1, 0), (1, 2)])
    for cls in (qvx.Graph, qvx.DiGraph):
        D = cls([(a, b) for a in range(5) for b in (10, 11, 12)])
        runs = [qvx.dedensify_rust(D, 4, prefix, copy) for prefix in ("X", "Y") for copy in (True, False)]
        shown = [(sorted(map(str, g)), sorted(map(str, g.edges)), made) for g, made in runs]
        assert shown[0][2] == ["_compressor_0", "_compressor_1", "_compressor_2"]
        assert all(s == shown[0] for s in shown)


def test_double_edge_swap_leaves_the_graph_as_it_was():
    G = qvx.cycle_graph(8)
    before = list(G.edges)
    done = qvx.double_edge_swap_rust(G, 2, 100, 1)
    assert isinstance(done, int) and done == 2
    assert list(G.edges) == before


def test_minimum_cycle_basis_order_follows_the_hash_seed_for_strings_only():
    script = (
        "import random, sys, quorvex._qvx as q\n"
        "rng = random.Random(3)\n"
        "names = [f'n{i}' for i in range(12)] if sys.argv[1] == 'str' else list(range(12))\n"
        "G = q.Graph((names[i], names[(i + 1) % 12]) for i in range(12))\n"
        "G.add_edges_from(tuple(rng.sample(names, 2)) for _ in range(10))\n"
        "print(q.minimum_cycle_basis(G))\n")

    def run(kind, seed):
        env = dict(os.environ, PYTHONPATH=":".join(sys.path), PYTHONHASHSEED=str(seed))
        r = subprocess.run([sys.executable, "-c", script, kind], capture_output=True, text=True, env=env,
                           timeout=60)
        assert r.returncode == 0, r.stderr
        return r.stdout

    assert len({run("int", s) for s in range(3)}) == 1
    assert len({run("str", s) for s in range(4)}) > 1


def test_line_formats_name_nodes_by_key_text(tmp_path):
    G = qvx.Graph()
    G.add_edge("a", "b", w=float("nan"))
    G.add_edge(5, "a")
    edges, adj = str(tmp_path / "e.txt"), str(tmp_path / "a.txt")
    qvx.write_edgelist(G, edges)
    assert open(edges).read() == "str:1:a str:1:b {'w': nan}\nstr:1:a 5 {}\n"
    with pytest.raises(OSError, match="malformed"):
        qvx.read_edgelist(edges)
    H = qvx.Graph([("a", "b")])
    qvx.write_adjlist(H, adj)
    assert list(qvx.read_adjlist(adj)) == ["str:1:a", "str:1:b"]


def test_node_link_non_finite_values_do_not_round_trip(tmp_path):
    import json

    G = qvx.Graph()
    G.add_edge("a", "b", w=float("nan"))
    data = qvx.node_link_data(G)
    assert data["edges"][0]["attrs"] == {"w": None}
    path = tmp_path / "n.json"
    path.write_text(json.dumps(data))
    with pytest.raises(OSError, match="data did not match any variant of untagged enum CgseValue"):
        qvx.read_json_graph(str(path))


def greedy_colouring(G, order):
    colour = {}
    for v in order:
        used = {colour[u] for u in G[v] if u in colour}
        colour[v] = next(c for c in range(len(G) + 1) if c not in used)
    return colour


def test_greedy_color_takes_any_strategy_name():
    G = qvx.Graph([(10, 2), (2, 3), (3, 10), (3, 4), (4, 25), (25, 10)])
    by_key_text = sorted(G, key=lambda v: str(v).encode())
    for name in ("no such", "LARGEST_FIRST", "connected_sequential", ""):
        assert qvx.greedy_color(G, name) == greedy_colouring(G, by_key_text)
    first = qvx.greedy_color(G, "random_sequential")
    assert first == greedy_colouring(G, list(G)) == qvx.greedy_color(G, "random_sequential")
