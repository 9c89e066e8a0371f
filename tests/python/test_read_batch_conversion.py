"""The readers build their undirected graphs in one batch. Each graph must equal the one the
item-by-item conversion (add_node, then add_edge, one at a time) makes from the same report: nodes and
their order, attributes, edges in order with their data, each row's order, the structural revision
and the decision log (records apart from their clock) with the posterior. The stored orientation of
each edge is compared by the store's own native test of the batch."""
import io
import json
import random
import warnings

import pytest

import quorvex._qvx as q


def picture(G, hooks):
    state = G.__getstate__()
    policy = json.loads(state["runtime_policy"])
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    return {
        "nodes": [(n, type(n), d) for n, d in G.nodes(data=True)],
        "edges": list(G.edges(data=True)),
        "rows": [(n, list(G[n])) for n in G],
        "written": written(G),
        "revision": hooks.store_revision(G),
        "policy": policy,
        "graph": dict(G.graph),
        "mode": G.mode,
    }


def written(G):
    # The edge list shows each edge in its stored orientation.
    b = io.BytesIO()
    q.write_edgelist(G, b)
    return b.getvalue().decode()


def random_document(rng, lines, hardened):
    """Int and str names, repeated and reversed pairs, self-loops, comments, blank lines, data fields
    (weights and other keys, some merging into a repeated pair), and in hardened mode bad lines."""
    n = rng.choice([3, 12, max(4, lines // 4)])
    names = [str(i) for i in range(n)] + [f"v{i}" for i in range(n // 3)] + ["10", "-1", "a b"[0]]
    out = []
    seen = []
    for _ in range(lines):
        r = rng.random()
        if r < 0.05:
            out.append("# a comment")
            continue
        if r < 0.08:
            out.append("")
            continue
        if hardened and r < 0.12:
            out.append(rng.choice(["lonely", "a b c d", "a b k;=1", "x y w"]))
            continue
        if seen and r < 0.25:
            u, v = rng.choice(seen)
            if rng.random() < 0.5:
                u, v = v, u
        else:
            u = rng.choice(names)
            v = u if rng.random() < 0.1 else rng.choice(names)
            seen.append((u, v))
        data = rng.random()
        if data < 0.5:
            field = ""
        elif data < 0.7:
            field = f" weight={rng.randint(1, 9)}"
        elif data < 0.85:
            field = f" weight={rng.random():.3f};c=x"
        else:
            field = " -"
        tail = " # trailing" if rng.random() < 0.05 else ""
        out.append(f"{u} {v}{field}{tail}")
    return "\n".join(out) + ("\n" if rng.random() < 0.5 else "")


def documents():
    rng = random.Random(134)
    cases = []
    for i in range(60):
        hardened = i % 2 == 1
        lines = rng.choice([0, 1, 5, 30, 200])
        cases.append((random_document(rng, lines, hardened), "hardened" if hardened else "strict"))
    # Past the log's retention (8192 records) and the sizes where the edge index is built in bulk.
    for mode in ("strict", "hardened"):
        cases.append((random_document(rng, 12000, mode == "hardened"), mode))
    return cases


def read(kind, text, mode):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fn = q.read_edgelist if kind == "edgelist" else q.read_adjlist
        return fn(io.StringIO(text), mode=mode)


def per_item(hooks, kind, text, mode):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return hooks.read_lines_per_item(kind, text, mode)


@pytest.mark.parametrize("kind", ["edgelist", "adjlist"])
def test_batch_read_equals_the_item_by_item_conversion(hooks, kind):
    for text, mode in documents():
        if kind == "adjlist":
            # The adjacency reader takes every token as a name: the data fields become nodes too.
            text = text.replace(";", " ")
        assert picture(read(kind, text, mode), hooks) == picture(per_item(hooks, kind, text, mode), hooks), (mode, text[:200])


def test_batch_read_keeps_int_looking_names_as_str(hooks):
    # "10" sorts before "9" as text but after it as a key (the key holds the length first); a pair
    # read twice is one edge with the data merged, and makes one record.
    text = "9 10\n10 9 weight=2\n100 7\n7 7\n"
    G = read("edgelist", text, "strict")
    assert list(G) == ["9", "10", "100", "7"] and all(type(n) is str for n in G)
    assert picture(G, hooks) == picture(per_item(hooks, "edgelist", text, "strict"), hooks)
    assert [op["operation"] for op in G.decision_records()][-7:] == ["add_node"] * 4 + ["add_edge"] * 3


@pytest.mark.parametrize("directed", [False, True])
def test_report_conversion_batch_equals_item_by_item(hooks, directed):
    rng = random.Random(7)
    for _ in range(40):
        k = rng.randint(0, 9)
        nodes = [(f"n{i}", [("a", str(rng.randint(0, 3)))] * rng.randint(0, 1)) for i in range(k)]
        edges = []
        for _ in range(rng.randint(0, 15)):
            u, v = f"n{rng.randrange(k + 2)}", f"n{rng.randrange(k + 2)}"
            edges.append((u, v, [("w", str(rng.randint(0, 5)))] * rng.randint(0, 1)))
        args = (directed, rng.choice(["strict", "hardened"]), nodes, edges, [], [("g", "1")])
        assert picture(hooks.read_report_graph(*args), hooks) == picture(hooks.read_report_graph(*args, True), hooks)

