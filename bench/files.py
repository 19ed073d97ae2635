"""File formats: quivel's .wnb container and Parquet pair beside pyarrow writing and reading the
same two tables, then building the graph.

For each size, the synthetic graph of construct.py (power-law endpoints, string ids) is written
and read back:

  wnb write   Weftnet.write_wnb (zstd level 3, the only mode the Python API writes)
              vs feather.write_feather of both tables (zstd level 3)
  wnb read    read_wnb of a file in each mode (the none and lz4 files are repacked from the zstd
              one with pyarrow's codecs) vs feather.read_table of both tables with the same
              compression + NodeFrame.from_arrow + EdgeFrame.from_arrow + Weftnet.from_frames
  pq write    write_parquet_graph vs pyarrow.parquet.write_table of both tables (uncompressed,
              the pair's settings)
  pq read     read_parquet_graph vs pyarrow.parquet.read_table of both + the same from_frames
  size        bytes on disk, ours vs pyarrow's (both files of a pair together)

Times are the best of three runs in this process; "peer/ours" above 1 means quivel is faster.
Only pyarrow is needed (it is a dependency).

    python bench/files.py            # 10^5 and 10^6 edges
    python bench/files.py --large    # adds 10^7 edges
"""

import argparse
import json
import os
import struct
import tempfile

import pyarrow as pa
import pyarrow.feather as feather
import pyarrow.parquet as pq

import quivel
from _common import best_seconds, fmt_ratio, print_header
from construct import generate

DEFAULT_SIZES = [10**5, 10**6]
LARGE_SIZE = 10**7
REPEAT = 3


def from_tables(nodes, edges):
    node_frame = quivel.NodeFrame.from_arrow(nodes.combine_chunks().to_batches()[0])
    edge_frame = quivel.EdgeFrame.from_arrow(edges.combine_chunks().to_batches()[0])
    return quivel.Weftnet.from_frames(node_frame, edge_frame)


def repack(zstd_path, path, mode):
    """The .wnb file at `zstd_path` with its node, edge and index blocks in `mode` instead."""
    data = open(zstd_path, "rb").read()
    (footer_length,) = struct.unpack_from("<Q", data, len(data) - 8)
    footer = json.loads(data[len(data) - 8 - footer_length : len(data) - 8])
    (header_length,) = struct.unpack_from("<I", data, 12)
    header = json.loads(data[16 : 16 + header_length])
    header["compression"] = mode

    def payload(offset):
        (length,) = struct.unpack_from("<Q", data, offset)
        stream = pa.CompressedInputStream(pa.BufferReader(data[offset + 8 : offset + 8 + length]), "zstd")
        return stream.read()

    def encode(raw):
        if mode == "none":
            return raw
        return struct.pack("<I", len(raw)) + pa.compress(raw, codec="lz4_raw", asbytes=True)

    header_text = json.dumps(header, separators=(",", ":")).encode()
    out = bytearray(data[:12]) + struct.pack("<I", len(header_text)) + header_text
    offsets = {"header_offset": 12}
    for key, block in [("schema_offset", b""), ("node_offset", encode(payload(footer["node_offset"]))),
                       ("edge_offset", encode(payload(footer["edge_offset"]))),
                       ("index_offset", encode(payload(footer["index_offset"])))]:
        offsets[key] = len(out)
        out += struct.pack("<Q", len(block)) + block
    offsets["footer_offset"] = len(out)
    footer_text = json.dumps(offsets, separators=(",", ":")).encode()
    out += footer_text + struct.pack("<Q", len(footer_text))
    open(path, "wb").write(out)


def measure(edge_count, folder):
    nodes, edges = generate(edge_count)
    graph = from_tables(nodes, edges)
    nodes, edges = graph.nodes().to_pyarrow(), graph.edges().to_pyarrow()
    nodes, edges = pa.Table.from_batches([nodes]), pa.Table.from_batches([edges])
    path = lambda name: os.path.join(folder, name)  # noqa: E731
    size = lambda *names: sum(os.path.getsize(path(name)) for name in names)  # noqa: E731
    rows = []

    feather_codec = {"none": "uncompressed", "zstd": "zstd", "lz4": "lz4"}

    def write_feather(mode):
        level = 3 if mode == "zstd" else None
        feather.write_feather(nodes, path(f"n.{mode}.arrow"), compression=feather_codec[mode], compression_level=level)
        feather.write_feather(edges, path(f"e.{mode}.arrow"), compression=feather_codec[mode], compression_level=level)

    ours = best_seconds(lambda: graph.write_wnb(path("g.zstd.wnb")), REPEAT)
    peer = best_seconds(lambda: write_feather("zstd"), REPEAT)
    rows.append(("wnb write zstd", ours, peer))
    for mode in ("none", "lz4"):
        repack(path("g.zstd.wnb"), path(f"g.{mode}.wnb"), mode)
        write_feather(mode)
    for mode in ("none", "zstd", "lz4"):
        ours = best_seconds(lambda: quivel.read_wnb(path(f"g.{mode}.wnb")), REPEAT)
        peer = best_seconds(lambda: from_tables(feather.read_table(path(f"n.{mode}.arrow")),
                                                feather.read_table(path(f"e.{mode}.arrow"))), REPEAT)
        rows.append((f"wnb read {mode}", ours, peer))
        rows.append((f"wnb size {mode} (MB)", size(f"g.{mode}.wnb") / 1e6,
                     size(f"n.{mode}.arrow", f"e.{mode}.arrow") / 1e6))

    ours = best_seconds(lambda: graph.write_parquet_graph(path("n.parquet"), path("e.parquet")), REPEAT)
    peer = best_seconds(lambda: (pq.write_table(nodes, path("pn.parquet"), compression="none"),
                                 pq.write_table(edges, path("pe.parquet"), compression="none")), REPEAT)
    rows.append(("pq write", ours, peer))
    ours = best_seconds(lambda: quivel.read_parquet_graph(path("n.parquet"), path("e.parquet")), REPEAT)
    peer = best_seconds(lambda: from_tables(pq.read_table(path("pn.parquet")), pq.read_table(path("pe.parquet"))),
                        REPEAT)
    rows.append(("pq read", ours, peer))
    rows.append(("pq size (MB)", size("n.parquet", "e.parquet") / 1e6, size("pn.parquet", "pe.parquet") / 1e6))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--large", action="store_true", help=f"also run {LARGE_SIZE:,} edges")
    args = parser.parse_args()
    sizes = DEFAULT_SIZES + ([LARGE_SIZE] if args.large else [])
    print_header(f"{'edges':>10}  {'operation':<22}{'quivel':>10}{'pyarrow':>10}{'peer/ours':>11}")
    for edge_count in sizes:
        with tempfile.TemporaryDirectory() as folder:
            for name, ours, peer in measure(edge_count, folder):
                unit = "" if "size" in name else "s"
                print(f"{edge_count:>10,}  {name:<22}{ours:>9.3f}{unit or ' '}{peer:>9.3f}{unit or ' '}"
                      f"{fmt_ratio(peer, ours):>11}")


if __name__ == "__main__":
    main()
