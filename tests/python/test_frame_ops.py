"""Table operations of NodeFrame and EdgeFrame: selection, concatenation, id set operations, type
filters, by-id queries of edge tables and pairing frames into graphs."""

import pyarrow as pa
import pytest

import quivel
from conftest import raises


def ids(frame):
    return frame.to_arrow().column("_id").to_pylist()


# --- select ---------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "columns, expected",
    [
        ([], ["_id", "_label"]),
        (["_id", "_label"], ["_id", "_label"]),
        (["age", "age"], ["_id", "_label", "age"]),
        (("age", "_label"), ["_id", "_label", "age"]),
    ],
    ids=["nothing", "reserved-only", "repeat", "tuple-with-reserved"],
)
def test_node_select_keeps_reserved_columns_first(nodes, columns, expected):
    selected = nodes.select(columns)
    assert selected.column_names() == expected
    assert ids(selected) == ["x", "y", "z"]
    assert nodes.column_names() == ["_id", "_label", "age"]


def test_node_select_puts_reserved_columns_first_whatever_the_batch_order():
    frame = quivel.NodeFrame.from_dict({"b": [1], "_label": [[]], "a": ["v"], "_id": ["n"]})
    assert frame.select(["a", "b"]).column_names() == ["_id", "_label", "a", "b"]
    assert frame.select(["a"]).to_arrow().column("a").to_pylist() == ["v"]


@pytest.mark.parametrize(
    "columns, expected",
    [
        ([], ["_src", "_dst", "_type", "_direction"]),
        (["weight", "_type", "weight"], ["_src", "_dst", "_type", "_direction", "weight"]),
    ],
    ids=["nothing", "repeat-and-reserved"],
)
def test_edge_select(edges, columns, expected):
    selected = edges.select(columns)
    assert selected.column_names() == expected
    assert selected.out_neighbors("x") == ["y", "y"]


@pytest.mark.parametrize(
    "columns, exception, message",
    [
        (["nope", "other"], KeyError, "column not found: nope"),
        ("age", TypeError, None),
        ([1], TypeError, None),
        (None, TypeError, None),
    ],
    ids=["unknown-column-first-in-request-order", "single-str", "int-item", "none"],
)
@pytest.mark.parametrize("kind", ["nodes", "edges"])
def test_select_refusals(nodes, edges, kind, columns, exception, message):
    frame = nodes if kind == "nodes" else edges
    error = raises(exception, lambda: frame.select(columns))
    if message is not None:
        assert error.args == (message,)
    else:
        assert "'columns'" in str(error)


# --- concat ---------------------------------------------------------------------------------


def test_concat_of_one_frame_is_that_frame(nodes):
    assert quivel.NodeFrame.concat([nodes]).to_arrow().equals(nodes.to_arrow())


def test_concat_of_two_halves_rebuilds_the_whole(nodes):
    halves = [nodes.filter([True, False, False]), nodes.filter([False, True, True])]
    for frames in (halves, tuple(halves)):
        joined = quivel.NodeFrame.concat(frames)
        assert joined.to_arrow().to_pylist() == nodes.to_arrow().to_pylist()
    assert ids(quivel.NodeFrame.concat(frames=halves[::-1])) == ["y", "z", "x"]


def test_concat_fills_missing_columns_with_nulls():
    left = quivel.NodeFrame.from_dict({"_id": ["a"], "_label": [[]], "age": [1]})
    right = quivel.NodeFrame.from_dict({"_label": [["L"]], "_id": ["b"], "name": ["bee"]})
    joined = quivel.NodeFrame.concat([left, right])
    assert joined.column_names() == ["_id", "_label", "age", "name"]
    assert joined.to_arrow().to_pydict() == {
        "_id": ["a", "b"], "_label": [[], ["L"]], "age": [1, None], "name": [None, "bee"]}


def test_concat_of_empty_frames(nodes):
    empty = nodes.filter([False] * 3)
    joined = quivel.NodeFrame.concat([empty, empty])
    assert len(joined) == 0
    assert joined.column_names() == nodes.column_names()


@pytest.mark.parametrize(
    "frames, exception, message",
    [
        (lambda n: [], ValueError, "invalid config: concat requires at least one frame"),
        (lambda n: [n, n], ValueError, "duplicate node id: x"),
        (lambda n: [n, quivel.NodeFrame.from_dict({"_id": ["q"], "_label": [[]], "age": ["old"]})], TypeError,
         "type mismatch: column 'age': type Utf8 is incompatible with Int64"),
        (lambda n: n, TypeError, None),
        (lambda n: "frames", TypeError, None),
        (lambda n: [n, {}], TypeError, None),
        (lambda n: (f for f in [n]), TypeError, None),
        (lambda n: [n.with_edges(quivel.EdgeFrame.from_dict(
            {"_src": [], "_dst": [], "_type": [], "_direction": []}))], TypeError, None),
    ],
    ids=["empty", "duplicate-id", "type-clash", "frame-not-sequence", "str", "dict-item", "generator", "graph-item"],
)
def test_concat_refusals(nodes, frames, exception, message):
    error = raises(exception, lambda: quivel.NodeFrame.concat(frames(nodes)))
    if message is not None:
        assert error.args == (message,)
    else:
        assert "'frames'" in str(error)


def test_concat_is_a_class_method_with_its_docstring():
    assert quivel.NodeFrame.concat.__text_signature__ == "($cls, frames)"
    assert quivel.NodeFrame.concat.__doc__ == (
        "Concatenate multiple `NodeFrame`s into one (union of rows, schemas must be compatible).")


# --- intersect and difference -----------------------------------------------------------------


@pytest.mark.parametrize(
    "mask, intersect, difference",
    [
        ([True, True, True], ["x", "y", "z"], []),
        ([False, False, False], [], ["x", "y", "z"]),
        ([False, True, True], ["y", "z"], ["x"]),
    ],
    ids=["itself", "empty-other", "part"],
)
def test_set_operations_keep_receiver_order(nodes, mask, intersect, difference):
    other = nodes.filter(mask)
    assert ids(nodes.intersect(other)) == intersect
    assert ids(nodes.difference(other=other)) == difference
    assert nodes.difference(other).column_names() == nodes.column_names()


def test_intersect_with_itself_equals_it(nodes):
    assert nodes.intersect(nodes).to_arrow().equals(nodes.to_arrow())


def test_set_operations_follow_receiver_order_not_other_order(nodes):
    other = quivel.NodeFrame.concat([nodes.filter([False, False, True]), nodes.filter([True, False, False])])
    assert ids(nodes.intersect(other)) == ["x", "z"]
    assert ids(other.intersect(nodes)) == ["z", "x"]


@pytest.mark.parametrize("operation", ["intersect", "difference"])
def test_set_operations_need_identical_schemas(nodes, operation):
    error = raises(ValueError, lambda: getattr(nodes, operation)(nodes.select([])))
    assert error.args == (
        f'schema mismatch: {operation} requires identical schemas; left columns: ["_id", "_label", "age"], '
        'right columns: ["_id", "_label"]',)


@pytest.mark.parametrize("operation", ["intersect", "difference"])
@pytest.mark.parametrize("other", [None, "x", {}], ids=["none", "str", "dict"])
def test_set_operations_refuse_other_objects(nodes, edges, operation, other):
    for value in (other, edges):
        error = raises(TypeError, lambda: getattr(nodes, operation)(value))
        assert "'other'" in str(error)


def test_set_operation_docstrings():
    assert quivel.NodeFrame.intersect.__doc__ == "Return rows whose `_id` appears in *both* `self` and `other`."
    assert quivel.NodeFrame.difference.__doc__ == "Return rows whose `_id` is in `self` but **not** in `other`."


# --- edge type filters ------------------------------------------------------------------------


@pytest.mark.parametrize(
    "call, rows",
    [
        (lambda e: e.filter_by_type("knows"), [0, 2]),
        (lambda e: e.filter_by_type("likes"), [1]),
        (lambda e: e.filter_by_type("absent"), []),
        (lambda e: e.filter_by_types(["likes", "knows"]), [0, 1, 2]),
        (lambda e: e.filter_by_types(("likes", "likes", "absent")), [1]),
        (lambda e: e.filter_by_types([]), []),
    ],
    ids=["knows", "likes", "absent-type", "both-types-in-row-order", "repeat-and-absent", "no-types"],
)
def test_type_filters(edges, call, rows):
    kept = call(edges)
    assert kept.column_names() == edges.column_names()
    assert kept.to_arrow().to_pylist() == [edges.to_arrow().to_pylist()[row] for row in rows]
    assert kept.edge_count() == len(rows)


def test_type_filter_renumbers_endpoints(edges):
    likes = edges.filter_by_type("likes")
    assert likes.node_count() == 2
    assert likes.out_neighbors("x") == ["y"]
    with pytest.raises(KeyError):
        likes.out_degree("z")


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda e: e.filter_by_type(["knows"]), "'edge_type'"),
        (lambda e: e.filter_by_type(None), "'edge_type'"),
        (lambda e: e.filter_by_types("knows"), "'edge_types'"),
        (lambda e: e.filter_by_types([b"knows"]), "'edge_types'"),
    ],
    ids=["list-for-one-type", "none-type", "str-for-types", "bytes-item"],
)
def test_type_filter_refusals(edges, call, name):
    assert name in str(raises(TypeError, lambda: call(edges)))


# --- by-id queries of edge tables ---------------------------------------------------------------


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda e: e.out_neighbors("x"), ["y", "y"]),
        (lambda e: e.in_neighbors("x"), ["z"]),
        (lambda e: e.neighbors("x"), ["y", "y"]),
        (lambda e: e.neighbors("x", "in"), ["z"]),
        (lambda e: e.neighbors("x", direction="both"), ["y", "z"]),
        (lambda e: e.neighbors("x", "none"), ["y", "z"]),
        (lambda e: e.out_neighbors("z"), ["x"]),
        (lambda e: e.in_neighbors("z"), []),
        (lambda e: e.in_neighbors("y"), ["x", "x"]),
        (lambda e: e.neighbors("y", "both"), ["x"]),
        (lambda e: e.out_degree("x"), 2),
        (lambda e: e.in_degree("x"), 1),
        (lambda e: e.in_degree("y"), 2),
        (lambda e: e.out_degree("y"), 0),
    ],
    ids=["out-parallel", "in", "default-out", "in-word", "both", "none", "out-z", "in-z-empty", "in-parallel",
         "both-once", "out-degree", "in-degree", "in-degree-parallel", "out-degree-sink"],
)
def test_edge_frame_by_id_queries(edges, call, expected):
    assert call(edges) == expected


def test_edge_frame_self_loop_counts_on_both_sides():
    loop = quivel.EdgeFrame.from_dict({"_src": ["a", "a"], "_dst": ["a", "b"], "_type": ["t", "t"], "_direction": [0, 0]})
    assert loop.out_neighbors("a") == ["a", "b"]
    assert loop.in_neighbors("a") == ["a"]
    assert loop.neighbors("a", "both") == ["a", "b"]
    assert (loop.out_degree("a"), loop.in_degree("a")) == (2, 1)


def test_neighbors_follow_first_appearance_numbering():
    edges = quivel.EdgeFrame.from_dict(
        {"_src": ["c", "a", "a", "a"], "_dst": ["a", "d", "b", "c"], "_type": ["t"] * 4, "_direction": [0] * 4})
    # Numbering: c 0, a 1, d 2, b 3; neighbours follow it, not the rows or the alphabet.
    assert edges.out_neighbors("a") == ["c", "d", "b"]
    assert edges.neighbors("a", "both") == ["c", "d", "b"]


@pytest.mark.parametrize(
    "call, exception, message",
    [
        (lambda e: e.out_neighbors("w"), KeyError, "node not found: w"),
        (lambda e: e.in_neighbors("w"), KeyError, "node not found: w"),
        (lambda e: e.neighbors("w"), KeyError, "node not found: w"),
        (lambda e: e.out_degree("w"), KeyError, "node not found: w"),
        (lambda e: e.in_degree(""), KeyError, "node not found: "),
        (lambda e: e.neighbors("w", "OUT"), KeyError, "node not found: w"),
        (lambda e: e.neighbors("x", "OUT"), ValueError,
         "invalid direction: OUT; expected one of: out, in, both, none"),
        (lambda e: e.neighbors("x", "Both"), ValueError,
         "invalid direction: Both; expected one of: out, in, both, none"),
        (lambda e: e.filter([True, True, False]).in_degree("z"), KeyError, "node not found: z"),
    ],
    ids=["out", "in", "neighbors", "out-degree", "empty-id", "unknown-id-before-direction", "upper-case",
         "capitalised", "filtered-away"],
)
def test_edge_frame_by_id_refusals(edges, call, exception, message):
    assert raises(exception, lambda: call(edges)).args == (message,)


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda e: e.out_neighbors(1), "'node_id'"),
        (lambda e: e.in_degree(None), "'node_id'"),
        (lambda e: e.neighbors("w", 0), "'direction'"),
        (lambda e: e.neighbors("x", None), "'direction'"),
        (lambda e: e.neighbors(), "'node_id'"),
        (lambda e: e.neighbors("x", "out", "extra"), "positional"),
    ],
    ids=["int-id", "none-id", "int-direction-before-lookup", "none-direction", "missing-id", "too-many"],
)
def test_edge_frame_by_id_argument_errors(edges, call, name):
    assert name in str(raises(TypeError, lambda: call(edges)))


def test_empty_edge_frame_knows_no_node():
    empty = quivel.EdgeFrame.from_dict({"_src": [], "_dst": [], "_type": [], "_direction": []})
    assert raises(KeyError, lambda: empty.neighbors("a", "both")).args == ("node not found: a",)


# --- pairing frames into graphs -----------------------------------------------------------------


def test_with_edges_and_with_nodes_build_the_same_graph(nodes, edges):
    for g in (nodes.with_edges(edges), edges.with_nodes(nodes=nodes), nodes.with_edges(edges=edges)):
        assert type(g) is quivel.Weftnet
        assert (g.node_count(), g.edge_count()) == (3, 3)
        assert g.nodes().to_arrow().equals(nodes.to_arrow())
        assert g.edges().to_arrow().equals(edges.to_arrow())
        assert g.out_neighbors("x") == ["y", "y"]


def test_pairing_refuses_dangling_edges(nodes):
    dangling = quivel.EdgeFrame.from_dict({"_src": ["x", "ghost"], "_dst": ["y", "x"], "_type": ["t", "t"],
                                           "_direction": [0, 0]})
    for call in (lambda: nodes.with_edges(dangling), lambda: dangling.with_nodes(nodes)):
        assert raises(ValueError, call).args == ("dangling edge: ghost -> x",)


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda n, e: n.with_edges(n), "'edges'"),
        (lambda n, e: n.with_edges({}), "'edges'"),
        (lambda n, e: e.with_nodes(e), "'nodes'"),
        (lambda n, e: e.with_nodes(None), "'nodes'"),
    ],
    ids=["nodes-as-edges", "dict-as-edges", "edges-as-nodes", "none-as-nodes"],
)
def test_pairing_refuses_other_classes(nodes, edges, call, name):
    assert name in str(raises(TypeError, lambda: call(nodes, edges)))


# --- signatures and immutability -----------------------------------------------------------------


@pytest.mark.parametrize(
    "method, signature",
    [
        (quivel.NodeFrame.select, "($self, columns)"),
        (quivel.NodeFrame.intersect, "($self, other)"),
        (quivel.NodeFrame.difference, "($self, other)"),
        (quivel.NodeFrame.with_edges, "($self, edges)"),
        (quivel.EdgeFrame.select, "($self, columns)"),
        (quivel.EdgeFrame.filter_by_type, "($self, edge_type)"),
        (quivel.EdgeFrame.filter_by_types, "($self, edge_types)"),
        (quivel.EdgeFrame.out_neighbors, "($self, node_id)"),
        (quivel.EdgeFrame.in_neighbors, "($self, node_id)"),
        (quivel.EdgeFrame.neighbors, '($self, node_id, direction="out")'),
        (quivel.EdgeFrame.out_degree, "($self, node_id)"),
        (quivel.EdgeFrame.in_degree, "($self, node_id)"),
        (quivel.EdgeFrame.with_nodes, "($self, nodes)"),
    ],
    ids=lambda value: getattr(value, "__qualname__", value),
)
def test_text_signatures(method, signature):
    assert method.__text_signature__ == signature


def test_operations_leave_their_receivers_unchanged(nodes, edges):
    node_batch, edge_batch = nodes.to_arrow(), edges.to_arrow()
    nodes.select([]), nodes.difference(nodes), quivel.NodeFrame.concat([nodes]), nodes.with_edges(edges)
    edges.select([]), edges.filter_by_types([]), edges.in_neighbors("x")
    assert nodes.to_arrow().equals(node_batch) and edges.to_arrow().equals(edge_batch)
    assert edges.out_neighbors("x") == ["y", "y"]


def test_results_share_buffers(nodes):
    selected = nodes.select(["age"])
    before = pa.total_allocated_bytes()
    assert selected.to_arrow().column("age").buffers()[1].address == nodes.to_arrow().column("age").buffers()[1].address
    assert pa.total_allocated_bytes() == before
