"""Graph construction from pyarrow tables with string ids: quivel beside its peers.

For each size, a synthetic graph with a power-law degree distribution is generated as two
pyarrow tables (nodes: `_id`, `_label`; edges: `_src`, `_dst`, `_type`, `_direction`) and built by

  quivel     NodeFrame.from_arrow + EdgeFrame.from_arrow + Weftnet.from_frames
             (validation, id index, endpoint numbering and outgoing CSR index)
  dict_enc   pyarrow's dictionary_encode of the same id columns (`_id`, and `_src` with `_dst`),
             the floor for turning string ids into numbers
  igraph     igraph.Graph with the node names as vertices and the named edges added
             (skipped with a note when igraph is not installed)

Every measurement runs in a fresh process: the time is wall time of the build alone, the memory
is the growth of the peak resident set over the build (peak reset after generating the data).

    python bench/construct.py            # 10^4 .. 10^6 edges
    python bench/construct.py --large    # adds 10^7 edges
"""

import argparse
import json

from _common import Meter, fmt_ratio, optional_import, print_header, print_missing, run_json_worker

DEFAULT_SIZES = [10**4, 10**5, 10**6]
LARGE_SIZE = 10**7
TOOLS = ["quivel", "dict_enc", "igraph"]


def generate(edge_count, seed=7):
    """Node and edge tables whose endpoints follow a power law: index = floor(n * u^3)."""
    import pyarrow as pa
    import pyarrow.compute as pc

    node_count = max(edge_count // 5, 10)

    def ids(indices):
        return pc.binary_join_element_wise("n", pc.cast(indices, pa.string()), "")

    def skewed(initializer):
        u = pc.random(edge_count, initializer=initializer)
        return pc.cast(pc.floor(pc.multiply(pc.power(u, 3.0), node_count)), pa.int64())

    node_ids = ids(pa.array(range(node_count), pa.int64()))
    labels = pa.ListArray.from_arrays(pa.array(range(node_count + 1), pa.int32()),
                                      pa.array(["Person"] * node_count))
    nodes = pa.table({"_id": node_ids, "_label": labels})
    kind = pc.random(edge_count, initializer=seed + 2)
    edges = pa.table({
        "_src": ids(skewed(seed)),
        "_dst": ids(skewed(seed + 1)),
        "_type": pc.if_else(pc.less(kind, 0.5), "knows", "likes"),
        "_direction": pc.cast(pc.multiply(kind, 0), pa.int8()),
    })
    return nodes, edges


def build_quivel(nodes, edges):
    import quivel

    node_frame = quivel.NodeFrame.from_arrow(nodes.combine_chunks().to_batches()[0])
    edge_frame = quivel.EdgeFrame.from_arrow(edges.combine_chunks().to_batches()[0])
    graph = quivel.Weftnet.from_frames(node_frame, edge_frame)
    assert graph.edge_count() == edges.num_rows
    return graph


def build_dict_enc(nodes, edges):
    import pyarrow as pa
    import pyarrow.compute as pc

    endpoints = pa.chunked_array(edges.column("_src").chunks + edges.column("_dst").chunks)
    return pc.dictionary_encode(nodes.column("_id")), pc.dictionary_encode(endpoints)


def build_igraph(nodes, edges):
    import igraph

    graph = igraph.Graph(directed=True)
    graph.add_vertices(nodes.column("_id").to_pylist())
    graph.add_edges(zip(edges.column("_src").to_pylist(), edges.column("_dst").to_pylist()))
    assert graph.ecount() == edges.num_rows
    return graph


def measure(tool, edge_count):
    """Runs in the worker process: one build, its seconds and its peak memory growth in MiB."""
    nodes, edges = generate(edge_count)
    if tool == "quivel":
        import quivel  # noqa: F401  (imported before the clock starts)
    elif tool == "igraph":
        import igraph  # noqa: F401
    build = {"quivel": build_quivel, "dict_enc": build_dict_enc, "igraph": build_igraph}[tool]
    with Meter() as meter:
        result = build(nodes, edges)
    del result
    return {**meter.figures, "nodes": nodes.num_rows}


def run_worker(tool, edge_count):
    return run_json_worker(__file__, ["--worker", tool, edge_count], f"{tool} at {edge_count} edges")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--large", action="store_true", help="also measure 10^7 edges (minutes, several GiB)")
    parser.add_argument("--worker", nargs=2, metavar=("TOOL", "EDGES"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        print(json.dumps(measure(args.worker[0], int(args.worker[1]))))
        return

    tools = [tool for tool in TOOLS if tool != "igraph" or optional_import("igraph")]
    sizes = DEFAULT_SIZES + ([LARGE_SIZE] if args.large else [])
    header = f"{'edges':>10} {'nodes':>9} | {'quivel s':>9} {'MiB':>7} | {'dict_enc s':>10} {'MiB':>7} {'ratio':>7}"
    if "igraph" in tools:
        header += f" | {'igraph s':>9} {'MiB':>7} {'ratio':>7}"
    print_header(header)
    for edge_count in sizes:
        results = {tool: run_worker(tool, edge_count) for tool in tools}
        ours = results["quivel"]
        line = f"{edge_count:>10} {ours['nodes']:>9} | {ours['seconds']:>9.3f} {ours['mib']:>7.1f}"
        dict_enc = results["dict_enc"]
        line += f" | {dict_enc['seconds']:>10.3f} {dict_enc['mib']:>7.1f} {fmt_ratio(dict_enc['seconds'], ours['seconds']):>7}"
        if "igraph" in results:
            peer = results["igraph"]
            line += f" | {peer['seconds']:>9.3f} {peer['mib']:>7.1f} {fmt_ratio(peer['seconds'], ours['seconds']):>7}"
        print(line, flush=True)
    print("ratio: the peer's time divided by quivel's (above 1 means quivel is faster).")
    if "igraph" not in tools:
        print_missing("igraph")


if __name__ == "__main__":
    main()
