"""The engine-free bulk edge-list readers."""

import os

import pytest

import quorvex._qvx as q


def parse(text, mode="weight_float"):
    return q.parse_edgelist_simple_text(text, mode)


def edges(G):
    return list(G.edges(data=True))


@pytest.mark.parametrize(
    "text, mode, nodes, expected",
    [
        ("a b 2.5\n", "weight_float", ["a", "b"], [("a", "b", {"weight": 2.5})]),
        ("a b\n", "weight_float", ["a", "b"], [("a", "b", {})]),
        ("a b 1\nb a 3\n", "weight_float", ["a", "b"], [("a", "b", {"weight": 3.0})]),
        ("a b {}\n", "data_true", ["a", "b"], [("a", "b", {})]),
        ("a b x y\n", "data_false", ["a", "b"], [("a", "b", {})]),
        ("solo\nx y # note\n", "data_true", ["x", "y"], [("x", "y", {})]),
        ("a#b c\n7 8\n", "data_true", ["7", "8"], [("7", "8", {})]),
        ("p\tq\r\nq q\n", "data_true", ["p", "q"], [("p", "q", {}), ("q", "q", {})]),
        ("", "data_true", [], []),
    ],
)
def test_bulk_forms(text, mode, nodes, expected):
    G = parse(text, mode)
    assert type(G) is q.Graph
    assert list(G.nodes) == nodes and edges(G) == expected
    assert all(type(n) is str for n in G.nodes)


def test_bulk_weight_is_a_float_in_a_working_graph():
    G = parse("a b 2\nb c\n")
    assert type(G["a"]["b"]["weight"]) is float
    G["a"]["b"]["weight"] = 5
    G.add_edge("c", "d", w=1)
    assert edges(G) == [("a", "b", {"weight": 5}), ("b", "c", {}), ("c", "d", {"w": 1})]
    assert G.nodes["a"] == {}


@pytest.mark.parametrize(
    "text, mode",
    [
        ("a b 1_0\n", "weight_float"),
        ("a b 1/2\n", "weight_float"),
        ("a b 1 2\n", "weight_float"),
        ("a b x\n", "data_true"),
        ("a b\n", "weight"),
        ("a b\n", "DATA_TRUE"),
    ],
)
def test_bulk_declines_other_forms(text, mode):
    assert parse(text, mode) is None


def big_text():
    lines = []
    for i in range(80000):
        w = f" {i / 4}" if i % 3 else ""
        lines.append(f"v{(i * 7919) % 6007} v{(i * 104729) % 5003}{w}\n")
    return "".join(lines)


def sequential(text):
    """The graph of one add_edge per line, in line order."""
    H = q.Graph()
    for line in text.splitlines():
        u, v, *w = line.split()
        H.add_edge(u, v, **({"weight": float(w[0])} if w else {}))
    return H


def test_bulk_large_text_reads_as_one_chunk_would():
    text = big_text()
    assert len(text.encode()) > 1 << 20
    G = parse(text)
    H = sequential(text)
    assert list(G.nodes) == list(H.nodes)
    assert edges(G) == edges(H)


def test_bulk_large_text_declines_on_one_bad_line():
    text = big_text()
    assert parse(text[: len(text) // 2] + "x y 1_0\n" + text[len(text) // 2 :]) is None


def test_read_edgelist_simple_file(tmp_path):
    p = tmp_path / "e.txt"
    p.write_text("a b 1.5\nc a\n")
    G = q.read_edgelist_simple(str(p), "weight_float")
    assert edges(G) == [("a", "b", {"weight": 1.5}), ("a", "c", {})]
    p.write_bytes(b"a \xff b\n")
    assert q.read_edgelist_simple(str(p), "data_true") is None
    assert q.read_edgelist_simple(str(tmp_path / "missing"), "data_true") is None
    assert q.read_edgelist_simple(str(tmp_path), "data_true") is None


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="no FIFOs here")
def test_read_edgelist_simple_refuses_a_fifo_without_blocking(tmp_path):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    assert q.read_edgelist_simple(str(fifo), "data_true") is None


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda: q.read_edgelist_simple(b"p", "data_true"), "path"),
        (lambda: q.read_edgelist_simple("p", None), "mode"),
        (lambda: q.parse_edgelist_simple_text(1, "data_true"), "content"),
        (lambda: q.parse_edgelist_simple_text("a b", 2), "mode"),
    ],
)
def test_bulk_argument_errors(call, name):
    with pytest.raises(TypeError, match=name):
        call()
