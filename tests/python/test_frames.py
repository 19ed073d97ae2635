"""NodeFrame, EdgeFrame and Weftnet: construction, counts, accessors and argument handling."""

import pytest

import quivel
from conftest import raises


def test_node_frame_counts(node_data):
    frame = quivel.NodeFrame.from_dict(node_data)
    assert len(frame) == frame.len() == frame.node_count() == 3
    assert frame.is_empty() is False
    assert bool(frame) is True
    assert frame.column_names() == ["_id", "_label", "age"]


def test_empty_frames_are_false(edge_data):
    nodes = quivel.NodeFrame.from_dict({"_label": [], "_id": []})
    edges = quivel.EdgeFrame.from_dict({key: [] for key in edge_data if key.startswith("_")})
    for frame in (nodes, edges):
        assert len(frame) == 0
        assert frame.is_empty() is True
        assert bool(frame) is False
    assert nodes.column_names() == ["_label", "_id"]
    assert edges.node_count() == 0
    assert edges.edge_types() == []


def test_edge_frame_counts(edge_data):
    edges = quivel.EdgeFrame.from_dict(edge_data)
    assert len(edges) == edges.len() == edges.edge_count() == 3
    assert edges.node_count() == 3
    assert sorted(edges.edge_types()) == ["knows", "likes"]
    assert edges.column_names() == ["_src", "_dst", "_type", "_direction", "weight"]


@pytest.mark.parametrize(
    "make, data, exception, message",
    [
        ("node", {"_id": ["a"]}, ValueError, "missing reserved column: _label"),
        ("node", {"_id": ["a", "a"], "_label": [[], []]}, ValueError, "duplicate node id: a"),
        ("node", {"_id": [None], "_label": [[]]}, TypeError, None),
        ("node", {"_id": ["a"], "_label": [[]], "_x": [1]}, ValueError,
         "reserved column name is not allowed for user data: _x"),
        ("edge", {"_src": ["a"], "_dst": ["b"], "_type": ["t"]}, ValueError, "missing reserved column: _direction"),
        ("edge", {"_src": ["a"], "_dst": ["b"], "_type": ["t"], "_direction": [4]}, ValueError,
         "invalid direction value: 4"),
    ],
    ids=["missing-label", "duplicate-id", "null-id", "underscore-user-column", "missing-direction", "direction-4"],
)
def test_table_rules_apply_after_conversion(make, data, exception, message):
    cls = quivel.NodeFrame if make == "node" else quivel.EdgeFrame
    error = raises(exception, lambda: cls.from_dict(data))
    if message is not None:
        assert error.args == (message,)


def test_graph_and_from_dicts_build_the_same_graph(node_data, edge_data):
    for g in (quivel.graph(nodes=node_data, edges=edge_data), quivel.Weftnet.from_dicts(node_data, edge_data),
              quivel.Weftnet.from_dicts(nodes=node_data, edges=edge_data)):
        assert (g.node_count(), g.edge_count()) == (3, 3)
        assert g.nodes().to_arrow().equals(quivel.NodeFrame.from_dict(node_data).to_arrow())
        assert g.edges().to_arrow().equals(quivel.EdgeFrame.from_dict(edge_data).to_arrow())


def test_from_frames_joins_frames(node_data, edge_data):
    nodes = quivel.NodeFrame.from_dict(node_data)
    edges = quivel.EdgeFrame.from_dict(edge_data)
    g = quivel.Weftnet.from_frames(nodes, edges)
    assert (g.node_count(), g.edge_count()) == (3, 3)
    assert g.edges().node_count() == 3
    assert g.nodes().column_names() == nodes.column_names()
    # The inputs are untouched and still usable.
    assert len(nodes) == 3 and len(edges) == 3


def test_dangling_edge_names_both_endpoints(node_data):
    dangling = {"_src": ["x", "x"], "_dst": ["y", "nobody"], "_type": ["t", "t"], "_direction": [0, 0]}
    with pytest.raises(ValueError) as raised:
        quivel.graph(nodes=node_data, edges=dangling)
    assert raised.value.args == ("dangling edge: x -> nobody",)
    with pytest.raises(ValueError, match="dangling edge: x -> nobody"):
        quivel.Weftnet.from_frames(quivel.NodeFrame.from_dict(node_data), quivel.EdgeFrame.from_dict(dangling))


@pytest.mark.parametrize(
    "node_ids, edges, density",
    [
        ([], [], 0.0),
        (["a"], [("a", "a")], 0.0),
        (["a", "b"], [("a", "b")] * 3, 1.5),
        (["a", "b", "c"], [("a", "b"), ("b", "c")], 2 / 6),
    ],
    ids=["no-nodes", "one-node", "parallel-edges", "path"],
)
def test_density(node_ids, edges, density):
    g = quivel.graph(
        nodes={"_id": node_ids, "_label": [[] for _ in node_ids]},
        edges={"_src": [s for s, _ in edges], "_dst": [d for _, d in edges], "_type": ["t"] * len(edges),
               "_direction": [0] * len(edges)},
    )
    assert g.density() == pytest.approx(density)
    assert type(g.density()) is float


def test_edges_of_a_graph_number_only_endpoints(node_data):
    g = quivel.graph(nodes={"_id": ["a", "b", "lonely"], "_label": [[], [], []]},
                     edges={"_src": ["a"], "_dst": ["b"], "_type": ["t"], "_direction": [0]})
    assert g.node_count() == 3
    assert g.edges().node_count() == 2


@pytest.mark.parametrize(
    "call, exception, fragment",
    [
        (lambda n, e: quivel.graph({}, {}), TypeError, "positional"),
        (lambda n, e: quivel.graph(nodes={}), TypeError, "'edges'"),
        (lambda n, e: quivel.graph(nodes={}, edges={}, extra=1), TypeError, "'extra'"),
        (lambda n, e: quivel.Weftnet.from_frames(n, n), TypeError, "'edges'"),
        (lambda n, e: quivel.Weftnet.from_frames(e, e), TypeError, "'nodes'"),
        (lambda n, e: quivel.Weftnet.from_frames({}, e), TypeError, "'nodes'"),
        (lambda n, e: quivel.NodeFrame.from_dict(), TypeError, "'data'"),
        (lambda n, e: n.len(1), TypeError, "takes no arguments"),
        (lambda n, e: e.edge_count(x=1), TypeError, "'x'"),
    ],
    ids=["graph-positional", "graph-missing-edges", "graph-unknown-keyword", "from-frames-nodes-as-edges",
         "from-frames-edges-as-nodes", "from-frames-dict", "from-dict-no-data", "len-with-argument",
         "count-with-keyword"],
)
def test_hostile_arguments(node_data, edge_data, call, exception, fragment):
    nodes = quivel.NodeFrame.from_dict(node_data)
    edges = quivel.EdgeFrame.from_dict(edge_data)
    assert fragment in str(raises(exception, lambda: call(nodes, edges)))


@pytest.mark.parametrize("cls", [quivel.NodeFrame, quivel.EdgeFrame, quivel.Weftnet], ids=lambda c: c.__name__)
def test_classes_are_final_and_have_no_constructor(cls):
    assert cls.__module__ == "quivel"
    with pytest.raises(TypeError) as raised:
        cls()
    assert raised.value.args == (f"No constructor defined for {cls.__name__}",)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_instances_have_no_dict(graph):
    for obj in (graph, graph.nodes(), graph.edges()):
        with pytest.raises(AttributeError):
            obj.anything = 1


@pytest.mark.parametrize(
    "function, signature",
    [
        (quivel.graph, "($module, *, nodes, edges)"),
        (quivel.NodeFrame.from_dict, "($cls, data)"),
        (quivel.NodeFrame.from_arrow, "($cls, batch)"),
        (quivel.EdgeFrame.from_dict, "($cls, data)"),
        (quivel.EdgeFrame.from_arrow, "($cls, batch)"),
        (quivel.Weftnet.from_dicts, "($cls, nodes, edges)"),
        (quivel.Weftnet.from_frames, "($cls, nodes, edges)"),
        (quivel.NodeFrame.column_names, "($self)"),
        (quivel.Weftnet.nodes, "($self)"),
    ],
    ids=lambda value: getattr(value, "__qualname__", value),
)
def test_text_signatures(function, signature):
    assert function.__text_signature__ == signature


def test_graph_is_a_module_function():
    import _quivel

    assert quivel.graph.__module__ == "_quivel"
    assert quivel.graph.__name__ == "graph"
    names = _quivel.__all__
    assert names.index("NodeFrame") < names.index("EdgeFrame") < names.index("Weftnet")
    assert names.index("Weftnet") == names.index("NodeFrame") + 2
