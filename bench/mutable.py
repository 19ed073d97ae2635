"""The mutable graph: edits from Python, compaction and freezing, beside building the same final
graph at once with `quivel.graph`.

Scenarios (each measurement in a fresh process; time is wall time, memory the growth of the peak
resident set over the measured phase, the input data made before the clock starts):

  add_edge      10^6 `add_edge` calls from Python on a graph of 10^5 edges, then `freeze`
  per call      10^5 `add_edge` calls with one attribute (a float column `w`), and 10^4 `add_node`
                calls, in microseconds per call beside networkx `MultiDiGraph.add_edge` and
                `add_node` on a graph of the same nodes and edges (skipped when networkx is missing)
  add_nodes     one `add_nodes_batch` of 10^5 nodes onto a graph of 10^5 edges, then `freeze`
  compact       a graph of 10^6 edges (10^7 with --large) with 1% of its edges deleted, 100 nodes
                deleted and 10^4 edges added; `compact` at 1, 2 and all CPUs, then `freeze`

The thread count of compaction is set by the CPU affinity of the worker process, fixed before
quivel is imported: the worker pool sizes itself from the affinity mask on first use, and the
module offers no thread-count knob of its own. The peer column builds the final graph of the same
scenario with `quivel.graph` from Python lists.

    python bench/mutable.py            # about a minute
    python bench/mutable.py --large    # adds the 10^7-edge compaction (minutes, several GiB)
"""

import argparse
import json
import os
import random
import time

from _common import Meter, optional_import, print_header, print_missing, run_json_worker
from construct import generate

ADD_EDGE_CALLS = 10**6
ADD_NODES = 10**5
PER_CALL_EDGES = 10**5
PER_CALL_NODES = 10**4
BASE_EDGES = 10**5
COMPACT_SIZES = [10**6]
LARGE_SIZE = 10**7


def base_lists(edge_count):
    nodes, edges = generate(edge_count)
    node_lists = {name: nodes.column(name).to_pylist() for name in nodes.column_names}
    edge_lists = {name: edges.column(name).to_pylist() for name in edges.column_names}
    return node_lists, edge_lists


def base_graph(edge_count):
    import quivel

    nodes, edges = generate(edge_count)
    return quivel.Weftnet.from_frames(quivel.NodeFrame.from_arrow(nodes.combine_chunks().to_batches()[0]),
                                      quivel.EdgeFrame.from_arrow(edges.combine_chunks().to_batches()[0]))


def random_pairs(node_ids, count, seed):
    rng = random.Random(seed)
    return [(rng.choice(node_ids), rng.choice(node_ids)) for _ in range(count)]


def extend_edges(edge_lists, pairs):
    for src, dst in pairs:
        edge_lists["_src"].append(src)
        edge_lists["_dst"].append(dst)
        edge_lists["_type"].append("__delta__")
        edge_lists["_direction"].append(0)


def run_add_edge():
    import quivel

    node_lists, edge_lists = base_lists(BASE_EDGES)
    pairs = random_pairs(node_lists["_id"], ADD_EDGE_CALLS, seed=3)
    graph = base_graph(BASE_EDGES)
    mg = graph.into_mutable()
    with Meter() as edits:
        for src, dst in pairs:
            mg.add_edge(src, dst)
    with Meter() as freeze:
        frozen = mg.freeze()
    assert frozen.edge_count() == BASE_EDGES + ADD_EDGE_CALLS
    del frozen, mg
    extend_edges(edge_lists, pairs)
    with Meter() as peer:
        final = quivel.graph(nodes=node_lists, edges=edge_lists)
    assert final.edge_count() == BASE_EDGES + ADD_EDGE_CALLS
    return {"edit": edits.figures, "freeze": freeze.figures, "peer": peer.figures}


def run_add_nodes():
    import quivel

    node_lists, edge_lists = base_lists(BASE_EDGES)
    new_ids = [f"new{index}" for index in range(ADD_NODES)]
    batch = quivel.NodeFrame.from_dict({"_id": new_ids, "_label": [["Person"]] * ADD_NODES})
    mg = base_graph(BASE_EDGES).into_mutable()
    with Meter() as edits:
        mg.add_nodes_batch(batch)
    with Meter() as freeze:
        frozen = mg.freeze()
    assert frozen.node_count() == len(node_lists["_id"]) + ADD_NODES
    del frozen, mg
    node_lists["_id"] += new_ids
    node_lists["_label"] += [["Person"]] * ADD_NODES
    with Meter() as peer:
        quivel.graph(nodes=node_lists, edges=edge_lists)
    return {"edit": edits.figures, "freeze": freeze.figures, "peer": peer.figures}


def run_per_call():
    """Seconds per `add_edge` (one attribute) and per `add_node`, ours and networkx's."""
    import pyarrow as pa

    import quivel

    nodes, edges = generate(BASE_EDGES)
    edges = edges.append_column("w", pa.array([0.5] * edges.num_rows, pa.float64()))
    node_ids = nodes.column("_id").to_pylist()
    pairs = random_pairs(node_ids, PER_CALL_EDGES, seed=9)
    new_ids = [f"new{index}" for index in range(PER_CALL_NODES)]
    new_nodes = [quivel.NodeFrame.from_dict({"_id": [node_id], "_label": [["Person"]]}) for node_id in new_ids]

    def start_graph():
        return quivel.Weftnet.from_frames(quivel.NodeFrame.from_arrow(nodes.combine_chunks().to_batches()[0]),
                                          quivel.EdgeFrame.from_arrow(edges.combine_chunks().to_batches()[0]))

    def ours_edges():
        mg = start_graph().into_mutable()
        start = time.perf_counter()
        for src, dst in pairs:
            mg.add_edge(src, dst, attrs={"w": 1.5})
        return time.perf_counter() - start

    def ours_nodes():
        mg = start_graph().into_mutable()
        start = time.perf_counter()
        for node in new_nodes:
            mg.add_node(node)
        return time.perf_counter() - start

    result = {"add_edge": min(ours_edges() for _ in range(3)) / PER_CALL_EDGES,
              "add_node": min(ours_nodes() for _ in range(3)) / PER_CALL_NODES}
    nx = optional_import("networkx")
    if nx is not None:
        sources = edges.column("_src").to_pylist()
        destinations = edges.column("_dst").to_pylist()

        def peer_graph():
            graph = nx.MultiDiGraph()
            graph.add_nodes_from(node_ids, _label=["Person"])
            graph.add_edges_from(zip(sources, destinations), w=0.5)
            return graph

        def peer_edges():
            graph = peer_graph()
            start = time.perf_counter()
            for src, dst in pairs:
                graph.add_edge(src, dst, w=1.5)
            return time.perf_counter() - start

        def peer_nodes():
            graph = peer_graph()
            start = time.perf_counter()
            for node_id in new_ids:
                graph.add_node(node_id, _label=["Person"])
            return time.perf_counter() - start

        result["nx_add_edge"] = min(peer_edges() for _ in range(3)) / PER_CALL_EDGES
        result["nx_add_node"] = min(peer_nodes() for _ in range(3)) / PER_CALL_NODES
    return result


def run_compact(edge_count, threads, with_peer):
    cpus = sorted(os.sched_getaffinity(0))
    if threads:
        os.sched_setaffinity(0, cpus[:threads])
    import quivel

    graph = base_graph(edge_count)
    node_ids = graph.nodes().to_pyarrow().column("_id").to_pylist()
    mg = graph.into_mutable()
    del graph
    deleted_edges = range(0, edge_count, 100)
    for edge_row in deleted_edges:
        mg.delete_edge(edge_row)
    deleted_nodes = set(node_ids[1::max(len(node_ids) // 100, 1)][:100])
    for node_id in deleted_nodes:
        mg.delete_node(node_id)
    live_ids = [node_id for node_id in node_ids if node_id not in deleted_nodes]
    pairs = random_pairs(live_ids, 10**4, seed=5)
    for src, dst in pairs:
        mg.add_edge(src, dst)
    with Meter() as compact:
        mg.compact()
    result = {"compact": compact.figures, "threads": len(os.sched_getaffinity(0))}
    if not with_peer:
        return result
    with Meter() as freeze:
        frozen = mg.freeze()
    result["freeze"] = freeze.figures
    final_edges = frozen.edge_count()
    del mg
    # The same final graph at once: the frozen graph's tables as Python lists.
    node_lists = {name: column.to_pylist() for name, column in zip(frozen.nodes().column_names(), frozen.nodes().to_pyarrow().columns)}
    edge_batch = frozen.edges().to_pyarrow()
    edge_lists = {name: edge_batch.column(name).to_pylist() for name in edge_batch.schema.names}
    del frozen, edge_batch
    with Meter() as peer:
        final = quivel.graph(nodes=node_lists, edges=edge_lists)
    assert final.edge_count() == final_edges
    result["peer"] = peer.figures
    return result


def worker(args):
    kind = args[0]
    if kind == "add_edge":
        return run_add_edge()
    if kind == "add_nodes":
        return run_add_nodes()
    if kind == "per_call":
        return run_per_call()
    return run_compact(int(args[1]), int(args[2]), args[3] == "peer")


def run_worker(*args):
    return run_json_worker(__file__, ["--worker", *args], f"worker {args}")


def row(name, phase, ours, peer=None):
    line = f"{name:<28} {phase:<10} {ours['seconds']:>9.3f} {ours['mib']:>8.1f}"
    if peer:
        ratio = peer["seconds"] / ours["seconds"] if ours["seconds"] > 0 else float("nan")
        line += f" | {peer['seconds']:>9.3f} {peer['mib']:>8.1f} {ratio:>7.2f}x"
    print(line, flush=True)


def total(result):
    """The edits and the freeze together; memory is the larger of the two peaks."""
    return {"seconds": result["edit"]["seconds"] + result["freeze"]["seconds"],
            "mib": max(result["edit"]["mib"], result["freeze"]["mib"])}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--large", action="store_true", help="also compact and freeze 10^7 edges")
    parser.add_argument("--worker", nargs="+", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        print(json.dumps(worker(args.worker)))
        return

    result = run_worker("per_call")
    print_header(f"{'per call':<28} {'ours us':>10} | {'networkx us':>12} {'ratio':>8}")
    for name, calls in (("add_edge", PER_CALL_EDGES), ("add_node", PER_CALL_NODES)):
        line = f"{name + ' x ' + str(calls):<28} {result[name] * 1e6:>10.2f}"
        if "nx_" + name in result:
            peer = result["nx_" + name]
            line += f" | {peer * 1e6:>12.2f} {peer / result[name]:>7.2f}x"
        print(line, flush=True)
    if "nx_add_edge" not in result:
        print_missing("networkx")
    print()

    header = f"{'scenario':<28} {'phase':<10} {'ours s':>9} {'MiB':>8} | {'graph() s':>9} {'MiB':>8} {'ratio':>8}"
    print_header(header)
    result = run_worker("add_edge")
    row(f"add_edge x {ADD_EDGE_CALLS}", "calls", result["edit"])
    row("", "freeze", result["freeze"])
    row("", "total", total(result), result["peer"])
    result = run_worker("add_nodes")
    row(f"add_nodes_batch {ADD_NODES}", "call", result["edit"])
    row("", "freeze", result["freeze"])
    row("", "total", total(result), result["peer"])
    all_cpus = len(os.sched_getaffinity(0))
    for edge_count in COMPACT_SIZES + ([LARGE_SIZE] if args.large else []):
        for threads in sorted({1, min(2, all_cpus), all_cpus}):
            with_peer = threads == all_cpus
            result = run_worker("compact", edge_count, threads, "peer" if with_peer else "alone")
            row(f"compact {edge_count} edges", f"{result['threads']} cpu", result["compact"])
        row("", "freeze", result["freeze"], result["peer"])
    print("ratio: graph()'s time for the same final graph divided by ours (above 1: ours is faster).")


if __name__ == "__main__":
    main()
