"""How the entry points word a refused argument: unsigned integers of the operator and structure
entries name the argument also when the value is out of range (the generators keep the
interpreter's bare text), and str arguments of the centrality and connectivity entries say 'str'."""

import pytest

from quorvex import _qvx


def _path():
    G = _qvx.Graph()
    G.add_edges_from([(0, 1), (1, 2), (2, 3)])
    return G


BIG = 2**64


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda G: _qvx.ego_graph_rust(G, 0, radius=-1), "radius"),
        (lambda G: _qvx.ego_graph_rust(G, 0, BIG), "radius"),
        (lambda G: _qvx.power_rust(G, -1), "k"),
        (lambda G: _qvx.power_rust(G, k=BIG), "k"),
        (lambda G: _qvx.dedensify_rust(G, -2), "threshold"),
        (lambda G: _qvx.double_edge_swap_rust(G, nswap=-1), "nswap"),
        (lambda G: _qvx.double_edge_swap_rust(G, 1, -1), "max_tries"),
        (lambda G: _qvx.double_edge_swap_rust(G, seed=-1), "seed"),
        (lambda G: _qvx.double_edge_swap_rust(G, seed=BIG), "seed"),
        (lambda G: _qvx.is_graphical([1, -1]), "sequence"),
        (lambda G: _qvx.is_multigraphical((2, BIG)), "sequence"),
        (lambda G: _qvx.is_pseudographical([-3]), "sequence"),
        (lambda G: _qvx.is_digraphical([(1, 0), (0, -1)]), "sequence"),
        (lambda G: _qvx.is_k_regular(G, 2**63), "k"),
        (lambda G: _qvx.is_k_regular(G, -(2**63) - 1), "k"),
    ],
)
def test_operator_and_structure_integers_out_of_range_name_the_argument(call, name):
    """OverflowError "argument '<name>': " followed by the interpreter's own text, as a non-integer
    gets its TypeError."""
    with pytest.raises(OverflowError) as e:
        call(_path())
    text = str(e.value)
    assert text.startswith(f"argument '{name}': "), text
    assert text[len(f"argument '{name}': "):] in ("can't convert negative int to unsigned", "int too big to convert")


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda G: _qvx.power_rust(G, 1.5), "k"),
        (lambda G: _qvx.is_graphical([1, "x"]), "sequence"),
        (lambda G: _qvx.is_k_regular(G, None), "k"),
    ],
)
def test_operator_and_structure_non_integers_keep_their_type_error(call, name):
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        call(_path())


@pytest.mark.parametrize(
    "call",
    [lambda: _qvx.path_graph(-1), lambda: _qvx.ladder_graph(BIG), lambda: _qvx.gnp_random_graph(-1, 0.5, 1)],
    ids=["path_graph", "ladder_graph", "gnp_random_graph"],
)
def test_generator_integers_out_of_range_keep_the_bare_interpreter_text(call):
    with pytest.raises(OverflowError) as e:
        call()
    assert str(e.value) in ("can't convert negative int to unsigned", "int too big to convert")


STR_ENTRIES = [
    ("current_flow_betweenness_centrality_rust", lambda G, w: _qvx.current_flow_betweenness_centrality_rust(G, weight=w), True),
    ("edge_current_flow_betweenness_centrality_rust",
     lambda G, w: _qvx.edge_current_flow_betweenness_centrality_rust(G, True, w), True),
    ("current_flow_betweenness_centrality_rdz_ordered_rust",
     lambda G, w: _qvx.current_flow_betweenness_centrality_rdz_ordered_rust(G, list(G), weight=w), False),
    ("edge_current_flow_betweenness_centrality_rdz_ordered_rust",
     lambda G, w: _qvx.edge_current_flow_betweenness_centrality_rdz_ordered_rust(G, list(G), weight=w), False),
    ("current_flow_closeness_centrality_rust",
     lambda G, w: _qvx.current_flow_closeness_centrality_rust(G, list(G), weight=w), False),
    ("pagerank", lambda G, w: _qvx.pagerank(G, weight=w), False),
    ("google_matrix_rust", lambda G, w: _qvx.google_matrix_rust(G, weight=w), True),
    ("eigenvector_centrality", lambda G, w: _qvx.eigenvector_centrality(G, weight=w), False),
    ("unweighted_laplacian_spectrum_rust", lambda G, w: _qvx.unweighted_laplacian_spectrum_rust(G, weight_attr=w), False),
    ("stoer_wagner", lambda G, w: _qvx.stoer_wagner(G, weight=w), True),
    ("stoer_wagner_phases", lambda G, w: _qvx.stoer_wagner_phases(G, weight=w), True),
    ("cut_size", lambda G, w: _qvx.cut_size(G, [0], weight=w), False),
    ("normalized_cut_size", lambda G, w: _qvx.normalized_cut_size(G, [0], weight=w), False),
]


@pytest.mark.parametrize("entry, call, none_refused", STR_ENTRIES, ids=[e[0] for e in STR_ENTRIES])
@pytest.mark.parametrize("value, reason", [(1, "'int' object cannot be converted to 'str'"),
                                            (b"w", "'bytes' object cannot be converted to 'str'"),
                                            (None, "'None' is not an instance of 'str'")])
def test_centrality_and_connectivity_str_arguments(entry, call, none_refused, value, reason):
    """A refused str argument: "argument '<name>': " and the reason naming 'str'; None is refused
    only where the parameter has a str default, and means "not given" elsewhere."""
    name = "weight_attr" if entry == "unweighted_laplacian_spectrum_rust" else "weight"
    G = _path()
    if value is None and not none_refused:
        call(G, None)
        return
    with pytest.raises(TypeError) as e:
        call(G, value)
    assert str(e.value) == f"argument '{name}': {reason}"
