import pyarrow as pa
import pytest

import quivel

FROZEN = "MutableWeftnet has already been frozen and can no longer be used"


@pytest.fixture
def mg(graph):
    return graph.into_mutable()


def edge_rows(weftnet):
    return weftnet.edges().to_pyarrow().to_pylist()


def pairs(weftnet):
    return [(row["_src"], row["_dst"]) for row in edge_rows(weftnet)]


def node_ids(weftnet):
    return weftnet.nodes().to_pyarrow().column("_id").to_pylist()


def one_node(node_id, labels=()):
    return quivel.NodeFrame.from_dict({"_id": [node_id], "_label": [list(labels)]})


def graph_with_edge_column(field, value):
    """Nodes a, b and one edge a->b with a user column `field` holding `value`."""
    nodes = quivel.NodeFrame.from_dict({"_id": ["a", "b"], "_label": [[], []]})
    schema = pa.schema(
        [("_src", pa.utf8()), ("_dst", pa.utf8()), ("_type", pa.utf8()), ("_direction", pa.int8()), field]
    )
    batch = pa.record_batch([["a"], ["b"], ["t"], [0], [value]], schema=schema)
    return quivel.Weftnet.from_frames(nodes, quivel.EdgeFrame.from_arrow(batch)).into_mutable()


def test_repr_and_frozen_state(mg):
    assert repr(mg) == "MutableWeftnet(active)"
    mg.freeze()
    assert repr(mg) == "MutableWeftnet(frozen)"
    for call in (mg.freeze, mg.compact, lambda: mg.add_node(one_node("w")), lambda: mg.delete_node("x")):
        with pytest.raises(RuntimeError, match=FROZEN):
            call()


def test_add_edge_parses_direction_before_the_state_check(mg):
    mg.freeze()
    with pytest.raises(ValueError, match="invalid direction: sideways; expected one of: out, in, both, none"):
        mg.add_edge("x", "y", direction="sideways")
    with pytest.raises(RuntimeError, match=FROZEN):
        mg.add_edge("x", "y", direction="in")


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda mg: mg.add_node(42), TypeError),
        (lambda mg: mg.add_nodes_batch("x"), TypeError),
        (lambda mg: mg.delete_node(1), TypeError),
        (lambda mg: mg.delete_edge(-1), OverflowError),
        (lambda mg: mg.delete_edge(2**32), OverflowError),
        (lambda mg: mg.delete_edge("0"), TypeError),
        (lambda mg: mg.update_edge(0, "x", None), TypeError),
        (lambda mg: mg.update_node("x", None), TypeError),
        (lambda mg: mg.add_edge("x", 1), TypeError),
    ],
    ids=["node", "nodes", "id", "negative-row", "huge-row", "str-row", "dst", "replacement", "add-dst"],
)
def test_arguments_are_checked_before_the_state(mg, call, error):
    mg.freeze()
    with pytest.raises(error):
        call(mg)


def test_text_signatures():
    cls = quivel.MutableWeftnet
    assert cls.add_edge.__text_signature__ == '($self, src, dst, *, edge_type=None, direction="out", attrs=None)'
    assert cls.update_edge.__text_signature__ == "($self, edge_row, src, dst)"
    assert cls.update_node.__text_signature__ == "($self, old_id, node)"
    assert quivel.Weftnet.into_mutable.__text_signature__ == "($self)"
    with pytest.raises(TypeError, match="No constructor defined for MutableWeftnet"):
        cls()


def test_into_mutable_leaves_the_graph_alone(graph, mg):
    before = edge_rows(graph)
    mg.delete_node("x")
    mg.add_node(one_node("w"))
    mg.add_edge("w", "z")
    mg.freeze()
    assert edge_rows(graph) == before
    assert node_ids(graph) == ["x", "y", "z"]


def test_add_edge_defaults_and_attributes(mg):
    mg.add_edge("y", "z")
    mg.add_edge("z", "y", edge_type="knows", direction="both", attrs={"weight": 0.5})
    rows = edge_rows(mg.freeze())
    assert rows[3] == {"_src": "y", "_dst": "z", "_type": "__delta__", "_direction": 0, "weight": None}
    assert rows[4] == {"_src": "z", "_dst": "y", "_type": "knows", "_direction": 2, "weight": 0.5}


@pytest.mark.parametrize(
    "attrs, error, message",
    [
        ({"_type": "x"}, ValueError, "edge attrs cannot override reserved column _type; use dedicated parameters instead"),
        ({1: 2.0}, TypeError, "edge attrs keys must be strings"),
        ([("weight", 1.0)], TypeError, r"edge attrs must be a dict\[str, scalar \| list\[scalar\]\]"),
        ({"colour": "red"}, KeyError, "edge attrs contains unknown column colour"),
        ({"weight": object()}, TypeError, None),
    ],
    ids=["reserved", "int-key", "pairs", "unknown", "unconvertible"],
)
def test_add_edge_attr_errors(mg, attrs, error, message):
    with pytest.raises(error, match=message):
        mg.add_edge("x", "y", attrs=attrs)
    assert len(edge_rows(mg.freeze())) == 3


@pytest.mark.parametrize(
    "src, dst, error, message",
    [("x", "nope", KeyError, "node not found: nope"), ("nope", "x", KeyError, "node not found: nope")],
)
def test_add_edge_needs_live_endpoints(mg, src, dst, error, message):
    with pytest.raises(error, match=message):
        mg.add_edge(src, dst)


@pytest.mark.parametrize("attrs", [None, {"score": None}], ids=["omitted", "none"])
def test_non_nullable_edge_column_must_be_given(attrs):
    mg = graph_with_edge_column(pa.field("score", pa.int64(), nullable=False), 3)
    with pytest.raises(ValueError, match="edge column score is non-nullable; provide it explicitly when adding an edge"):
        mg.add_edge("b", "a", attrs=attrs)
    mg.add_edge("b", "a", attrs={"score": 4})
    assert [row["score"] for row in edge_rows(mg.freeze())] == [3, 4]


def test_omitted_attribute_of_any_type_is_null():
    mg = graph_with_edge_column(pa.field("day", pa.date32()), pa.scalar(1, pa.date32()).as_py())
    mg.add_edge("b", "a")
    mg.add_edge("a", "a", attrs={"day": None})
    with pytest.raises(TypeError):
        mg.add_edge("a", "b", attrs={"day": "2024-01-01"})
    rows = edge_rows(mg.freeze())
    assert [(row["_src"], row["day"]) for row in rows[1:]] == [("b", None), ("a", None)]


def test_delete_and_update_edge(mg):
    mg.delete_edge(0)
    mg.delete_edge(0)
    with pytest.raises(KeyError, match="edge not found: 3"):
        mg.delete_edge(3)
    with pytest.raises(KeyError, match="edge not found: 0"):
        mg.update_edge(0, "x", "y")
    with pytest.raises(KeyError, match="node not found: nope"):
        mg.update_edge(0, "nope", "y")  # node checks come first, even on a deleted edge
    mg.update_edge(1, "y", "z")
    rows = edge_rows(mg.freeze())
    assert rows == [
        {"_src": "z", "_dst": "x", "_type": "knows", "_direction": 2, "weight": None},
        {"_src": "y", "_dst": "z", "_type": "likes", "_direction": 0, "weight": 2.5},
    ]


def test_node_edits(mg):
    mg.add_nodes_batch(quivel.NodeFrame.from_dict({"_id": ["v", "w"], "_label": [[], ["N"]]}))
    with pytest.raises(ValueError, match="duplicate node id: x"):
        mg.add_node(one_node("x"))
    with pytest.raises(ValueError, match="invalid config: add_node requires exactly one row"):
        mg.add_node(quivel.NodeFrame.from_dict({"_id": ["p", "q"], "_label": [[], []]}))
    with pytest.raises(KeyError, match="node not found: nope"):
        mg.delete_node("nope")
    with pytest.raises(KeyError, match="node not found: nope"):
        mg.update_node("nope", one_node("p"))
    with pytest.raises(ValueError, match="invalid config: update_node requires exactly one replacement row"):
        mg.update_node("x", quivel.NodeFrame.from_dict({"_id": ["p", "q"], "_label": [[], []]}))
    with pytest.raises(ValueError, match="duplicate node id: y"):
        mg.update_node("x", one_node("y"))
    mg.delete_node("v")
    frozen = mg.freeze()
    assert node_ids(frozen) == ["x", "y", "z", "w"]
    assert len(edge_rows(frozen)) == 3


def test_update_node_under_a_new_id_drops_its_edges(mg):
    mg.update_node("x", one_node("x2", ["P"]))
    frozen = mg.freeze()
    assert node_ids(frozen) == ["y", "z", "x2"]
    assert pairs(frozen) == []


def test_update_node_under_the_same_id_keeps_its_edges(mg):
    mg.update_node("x", one_node("x", ["R"]))
    frozen = mg.freeze()
    assert node_ids(frozen) == ["y", "z", "x"]
    assert frozen.nodes().to_pyarrow().column("_label").to_pylist()[-1] == ["R"]
    assert pairs(frozen) == [("x", "y"), ("x", "y"), ("z", "x")]


def test_deleted_node_added_again_has_no_edges(mg):
    mg.add_edge("y", "z")
    mg.delete_node("z")
    mg.add_node(one_node("z"))
    assert pairs(mg.freeze()) == [("x", "y"), ("x", "y")]


def test_many_added_edges_survive_compaction_and_freeze(mg):
    for index in range(1500):
        mg.add_edge("y" if index % 2 else "z", "x", attrs={"weight": float(index)})
    mg.compact()
    mg.add_edge("x", "z")
    rows = edge_rows(mg.freeze())
    assert len(rows) == 3 + 1500 + 1
    assert [row["weight"] for row in rows[3:-1]] == [float(index) for index in range(1500)]
    assert (rows[-1]["_src"], rows[-1]["_dst"]) == ("x", "z")


def test_a_call_cannot_reenter_the_object(mg):
    seen = []

    class Sneaky:
        def __float__(self):
            try:
                mg.freeze()
            except RuntimeError as error:
                seen.append(str(error))
            return 1.5

    mg.add_edge("x", "y", attrs={"weight": Sneaky()})
    assert seen == ["MutableWeftnet is already in use by another call"]
    assert repr(mg) == "MutableWeftnet(active)"
    assert edge_rows(mg.freeze())[-1]["weight"] == 1.5


def test_freeze_returns_a_new_graph_each_time_it_succeeds(graph):
    first = graph.into_mutable().freeze()
    assert isinstance(first, quivel.Weftnet)
    assert edge_rows(first) == edge_rows(graph)
    assert node_ids(first) == node_ids(graph)
