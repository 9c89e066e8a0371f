"""Adjacency rows of a few entries (most rows of a sparse graph) as they grow past and shrink back
below the entries a row holds without a heap block: neighbour orders, degrees, copies, pickles and
removals against a dict model, for Graph and DiGraph."""
import copy
import pickle
import random

import pytest

import quorvex as q


class RowModel:
    """Rows as the interpreter's dicts keep them: `succ` and `pred` are one mapping when undirected."""

    def __init__(self, directed):
        self.directed = directed
        self.succ = {}
        self.pred = {} if directed else self.succ

    def add_node(self, u):
        self.succ.setdefault(u, {})
        self.pred.setdefault(u, {})

    def add_edge(self, u, v):
        self.add_node(u)
        self.add_node(v)
        self.succ[u][v] = self.pred[v][u] = None

    def remove_edge(self, u, v):
        del self.succ[u][v]
        self.pred[v].pop(u, None)  # undirected: gone already when u == v

    def remove_node(self, u):
        for v in self.succ[u]:
            if v != u:
                del self.pred[v][u]
        for v in self.pred[u]:
            if v != u:
                self.succ[v].pop(u, None)
        del self.succ[u]
        self.pred.pop(u, None)

    def edges(self):
        return [(u, v) for u in self.succ for v in self.succ[u]]

    def replayed(self):
        """The rows a graph gets from its nodes, then its edges in iteration order, each once."""
        out, seen = RowModel(self.directed), set()
        for u in self.succ:
            out.add_node(u)
        for u, v in self.edges():
            key = (u, v) if self.directed else frozenset((u, v))
            if key not in seen:
                seen.add(key)
                out.add_edge(u, v)
        return out

    def expect(self, G):
        assert list(G) == list(self.succ)
        loops = 0
        for u in self.succ:
            assert list(G.adj[u]) == list(self.succ[u])
            assert list(G.neighbors(u)) == list(self.succ[u])
            loops += u in self.succ[u]
            if self.directed:
                assert list(G.pred[u]) == list(self.pred[u])
                assert list(G.predecessors(u)) == list(self.pred[u])
                assert (G.out_degree(u), G.in_degree(u)) == (len(self.succ[u]), len(self.pred[u]))
            else:
                assert G.degree(u) == len(self.succ[u]) + (u in self.succ[u])
        entries = sum(len(r) for r in self.succ.values())
        assert G.number_of_edges() == (entries if self.directed else (entries + loops) // 2)


CLASSES = [pytest.param(q.Graph, False, id="Graph"), pytest.param(q.DiGraph, True, id="DiGraph")]


def churn(G, model, rng, steps, nodes):
    """Random edits on a few nodes, so rows keep crossing a handful of entries."""
    for _ in range(steps):
        op = rng.random()
        u, v = rng.randrange(nodes), rng.randrange(nodes)
        edges = model.edges()
        if op < 0.55:
            G.add_edge(u, v)
            model.add_edge(u, v)
        elif op < 0.85 and edges:
            a, b = rng.choice(edges)
            G.remove_edge(a, b)
            model.remove_edge(a, b)
        elif op < 0.93 and len(G):
            w = rng.choice(list(G))
            G.remove_node(w)
            model.remove_node(w)
        else:
            G.add_node(u)
            model.add_node(u)


@pytest.mark.parametrize("cls, directed", CLASSES)
@pytest.mark.parametrize("seed", range(6))
def test_rows_follow_the_model_through_growth_and_removal(cls, directed, seed):
    rng = random.Random(seed)
    G, model = cls(), RowModel(directed)
    for _ in range(8):
        churn(G, model, rng, 40, nodes=9)
        model.expect(G)


@pytest.mark.parametrize("cls, directed", CLASSES)
# Whether the duplicate keeps the rows' orders or lists them as a replay of the edges would.
@pytest.mark.parametrize(
    "duplicate, replays",
    [
        pytest.param(lambda G: G.copy(), True, id="copy"),
        pytest.param(copy.copy, False, id="copy.copy"),
        pytest.param(copy.deepcopy, True, id="deepcopy"),
        pytest.param(lambda G: pickle.loads(pickle.dumps(G)), False, id="pickle"),
        pytest.param(lambda G: G.subgraph(list(G)).copy(), True, id="subgraph"),
    ],
)
def test_duplicates_keep_short_and_long_rows(cls, directed, duplicate, replays):
    rng = random.Random(7)
    G, model = cls(), RowModel(directed)
    # Rows of every length from 0 to a dozen entries, then holes in the node table.
    for u in range(13):
        for v in rng.sample(range(40), u):
            G.add_edge(u, v)
            model.add_edge(u, v)
    churn(G, model, rng, 150, nodes=40)
    H = duplicate(G)
    (model.replayed() if replays else model).expect(H)
    # The duplicate's rows are its own: editing one graph leaves the other as it was.
    for w in list(H)[:5]:
        H.remove_node(w)
    model.expect(G)
    churn(G, model, rng, 60, nodes=40)
    model.expect(G)


@pytest.mark.parametrize("cls, directed", CLASSES)
def test_many_nodes_added_after_short_rows_were_filled(cls, directed):
    # Adding nodes grows the vector of rows, which moves every row: short rows hold their entries
    # inside the row object, so they must arrive intact.
    G, model = cls(), RowModel(directed)
    for u in range(0, 60, 3):
        for v in (u + 1, u + 2):
            G.add_edge(u, v)
            model.add_edge(u, v)
    G.add_nodes_from(range(1000, 6000))
    for u in range(1000, 6000):
        model.add_node(u)
    G.add_edges_from((u, u + 1) for u in range(1000, 5999, 7))
    for u in range(1000, 5999, 7):
        model.add_edge(u, u + 1)
    model.expect(G)
