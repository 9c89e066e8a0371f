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


def weighted_lines(rng, m, hardened):
    """Named lines with one to three pieces each (weights as decimals, ints, labels), names on both
    sides of the slot width (15 bytes), repeats that bring new keys to an edge read before, and in
    hardened files pieces that are malformed (skipped with a warning) or a column of them alone."""
    names = [rng.choice(["n", "node", "vertex_", "a_much_longer_name_"]) + str(rng.randrange(4 * m + 4))
             for _ in range(max(2, m // 3))]
    lines, steps = [], []
    for _ in range(m):
        a, b = rng.choice(names), rng.choice(names)
        if steps and rng.random() < 0.15:
            a, b = steps[rng.randrange(len(steps))][:2][:: rng.choice([1, -1])]
        attrs, pieces = {}, []
        for k in rng.sample(["weight", "w", "capacity_of_it", "label"], rng.choice([1, 1, 1, 2, 3])):
            v = (f"{rng.randrange(100)}.{rng.randrange(10)}" if k != "label" else f"t{rng.randrange(3)}")
            if k == "capacity_of_it":
                v = str(rng.randint(-9, 99))
            pieces.append(f"{k}={v}")
            attrs[k] = float(v) if "." in v else int(v) if k != "label" else v
        if hardened and rng.random() < 0.1:
            pieces = rng.choice([["=3"], ["x"], pieces + ["junk"], ["", ""]])
            attrs = {} if "junk" not in pieces else attrs
        lines.append(f"{a} {b} {';'.join(pieces)}")
        steps.append((a, b, attrs))
    return "\n".join(lines) + "\n", steps


def edits(G, rng):
    """Writes through live dicts, removals, a copy and a pickle, each seen the same on any graph
    that starts equal: returns what they show."""
    import pickle

    seen = []
    es = list(G.edges())
    for u, v in rng.sample(es, min(len(es), 12)):
        d = G[u][v]
        d["weight"] = -1.0
        d.setdefault("added", len(d))
        d.pop("label", None)
    for u, v in rng.sample(es, min(len(es), 6)):
        if G.has_edge(u, v):
            G.remove_edge(u, v)
    H = G.copy()
    for u, v, d in list(H.edges(data=True))[:5]:
        d.clear()
        d["copied"] = True
    P = pickle.loads(pickle.dumps(G))
    for X in (G, H, P):
        seen.append((list(X.nodes()), list(X.edges(data=True)), [list(X.adj[n]) for n in X]))
    return seen


@pytest.mark.parametrize("mode", ["strict", "hardened"])
@pytest.mark.parametrize("size", [5, 60, 700, 5000])
def test_named_weighted_maps_live_as_a_per_line_builds(hooks, mode, size):
    # Each edge's map of the reader against a per-line build: values, key order, repeats merged
    # (later keys winning), then written through live dicts, removed, copied and pickled alike; the
    # records and revision of the per-item conversion of the same read.
    import warnings

    for seed in range(10 if size < 5000 else 2):
        rng = random.Random(f"weighted-{mode}-{size}-{seed}")
        text, steps = weighted_lines(rng, size, mode == "hardened")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            got = q.read_edgelist(io.StringIO(text), mode=mode)
            per_item = hooks.read_lines_per_item("edgelist", text, mode)
        want, records = expected_graph(first_appearance([s[:2] for s in steps]), steps)
        assert list(got.nodes()) == list(want.nodes())
        assert list(got.edges(data=True)) == list(want.edges(data=True))
        assert [list(d) for _, _, d in got.edges(data=True)] == [list(d) for _, _, d in want.edges(data=True)]
        assert policy_of(got) == policy_of(per_item)
        assert hooks.store_revision(got) == hooks.store_revision(per_item)
        # Rows as a graph whose nodes were made first and whose edges then went in in the walk.
        assert edits(got, random.Random(seed)) == edits(records, random.Random(seed))


@pytest.mark.parametrize("tail, message, last", [
    ("a b c d\n", "line 3001 malformed: expected `left right [attrs]`", None),
    ("a b weight\n", "line 3001 malformed attr pair `weight`", {}),
    ("a b =1.5\n", "line 3001 malformed attr pair `=1.5`", {}),
    ("node_cut_short", "line 3001 malformed: expected `left right [attrs]`", None),
    ("node_cut node_sh", None, {}),
    ("node_cut node_short wei", "line 3001 malformed attr pair `wei`", {}),
    ("node_cut node_short weight=2.5;c", "line 3001 malformed attr pair `c`", {"weight": 2.5}),
    ("node_cut node_short weight=2.5;c=", None, {"weight": 2.5, "c": ""}),
])
def test_malformed_and_truncated_weighted_files_raise_as_before(tail, message, last):
    # Past the first few thousand lines (the maps' first shared blocks), a bad or cut-short last line.
    text = "".join(f"node{i} node{i + 1} weight={i}.5\n" for i in range(3000)) + tail
    if message is not None:
        with pytest.raises(OSError) as e:
            q.read_edgelist(io.StringIO(text), mode="strict")
        assert e.value.args == (f"readwrite `read_edgelist` failed closed: {message}",)
        with pytest.warns(RuntimeWarning):
            G = q.read_edgelist(io.StringIO(text), mode="hardened")
    else:
        G = q.read_edgelist(io.StringIO(text), mode="strict")
    want = q.Graph()
    for i in range(3000):
        want.add_edge(f"node{i}", f"node{i + 1}", weight=i + 0.5)
    assert list(G.edges(data=True))[:3000] == list(want.edges(data=True))
    assert [d for _, _, d in list(G.edges(data=True))[3000:]] == ([] if last is None else [last])


READ_CHILD = r"""
import sys
from quorvex import _qvx
from memory_limit_children import call_under_limit
extra_kib, path = int(sys.argv[1]), sys.argv[2]
def picture(G):
    return list(G.nodes()), list(G.edges(data=True))
want = picture(_qvx.read_edgelist(path))
got = []
err = call_under_limit(lambda: got.append(_qvx.read_edgelist(path)), extra_kib)
again = picture(got[0]) if got else picture(_qvx.read_edgelist(path))
print(err, bool(got) != bool(err), again == want)
"""


@pytest.mark.parametrize("lines, names", [(12000, 9000), (24000, 6000)])
def test_a_weighted_read_running_out_of_memory_leaves_no_part(tmp_path, lines, names):
    # The larger read orients its edges from keys of its names, made after the nodes went in.
    from memory_limit_children import skip_under_sanitizer, sweep_runs

    skip_under_sanitizer()
    path = tmp_path / "weighted.txt"
    rng = random.Random(3)
    path.write_text("".join(f"vertex_{rng.randrange(names)} vertex_{rng.randrange(names)} weight={rng.randrange(99)}.5;c=1\n"
                            for _ in range(lines)))
    script = tmp_path / "read_child.py"
    script.write_text(READ_CHILD)
    # Fine steps over the text, the staged lines and their maps, the walk and the store.
    runs = sweep_runs(script, range(0, 4096, 64), str(path), what="read")
    assert [r for r in runs if r[2:] != ("True", "True")] == [], [" ".join(map(str, r)) for r in runs]


def name_family(rng, family, n):
    """Names for reads large enough to orient their edges from keys of the names: short ones, long
    ones whose first 16 bytes past the start all names share are alike, names that are prefixes of
    others or continue one with a space-free tail, and decimal names mixed with text ones."""
    if family == "short":
        return [f"n{i}" for i in rng.sample(range(10 * n), n)]
    if family == "long":
        return [f"a_much_longer_name_{i}" for i in rng.sample(range(10 * n), n)]
    if family == "prefixes":
        stem = "node_with_a_shared_start_"
        out = {stem[:k] for k in range(1, len(stem) + 1)}
        while len(out) < n:
            out.add(stem + rng.choice(["", "x", "\u00e9", "\x7f", "0"]) * rng.randrange(4) + str(rng.randrange(n)))
        return rng.sample(sorted(out), n)
    ints = [str(i) for i in rng.sample(range(3 * n), n // 2)]
    return ints + [rng.choice(["v", "node", "a_much_longer_name_"]) + str(i) for i in range(n - n // 2)]


@pytest.mark.parametrize("mode", ["strict", "hardened"])
@pytest.mark.parametrize("family", ["short", "long", "prefixes", "mixed"])
def test_large_named_reads_orient_as_a_per_line_build(hooks, mode, family):
    # Past the batch size where a read's edges are oriented from keys of the names rather than the
    # names: each edge as a per-line build reports it (both orientations of a repeat, self-loops,
    # comments, data columns), with the per-item conversion's records and revision.
    import warnings

    for seed in range(2):
        rng = random.Random(f"orient-{family}-{mode}-{seed}")
        pool = name_family(rng, family, 2500)
        text, steps = edge_lines(rng, pool, 24000, data=seed == 1)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            got = q.read_edgelist(io.StringIO(text), mode=mode)
            per_item = hooks.read_lines_per_item("edgelist", text, mode)
        want, records = expected_graph(first_appearance([s[:2] for s in steps]), steps)
        assert list(got.nodes()) == list(want.nodes())
        assert list(got.edges(data=True)) == list(want.edges(data=True))
        # The edges as the store keeps them, each oriented as the algorithms and writers read it.
        assert hooks.graph_ref_projection(got, "undirected") == hooks.graph_ref_projection(per_item, "undirected")
        assert [list(got.adj[n]) for n in got] == [list(records.adj[n]) for n in records]
        assert policy_of(got) == policy_of(per_item)
        assert hooks.store_revision(got) == hooks.store_revision(per_item)


def wide_map_lines(rng, m, widths):
    """Lines whose maps hold many entries (counts on both sides of the labels the records borrow,
    32 / 33, and of a byte, 254 / 255 / 256), repeats that merge more keys into an edge read before
    (its count grows past those marks on the merge), self-loops and plain lines between them."""
    names = [rng.choice(["n", "vertex_", "a_much_longer_name_"]) + str(i) for i in range(max(2, m // 4))]
    lines, steps = [], []
    for _ in range(m):
        a, b = rng.choice(names), rng.choice(names)
        r = rng.random()
        if r < 0.08:
            b = a
        elif steps and r < 0.3:
            a, b = steps[rng.randrange(len(steps))][:2][:: rng.choice([1, -1])]
        width = rng.choice(widths)
        base = rng.randrange(300)
        keys = [f"k{(base + j) % 400}" for j in range(width)]
        attrs = {k: j for j, k in enumerate(keys)}
        lines.append(f"{a} {b} {';'.join(f'{k}={v}' for k, v in attrs.items())}" if attrs else f"{a} {b}")
        steps.append((a, b, attrs))
    return "\n".join(lines) + "\n", steps


@pytest.mark.parametrize("mode", ["strict", "hardened"])
@pytest.mark.parametrize("widths", [(0, 1, 32, 33), (1, 254, 255, 256), (0, 2, 31, 140)])
def test_wide_maps_and_merges_keep_the_per_item_records(hooks, mode, widths):
    # The records count each edge's entries as its stored map holds them after the merges: the read
    # against the per-item conversion of the same text (records, revision) and a per-line build.
    for seed, m in enumerate([7, 90, 900]):
        rng = random.Random(f"wide-{mode}-{widths}-{seed}")
        text, steps = wide_map_lines(rng, m, widths)
        got = q.read_edgelist(io.StringIO(text), mode=mode)
        per_item = hooks.read_lines_per_item("edgelist", text, mode)
        want, _ = expected_graph(first_appearance([s[:2] for s in steps]), steps)
        assert list(got.edges(data=True)) == list(want.edges(data=True))
        assert policy_of(got) == policy_of(per_item)
        assert hooks.store_revision(got) == hooks.store_revision(per_item)


@pytest.mark.parametrize("mode", ["strict", "hardened"])
@pytest.mark.parametrize("at", [0, 1, 2999])
def test_an_incompatible_key_on_any_line_refuses_the_read(mode, at):
    # A map holding a key the edge gate refuses, on the first, second or last line of a read large
    # enough for the batch build: the read fails as adding that edge fails, and makes no graph.
    lines = [f"node{i} node{i + 1} weight={i}.5" for i in range(3000)]
    lines[at] += ";__qvx_incompatible_x=1"
    with pytest.raises(Exception) as e:
        q.read_edgelist(io.StringIO("\n".join(lines)), mode=mode)
    assert "incompatible edge metadata" in str(e.value)


# The White_Space set the line readers split on (str.split() would also split on \x1c-\x1f).
WHITE_SPACE = "\t\n\x0b\x0c\r \x85\xa0\u1680" + "".join(chr(c) for c in range(0x2000, 0x200B)) + "\u2028\u2029\u202f\u205f\u3000"
ESCAPES = {"%09": "\t", "%0A": "\n", "%0a": "\n", "%0D": "\r", "%0d": "\r", "%20": " ", "%23": "#", "%25": "%",
           "%3B": ";", "%3b": ";", "%3D": "=", "%3d": "="}


def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "%" and s[i : i + 3] in ESCAPES:
            out.append(ESCAPES[s[i : i + 3]])
            i += 3
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def canon(d):
    import struct

    return [(k, type(v), struct.pack("<d", v) if type(v) is float else v) for k, v in d.items()]


def per_line_read(hooks, text, strict):
    """The reader's rules line by line: the line up to its first '#', tokens between White_Space
    runs, the data column's non-empty pieces between ';' as key=value (first '='), escapes undone,
    values typed by the general reading; edges added one at a time. Returns the graph and the
    warnings, or the first message a strict read fails with."""
    G, warns = q.Graph(), []
    for n, line in enumerate(text.split("\n"), 1):
        line = line.split("#", 1)[0]
        toks = [t for t in "".join(" " if c in WHITE_SPACE else c for c in line).split(" ") if t]
        if not toks:
            continue
        if len(toks) not in (2, 3):
            msg = f"line {n} malformed: expected `left right [attrs]`"
            if strict:
                return None, msg
            warns.append(msg)
            continue
        attrs = {}
        if len(toks) == 3 and toks[2] != "-":
            for piece in toks[2].split(";"):
                if not piece:
                    continue
                k, eq, v = piece.partition("=")
                if not eq or not k:
                    msg = f"line {n} malformed attr pair `{piece}`"
                    if strict:
                        return None, msg
                    warns.append(msg)
                    continue
                attrs[unescape(k)] = hooks.parse_value_text(unescape(v), True)
        G.add_edge(toks[0], toks[1], **attrs)
    return G, warns


def scan_lines(rng, m, names, bad):
    """Lines with every kind of separator and comment, self-loops and repeats, data columns whose
    pieces are empty, escaped, repeated or valued in every number form; with `bad`, lines of one or
    four tokens and malformed pieces."""
    blanks = [" ", "\t", "  ", "\r", "\x0b", "\x0c", "\xa0", "\u2003", "\u3000", "\x85", "\u2028", " \t "]
    values = ["0.5", "-0.0", "+3", "007", "1e3", "2.5E-7", "12345678901234567890", "9" * 19, "1.", ".5", "inf", "-NaN",
              "true", "FALSE", "x%3Dy", "%25", "a=b", "=", "1_0", "0x1f", "", "4.9e-324", "1.7976931348623157e308", "123456789.123456789"]
    keys = ["weight", "w", "k%20y", "label", "a_long_key_past_the_slot"]
    lines = []
    for _ in range(m):
        r = rng.random()
        if r < 0.06:
            lines.append(rng.choice(["", "#", "   # only a comment", "\t", "\u3000"]))
            continue
        a = rng.choice(names)
        b = a if r < 0.12 else rng.choice(names)
        toks = [a, b]
        if rng.random() < 0.7:
            pieces = [f"{rng.choice(keys)}={rng.choice(values)}" for _ in range(rng.choice([1, 1, 2, 3]))]
            if rng.random() < 0.2:
                pieces.insert(rng.randrange(len(pieces) + 1), "")
            if bad and rng.random() < 0.15:
                pieces.append(rng.choice(["junk", "=1", "w"]))
            toks.append(";".join(pieces) if rng.random() < 0.95 else "-")
        if bad and rng.random() < 0.05:
            toks = toks[:1] if rng.random() < 0.5 else toks + ["x", "y"][: 4 - len(toks)] + ["z"] * (4 - len(toks))
        sep = lambda: rng.choice(blanks)
        line = (sep() if rng.random() < 0.2 else "") + sep().join(toks)
        if rng.random() < 0.15:
            line += rng.choice(["#c", " # c d e", sep()])
        lines.append(line)
    return "\n".join(lines) + rng.choice(["", "\n", "\n\n"])


@pytest.mark.parametrize("mode", ["strict", "hardened"])
@pytest.mark.parametrize("kind", ["int", "named", "mixed"])
def test_lines_of_every_separator_and_value_form_match_a_per_line_read(hooks, mode, kind):
    strict = mode == "strict"
    for seed in range(200):
        rng = random.Random(f"scan-{mode}-{kind}-{seed}")
        m = rng.choice([1, 3, 20, 60])
        pool = {"int": [str(i) for i in range(12)], "named": ["n1", "n2", "node_é", "a_name_past_fifteen_b", "x"],
                "mixed": ["0", "7", "07", "-1", "n", "n#", "v_long_name_of_some_node"]}[kind]
        text = scan_lines(rng, m, pool, bad=not strict or seed % 4 == 0)
        reads_as_per_line(hooks, text, mode)


def reads_as_per_line(hooks, text, mode):
    """read_edgelist of `text` fails as the per-line read's first strict message, or gives its
    warnings, nodes, edges and values (kind for kind and bit for bit: a NaN equals no value, its
    sign counts)."""
    import warnings

    want, warns = per_line_read(hooks, text, mode == "strict")
    if want is None:
        with pytest.raises(OSError) as e:
            q.read_edgelist(io.StringIO(text), mode=mode)
        assert e.value.args == (f"readwrite `read_edgelist` failed closed: {warns}",)
        return
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        got = q.read_edgelist(io.StringIO(text), mode=mode)
    assert [str(w.message) for w in seen] == warns, repr(text)
    assert list(got.nodes()) == list(want.nodes()), repr(text)
    assert list(got.edges()) == list(want.edges()), repr(text)
    assert [canon(d) for _, _, d in got.edges(data=True)] == [canon(d) for _, _, d in want.edges(data=True)], repr(text)


def number_texts(rng):
    """Texts in and around the number forms: signs, leading zeros, points at either end, exponents
    of every width, 17+ digit mantissas, the int64 edges, huge and tiny values, inf / nan spellings,
    underscores, blanks, bool words and other invalid forms."""
    fixed = ["0", "-0", "+0", "00", "-00.000", "1", "-1", "+1", "9223372036854775807", "9223372036854775808",
             "-9223372036854775808", "-9223372036854775809", "999999999999999999", "1000000000000000000",
             "9007199254740992", "9007199254740993", "9007199254740993.0", "0.1", "0.30000000000000004",
             "1.7976931348623157e308", "1.7976931348623159e308", "4.9e-324", "2.4e-324", "1e-400", "-1e-400",
             "1e400", "1e22", "1e23", "1e-22", "1e-23", "123456789012345678e-5", "1234567890123456789e3", "1.", ".5",
             "-.5", ".", "-", "+", "e5", "1e", "1e+", "1e-5", "1E5", "1e0005", "1e00005", "1.5e9999", "inf", "-Infinity",
             "+INF", "nan", "-nan", "NaN", "infinit", "nans", "1_000", "1_0.5", " 1", "1 ", "\t2.5", "0x10", "1,5",
             "١", "true", "False", "TRUE", "yes", "", "--1", "+-1", "1.2.3", "1e5.5", "1.5e+-3", "0.000000000000000000001",
             "00000000000000000000000001.5", "3.14159265358979323846264338327950288", "2.2250738585072011e-308"]
    out = list(fixed)
    for _ in range(3000):
        sign = rng.choice(["", "", "-", "+"])
        ip = "".join(rng.choice("0123456789") for _ in range(rng.choice([0, 1, 1, 2, 3, 8, 15, 16, 17, 18, 19, 20, 25])))
        fp = "".join(rng.choice("0123456789") for _ in range(rng.choice([0, 1, 2, 5, 12, 17, 19, 22])))
        t = sign + ip + (("." + fp) if rng.random() < 0.7 else "")
        if rng.random() < 0.35:
            t += rng.choice("eE") + rng.choice(["", "+", "-"]) + str(rng.choice([0, 1, 5, 15, 22, 23, 30, 300, 308, 309, 324, 325, 1000, 99999]))
        if rng.random() < 0.05:
            i = rng.randrange(len(t) + 1)
            t = t[:i] + rng.choice(["_", " ", "x", ".", "e", "\u00a0"]) + t[i:]
        out.append(t)
    return out


def test_value_texts_read_as_the_general_reading_and_the_interpreter(hooks):
    import struct

    bits = lambda v: struct.pack("<d", v)
    kinds = set()
    for t in number_texts(random.Random("number-texts")):
        got, want = hooks.parse_value_text(t, False), hooks.parse_value_text(t, True)
        assert type(got) is type(want), t
        kinds.add(type(want))
        if type(want) is float:
            assert bits(got) == bits(want), t
            # The float syntax read is a part of the interpreter's: the same correctly rounded double.
            assert bits(float(t)) == bits(want), t
        else:
            assert got == want, t
            if type(want) is int:
                assert int(t) == want, t
    assert kinds == {bool, int, float, str}


def window_lines(rng, m, bad):
    """Lines of every length about the 16-byte blocks and 64-byte window a line is cut in (names
    and columns of 1 to 70 bytes, blank runs of any width), with the bytes that leave the common
    path anywhere in them: '#', control bytes that are no blank, DEL, bytes from 0x80, White_Space
    past ASCII; data columns with ';', '%' and '=' at their ends; with `bad`, malformed pieces and lines of
    one or four tokens."""
    def name():
        n = rng.choice([1, 2, 7, 8, 9, 14, 15, 16, 17, 30, 31, 32, 33, 47, 48, 63, 64, 70])
        t = "".join(rng.choice("abcdefghij0123456789_") for _ in range(n))
        if rng.random() < 0.1:
            i = rng.randrange(len(t) + 1)
            t = t[:i] + rng.choice(["\x01", "\x1c", "\x1f", "\x7f", "é", "\u20ac", "#"]) + t[i:]
        return t

    def column():
        r = rng.random()
        if r < 0.1:
            return "-"
        key = rng.choice(["w", "weight", "k" * 20, "a%20b"] + (["=", "", "x;y"] if bad else []))
        value = rng.choice(["1", "0.25", "-3e2", "", "=", "7=8", "a%3Db", "z" * 40, "1;", ";"])
        return key + "=" + value if not bad or rng.random() < 0.9 else key + value

    blanks = [" ", "  ", "\t", " " * 13, " " * 31, "\r", "\x0b", "\x0c", "\u00a0", "\u3000"]
    lines = []
    names = [name() for _ in range(12)]
    for _ in range(m):
        toks = [rng.choice(names), rng.choice(names)]
        if rng.random() < 0.75:
            toks.append(column())
        if bad and rng.random() < 0.04:
            toks = toks[:1] if rng.random() < 0.5 else toks + ["x"] * (4 - len(toks))
        sep = lambda: rng.choice(blanks) if rng.random() < 0.3 else " "
        line = (sep() if rng.random() < 0.15 else "") + sep().join(toks) + (sep() if rng.random() < 0.15 else "")
        if rng.random() < 0.05:
            line += rng.choice(["#", " # note", "#" + "c" * 60])
        if rng.random() < 0.04:
            line = rng.choice(["", " " * rng.randrange(70), "# " + "x" * rng.randrange(70)])
        lines.append(line)
    return "\n".join(lines) + rng.choice(["", "\n", "\n\n", " ", "\t\n"])


@pytest.mark.parametrize("mode", ["strict", "hardened"])
def test_lines_cut_about_the_block_and_window_ends_match_a_per_line_read(hooks, mode):
    strict = mode == "strict"
    for seed in range(150):
        rng = random.Random(f"window-{mode}-{seed}")
        text = window_lines(rng, rng.choice([2, 5, 30, 80]), bad=not strict or seed % 3 == 0)
        reads_as_per_line(hooks, text, mode)


def long_name_pool(rng, n):
    """Names about the token table's inline width (15 bytes) and well past it, many of one length
    alike but for a byte at either end or in the middle, non-ASCII ones, and a few longer than the
    blocks the table keeps its long texts in: past many of those blocks in all."""
    out = set()
    while len(out) < n:
        r = rng.random()
        if r < 0.3:
            out.add(("q" * rng.choice([8, 14, 15, 16, 17]) + str(rng.randrange(10 * n)))[-rng.choice([15, 16, 17]):])
        elif r < 0.6:
            i = rng.randrange(10 * n)
            out.add(rng.choice([f"{i:06d}{'m' * 20}", f"{'m' * 20}{i:06d}", f"{'m' * 10}{i:06d}{'m' * 10}"]))
        elif r < 0.8:
            out.add(rng.choice(["\u00e9", "\u4e2d", "\U0001f600"]) * rng.randrange(1, 9) + str(rng.randrange(10 * n)))
        elif r < 0.98:
            out.add("some_node_name_" + str(rng.randrange(10 * n)))
        else:
            out.add("w" * rng.choice([70000, 140000]) + str(rng.randrange(n)))
    return sorted(out)


@pytest.mark.parametrize("mode", ["strict", "hardened"])
def test_long_names_about_the_inline_width_match_a_per_line_build(mode):
    # The reads against add_edge one line at a time: nodes in order of first appearance, the edges
    # and rows of the per-line graph, repeats both ways round, self-loops, comments and blank lines.
    for seed in range(4):
        rng = random.Random(f"long-names-{mode}-{seed}")
        pool = long_name_pool(rng, rng.choice([40, 3000]))
        text, steps = edge_lines(rng, pool, rng.choice([200, 9000]), data=seed % 2 == 1)
        got = q.read_edgelist(io.StringIO(text), mode=mode)
        want, records = expected_graph(first_appearance([s[:2] for s in steps]), steps)
        assert list(got.nodes()) == list(want.nodes())
        assert list(got.edges(data=True)) == list(want.edges(data=True))
        assert [list(got.adj[n]) for n in got] == [list(records.adj[n]) for n in records]
        rows = [[rng.choice(pool) for _ in range(rng.choice([1, 2, 4, 9]))] for _ in range(len(steps) // 3 + 1)]
        lines = [" ".join(r) + rng.choice(["", " # tail x", "\n", "\n#c"]) for r in rows]
        got = q.read_adjlist(io.StringIO("\n".join(lines)), mode=mode)
        want, records = expected_graph(first_appearance(rows), [(r[0], t, {}) for r in rows for t in r[1:]])
        assert list(got.nodes()) == list(want.nodes())
        assert list(got.edges()) == list(want.edges())
        assert [list(got.adj[n]) for n in got] == [list(records.adj[n]) for n in records]
