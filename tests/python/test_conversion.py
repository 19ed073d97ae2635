"""Python mappings of column lists to Arrow columns: type inference, reserved columns, refusals."""

import sys

import pyarrow as pa
import pytest

import quivel
from conftest import raises

STEP8 = "expected an Expr or a supported literal (None, bool, int, float, str, homogeneous list)"
HOMOGENEOUS = "list literals must be homogeneous to lower into ScalarValue::List"


def user_column(values):
    """The Arrow field and values of user column `c` in a node table built from `values`."""
    ids = [f"n{i}" for i in range(len(values))]
    batch = quivel.NodeFrame.from_dict({"_id": ids, "_label": [[] for _ in ids], "c": values}).to_arrow()
    return batch.schema.field("c"), batch.column("c").to_pylist()


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class RaisingIndex:
    def __index__(self):
        raise RuntimeError("no index")


class RaisingFloat:
    def __float__(self):
        raise RuntimeError("no float")


@pytest.mark.parametrize(
    "values, arrow_type, nullable, stored",
    [
        ([1, 2], pa.int64(), False, [1, 2]),
        ([2.5, 1], pa.float64(), False, [2.5, 1.0]),
        ([None, True], pa.bool_(), True, [None, True]),
        (["x", None], pa.string(), True, ["x", None]),
        ((3, 4), pa.int64(), False, [3, 4]),
        ([2**63, 1], pa.float64(), False, [2.0**63, 1.0]),
        ([Index(5), 6], pa.int64(), False, [5, 6]),
        ([True, False], pa.bool_(), False, [True, False]),
        ([[2.5], [1]], pa.list_(pa.float64()), False, [[2.5], [1.0]]),
        ([["a"], []], pa.list_(pa.string()), False, [["a"], []]),
        ([(1, 2), [3]], pa.list_(pa.int64()), False, [[1, 2], [3]]),
        ([[1], [None], None], pa.list_(pa.int64()), True, [[1], [None], None]),
        ([[True], [None, None]], pa.list_(pa.bool_()), True, [[True], [None, None]]),
    ],
    ids=["int", "float-first-takes-ints", "nullable-bool", "nullable-str", "tuple-column", "int-beyond-64-bits",
         "dunder-index", "bool-not-int", "list-float", "list-str-empty-later", "tuple-cell", "null-element",
         "all-null-element-list"],
)
def test_type_inference_from_first_non_null_value(values, arrow_type, nullable, stored):
    field, column = user_column(values)
    assert field.type == arrow_type
    assert field.nullable is nullable
    assert field.metadata is None
    assert column == stored


@pytest.mark.parametrize(
    "values, message",
    [
        ([1, 2.5], "expected int column, found Float(2.5)"),
        ([1, True], "expected int column, found Bool(true)"),
        ([True, 1], "expected bool column, found Int(1)"),
        (["x", 1], "expected string column, found Int(1)"),
        ([1.5, "a"], 'expected float column, found String("a")'),
        (["a", [1]], "expected string column, found List([Int(1)])"),
        ([[1], 2], "expected list column, found Int(2)"),
        ([[1], [2.5]], "expected list[int] column, found Float(2.5)"),
        ([[True], [1]], "expected list[bool] column, found Int(1)"),
        ([[1.5], ["a"]], 'expected list[float] column, found String("a")'),
        ([["a"], [1]], "expected list[string] column, found Int(1)"),
        ([None, None], "cannot infer type for empty/null-only column c"),
        ([], "cannot infer type for empty/null-only column c"),
        ([[], ["a"]], "cannot infer inner list type for column c"),
        ([[None], [1]], "cannot infer inner list type for column c"),
        ([[[1]]], "column c uses an unsupported nested list shape"),
        ([[1, "a"]], HOMOGENEOUS),
        ([[1, None]], HOMOGENEOUS),
        ([[1, 2.5]], HOMOGENEOUS),
        ([{"a": 1}], STEP8),
        ([{1}], STEP8),
        ([b"x"], STEP8),
        ([10**400], STEP8),
        ([RaisingIndex()], STEP8),
        ([RaisingFloat()], STEP8),
        (["\ud800"], STEP8),
    ],
    ids=lambda value: repr(value)[:40],
)
def test_column_refusals_are_type_errors(values, message):
    with pytest.raises(TypeError) as raised:
        quivel.NodeFrame.from_dict({"c": values})
    assert raised.value.args == (message,)


def test_lists_of_differing_lists_pass_homogeneity_then_fail_as_nested_shape():
    with pytest.raises(TypeError, match="unsupported nested list shape"):
        quivel.NodeFrame.from_dict({"c": [[[1], ["a"]]]})


@pytest.mark.parametrize(
    "mapping, exception, message",
    [
        (3, TypeError, "expected a dict[str, list] column mapping"),
        ([("c", [1])], TypeError, "expected a dict[str, list] column mapping"),
        ({1: [1]}, TypeError, "column mapping keys must be strings"),
        ({"c": "ab"}, TypeError, "column c must be a list or tuple"),
        ({"c": range(3)}, TypeError, "column c must be a list or tuple"),
        ({"a": [1, 2], "b": [1, 2, 3]}, ValueError, "all columns must have the same length (column b has 3, expected 2)"),
        ({}, ValueError, "Invalid argument error: must either specify a row count or at least one column"),
    ],
    ids=["not-a-dict", "list-of-pairs", "int-key", "str-column", "range-column", "unequal-lengths", "empty"],
)
def test_mapping_shape_refusals(mapping, exception, message):
    assert raises(exception, lambda: quivel.NodeFrame.from_dict(mapping)).args == (message,)


def test_first_failing_column_decides_in_dict_order():
    with pytest.raises(TypeError, match="column b must be a list or tuple"):
        quivel.NodeFrame.from_dict({"b": "x", "a": [1, 2.5]})
    with pytest.raises(TypeError, match="expected int column"):
        quivel.NodeFrame.from_dict({"a": [1, 2.5], "b": "x"})


def test_dict_and_list_subclasses_are_accepted():
    class Columns(dict):
        pass

    class Cells(list):
        pass

    frame = quivel.NodeFrame.from_dict(Columns(_id=Cells(["a"]), _label=Cells([["P"]])))
    assert frame.column_names() == ["_id", "_label"]


def test_reserved_node_columns_have_fixed_types():
    batch = quivel.NodeFrame.from_dict({"_id": ["a", "b"], "_label": [["P"], ["P", "Q"]]}).to_arrow()
    assert batch.schema.field("_id").type == pa.string()
    assert not batch.schema.field("_id").nullable
    assert batch.schema.field("_label").type == pa.list_(pa.string())
    assert not batch.schema.field("_label").nullable
    assert batch.column("_label").to_pylist() == [["P"], ["P", "Q"]]


def test_reserved_type_is_fixed_not_inferred():
    with pytest.raises(TypeError) as raised:
        quivel.NodeFrame.from_dict({"_id": [1, 2], "_label": [[], []]})
    assert raised.value.args == ("expected string column, found Int(1)",)


def edges(direction, **extra):
    n = len(direction)
    return {"_src": ["a"] * n, "_dst": ["b"] * n, "_type": ["t"] * n, "_direction": direction, **extra}


def test_direction_column_is_int8():
    batch = quivel.EdgeFrame.from_dict(edges([0, 1])).to_arrow()
    assert batch.schema.field("_direction").type == pa.int8()
    assert batch.column("_direction").to_pylist() == [0, 1]


@pytest.mark.parametrize("value", [300, 128, -129, 2.0, "out", [0], RaisingIndex()], ids=repr)
def test_direction_cells_must_be_int8_compatible(value):
    with pytest.raises(TypeError) as raised:
        quivel.EdgeFrame.from_dict(edges([0, value]))
    assert raised.value.args == ("column _direction must contain int8-compatible values",)


def test_direction_takes_bools_and_index_objects_as_integers():
    batch = quivel.EdgeFrame.from_dict(edges([True, Index(2)])).to_arrow()
    assert batch.column("_direction").to_pylist() == [1, 2]


def test_direction_in_range_but_not_a_code_fails_in_the_table_rules():
    with pytest.raises(ValueError, match="invalid direction value: -128"):
        quivel.EdgeFrame.from_dict(edges([-128]))


def test_direction_null_converts_then_the_table_refuses_it():
    with pytest.raises(TypeError, match="reserved column has wrong type: _direction"):
        quivel.EdgeFrame.from_dict(edges([None]))


def test_reserved_names_belong_to_their_table_kind():
    # In a node mapping `_direction` is an ordinary column: converted by the plain rules, then
    # refused as a user column name by the node table.
    with pytest.raises(ValueError, match="reserved column name is not allowed for user data: _direction"):
        quivel.NodeFrame.from_dict({"_id": ["a"], "_label": [[]], "_direction": [2.5]})
    # `_id` in an edge mapping is inferred too, and refused the same way.
    with pytest.raises(TypeError, match="expected int column"):
        quivel.EdgeFrame.from_dict(edges([0, 0], _id=[1, "x"]))


def test_reserved_columns_with_empty_lists_give_zero_rows():
    frame = quivel.NodeFrame.from_dict({"_id": [], "_label": []})
    assert len(frame) == 0
    assert frame.to_arrow().num_rows == 0


def test_graph_converts_the_node_mapping_before_reading_the_edges():
    with pytest.raises(TypeError) as raised:
        quivel.graph(nodes={"c": "x"}, edges=3)
    assert raised.value.args == ("column c must be a list or tuple",)
    with pytest.raises(TypeError) as raised:
        quivel.graph(nodes={"_id": ["a"], "_label": [[]]}, edges={"_src": "a"})
    assert raised.value.args == ("column _src must be a list or tuple",)


def test_self_containing_list_raises_recursion_error():
    cell = []
    cell.append(cell)
    with pytest.raises(RecursionError):
        quivel.NodeFrame.from_dict({"c": [cell]})


def test_deeply_nested_list_raises_recursion_error_not_a_crash():
    cell = 1
    for _ in range(100_000):
        cell = [cell]
    with pytest.raises(RecursionError):
        quivel.NodeFrame.from_dict({"c": [cell]})


def test_cells_that_change_their_own_column_and_mapping_do_not_crash():
    column = []
    mapping = {"_id": column, "_label": [[], [], []]}

    class Mutating:
        def __index__(self):
            column.clear()
            mapping["late"] = [1]
            return 7

    column.extend([Mutating(), "b", "c"])
    with pytest.raises(TypeError):
        quivel.NodeFrame.from_dict(mapping)



def test_numpy_scalars_convert_by_their_protocols():
    np = pytest.importorskip("numpy")
    field, column = user_column([np.int32(3), 4])
    assert field.type == pa.int64() and column == [3, 4]
    field, column = user_column([np.bool_(True), False])
    assert field.type == pa.bool_() and column == [True, False]
    field, column = user_column([np.float32(1.5)])
    assert field.type == pa.float64() and column == [1.5]
