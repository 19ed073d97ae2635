import json
import os
import pathlib
import struct

import pyarrow as pa
import pyarrow.ipc as ipc
import pyarrow.parquet as pq
import pytest

import quivel
from conftest import raises


def tables(graph):
    return graph.nodes().to_pyarrow(), graph.edges().to_pyarrow()


def assert_same_graph(actual, expected):
    for got, want in zip(tables(actual), tables(expected)):
        assert got.schema.equals(want.schema, check_metadata=True)
        assert got.equals(want)


@pytest.fixture
def empty_edges_graph():
    return quivel.graph(
        nodes={"_id": ["a"], "_label": [["L"]]},
        edges={"_src": [], "_dst": [], "_type": [], "_direction": []},
    )


@pytest.mark.parametrize("as_path", [str, pathlib.Path], ids=["str", "pathlib"])
def test_wnb_round_trip_by_function_and_method(graph, tmp_path, as_path):
    by_function = as_path(tmp_path / "f.wnb")
    by_method = as_path(tmp_path / "m.wnb")
    assert quivel.write_wnb(graph, by_function) is None
    assert graph.write_wnb(by_method) is None
    assert_same_graph(quivel.read_wnb(by_function), graph)
    assert_same_graph(quivel.read_wnb_py(by_method), graph)


def test_aliases_are_the_py_functions():
    for alias in ("read_wnb", "read_parquet_graph", "write_wnb", "write_parquet_graph"):
        function = getattr(quivel, alias + "_py")
        assert getattr(quivel, alias) is function
        assert function.__name__ == alias + "_py"
        assert function.__module__ == "_quivel"
    all_names = quivel.__all__
    assert all_names[-4:] == ["read_wnb", "read_parquet_graph", "write_wnb", "write_parquet_graph"]


def test_signatures():
    assert quivel.read_parquet_graph.__text_signature__ == "($module, nodes_path, edges_path)"
    assert quivel.write_wnb.__text_signature__ == "($module, graph, path)"
    assert quivel.Weftnet.write_parquet_graph.__text_signature__ == "($self, nodes_path, edges_path)"


def read_parts(path):
    """The header, index and decoded IPC blocks of a zstd .wnb file, read with pyarrow only."""
    data = pathlib.Path(path).read_bytes()
    assert data[:8] == b"WFTNET\x01\x00" and struct.unpack_from("<HH", data, 8) == (1, 0)
    (footer_length,) = struct.unpack_from("<Q", data, len(data) - 8)
    footer = json.loads(data[len(data) - 8 - footer_length : len(data) - 8])
    (header_length,) = struct.unpack_from("<I", data, 12)
    header = json.loads(data[16 : 16 + header_length])

    def block(offset):
        (length,) = struct.unpack_from("<Q", data, offset)
        compressed = pa.BufferReader(data[offset + 8 : offset + 8 + length])
        # The frames carry no content size: a streaming decoder needs none.
        return pa.py_buffer(pa.CompressedInputStream(compressed, "zstd").read())

    return header, footer, block


def test_pyarrow_reads_the_ipc_blocks(graph, tmp_path):
    path = tmp_path / "g.wnb"
    graph.write_wnb(path)
    header, footer, block = read_parts(path)
    assert header["compression"] == "zstd"
    assert header["metadata"] == {} and header["has_schema"] is False
    assert list(footer) == ["header_offset", "schema_offset", "node_offset", "edge_offset", "index_offset",
                            "footer_offset"]
    nodes = ipc.open_file(block(footer["node_offset"])).read_all()
    edges = ipc.open_file(block(footer["edge_offset"])).read_all()
    assert nodes.equals(pa.Table.from_batches([graph.nodes().to_pyarrow()]))
    assert edges.equals(pa.Table.from_batches([graph.edges().to_pyarrow()]))


# .wnb node and edge blocks: the layout of their Arrow IPC files, and blocks that zstd shrinks
# thousands of times.


def flatbuffer_field(data, table, slot):
    """Position of the field in vtable slot `slot` of the flatbuffer table at `table`, or None."""
    (back,) = struct.unpack_from("<i", data, table)
    vtable = table - back
    (vtable_size,) = struct.unpack_from("<H", data, vtable)
    if 4 + 2 * slot >= vtable_size:
        return None
    (offset,) = struct.unpack_from("<H", data, vtable + 4 + 2 * slot)
    return table + offset if offset else None


def flatbuffer_target(data, at):
    """Position that the offset stored at `at` points to."""
    return at + struct.unpack_from("<I", data, at)[0]


def record_batch_buffers(ipc_file):
    """For each record batch message of an Arrow IPC file, (offset, length) of every buffer of its
    body, read from the message flatbuffer: Message.header (slot 2) is a RecordBatch (header type
    3, slot 1) whose buffers (slot 2) are a vector of 16-byte structs."""
    messages = ipc.MessageReader.open_stream(pa.BufferReader(ipc_file.slice(8)))  # past the magic
    layouts = []
    for message in messages:
        data = message.metadata.to_pybytes()
        root = flatbuffer_target(data, 0)
        if data[flatbuffer_field(data, root, 1)] != 3:
            continue
        batch = flatbuffer_target(data, flatbuffer_field(data, root, 2))
        vector = flatbuffer_target(data, flatbuffer_field(data, batch, 2))
        (count,) = struct.unpack_from("<I", data, vector)
        layout = [struct.unpack_from("<qq", data, vector + 4 + 16 * i) for i in range(count)]
        assert all(start + length <= next_start for (start, length), (next_start, _) in zip(layout, layout[1:]))
        assert layout[-1][0] + layout[-1][1] <= message.body.size
        layouts.append(layout)
    return layouts


@pytest.mark.parametrize("fixture", ["graph", "empty_edges_graph"])
def test_ipc_block_buffers_start_at_multiples_of_64(fixture, request, tmp_path):
    graph = request.getfixturevalue(fixture)
    path = tmp_path / "g.wnb"
    graph.write_wnb(path)
    _, footer, block = read_parts(path)
    for key, frame in (("node_offset", graph.nodes()), ("edge_offset", graph.edges())):
        ipc_file = block(footer[key])
        (layout,) = record_batch_buffers(ipc_file)  # one batch, even of zero rows
        assert [start % 64 for start, _ in layout] == [0] * len(layout)
        table = ipc.open_file(ipc_file).read_all()
        assert table.equals(pa.Table.from_batches([frame.to_pyarrow()]))
    assert_same_graph(quivel.read_wnb(path), graph)


def test_a_column_zstd_shrinks_thousands_of_times_reads_back(tmp_path):
    zeros = pa.ListArray.from_arrays(pa.array([0, 10**7], pa.int32()), pa.repeat(0, 10**7))
    nodes = pa.record_batch({"_id": ["a"], "_label": pa.array([[]], pa.list_(pa.string())), "zeros": zeros})
    edges = {"_src": [], "_dst": [], "_type": [], "_direction": []}
    graph = quivel.Weftnet.from_frames(quivel.NodeFrame.from_arrow(nodes), quivel.EdgeFrame.from_dict(edges))
    path = tmp_path / "zeros.wnb"
    graph.write_wnb(path)
    assert path.stat().st_size < 10**5
    assert_same_graph(quivel.read_wnb(path), graph)


def test_read_errors(tmp_path):
    error = raises(OSError, lambda: quivel.read_wnb(tmp_path / "missing.wnb"))
    assert error.args == ("No such file or directory (os error 2)",)
    (tmp_path / "bad.wnb").write_bytes(b"NOTAWNB!" + bytes(20))
    error = raises(ValueError, lambda: quivel.read_wnb(tmp_path / "bad.wnb"))
    assert error.args == ("parse error: invalid wnb magic",)
    (tmp_path / "short.wnb").write_bytes(b"WFTNET")
    assert raises(ValueError, lambda: quivel.read_wnb(tmp_path / "short.wnb")).args == (
        "parse error: wnb file is too short",
    )


# ---------------------------------------------------------------------------------------------
# JSON blocks are read strictly: images of a written file, patched


def header_to_file_end(data):
    # The header then runs on into the schema block, whose length starts with NUL bytes.
    struct.pack_into("<I", data, 12, len(data) - 16)
    return data


def set_header_byte(after, value):
    """Sets the byte that follows the first `after` of the header to `value`."""

    def patch(data):
        data[data.index(after, 16) + len(after)] = value
        return data

    return patch


def replace_header(data, header):
    """`data` with `header` in place of its header JSON and the footer's offsets moved to match."""
    (old_length,) = struct.unpack_from("<I", data, 12)
    (footer_length,) = struct.unpack_from("<Q", data, len(data) - 8)
    footer = json.loads(data[len(data) - 8 - footer_length : len(data) - 8])
    shift = len(header) - old_length
    moved = {key: offset if key == "header_offset" else offset + shift for key, offset in footer.items()}
    footer_text = json.dumps(moved, separators=(",", ":")).encode()
    return (data[:12] + struct.pack("<I", len(header)) + header + data[16 + old_length : footer["footer_offset"]]
            + footer_text + struct.pack("<Q", len(footer_text)))


def deep_metadata(data):
    (length,) = struct.unpack_from("<I", data, 12)
    levels = 20_000
    deep = b'"metadata":{"k":' + b"[" * levels + b"]" * levels + b"}"
    return replace_header(data, bytes(data[16 : 16 + length]).replace(b'"metadata":{}', deep))


@pytest.mark.parametrize(
    "patch, message",
    [
        (header_to_file_end, "trailing characters at line 1 column "),
        (set_header_byte(b'"created_at":"', 0x80), "syntax error while parsing value - invalid string: ill-formed"
                                                   " UTF-8 byte; last read: '\"\\x80' at line 1 column "),
        (set_header_byte(b"", 0x80), "syntax error while parsing value - invalid literal; last read: '\\x80'"),
        (deep_metadata, "nesting deeper than 256 levels is not supported at line 1 column "),
    ],
    ids=["header-runs-to-file-end", "byte-not-utf8-in-string", "byte-not-utf8-outside", "deep-metadata"],
)
def test_patched_json_blocks_are_parse_errors(graph, tmp_path, patch, message):
    path = tmp_path / "g.wnb"
    graph.write_wnb(path)
    path.write_bytes(bytes(patch(bytearray(path.read_bytes()))))
    error = raises(ValueError, lambda: quivel.read_wnb(path))
    assert error.args[0].startswith("parse error: " + message)


# ---------------------------------------------------------------------------------------------
# Error texts that quote bytes of a file


def test_messages_quoting_bytes_not_utf8_reach_python(tmp_path):
    """Whatever error a column name that is not UTF-8 causes, it is not lost to UnicodeDecodeError."""
    nodes, edges = tmp_path / "n.parquet", tmp_path / "e.parquet"
    pq.write_table(pa.table({"_id": ["a"], "_label": [["L"]], "_zz": [1]}), nodes)
    pq.write_table(pa.table({name: pa.array([], pa.string()) for name in ("_src", "_dst", "_type")}
                            | {"_direction": pa.array([], pa.int8())}), edges)
    nodes.write_bytes(nodes.read_bytes().replace(b"_zz", b"_\x80z"))
    with pytest.raises(Exception) as raised:
        quivel.read_parquet_graph(nodes, edges)
    assert not isinstance(raised.value, UnicodeError)


def test_argument_errors_touch_no_file(graph, tmp_path):
    target = tmp_path / "x.wnb"
    error = raises(TypeError, lambda: quivel.write_wnb(42, target))
    assert "graph" in str(error)
    error = raises(TypeError, lambda: quivel.write_wnb(graph, bytes(target)))
    assert str(error) == "path arguments must be str or os.PathLike[str]"
    raises(TypeError, lambda: graph.write_parquet_graph(tmp_path / "n.parquet", 7))
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("name", ["write_rdf", "write_owl"])
def test_unimplemented_writers_raise_and_create_nothing(graph, tmp_path, name):
    target = tmp_path / "x.rdf"
    expected = f"{name} is not implemented in weftnet-core yet (requested path: {target})"
    assert raises(NotImplementedError, lambda: getattr(quivel, name)(graph, target)).args == (expected,)
    assert raises(NotImplementedError, lambda: getattr(graph, name)(str(target))).args == (expected,)
    assert "graph" in str(raises(TypeError, lambda: getattr(quivel, name)(42, target)))
    assert raises(TypeError, lambda: getattr(graph, name)(b"x.rdf")).args == (
        "path arguments must be str or os.PathLike[str]",
    )
    assert not target.exists()


def test_parquet_round_trip_and_pyarrow_reads_the_files(graph, tmp_path):
    nodes_path, edges_path = tmp_path / "n.parquet", tmp_path / "e.parquet"
    assert quivel.write_parquet_graph(graph, nodes_path, edges_path) is None
    assert_same_graph(quivel.read_parquet_graph(nodes_path, edges_path), graph)
    nodes = pq.read_table(nodes_path)
    edges = pq.read_table(edges_path)
    assert nodes.schema.field("_label").type == pa.list_(pa.string())
    assert edges.schema.field("_direction").type == pa.int8()
    assert edges.column("_src").to_pylist() == ["x", "x", "z"]
    metadata = pq.read_metadata(edges_path)
    assert metadata.row_group(0).column(0).compression == "UNCOMPRESSED"


def test_graphs_without_edges_or_nodes_read_back(empty_edges_graph, tmp_path):
    empty = quivel.graph(nodes={"_id": [], "_label": []}, edges={"_src": [], "_dst": [], "_type": [], "_direction": []})
    for number, graph in enumerate([empty_edges_graph, empty]):
        nodes_path, edges_path = tmp_path / f"n{number}.parquet", tmp_path / f"e{number}.parquet"
        graph.write_parquet_graph(nodes_path, edges_path)
        assert pq.read_metadata(edges_path).num_row_groups == 0
        assert_same_graph(quivel.read_parquet_graph(nodes_path, edges_path), graph)
        graph.write_wnb(tmp_path / f"g{number}.wnb")
        assert_same_graph(quivel.read_wnb(tmp_path / f"g{number}.wnb"), graph)


def test_failed_pair_write_keeps_the_old_pair(graph, empty_edges_graph, tmp_path):
    nodes_path, edges_path = tmp_path / "n.parquet", tmp_path / "e.parquet"
    empty_edges_graph.write_parquet_graph(nodes_path, edges_path)
    before = nodes_path.read_bytes(), edges_path.read_bytes()
    error = raises(OSError, lambda: graph.write_parquet_graph(nodes_path, tmp_path / "missing" / "e.parquet"))
    assert error.args == ("No such file or directory (os error 2)",)
    assert (nodes_path.read_bytes(), edges_path.read_bytes()) == before
    assert sorted(os.listdir(tmp_path)) == ["e.parquet", "n.parquet"]


def test_written_files_have_the_umask_mode(graph, tmp_path):
    old = os.umask(0o027)
    try:
        graph.write_wnb(tmp_path / "g.wnb")
        graph.write_parquet_graph(tmp_path / "n.parquet", tmp_path / "e.parquet")
    finally:
        os.umask(old)
    for name in ("g.wnb", "n.parquet", "e.parquet"):
        assert (tmp_path / name).stat().st_mode & 0o777 == 0o640


def test_parquet_read_errors(graph, tmp_path):
    nodes_path, edges_path = tmp_path / "n.parquet", tmp_path / "e.parquet"
    graph.write_parquet_graph(nodes_path, edges_path)
    error = raises(OSError, lambda: quivel.read_parquet_graph(tmp_path / "none.parquet", edges_path))
    assert error.args == ("No such file or directory (os error 2)",)
    # Nodes without the edges' endpoints, and a node file with a reserved user column.
    pq.write_table(pa.table({"_id": ["x"], "_label": [["P"]]}), nodes_path)
    assert raises(ValueError, lambda: quivel.read_parquet_graph(nodes_path, edges_path)).args == (
        "dangling edge: x -> y",
    )
    pq.write_table(pa.table({"_id": ["x"], "_label": [["P"]], "_extra": [1]}), nodes_path)
    assert raises(ValueError, lambda: quivel.read_parquet_graph(nodes_path, edges_path)).args == (
        "reserved column name is not allowed for user data: _extra",
    )
    pq.write_table(pa.table({"_id": ["x", "x"], "_label": [["P"], []]}), nodes_path, row_group_size=1)
    assert raises(ValueError, lambda: quivel.read_parquet_graph(nodes_path, edges_path)).args == (
        "duplicate node id: x",
    )
    nodes_path.write_bytes(b"not parquet")
    raises(OSError, lambda: quivel.read_parquet_graph(nodes_path, edges_path))


def test_writing_replaces_a_file_and_refuses_a_folder(graph, empty_edges_graph, tmp_path):
    target = tmp_path / "g.wnb"
    graph.write_wnb(target)
    empty_edges_graph.write_wnb(target)
    assert quivel.read_wnb(target).edge_count() == 0
    assert sorted(os.listdir(tmp_path)) == ["g.wnb"]
    error = raises(OSError, lambda: graph.write_wnb(tmp_path))
    assert error.args == ("Is a directory (os error 21)",)


def ipc_bytes(batch):
    sink = pa.BufferOutputStream()
    with ipc.new_file(sink, batch.schema) as writer:
        writer.write_batch(batch)
    return sink.getvalue().to_pybytes()


def wnb_image(nodes, edges, node_ipc=None):
    """A .wnb image of two pyarrow batches with uncompressed blocks; `node_ipc` replaces the node
    block's IPC bytes (a patched copy of them)."""
    lists = {"node_labels": [], "edge_types": []}
    header = {"wnb_version_major": 1, "wnb_version_minor": 0, "created_at": "2024-01-01T00:00:00Z",
              "node_count": nodes.num_rows, "edge_count": edges.num_rows, "has_schema": False,
              "compression": "none", "node_columns": nodes.schema.names, "edge_columns": edges.schema.names,
              **lists, "metadata": {}}
    index = {"node_id_to_row": {node_id: row for row, node_id in enumerate(nodes.column("_id").to_pylist())}, **lists}
    header_text = json.dumps(header).encode()
    image = bytearray(b"WFTNET\x01\x00" + struct.pack("<HHI", 1, 0, len(header_text)) + header_text)
    footer = {"header_offset": 12}
    blocks = [b"", node_ipc or ipc_bytes(nodes), ipc_bytes(edges), json.dumps(index).encode()]
    for key, block in zip(["schema_offset", "node_offset", "edge_offset", "index_offset"], blocks):
        footer[key] = len(image)
        image += struct.pack("<Q", len(block)) + block
    footer["footer_offset"] = len(image)
    footer_text = json.dumps(footer).encode()
    return bytes(image + footer_text + struct.pack("<Q", len(footer_text)))


NO_EDGES = pa.record_batch([pa.array([], pa.string())] * 3 + [pa.array([], pa.int8())],
                           names=["_src", "_dst", "_type", "_direction"])


def patch_parquet(nodes, edges, folder, old, new):
    pq.write_table(pa.Table.from_batches([nodes]), folder / "n.parquet")
    pq.write_table(pa.Table.from_batches([edges]), folder / "e.parquet")
    data = (folder / "n.parquet").read_bytes()
    (folder / "n.parquet").write_bytes(data.replace(old, new))
    return quivel.read_parquet_graph(folder / "n.parquet", folder / "e.parquet")


def patch_wnb(nodes, edges, folder, old, new):
    (folder / "g.wnb").write_bytes(wnb_image(nodes, edges, ipc_bytes(nodes).replace(old, new)))
    return quivel.read_wnb(folder / "g.wnb")


@pytest.mark.parametrize("read", [patch_wnb, patch_parquet], ids=["wnb", "parquet"])
def test_column_names_that_are_not_utf8_are_refused(tmp_path, read):
    nodes = pa.record_batch({"_id": ["a"], "_label": pa.array([["L"]], pa.list_(pa.string())), "wxyz": [1]})
    assert read(nodes, NO_EDGES, tmp_path, b"wxyz", b"wxyz").nodes().column_names() == ["_id", "_label", "wxyz"]
    # pyarrow names columns by str only: the name's bytes are patched, at its length, where stored.
    error = raises(ValueError, lambda: read(nodes, NO_EDGES, tmp_path, b"wxyz", b"w\xffyz"))
    assert error.args == ("parse error: node column 2 has a name that is not valid UTF-8",)


def test_empty_string_arrays_stored_without_offsets_read_as_valid_tables(tmp_path):
    # Legal Arrow, written by pyarrow's IPC writer as empty buffers: strings of no rows without
    # offsets, alone and as the items of a list of one empty list.
    no_offsets = pa.Array.from_buffers(pa.string(), 0, [None, None, pa.py_buffer(b"")])
    empty_lists = pa.Array.from_buffers(pa.list_(pa.string()), 1, [None, pa.py_buffer(bytes(8))],
                                        children=[no_offsets])
    nodes = pa.record_batch({"_id": ["a"], "_label": empty_lists, "tags": empty_lists})
    edges = pa.record_batch([no_offsets] * 3 + [pa.array([], pa.int8())], names=NO_EDGES.schema.names)
    (tmp_path / "g.wnb").write_bytes(wnb_image(nodes, edges))
    graph = quivel.read_wnb(tmp_path / "g.wnb")
    for table, expected in zip(tables(graph), [nodes, edges]):
        table.validate(full=True)
        assert table.equals(expected)


class FsPath:
    def __init__(self, text):
        self.text = text

    def __fspath__(self):
        return self.text


PATH_CALLS = {
    "read_wn": lambda graph, bad, good: quivel.read_wn(bad("g.wn")),
    "write_wn": lambda graph, bad, good: quivel.write_wn(graph, bad("g.wn")),
    "read_wnb": lambda graph, bad, good: quivel.read_wnb(bad("g.wnb")),
    "write_wnb": lambda graph, bad, good: quivel.write_wnb(graph, bad("g.wnb")),
    "read_parquet_graph-nodes": lambda graph, bad, good: quivel.read_parquet_graph(bad("n.parquet"), good("e.parquet")),
    "read_parquet_graph-edges": lambda graph, bad, good: quivel.read_parquet_graph(good("n.parquet"), bad("e.parquet")),
    "write_parquet_graph-nodes":
        lambda graph, bad, good: quivel.write_parquet_graph(graph, bad("n.parquet"), good("e.parquet")),
    "write_parquet_graph-edges":
        lambda graph, bad, good: quivel.write_parquet_graph(graph, good("n.parquet"), bad("e.parquet")),
    "Weftnet.write_wn": lambda graph, bad, good: graph.write_wn(bad("g.wn")),
    "Weftnet.write_wnb": lambda graph, bad, good: graph.write_wnb(bad("g.wnb")),
    "Weftnet.write_parquet_graph-nodes": lambda graph, bad, good: graph.write_parquet_graph(bad("n.parquet"),
                                                                                           good("e.parquet")),
    "Weftnet.write_parquet_graph-edges": lambda graph, bad, good: graph.write_parquet_graph(good("n.parquet"),
                                                                                           bad("e.parquet")),
}


@pytest.mark.parametrize("as_path", [str, pathlib.Path, FsPath], ids=["str", "pathlib", "fspath"])
@pytest.mark.parametrize("call", PATH_CALLS.values(), ids=PATH_CALLS.keys())
def test_paths_with_a_nul_byte_are_refused_before_any_file_is_touched(graph, empty_edges_graph, tmp_path, call,
                                                                      as_path):
    # The files the paths name up to the NUL hold another graph, readable and worth keeping.
    empty_edges_graph.write_wn(tmp_path / "g.wn")
    empty_edges_graph.write_wnb(tmp_path / "g.wnb")
    empty_edges_graph.write_parquet_graph(tmp_path / "n.parquet", tmp_path / "e.parquet")
    before = {path.name: path.read_bytes() for path in tmp_path.iterdir()}
    error = raises(ValueError, lambda: call(graph, lambda name: as_path(f"{tmp_path / name}\x00.new"),
                                            lambda name: as_path(str(tmp_path / name))))
    assert error.args == ("embedded null byte",)
    assert {path.name: path.read_bytes() for path in tmp_path.iterdir()} == before
