"""The refused-weight message names the value the user stored, on every class: None, a list, a
tuple or an object read as themselves (their repr), never as the text the store keeps for them,
also when a usable parallel edge sits beside the refused one."""

import pytest

from quorvex import _qvx


class Opaque:
    def __repr__(self):
        return "Opaque<7>"


VALUES = [None, [1], (2,), Opaque(), "abc", float("nan")]
ENTRIES = {
    "dijkstra_path": lambda G: _qvx.dijkstra_path(G, 0, 2),
    "dijkstra_path_length": lambda G: _qvx.dijkstra_path_length(G, 0, 2),
    "single_source_dijkstra": lambda G: _qvx.single_source_dijkstra(G, 0),
    "single_target_dijkstra_path_length": lambda G: _qvx.single_target_dijkstra_path_length(G, 2),
    "bellman_ford_path": lambda G: _qvx.bellman_ford_path(G, 0, 2),
    "bidirectional_dijkstra": lambda G: _qvx.bidirectional_dijkstra(G, 0, 2),
    "astar_path": lambda G: _qvx.astar_path(G, 0, 2),
    "path_weight": lambda G: _qvx.path_weight(G, [0, 1, 2], "weight"),
}


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph],
                         ids=lambda c: c.__name__)
@pytest.mark.parametrize("value", VALUES, ids=[repr(v) for v in VALUES])
@pytest.mark.parametrize("entry", list(ENTRIES.values()), ids=list(ENTRIES))
def test_refused_weight_is_shown_as_stored(cls, value, entry):
    G = cls()
    G.add_edge(0, 1, weight=1)
    if G.is_multigraph():
        G.add_edge(1, 2, weight=4)  # a usable parallel edge listed first
    G.add_edge(1, 2, weight=value)
    with pytest.raises(ValueError) as info:
        entry(G)
    named = {f"edge (1, 2) has an unusable weight: {value!r}"}
    if not G.is_directed():  # a search may reach the edge from either end
        named.add(f"edge (2, 1) has an unusable weight: {value!r}")
    assert str(info.value) in named
