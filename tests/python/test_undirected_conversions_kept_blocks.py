"""DiGraph.to_undirected and MultiDiGraph.to_undirected of graphs large enough that arrays of the
conversion and of the new store come from blocks an earlier conversion or store of the same size
left, and (DiGraph) the new rows are carved from shared chunks. Each conversion must give what the item-by-item
conversion gives (nodes, edges with keys and data, row orders, records without clocks, revision,
mirrors), whether the result the blocks came from is gone or still alive and edited; later edits on
the result, on the source and on the earlier result must then agree with the same edits on the
per-item conversions. The sources: shuffled int nodes some with data, holes from removed nodes,
self-loops, reciprocal arcs of different weights, dicts handed out and written; for the keyed class
parallel arcs of different weights under int and str keys."""

import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture, picture

N, M = 3000, 15000  # past the sizes from which arrays are kept and rows carved from chunks


def source(cls, seed, bare):
    rng = random.Random(seed)
    G = getattr(q, cls)()
    names = list(range(N + 5))
    rng.shuffle(names)
    G.add_nodes_from(names)
    for x in rng.sample(names, N // 5):
        G.add_node(x, c=x % 3)
    gone = rng.sample(names, 5)
    G.remove_nodes_from(gone)  # holes
    live = [x for x in names if x not in set(gone)]
    multi = G.is_multigraph()
    while G.number_of_edges() < M:
        u, v = rng.choice(live), rng.choice(live)
        if rng.random() < 0.03:
            v = u
        attrs = {} if bare else {"w": rng.random()}
        if multi and not bare and rng.random() < 0.2:
            G.add_edge(u, v, key=rng.choice(["a", "b", 7]), **attrs)
        else:
            G.add_edge(u, v, **attrs)
        if rng.random() < 0.2 and G.number_of_edges() < M:
            G.add_edge(v, u, **({} if bare else {"w": -rng.random(), "o": 1}))
        if multi and rng.random() < 0.1 and G.number_of_edges() < M:
            G.add_edge(u, v, **({} if bare else {"w": 2 + rng.random()}))  # a parallel arc
    if not bare and rng.random() < 0.5:
        # A data pass hands out the edge dicts; a few are written.
        for *_, d in (G.edges(keys=True, data=True) if multi else G.edges(data=True)):
            if rng.random() < 0.05:
                d["w"] = [rng.randrange(3)]
    return G


def shot(G, hooks):
    return keyed_picture(G, hooks) if G.is_multigraph() else picture(G, hooks)


def edit(G, rng_seed):
    """Grows a few rows far past their room, removes some edges and adds a node: the same on any
    graph with the same nodes."""
    rng = random.Random(rng_seed)
    nodes = sorted(G)
    for x in rng.sample(nodes, 4):
        for y in rng.sample(nodes, 40):
            G.add_edge(x, y, e=1)
    for u, v in sorted(G.edges())[:: 97][:50]:
        G.remove_edge(u, v)
    G.add_edge("new", nodes[0])
    return G


@pytest.mark.parametrize("bare", [True, False], ids=["bare", "weighted"])
@pytest.mark.parametrize("cls", ["DiGraph", "MultiDiGraph"])
def test_undirected_conversions_on_kept_blocks_match_per_item(cls, bare, hooks):
    name = f"{cls}.to_undirected"
    rng = random.Random(f"kept {cls} {bare}")
    taken = 0
    for k in range(4):
        a, b = rng.random(), rng.random()
        hooks.kept_blocks(True)
        # Each source is converted before anything reads it (reading hands out dicts); its twin
        # gives the per-item conversion.
        first = source(cls, a, bare).to_undirected()
        first_item = hooks.per_item_conversion(source(cls, a, bare), name)
        assert shot(first, hooks) == shot(first_item, hooks)
        other = source(cls, b, bare)
        other_item = hooks.per_item_conversion(source(cls, b, bare), name)
        # What a conversion of this size hands back, on no kept block.
        hooks.kept_blocks(True)
        probe = source(cls, b, bare).to_undirected()
        given = hooks.kept_blocks(False)[1]
        if k % 2 == 0:
            del first, first_item  # the rows' arrays go back to the kept blocks
        del probe
        held = hooks.kept_blocks(False)[1]
        second = other.to_undirected()
        taken += held + given - hooks.kept_blocks(False)[1]
        assert shot(second, hooks) == shot(other_item, hooks)
        # Later edits: the new rows outgrow their carved room, and neither the source nor the
        # earlier result shares anything with the result.
        assert shot(edit(second, k), hooks) == shot(edit(other_item, k), hooks)
        edit(other, k + 1)
        assert shot(second, hooks) == shot(other_item, hooks)
        if k % 2 == 1:
            assert shot(edit(first, k), hooks) == shot(edit(first_item, k), hooks)
            assert shot(second, hooks) == shot(other_item, hooks)
    # The conversions did run on kept blocks.
    assert taken > 0


OUT_OF_MEMORY_CHILD = r"""
import ctypes
import sys
from memory_limit_children import call_under_limit
from hooks import load_hooks
from test_undirected_conversions_kept_blocks import source

extra_kib, cls, bare = int(sys.argv[1]), sys.argv[2], sys.argv[3] == "bare"

class Hooks:
    def __init__(self, table):
        self.__dict__.update(table)

def light(H):
    # Edges with keys and data, rows, record count: what a part left behind would change.
    multi = H.is_multigraph()
    return ([(*e[:-1], dict(e[-1])) for e in (H.edges(keys=True, data=True) if multi else H.edges(data=True))],
            [(x, list(H[x])) for x in H], len(H.decision_records()))

shot = light
hooks = Hooks(load_hooks())
G = source(cls, 5, bare)
# An earlier result stays alive: the call under the limit cannot live on blocks it left.
results = [G.to_undirected()]
earlier = shot(results[0])
before = shot(G)
ctypes.CDLL("libc.so.6").malloc_trim(0)  # the free heap goes back: the call maps what it needs
err = call_under_limit(lambda: results.append(G.to_undirected()), extra_kib)
try:
    item = hooks.per_item_conversion(G, cls + ".to_undirected")
    if err:
        state = "before" if shot(G) == before and len(results) == 1 else "neither"
        # Nothing of the conversion that ran out is left: a conversion now is the per-item one.
        follows = shot(G.to_undirected()) == shot(item)
    else:
        state = "after" if shot(results[-1]) == shot(item) else "neither"
        follows = shot(G) == before
    print(err, state, follows and shot(results[0]) == earlier)
except BaseException as e:  # a broken invariant is no Exception
    print(err, type(e).__name__, "-")
"""


@pytest.mark.parametrize("bare", ["bare", "weighted"])
@pytest.mark.parametrize("cls", ["DiGraph", "MultiDiGraph"])
def test_undirected_conversion_that_runs_out_of_memory_leaves_no_part(cls, bare, tmp_path, hooks):
    from memory_limit_children import skip_under_sanitizer, sweep_runs

    skip_under_sanitizer()
    script = tmp_path / "undirected_out_of_memory.py"
    script.write_text(OUT_OF_MEMORY_CHILD)
    runs = sweep_runs(script, range(0, 6144, 384), cls, bare, timeout=120, what="conversion")
    bad = [r for r in runs if r[3] != "True" or r[2] != ("before" if r[1] == "MemoryError" else "after")]
    assert bad == [], [" ".join(map(str, r)) for r in runs]
