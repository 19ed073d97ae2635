import pytest

import quivel
from conftest import raises

ELLIPSIS = "\u2026"


def test_node_frame_head_sorted_descending(nodes):
    assert nodes.head(2, sort_by="age", descending=True) == (
        "NodeFrame(rows=3, columns=3, order=SortedDesc)\n"
        "_id _label age \n"
        "--- ------ --- \n"
        "z   []     41  \n"
        "x   [P]    30  \n"
        "... 1 rows omitted ...\n"
    )


def test_edge_frame_tail_and_repr(edges):
    assert edges.tail(1) == (
        "EdgeFrame(rows=3, columns=5, nodes=3, order=Stable)\n"
        "_src _dst _type _direction weight \n"
        "---- ---- ----- ---------- ------ \n"
        "... 2 rows omitted ...\n"
        "z    x    knows 2          -      \n"
    )
    assert repr(edges) == edges.head(10, width=100)


def test_preview_width_and_zero_rows(nodes):
    text = nodes.head(0, width=10)
    assert text.splitlines()[1] == f"_id _la{ELLIPSIS} age "
    assert len(text.splitlines()) == 5  # title, header, rule, one row, omission line


def test_long_cells_are_not_limited():
    frame = quivel.NodeFrame.from_dict({"_id": ["x" * 70000], "_label": [[]]})
    assert ("x" * 70000 + " []     \n") in frame.head()


@pytest.mark.parametrize(
    "call, exception, message",
    [
        (lambda f: f.head(sort_by="missing"), KeyError, "'column not found: missing'"),
        (lambda f: f.glimpse(sort_by="missing"), KeyError, "'column not found: missing'"),
        (lambda f: f.describe("Types"), ValueError,
         "unsupported describe mode: Types; expected one of: all, types, attrs, structure"),
        (lambda f: f.describe(""), ValueError,
         "unsupported describe mode: ; expected one of: all, types, attrs, structure"),
        (lambda f: f.head(-1), OverflowError, None),
        (lambda f: f.head(width=-1), OverflowError, None),
        (lambda f: f.head(descending=1), TypeError, None),
        (lambda f: f.head(1, 2), TypeError, None),
    ],
    ids=["head-key", "glimpse-key", "mode-case", "mode-empty", "negative-n", "negative-width", "int-bool",
         "sort-positional"],
)
def test_frame_text_errors(nodes, call, exception, message):
    error = raises(exception, lambda: call(nodes))
    if message is not None:
        assert str(error) == message


def test_frame_reports(nodes, edges):
    assert nodes.info() == (
        "NodeFrame info\n  rows: 3\n  columns: 3\n  reserved columns: _id, _label\n  labels: P, Q\n"
        "  user columns: age\n"
    )
    assert edges.info().splitlines()[4] == "  edge types: knows, likes"
    assert nodes.schema().splitlines()[3] == "  age            Int64                    nullable user"
    assert nodes.glimpse(0) == (
        "NodeFrame glimpse (rows sampled: 1)\n"
        "  _id          Utf8               x\n"
        "  _label       List<Utf8>         [P]\n"
        "  age          Int64              30\n"
    )
    assert edges.describe("structure") == (
        "Structure\n  rows: 3\n  columns: 5\n  unique node ids: 3\n  edge type count: 2\n"
    )
    assert edges.describe() == "\n".join(edges.describe(mode) for mode in ("types", "attrs", "structure"))


def test_text_signatures():
    for cls in (quivel.NodeFrame, quivel.EdgeFrame):
        assert cls.head.__text_signature__ == "($self, n=5, *, sort_by=None, descending=False, width=None)"
        assert cls.glimpse.__text_signature__ == "($self, n=3, *, sort_by=None, descending=False, width=None)"
        assert cls.info.__text_signature__ == "($self)"
        assert cls.describe.__text_signature__ == '($self, mode="all")'


def test_graph_repr_and_previews(graph):
    assert repr(graph) == (
        "Weftnet(rows=3, nodes=3, edges=3, isolated=0, order=StableDerived)\n"
        "#  kind src rel   dst src_type dst_type attrs              \n"
        "-- ---- --- ----- --- -------- -------- ------------------ \n"
        "0  EDGE x   knows y   P        P+1      weight=1.0, age=30 \n"
        "1  EDGE x   likes y   P        P+1      weight=2.5, age=30 \n"
        "2  EDGE z   knows x   -        P        age=41             \n"
    )
    assert graph.tail(1, sort_by="rel", attrs=["age"]) == (
        "Weftnet(rows=3, nodes=3, edges=3, isolated=0, order=Sorted)\n"
        "#  kind src rel   dst src_type dst_type age    attrs        \n"
        "-- ---- --- ----- --- -------- -------- ------ ------------ \n"
        "... 2 rows omitted ...\n"
        "1  EDGE x   likes y   P        P+1      30     weight=2.5   \n"
    )
    assert graph.head(0).count("\n") == 5


def test_graph_reports(graph):
    assert graph.info() == (
        "Graph info\n  nodes: 3\n  edges: 3\n  isolated nodes: 0\n  directedness: directed\n  self loops: 0\n"
        "  multi-edge keys: 0\n  schema: observed\n\n"
        "Node labels: P, Q\nEdge types: knows, likes\nNode attrs: age\nEdge attrs: weight\n"
    )
    assert graph.schema().startswith("Schema (observed)\nNode labels: P, Q\nEdge types: knows, likes\n\nNode fields\n")
    assert graph.glimpse(1).splitlines()[8] == "  weight       Float64            1.0"
    assert graph.describe("structure") == (
        "Structure\n  density: 0.5000\n  average out-degree: 1.00\n  average in-degree: 1.00\n"
        "  median degree: 2.00\n  max degree: 3\n  connected components: 1\n  largest component share: 100.00%\n"
    )
    assert graph.describe() == "\n".join(graph.describe(mode) for mode in ("types", "attrs", "structure"))


def test_graph_two_decimals_round_like_python():
    graph = quivel.graph(
        nodes={"_id": list("abcdefgh"), "_label": [[]] * 8},
        edges={"_src": ["a"], "_dst": ["b"], "_type": ["t"], "_direction": [0]},
    )
    assert f"  average out-degree: {format(1 / 8, '.2f')}\n" in graph.describe("structure")
    assert format(1 / 8, ".2f") == "0.12"


@pytest.mark.parametrize(
    "call, exception, message",
    [
        (lambda g: g.describe("All"), ValueError,
         "unsupported describe mode: All; expected one of: all, types, attrs, structure"),
        (lambda g: g.describe("attr"), ValueError,
         "unsupported describe mode: attr; expected one of: all, types, attrs, structure"),
        (lambda g: g.head(attrs="age"), TypeError, None),
        (lambda g: g.head(expand_attrs=1), TypeError, None),
        (lambda g: g.glimpse(width=-1), OverflowError, None),
    ],
    ids=["mode-case", "mode-prefix", "attrs-str", "int-bool", "negative-width"],
)
def test_graph_text_errors(graph, call, exception, message):
    error = raises(exception, lambda: call(graph))
    if message is not None:
        assert str(error) == message


def test_graph_text_signatures():
    assert quivel.Weftnet.head.__text_signature__ == (
        "($self, n=5, *, sort_by=None, expand_attrs=False, attrs=None, width=None)"
    )
    assert quivel.Weftnet.glimpse.__text_signature__ == (
        "($self, n=3, *, sort_by=None, expand_attrs=True, attrs=None, width=None)"
    )
    assert quivel.Weftnet.info.__text_signature__ == "($self)"
    assert quivel.Weftnet.schema.__text_signature__ == "($self)"


def test_cell_texts_of_every_value_type():
    import datetime

    import pyarrow as pa

    batch = pa.record_batch({
        "_id": ["a", "b"],
        "_label": pa.array([["X"], []], pa.list_(pa.string())),
        "d": pa.array([datetime.date(2024, 1, 31), None]),
        "t": pa.array([datetime.datetime(2024, 1, 31, 12, 30, 5, 250000), None], pa.timestamp("ms")),
        "f": [1.0, float("nan")],
        "b": [True, None],
        "l": pa.array([[1, None], None], pa.list_(pa.int64())),
        "s": ["x\ny", "\u00e9"],
        "u8": pa.array([10, 9], pa.uint8()),
    })
    frame = quivel.NodeFrame.from_arrow(batch)
    assert frame.head(sort_by="u8") == (
        "NodeFrame(rows=2, columns=9, order=SortedAsc)\n"
        "_id _label d          t                       f   b    l         s    u8 \n"
        "--- ------ ---------- ----------------------- --- ---- --------- ---- -- \n"
        "a   [X]    2024-01-31 2024-01-31T12:30:05.250 1.0 true [1, null] x\\ny 10 \n"
        "b   []     -          -                       NaN -    -         \u00e9    9  \n"
    )
