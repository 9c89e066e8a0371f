"""Adjacency rows of a few entries (most rows of a sparse graph) as they grow past and shrink back
below the entries a row holds without a heap block: neighbour orders, degrees, copies, pickles and
removals against a dict model, for Graph and DiGraph."""
import copy
import pickle
import random

import pytest

import quorvex as q


class UndirectedModel:
    def __init__(self):
        self.adj = {}

    def add_node(self, u):
        self.adj.setdefault(u, {})

    def add_edge(self, u, v):
        self.add_node(u)
        self.add_node(v)
        self.adj[u][v] = None
        self.adj[v][u] = None

    def remove_edge(self, u, v):
        del self.adj[u][v]
        if u != v:
            del self.adj[v][u]

    def remove_node(self, u):
        for v in list(self.adj[u]):
            if v != u:
                del self.adj[v][u]
        del self.adj[u]

    def edges(self):
        return [(u, v) for u in self.adj for v in self.adj[u]]

    def replayed(self):
        """The rows a graph gets from its nodes, then its edges in iteration order, each once."""
        out, seen = UndirectedModel(), set()
        for u in self.adj:
            out.add_node(u)
        for u, v in self.edges():
            if frozenset((u, v)) not in seen:
                seen.add(frozenset((u, v)))
                out.add_edge(u, v)
        return out

    def expect(self, G):
        assert list(G) == list(self.adj)
        for u, row in self.adj.items():
            assert list(G.adj[u]) == list(row)
            assert list(G.neighbors(u)) == list(row)
            assert G.degree(u) == len(row) + (u in row)
        assert G.number_of_edges() == sum(len(r) + (u in r) for u, r in self.adj.items()) // 2


class DirectedModel:
    def __init__(self):
        self.succ = {}
        self.pred = {}

    def add_node(self, u):
        self.succ.setdefault(u, {})
        self.pred.setdefault(u, {})

    def add_edge(self, u, v):
        self.add_node(u)
        self.add_node(v)
        self.succ[u][v] = None
        self.pred[v][u] = None

    def remove_edge(self, u, v):
        del self.succ[u][v]
        del self.pred[v][u]

    def remove_node(self, u):
        for v in self.succ[u]:
            del self.pred[v][u]
        for v in self.pred[u]:
            if v != u:
                del self.succ[v][u]
        del self.succ[u], self.pred[u]

    def edges(self):
        return [(u, v) for u in self.succ for v in self.succ[u]]

    def replayed(self):
        """The rows a digraph gets from its nodes, then its edges in iteration order."""
        out = DirectedModel()
        for u in self.succ:
            out.add_node(u)
        for u, v in self.edges():
            out.add_edge(u, v)
        return out

    def expect(self, G):
        assert list(G) == list(self.succ)
        for u in self.succ:
            assert list(G.succ[u]) == list(self.succ[u])
            assert list(G.pred[u]) == list(self.pred[u])
            assert list(G.successors(u)) == list(self.succ[u])
            assert list(G.predecessors(u)) == list(self.pred[u])
            assert G.out_degree(u) == len(self.succ[u])
            assert G.in_degree(u) == len(self.pred[u])
        assert G.number_of_edges() == sum(len(r) for r in self.succ.values())


CLASSES = [(q.Graph, UndirectedModel), (q.DiGraph, DirectedModel)]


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


@pytest.mark.parametrize("cls, Model", CLASSES, ids=["Graph", "DiGraph"])
@pytest.mark.parametrize("seed", range(6))
def test_rows_follow_the_model_through_growth_and_removal(cls, Model, seed):
    rng = random.Random(seed)
    G, model = cls(), Model()
    for _ in range(8):
        churn(G, model, rng, 40, nodes=9)
        model.expect(G)


@pytest.mark.parametrize("cls, Model", CLASSES, ids=["Graph", "DiGraph"])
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
def test_duplicates_keep_short_and_long_rows(cls, Model, duplicate, replays):
    rng = random.Random(7)
    G, model = cls(), Model()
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


@pytest.mark.parametrize("cls, Model", CLASSES, ids=["Graph", "DiGraph"])
def test_many_nodes_added_after_short_rows_were_filled(cls, Model):
    # Adding nodes grows the vector of rows, which moves every row: short rows hold their entries
    # inside the row object, so they must arrive intact.
    G, model = cls(), Model()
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
