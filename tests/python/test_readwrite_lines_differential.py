"""The line readers against a per-line build: seeded texts of integer, text and mixed tokens with
repeats (both orientations), self-loops, comments, blank lines and data columns, past the readers'
interning lag and past the sizes where their token tables grow. The read graph must hold the nodes in
order of first appearance, the edges in the walk a per-line build gives (repeats merged, later keys
winning), and the rows and records of a graph whose nodes were made first and whose edges then went
in in that walk."""

import io
import json
import random

import pytest

import quorvex._qvx as q


def strip(records):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in records]


def token_pool(rng, kind, n):
    ints = [str(i) for i in rng.sample(range(10 * n + 10), n)]
    texts = [rng.choice(["n", "node_", "x" * 12, "\u00e9"]) + str(i) for i in range(n)]
    # Texts that read as numbers elsewhere but are no canonical decimal: leading zeros, signs.
    odd = ["0", "00", "007", "-1", "+2", "1e3", "4294967296", "99999999999", "0x1"]
    if kind == "int":
        return ints
    if kind == "text":
        return texts
    return ints[: n // 2] + texts[: n // 2] + odd


def edge_lines(rng, pool, m, data):
    lines, steps = [], []
    for _ in range(m):
        r = rng.random()
        if r < 0.05:
            lines.append(rng.choice(["# a comment", "", "   ", "#"]))
            continue
        a = rng.choice(pool)
        b = a if r < 0.12 else rng.choice(pool)
        if steps and r > 0.9:  # a repeat, either way round
            a, b = steps[-1][:2] if rng.random() < 0.5 else steps[-1][1::-1]
        attrs = {}
        if data and rng.random() < 0.6:
            for k in rng.sample(["w", "c", "label"], rng.randint(1, 2)):
                attrs[k] = rng.randint(-5, 50) if k != "label" else "t" + str(rng.randint(0, 3))
        col = ";".join(f"{k}={v}" for k, v in attrs.items()) if attrs else rng.choice(["", "-"])
        tail = rng.choice(["", "  # trailing"]) if rng.random() < 0.1 else ""
        lines.append(f"{a} {b} {col}".rstrip() + tail)
        steps.append((a, b, attrs))
    return "\n".join(lines) + rng.choice(["", "\n"]), steps


def expected_graph(order, steps):
    G = q.Graph()
    G.add_nodes_from(order)
    for a, b, attrs in steps:
        G.add_edge(a, b, **attrs)
    # The reader's records: its own, then its nodes, then each merged edge once in the walk.
    R = q.Graph()
    R.add_nodes_from(order)
    for u, v, d in G.edges(data=True):
        R.add_edge(u, v, **d)
    return G, R


def first_appearance(pairs):
    seen = {}
    for p in pairs:
        for t in p:
            seen.setdefault(t, None)
    return list(seen)


CASES = [(kind, size, data) for kind in ("int", "text", "mixed") for size in (3, 40, 300, 3000) for data in (False, True)]


@pytest.mark.parametrize("kind, size, data", CASES)
def test_read_edgelist_matches_a_per_line_build(kind, size, data):
    for seed in range(12 if size < 3000 else 3):
        rng = random.Random(f"{kind}-{size}-{data}-{seed}")
        pool = token_pool(rng, kind, max(2, size // 4))
        text, steps = edge_lines(rng, pool, size, data)
        got = q.read_edgelist(io.StringIO(text))
        want, records = expected_graph(first_appearance([s[:2] for s in steps]), steps)
        assert list(got.nodes()) == list(want.nodes())
        assert list(got.edges(data=True)) == list(want.edges(data=True))
        assert [list(got.adj[n]) for n in got] == [list(records.adj[n]) for n in records]
        assert strip(got.decision_records()) == strip(q.read_edgelist(io.StringIO("a b"))
                                                      .decision_records())[:1] + strip(records.decision_records())


@pytest.mark.parametrize("kind, size", [(k, s) for k in ("int", "text", "mixed") for s in (3, 40, 300, 3000)])
def test_read_adjlist_matches_a_per_line_build(kind, size):
    for seed in range(12 if size < 3000 else 3):
        rng = random.Random(f"adj-{kind}-{size}-{seed}")
        pool = token_pool(rng, kind, max(2, size // 4))
        lines, heads = [], []
        for _ in range(max(1, size // 4)):
            if rng.random() < 0.05:
                lines.append(rng.choice(["# c", "", " "]))
                continue
            row = [rng.choice(pool) for _ in range(rng.choice([0, 1, 1, 2, 5, 20]) + 1)]
            if rng.random() < 0.1:
                row.append(row[0])  # a self-loop
            lines.append(" ".join(row) + (" # tail x y" if rng.random() < 0.1 else ""))
            heads.append(row)
        got = q.read_adjlist(io.StringIO("\n".join(lines)))
        steps = [(row[0], t, {}) for row in heads for t in row[1:]]
        want, records = expected_graph(first_appearance(heads), steps)
        assert list(got.nodes()) == list(want.nodes())
        assert list(got.edges()) == list(want.edges())
        assert [list(got.adj[n]) for n in got] == [list(records.adj[n]) for n in records]
        assert strip(got.decision_records())[1:] == strip(records.decision_records())


def test_long_and_many_tokens_past_the_table_sizes():
    # Tokens past the short-word width that differ only in their last byte, many more than the
    # table's first sizes, each met again later in the other orientation.
    names = ["p" * 40 + format(i, "05d") for i in range(5000)]
    text = "".join(f"{names[i]} {names[(i * 7) % 5000]}\n" for i in range(5000))
    text += "".join(f"{names[(i * 7) % 5000]} {names[i]}\n" for i in range(0, 5000, 3))
    got = q.read_edgelist(io.StringIO(text))
    steps = [(names[i], names[(i * 7) % 5000], {}) for i in range(5000)]
    want, _ = expected_graph(first_appearance([s[:2] for s in steps]), steps)
    assert list(got.nodes()) == list(want.nodes()) and list(got.edges()) == list(want.edges())


def policy_of(G):
    policy = json.loads(G.__getstate__()["runtime_policy"])
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    return policy


def loop_strewn_lines(rng, pool, m, loop_rate):
    lines = []
    for _ in range(m):
        a = rng.choice(pool)
        lines.append(f"{a} {a if rng.random() < loop_rate else rng.choice(pool)}")
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("kind", ["edgelist", "adjlist"])
@pytest.mark.parametrize("mode", ["strict", "hardened"])
def test_self_loops_strewn_past_retention_keep_the_per_item_log(hooks, kind, mode):
    # Self-loops weigh more than other edges: every one starts a new stretch of observations, and the
    # records of a read past the log's retention (8192) must still be the per-item conversion's, with
    # its retired count and posterior.
    fn = q.read_edgelist if kind == "edgelist" else q.read_adjlist
    for seed, (m, n, loop_rate, tokens) in enumerate([(40, 6, 0.3, "int"), (900, 120, 0.02, "text"),
                                                      (9000, 900, 0.01, "int"), (12000, 5000, 0.2, "text"),
                                                      (8100, 40, 0.5, "int")]):
        rng = random.Random(f"loops-{kind}-{mode}-{seed}")
        pool = [str(i) for i in range(n)] if tokens == "int" else [f"name_{i}_of_a_longer_text" for i in range(n)]
        text = loop_strewn_lines(rng, pool, m, loop_rate)
        got, want = fn(io.StringIO(text), mode=mode), hooks.read_lines_per_item(kind, text, mode)
        assert list(got.edges()) == list(want.edges())
        assert policy_of(got) == policy_of(want), (m, n, loop_rate)
        assert hooks.store_revision(got) == hooks.store_revision(want)


def test_directed_report_with_strewn_self_loops_past_retention(hooks):
    rng = random.Random(5)
    k = 700
    nodes = [(f"n{i}", []) for i in range(k)]
    edges, seen = [], set()
    while len(edges) < 9500:
        u = rng.randrange(k)
        v = u if rng.random() < 0.03 else rng.randrange(k)
        if (u, v) not in seen:
            seen.add((u, v))
            edges.append((f"n{u}", f"n{v}", [("w", "1")] * (rng.random() < 0.2)))
    args = (True, "strict", nodes, edges, [], [])
    batch, single = hooks.read_report_graph(*args), hooks.read_report_graph(*args, True)
    assert list(batch.edges(data=True)) == list(single.edges(data=True))
    assert policy_of(batch) == policy_of(single)
    assert policy_of(batch)["decision_log"]["retired_records"] > 0


@pytest.mark.parametrize("kind", ["edgelist", "adjlist"])
def test_long_tokens_differing_at_one_end_only(hooks, kind):
    # Long names of one length that differ only in their first or only in their last bytes, mixed
    # with short and decimal ones, many more than the table's first sizes: the per-item conversion's
    # nodes, edges, records and revision.
    body = "k" * 33
    names = [f"{i:04d}{body}" for i in range(2500)] + [f"{body}{i:04d}" for i in range(2500)]
    names += [str(i) for i in range(300)] + [f"s{i}" for i in range(300)]
    fn = q.read_edgelist if kind == "edgelist" else q.read_adjlist
    for seed in range(3):
        rng = random.Random(f"ends-{kind}-{seed}")
        text = "".join(f"{rng.choice(names)} {rng.choice(names)}\n" for _ in range(rng.choice([50, 6000])))
        got, want = fn(io.StringIO(text)), hooks.read_lines_per_item(kind, text, "strict")
        assert list(got.nodes()) == list(want.nodes()) and list(got.edges()) == list(want.edges())
        assert policy_of(got) == policy_of(want)
        assert hooks.store_revision(got) == hooks.store_revision(want)
