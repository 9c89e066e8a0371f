import gc

import pytest

import quorvex._qvx as q
from rodozezu.exception import RodozezUError

DiGraph = q.DiGraph


def ops(D):
    return [r["operation"] for r in D.decision_records()]


def evidence(record):
    return {e["signal"]: e["observed_value"] for e in record["evidence"]}


def rows(D):
    return [(n, list(D.successors(n)), list(D.predecessors(n))) for n in D]


# ---- construction ----


def test_constructor_shapes_and_graph_attributes():
    D = DiGraph([(1, 2), 3, (4, 5, {"w": 1})])
    assert list(D) == [1, 2, 3, 4, 5]
    assert D.get_edge_data(4, 5) == {"w": 1} and D.number_of_edges() == 2
    assert DiGraph(name="x", backend="y").graph == {"name": "x"}
    assert repr(DiGraph()) == "DiGraph(nodes=0, edges=0)"
    assert str(DiGraph([(1, 2)])) == "DiGraph with 2 nodes and 1 edges"
    for empty in (DiGraph(), DiGraph(None), DiGraph([]), DiGraph(iter([]))):
        assert len(empty) == 0 and empty.graph == {} and empty.nodes_seq == 0 and empty.edges_seq == 0


@pytest.mark.parametrize(
    "data, nodes, edges",
    [
        ({1: {2: {}}}, [1], 0),  # a dict's keys are its items
        ([(1, 2, 3)], [(1, 2, 3)], 0),  # a 3-tuple without a dict is a node
        ((x for x in [(1, 2), (2, 3)]), [1, 2, 3], 2),  # a generator is read once, like the list of its items
        ({(1, 2)}, [1, 2], 1),
    ],
)
def test_constructor_items(data, nodes, edges):
    D = DiGraph(data)
    assert list(D) == nodes and D.number_of_edges() == edges


def test_constructor_queued_edges_make_one_record_and_one_step():
    D = DiGraph([(1, 2), (2, 3), (3, 1)])
    assert ops(D) == ["extend_edges_unrecorded"]
    assert (D.nodes_seq, D.edges_seq) == (1, 1)


@pytest.mark.parametrize("data", [5, 2.5, object()])
def test_constructor_refuses_input_that_cannot_be_iterated(data):
    with pytest.raises(TypeError, match="is not a valid edge list"):
        DiGraph(data)


def test_constructor_iterator_error_leaves_no_graph():
    def gen():
        yield (1, 2)
        raise KeyError("boom")

    with pytest.raises(KeyError):
        DiGraph(gen())


def test_constructor_graph_argument_gives_an_empty_graph_in_its_mode():
    for src in (q.Graph([(1, 2)]), DiGraph([(1, 2)], name="n")):
        D = DiGraph(src, color="red")
        assert len(D) == 0 and D.graph == {"color": "red"} and D.mode == src.mode


def test_constructor_unhashable_endpoint_is_refused():
    with pytest.raises(TypeError, match="unhashable"):
        DiGraph([(1, [2])])
    with pytest.raises(TypeError, match="unhashable"):
        DiGraph([{3}])


def test_constructor_subclass_and_instance_dict():
    class Sub(DiGraph):
        pass

    D = Sub([(1, 2)])
    assert type(D) is Sub and list(D) == [1, 2]
    D.extra = 5
    assert D.__dict__ == {"extra": 5}


def test_constructor_row_display_overrides_for_equal_objects():
    D = DiGraph([(1, 2), (1.0, 3), (3, True)])
    assert list(D) == [1, 2, 3] and type(list(D)[0]) is int
    assert rows(D) == [(1, [2, 3], [3]), (2, [], [1]), (3, [True], [1.0])]
    assert type(list(D.successors(3))[0]) is bool and type(list(D.predecessors(3))[0]) is float


# ---- add_edge ----


def test_add_edge_display_objects_and_rows():
    D = DiGraph()
    D.add_node(1)
    D.add_edge(0, 1.0)
    assert list(D) == [1, 0]
    succ = list(D.successors(0))
    assert succ == [1] and type(succ[0]) is float
    pred = list(D.predecessors(1))
    assert pred == [0] and type(pred[0]) is int
    assert D.get_edge_data(0, 1) is D.get_edge_data(0, 1.0)


def test_add_edge_records_and_counters():
    D = DiGraph()
    D.add_edge(1, 1)
    r = D.decision_records()[-1]
    assert r["operation"] == "add_edge" and r["incompatibility_probability"] == pytest.approx(0.22)
    ev = evidence(r)
    assert ev["self_loop"] == "true" and ev["source_autocreated"] == ev["target_autocreated"] == "true"
    assert rows(D) == [(1, [1], [1])]
    D.add_edge(1, 2)
    r = D.decision_records()[-1]
    assert r["incompatibility_probability"] == pytest.approx(0.08)
    assert evidence(r)["source_autocreated"] == "false" and evidence(r)["target_autocreated"] == "true"
    before = (D.nodes_seq, D.edges_seq)
    D.add_edge(1, 2)  # repeated: another record and another step, nothing else
    assert (D.nodes_seq, D.edges_seq) == (before[0], before[1] + 1)
    assert evidence(D.decision_records()[-1])["edge_attr_count"] == "0"
    assert D.number_of_edges() == 2


def test_add_edge_attributes_merge():
    D = DiGraph()
    D.add_edge(1, 2, w=1)
    D.add_edge(1, 2, w=1)
    D.add_edge(1, 2, c="x")
    assert D.get_edge_data(1, 2) == {"w": 1, "c": "x"}
    assert evidence(D.decision_records()[-1])["edge_attr_count"] == "2"
    assert D.get_edge_data(2, 1) is None


def test_add_edge_non_scalar_values_keep_their_identity():
    payload = [1, 2]
    D = DiGraph()
    D.add_edge("a", "b", p=payload)
    assert D.get_edge_data("a", "b")["p"] is payload


@pytest.mark.parametrize(
    "u, v, exc, added",
    [
        (None, 1, ValueError, []),
        (1, None, ValueError, [1]),
        ([1], 2, TypeError, []),
        (1, [2], TypeError, [1]),
    ],
)
def test_add_edge_refused_endpoints(u, v, exc, added):
    D = DiGraph()
    with pytest.raises(exc):
        D.add_edge(u, v)
    assert list(D) == added and D.number_of_edges() == 0


@pytest.mark.parametrize("name", ["__qvx_incompatible", "__qvx_incompatible_x"])
def test_add_edge_gate_refuses_and_changes_nothing(name):
    D = DiGraph()
    with pytest.raises(RodozezUError, match="^operation `add_edge` failed closed: incompatible edge metadata$"):
        D.add_edge(1, 2, **{name: [1]})
    r = D.decision_records()[-1]
    assert r["action"] == "fail_closed" and evidence(r) == {"unknown_incompatible_feature": "true"}
    assert not D.has_node(1) and len(D) == 0 and D.nodes_seq == 0 and D.edges_seq == 0
    # No live dict was left behind whose key a later push could write into the store.
    D.add_edge(1, 2)
    D._qvx_sync_edge_attrs_to_inner()
    assert D.get_edge_data(1, 2) == {}


def test_add_edge_unconvertible_attribute_changes_nothing():
    d = {}
    d["self"] = d
    D = DiGraph()
    with pytest.raises(ValueError):
        D.add_edge(1, 2, x=d)
    assert len(D) == 0 and D.decision_records() == []


# ---- add_node ----


def test_add_node_displays_attributes_and_counters():
    D = DiGraph()
    D.add_node(None)
    assert list(D) == [None]
    D.add_node(1, a=1)
    D.add_node(1.0, b=2)
    assert list(D) == [None, 1] and type(list(D)[1]) is int
    assert D.nodes_seq == 3
    assert [r["operation"] for r in D.decision_records()] == ["add_node"] * 3


def test_add_node_unhashable_is_refused_before_any_change():
    D = DiGraph([(1, 2)])
    before = (list(D), D.nodes_seq, len(D.decision_records()))
    with pytest.raises(TypeError, match="unhashable type: 'list'"):
        D.add_node([1])
    assert (list(D), D.nodes_seq, len(D.decision_records())) == before


def test_add_node_raising_equality_leaves_the_graph_whole():
    class Bad:
        def __hash__(self):
            return hash(1)

        def __eq__(self, other):
            raise RuntimeError("eq")

    D = DiGraph()
    D.add_node(1)
    list(D)  # the node-key mirror exists now
    with pytest.raises(RuntimeError, match="eq"):
        D.add_node(Bad())
    assert list(D) == [1] and len(D) == 1


# ---- iterable adders ----


def test_add_nodes_from_pairs_and_common_attributes():
    D = DiGraph()
    D.add_nodes_from([(1, {"a": 1}), (2, 3), 4], c=0)
    assert list(D) == [1, 2, 4]
    seq = D.nodes_seq
    D.add_nodes_from([])
    assert D.nodes_seq == seq + 1


def test_add_edges_from_items_and_errors():
    D = DiGraph()
    D.add_edges_from([(1, 2, [("w", 5)])], c=1)
    assert D.get_edge_data(1, 2) == {"c": 1, "w": 5}
    D.add_edges_from([(3, 4, {"c": 2})], c=1)
    assert D.get_edge_data(3, 4) == {"c": 2}
    with pytest.raises(TypeError):
        D.add_edges_from([(5, 6, 3)])
    assert D.has_node(5) and D.has_node(6) and not D.has_edge(5, 6)
    with pytest.raises(TypeError, match=r"^each edge must be a tuple \(u, v\) or \(u, v, attr_dict\)$"):
        D.add_edges_from([1])
    with pytest.raises(ValueError, match="^edge tuple must have 2 or 3 elements$"):
        D.add_edges_from([(1,)])


def test_update():
    D = DiGraph()
    assert D.update() is None and len(D) == 0
    D.update(edges=[(1, 2)], nodes=[3])
    assert list(D) == [1, 2, 3] and D.has_edge(1, 2)


def test_cycle_through_graph_dict_is_collected():
    import weakref

    D = DiGraph([(1, 2)])
    D.graph["self"] = D
    ref = weakref.ref(D)
    del D
    gc.collect()
    assert ref() is None
