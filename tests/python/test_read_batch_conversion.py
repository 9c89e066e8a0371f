"""The readers build their graphs (Graph and DiGraph) in one batch, from the names and edges they
staged. Each graph must equal the one the item-by-item conversion (add_node, then add_edge, one at a
time) makes from the store the reader used to fill: nodes and their order, attributes, edges in order
with their data, each row's order (successors and predecessors), the structural revision and the
decision log (records apart from their clock) with the posterior. The stored orientation of each
edge is compared by the store's own native test of the batch."""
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
        "pred": [(n, list(G.pred[n])) for n in G] if G.is_directed() else None,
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



# ---- GraphML and GEXF documents ----

NAMES = ["0", "1", "2", "10", "9", "007", "v1", "a&amp;b", "&#65;z", "x y"]


def xml_name(rng, k):
    return rng.choice(NAMES[: max(3, k)])


def graphml_document(rng, directed, edges):
    out = ['<?xml version="1.0"?>', '<graphml xmlns="http://graphml.graphdrawing.org/xmlns">']
    if rng.random() < 0.5:
        out.append('<key id="w" for="edge" attr.name="weight" attr.type="double"><default>1.5</default></key>')
    else:
        out.append('<key id="w" for="edge" attr.name="weight" attr.type="double"/>')
    if rng.random() < 0.5:
        out.append('<key id="c" for="node" attr.name="color" attr.type="string"><default>red</default></key>')
    else:
        out.append('<key id="c" for="node" attr.name="color" attr.type="string"/>')
    out.append('<key id="x" for="edge" attr.name="x" attr.type="int"/>')
    out.append('<key id="t" for="graph" attr.name="title" attr.type="string"/>')
    out.append(f'<graph id="G" edgedefault="{"directed" if directed else "undirected"}">')
    if rng.random() < 0.5:
        out.append('<data key="t">T</data>')
    k = rng.randint(1, len(NAMES))
    seen = []
    for _ in range(edges):
        r = rng.random()
        if r < 0.2:
            data = f'<data key="c">c{rng.randint(0, 3)}</data>' if rng.random() < 0.5 else ""
            out.append(f'<node id="{xml_name(rng, k)}">{data}</node>')
            continue
        if seen and r < 0.3:
            u, v = rng.choice(seen)  # a repeat: refused as a multiedge
            if rng.random() < 0.5:
                u, v = v, u
        else:
            u = xml_name(rng, k)
            v = u if rng.random() < 0.1 else xml_name(rng, k)
            seen.append((u, v))
        data = ""
        if rng.random() < 0.6:
            data += f'<data key="w">{rng.randint(0, 99) / 8}</data>'
        if rng.random() < 0.3:
            data += f'<data key="x">{rng.randint(0, 9)}</data>'
        if rng.random() < 0.2:
            out.append(f'<edge source="{u}" target="{v}" id="e{len(out)}">{data}</edge>')
        else:
            out.append(f'<edge source="{u}" target="{v}">{data}</edge>')
    out.append("</graph>")
    if rng.random() < 0.3:
        # Declared after the graph: its default still reaches every node and edge read before.
        out.append('<key id="z" for="all" attr.name="late" attr.type="int"><default>5</default></key>')
    out.append("</graphml>")
    return "\n".join(out)


def gexf_document(rng, directed, edges):
    out = ['<?xml version="1.0"?>', '<gexf xmlns="http://www.gexf.net/1.2draft" version="1.2">',
           f'<graph defaultedgetype="{"directed" if directed else "undirected"}" mode="static" name="N">',
           '<attributes class="node"><attribute id="0" title="color" type="string"/></attributes>',
           '<attributes class="edge"><attribute id="1" title="x" type="integer"/></attributes>']
    k = rng.randint(1, len(NAMES))
    out.append("<nodes>")
    for _ in range(rng.randint(0, k)):
        name = xml_name(rng, k)
        if rng.random() < 0.4:
            out.append(f'<node id="{name}" label="L{name}"><attvalues><attvalue for="0" value="c{rng.randint(0, 3)}"/>'
                       "</attvalues></node>")
        else:
            out.append(f'<node id="{name}"/>')
    out.append("</nodes><edges>")
    seen = []
    for i in range(edges):
        if seen and rng.random() < 0.15:
            u, v = rng.choice(seen)
            if rng.random() < 0.5:
                u, v = v, u
        else:
            u = xml_name(rng, k)
            v = u if rng.random() < 0.1 else xml_name(rng, k)
            seen.append((u, v))
        weight = f' weight="{rng.randint(0, 99) / 8}"' if rng.random() < 0.6 else ""
        if rng.random() < 0.3:
            out.append(f'<edge id="e{i}" source="{u}" target="{v}"{weight}><attvalues>'
                       f'<attvalue for="1" value="{rng.randint(0, 9)}"/></attvalues></edge>')
        else:
            out.append(f'<edge source="{u}" target="{v}"{weight}/>')
    out.append("</edges></graph></gexf>")
    return "\n".join(out)


def large_document(kind, directed, m, plain):
    """A document past the bulk index threshold and the log's retention: int names, weights on
    two edges in three unless `plain` (no edge holds data)."""
    rng = random.Random(m + directed)
    n = m // 4
    pairs, seen = [], set()
    while len(pairs) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        key = (u, v) if directed else (min(u, v), max(u, v))
        if key in seen:
            continue
        seen.add(key)
        pairs.append((u, v))
    if kind == "graphml":
        head = ('<graphml xmlns="http://graphml.graphdrawing.org/xmlns"><key id="w" for="edge" attr.name="weight" '
                f'attr.type="double"/><graph edgedefault="{"directed" if directed else "undirected"}">')
        body = "".join(f'<edge source="{u}" target="{v}"><data key="w">{(u * v) % 7 / 4}</data></edge>'
                       if (u + v) % 3 and not plain else f'<edge source="{u}" target="{v}"/>' for u, v in pairs)
        return head + body + "</graph></graphml>"
    head = f'<gexf><graph defaultedgetype="{"directed" if directed else "undirected"}"><edges>'
    body = "".join(f'<edge source="{u}" target="{v}" weight="{(u * v) % 7 / 4}"/>' if (u + v) % 3 and not plain
                   else f'<edge source="{u}" target="{v}"/>' for u, v in pairs)
    return head + body + "</edges></graph></gexf>"


def xml_documents(kind):
    rng = random.Random(137 if kind == "graphml" else 138)
    make = graphml_document if kind == "graphml" else gexf_document
    cases = []
    for i in range(48):
        directed = i % 4 >= 2
        mode = "hardened" if i % 2 else "strict"
        cases.append((make(rng, directed, rng.choice([0, 1, 4, 20, 120])), mode))
    for directed in (False, True):
        for plain in (False, True):
            cases.append((large_document(kind, directed, 20000 if plain else 17000, plain), "strict"))
    return cases


def outcome(fn):
    """The graph's picture, or the error a refused document raises."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            return fn()
        except Exception as e:  # the same refusal on both paths
            return (type(e), str(e))


@pytest.mark.parametrize("kind", ["graphml", "gexf"])
def test_xml_batch_read_equals_the_item_by_item_conversion(hooks, kind):
    reader = q.read_graphml if kind == "graphml" else q.read_gexf
    directed_seen = set()
    for text, mode in xml_documents(kind):
        got = outcome(lambda: picture(reader(io.StringIO(text), mode=mode), hooks))
        want = outcome(lambda: picture(hooks.read_xml_per_item(kind, text, mode), hooks))
        assert got == want, (mode, text[:300])
        if isinstance(got, dict):
            directed_seen.add(got["pred"] is not None)
    # The table reaches both classes with graphs, not only refusals.
    assert directed_seen == {False, True}


def test_xml_hostile_documents_are_refused_as_before(hooks):
    # Cut, nested and repeated structure: the batch read refuses or recovers exactly as the reference.
    docs = [
        '<graphml><graph edgedefault="directed"><edge source="a" target="b"><edge source="b" target="a"/></edge>'
        '<edge source="a" target="b"/></graph></graphml>',
        '<graphml><graph><edge source="a" target="b"><edge source="c" target="d" bad"x"/></edge></edge>'
        '<edge source="a" target="b"/></graph></graphml>',
        '<graphml><graph><node id="a"/><edge source="a" target="a"/><edge source="a" target="a"/>',
        '<graphml><key id="k" for="edge" attr.name="__qvx_incompatible_k" attr.type="int"/><graph>'
        '<edge source="a" target="b"><data key="k">1</data></edge></graph></graphml>',
    ]
    gexf = [
        '<gexf><graph defaultedgetype="directed"><edges><edge source="a" target="b"><edge source="b" target="a"/>'
        '</edge><edge source="a" target="b"/></edges></graph></gexf>',
        '<gexf><graph><edges><edge source="a" target="b"/><edge source="b" target="a"/><edge source="a"/>',
    ]
    for kind, texts in (("graphml", docs), ("gexf", gexf)):
        reader = q.read_graphml if kind == "graphml" else q.read_gexf
        for text in texts:
            for mode in ("strict", "hardened"):
                got = outcome(lambda: picture(reader(io.StringIO(text), mode=mode), hooks))
                want = outcome(lambda: picture(hooks.read_xml_per_item(kind, text, mode), hooks))
                assert got == want, (kind, mode, text)


def test_directed_reports_past_the_bulk_sizes_equal_item_by_item(hooks):
    # DiGraph reports of other readers go through the DiGraph batch build too: both orientations of a
    # pair, loops, maps with more entries than the static count labels, past the bulk index size.
    rng = random.Random(11)
    for k, m in ((30, 200), (3000, 17000)):
        nodes = [(f"n{i}", [(f"a{j}", str(j)) for j in range(40 if i % 97 == 0 else rng.randint(0, 1))]) for i in range(k)]
        edges = []
        for _ in range(m):
            u = rng.randrange(k)
            v = u if rng.random() < 0.05 else rng.randrange(k)
            data = [(f"w{j}", str(j)) for j in range(36)] if rng.random() < 0.01 else [("w", str(rng.randint(0, 5)))] * rng.randint(0, 1)
            edges.append((f"n{u}", f"n{v}", data))
        args = (True, "hardened", nodes, edges, ["a warning"], [("g", "1")])
        with pytest.warns(RuntimeWarning, match="a warning"):
            batch = hooks.read_report_graph(*args)
        with pytest.warns(RuntimeWarning, match="a warning"):
            single = hooks.read_report_graph(*args, True)
        assert picture(batch, hooks) == picture(single, hooks)


@pytest.mark.parametrize("kind", ["graphml", "gexf"])
@pytest.mark.parametrize("directed", [False, True])
def test_read_edge_dicts_made_on_first_use_follow_the_store(kind, directed):
    # The batch read makes no edge dict; the first one asked for holds the stored data, stays the
    # same object, and an edit through it reaches weighted searches, copies and pickles.
    import pickle

    text = large_document(kind, directed, 300, False)
    reader = q.read_graphml if kind == "graphml" else q.read_gexf
    G = reader(io.StringIO(text))
    u, v, d = next((u, v, d) for u, v, d in G.edges(data=True) if "weight" in d)
    assert G[u][v] is G.edges[u, v] and G[u][v] == d
    before = q.dijkstra_path_length(G, u, v)
    assert before <= d["weight"]
    G[u][v]["weight"] = 0.0  # the cheapest edge there can be
    assert q.dijkstra_path_length(G, u, v) == 0.0
    H = G.copy()
    assert H[u][v]["weight"] == 0.0 and list(H.edges(data=True)) == list(G.edges(data=True))
    P = pickle.loads(pickle.dumps(G))
    assert list(P.edges(data=True)) == list(G.edges(data=True))
    if not directed:
        assert G[v][u] is G[u][v]
