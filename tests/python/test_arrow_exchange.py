"""Arrow record batches in and out of frames: round trips, zero copy and untrusted input."""

import pyarrow as pa
import pytest

import quivel
from conftest import raises


def node_batch():
    fields = [
        pa.field("score", pa.float32(), metadata={"unit": "points"}),
        pa.field("_label", pa.list_(pa.string()), nullable=False),
        pa.field("born", pa.date32()),
        pa.field("_id", pa.string(), nullable=False, metadata={"role": "key"}),
    ]
    columns = [
        pa.array([1.5, None], pa.float32()),
        pa.array([["P"], []], pa.list_(pa.string())),
        pa.array([0, 365], pa.int32()).cast(pa.date32()),
        pa.array(["a", "b"]),
    ]
    return pa.RecordBatch.from_arrays(columns, schema=pa.schema(fields, metadata={"source": "test"}))


def edge_batch():
    return pa.RecordBatch.from_pydict(
        {
            "_src": ["a", "b"],
            "_dst": ["b", "a"],
            "_type": ["t", "u"],
            "_direction": pa.array([0, 3], pa.int8()),
            "tags": pa.array([{"k": 1}, None], pa.struct([("k", pa.int64())])),
        }
    )


@pytest.mark.parametrize(
    "cls, make", [(quivel.NodeFrame, node_batch), (quivel.EdgeFrame, edge_batch)], ids=["nodes", "edges"]
)
def test_round_trip_keeps_order_types_and_metadata(cls, make):
    batch = make()
    frame = cls.from_arrow(batch)
    out = frame.to_arrow()
    assert isinstance(out, pa.RecordBatch)
    assert out.schema.equals(batch.schema, check_metadata=True)
    assert out.equals(batch)
    assert frame.to_pyarrow().equals(out)
    assert frame.column_names() == batch.schema.names
    assert cls.from_arrow(out).to_arrow().equals(batch)


def test_round_trip_shares_buffers():
    batch = node_batch()
    out = quivel.NodeFrame.from_arrow(batch).to_arrow()
    for name in ("_id", "score"):
        assert out.column(name).buffers()[1].address == batch.column(name).buffers()[1].address


def test_dict_built_frames_export_their_inferred_schema(node_data):
    out = quivel.NodeFrame.from_dict(node_data).to_arrow()
    assert out.schema.names == ["_id", "_label", "age"]
    assert out.schema.metadata is None
    assert out.to_pydict() == node_data


def test_struct_array_without_nulls_is_a_batch():
    batch = node_batch()
    frame = quivel.NodeFrame.from_arrow(batch.to_struct_array())
    assert frame.column_names() == batch.schema.names
    assert len(frame) == 2


class RaisingProducer:
    def __arrow_c_array__(self, requested_schema=None):
        raise KeyError("producer failed")


class PairlessProducer:
    def __arrow_c_array__(self, requested_schema=None):
        return (1, 2)


class SpentProducer:
    """Hands out capsules whose contents were already imported elsewhere."""

    def __arrow_c_array__(self, requested_schema=None):
        capsules = node_batch().__arrow_c_array__()
        pa.RecordBatch._import_from_c_capsule(*capsules)
        return capsules


@pytest.mark.parametrize(
    "value",
    [{"_id": ["a"]}, None, pa.table({"_id": ["a"]}), pa.array(["a"]), PairlessProducer(), SpentProducer()],
    ids=["dict", "none", "table", "non-struct-array", "not-a-capsule-pair", "spent-capsules"],
)
def test_from_arrow_refuses_other_objects_naming_batch(value):
    for cls in (quivel.NodeFrame, quivel.EdgeFrame):
        with pytest.raises(TypeError) as raised:
            cls.from_arrow(value)
        assert "argument 'batch'" in str(raised.value)


def test_producer_exceptions_pass_unchanged():
    with pytest.raises(KeyError, match="producer failed"):
        quivel.NodeFrame.from_arrow(RaisingProducer())


def test_struct_array_with_top_level_nulls_is_refused():
    batch = node_batch()
    with_nulls = pa.StructArray.from_arrays(batch.columns, fields=list(batch.schema), mask=pa.array([False, True]))
    with pytest.raises(ValueError, match="null count"):
        quivel.NodeFrame.from_arrow(with_nulls)


def corrupted_id_batch(offsets, data):
    """A batch whose `_id` offsets are rewritten after pyarrow validated them."""
    raw = bytearray(b"".join(i.to_bytes(4, "little") for i in (0, 1, 2)))
    ids = pa.Array.from_buffers(pa.string(), 2, [None, pa.py_buffer(raw), pa.py_buffer(data)])
    raw[:] = b"".join(i.to_bytes(4, "little") for i in offsets)
    labels = pa.array([[], []], pa.list_(pa.string()))
    return pa.RecordBatch.from_arrays([ids, labels], names=["_id", "_label"])


@pytest.mark.parametrize(
    "offsets, data, fragment",
    [((0, 2, 1), b"ab", "Offset invariant failure"), ((0, 1, 2), b"\xff\xfe", "Invalid UTF8")],
    ids=["decreasing-offsets", "invalid-utf8"],
)
def test_untrusted_batches_are_validated_before_use(offsets, data, fragment):
    batch = corrupted_id_batch(offsets, data)
    with pytest.raises(ValueError, match=fragment):
        quivel.NodeFrame.from_arrow(batch)


@pytest.mark.parametrize(
    "cls, batch, exception, message",
    [
        (quivel.NodeFrame, pa.RecordBatch.from_pydict({"_id": ["a"]}), ValueError, "missing reserved column: _label"),
        (quivel.EdgeFrame, pa.RecordBatch.from_pydict({"_src": ["a"], "_dst": ["b"], "_type": ["t"], "_direction": [0]}),
         TypeError, None),
        (quivel.EdgeFrame, pa.RecordBatch.from_pydict(
            {"_src": ["a"], "_dst": ["b"], "_type": ["t"], "_direction": pa.array([5], pa.int8())}),
         ValueError, "invalid direction value: 5"),
    ],
    ids=["node-missing-label", "edge-direction-int64", "edge-direction-5"],
)
def test_table_rules_apply_to_arrow_input(cls, batch, exception, message):
    error = raises(exception, lambda: cls.from_arrow(batch))
    if message is not None:
        assert error.args == (message,)


def test_export_failure_is_a_runtime_error(monkeypatch, graph):
    frames = [graph.nodes(), graph.edges()]
    monkeypatch.setitem(__import__("sys").modules, "pyarrow", None)
    for frame in frames:
        with pytest.raises(RuntimeError) as raised:
            frame.to_arrow()
        assert str(raised.value).startswith("ModuleNotFoundError: import of pyarrow halted")


def test_sliced_batches_keep_their_window():
    edges = edge_batch().slice(1, 1)
    frame = quivel.EdgeFrame.from_arrow(edges)
    assert (len(frame), frame.node_count(), frame.edge_types()) == (1, 2, ["u"])
    assert frame.to_arrow().equals(edges)
    nodes = node_batch().slice(1)
    assert quivel.NodeFrame.from_arrow(nodes).to_arrow().to_pydict() == nodes.to_pydict()


MASK_REFUSAL = "filter mask must be a boolean sequence or pyarrow.BooleanArray"


class LyingSequence:
    """Claims a huge length and fails on the first item."""

    def __len__(self):
        return 10**12

    def __getitem__(self, index):
        raise IndexError(index)


@pytest.fixture(params=["nodes", "edges"])
def frame(request, graph):
    return graph.nodes() if request.param == "nodes" else graph.edges()


@pytest.mark.parametrize(
    "mask",
    [[True, None, False], (True, None, False), pa.array([True, None, False]), pa.chunked_array([[True, None, False]]).chunk(0)],
    ids=["list-with-none", "tuple", "arrow-with-null", "arrow-chunk"],
)
def test_mask_null_entries_drop_rows(frame, mask):
    kept = frame.filter(mask)
    assert len(kept) == 1
    assert kept.to_arrow().equals(frame.to_arrow().slice(0, 1))
    assert len(frame) == 3


def test_all_true_mask_keeps_the_frame(frame):
    assert frame.filter([True] * len(frame)).to_arrow().equals(frame.to_arrow())


def test_numpy_boolean_masks_are_sequences(frame):
    np = pytest.importorskip("numpy")
    assert len(frame.filter(np.array([True, False, True]))) == 2


@pytest.mark.parametrize(
    "mask",
    [[1, 0, 1], "abc", "", pa.array([1, 0, 1]), None, 3, RaisingProducer(), [True, "yes", False], LyingSequence(),
     pa.chunked_array([[True, False, True]])],
    ids=["ints", "str", "empty-str", "arrow-ints", "none", "int", "raising-producer", "mixed", "lying-length",
         "chunked-array"],
)
def test_unusable_masks_are_type_errors(frame, mask):
    with pytest.raises(TypeError) as raised:
        frame.filter(mask)
    assert raised.value.args == (MASK_REFUSAL,)


def test_mask_length_must_match(frame):
    with pytest.raises(ValueError) as raised:
        frame.filter([True, False])
    assert raised.value.args == ("length mismatch: expected 3, got 2",)
    with pytest.raises(ValueError):
        frame.filter([])


def test_empty_mask_on_empty_frame(graph):
    empty = graph.nodes().filter([False, False, False])
    assert len(empty.filter([])) == 0
    assert empty.column_names() == graph.nodes().column_names()


def test_filtered_edges_renumber_their_endpoints(graph):
    kept = graph.edges().filter([False, False, True])
    assert (len(kept), kept.node_count()) == (1, 2)
    assert kept.to_arrow().column("_src").to_pylist() == ["z"]


def test_gather_rows_returns_a_batch_in_request_order(graph):
    nodes = graph.nodes()
    batch = nodes.gather_rows([2, 0, 0])
    assert isinstance(batch, pa.RecordBatch)
    assert batch.column("_id").to_pylist() == ["z", "x", "x"]
    empty = nodes.gather_rows([])
    assert empty.num_rows == 0
    assert empty.schema.equals(nodes.to_arrow().schema, check_metadata=True)


@pytest.mark.parametrize(
    "row_ids, exception, message",
    [
        ([3], ValueError, "invalid config: gather_rows row id 3 is out of bounds for frame of length 3"),
        ([0, 5, 9], ValueError, "invalid config: gather_rows row id 5 is out of bounds for frame of length 3"),
        ([-1], OverflowError, None),
        ([2**32], OverflowError, None),
        ("0", TypeError, "'row_ids'"),
        ([1.0], TypeError, "'row_ids'"),
        (None, TypeError, "'row_ids'"),
    ],
    ids=["past-end", "first-bad-position", "negative", "beyond-32-bits", "str", "float", "none"],
)
def test_gather_rows_refusals(graph, row_ids, exception, message):
    error = raises(exception, lambda: graph.nodes().gather_rows(row_ids))
    if message is not None:
        assert message in str(error)
