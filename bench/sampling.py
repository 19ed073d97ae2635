"""Random walks, neighbour sampling and partitioning: quivel beside a numpy baseline.

The graph is the power-law graph of bench/construct.py (10^6 edges, 2 * 10^5 nodes by default).

  walks       Weftnet.random_walk from every node, length 80, 10 walks per node, as walks per
              second with the process pinned to 1, 2 and all cores (the pool sizes itself to the
              cores it may use). The call includes handing the walks to Python as lists, which
              runs on the calling thread under the interpreter lock: the walks themselves scale
              with cores, that part does not. The
              baseline is a numpy-vectorised uniform walk over the same CSR arrays (from
              Weftnet.to_coo), all walks advanced together one step at a time into a 2-D array,
              on one core.
  sampling    Weftnet.sample_neighbors of 1000 seeds, 2 hops with fan-out 25 then 10 (no peer).
  partition   Weftnet.partition into 4 shards by hash, then PartitionedGraph.merge, beside
              building the graph from its Arrow tables once, at 10^6 and 10^7 edges.

Every figure is the best of a few runs in a fresh process. numpy is not a dependency of the
project: install it into the virtual environment to get the baseline column
(`.venv/bin/pip install numpy`).

    python bench/sampling.py                      # 10^6 edges; partition also at 10^7
    python bench/sampling.py --edges 100000 --partition-sizes 100000
"""

import argparse
import json
import os

from _common import best_seconds, fmt_ratio, optional_import, print_header, print_missing, run_json_worker
from construct import build_quivel, generate

LENGTH = 80
WALKS_PER_NODE = 10
FAN_OUT = [25, 10]
SEEDS = 1000
SHARDS = 4


def pin(cores):
    """Restricts this process to its first `cores` CPUs (0: all) before the pool starts."""
    if cores:
        allowed = sorted(os.sched_getaffinity(0))
        os.sched_setaffinity(0, allowed[:cores])


def walk_quivel(edge_count, cores):
    pin(cores)
    graph = build_quivel(*generate(edge_count))
    starts = graph.nodes().to_arrow().column("_id").to_pylist()
    walks = []
    seconds = best_seconds(lambda: walks.append(graph.random_walk(starts, length=LENGTH,
                                                                  walks_per_node=WALKS_PER_NODE)), 3)
    return {"seconds": seconds, "walks": len(walks[-1]), "steps": sum(map(len, walks[-1]))}


def walk_numpy(edge_count):
    """All walks advance together: gather the degree of every live walk, draw, gather the step."""
    pin(1)
    import numpy as np

    graph = build_quivel(*generate(edge_count))
    sources, targets = (array.to_numpy() for array in graph.to_coo())
    node_count = int(max(sources.max(), targets.max())) + 1
    offsets = np.zeros(node_count + 1, np.int64)
    np.cumsum(np.bincount(sources, minlength=node_count), out=offsets[1:])
    neighbors = targets.astype(np.int32)
    starts = np.repeat(np.arange(node_count, dtype=np.int32), WALKS_PER_NODE)
    rng = np.random.default_rng()

    def walk():
        walks = np.full((starts.size, LENGTH + 1), -1, np.int32)
        walks[:, 0] = starts
        current = starts.copy()
        live = np.arange(starts.size)
        for step in range(1, LENGTH + 1):
            begin = offsets[current[live]]
            degree = offsets[current[live] + 1] - begin
            moving = degree > 0
            live, begin, degree = live[moving], begin[moving], degree[moving]
            if live.size == 0:
                break
            current[live] = neighbors[begin + (rng.random(live.size) * degree).astype(np.int64)]
            walks[live, step] = current[live]
        return walks

    # Nodes without edges walk nowhere in quivel (empty lists); they are left out here, which
    # only favours the baseline.
    results = []
    seconds = best_seconds(lambda: results.append(walk()), 3)
    return {"seconds": seconds, "walks": int(starts.size), "steps": int((results[-1] >= 0).sum())}


def sample(edge_count):
    graph = build_quivel(*generate(edge_count))
    seeds = graph.nodes().to_arrow().column("_id").to_pylist()[:SEEDS]
    samples = []
    seconds = best_seconds(lambda: samples.append(graph.sample_neighbors(seeds, hops=2, fan_out=FAN_OUT)), 5)
    return {"seconds": seconds, "nodes": len(samples[-1].node_indices), "edges": len(samples[-1].edge_src)}


def partition(edge_count):
    nodes, edges = generate(edge_count)
    graphs = []
    build = best_seconds(lambda: graphs.append(build_quivel(nodes, edges)), 2)
    graph = graphs.pop()
    del graphs
    parts = []
    split = best_seconds(lambda: parts.append(graph.partition(SHARDS)), 2)
    merge = best_seconds(lambda: parts[-1].merge(), 2)
    stats = parts[-1].stats()
    return {"build": build, "partition": split, "merge": merge, "boundary": stats["boundary_edge_count"]}


WORKERS = {"walk": walk_quivel, "numpy": walk_numpy, "sample": sample, "partition": partition}


def run(kind, *args):
    return run_json_worker(__file__, ["--worker", kind, *args], f"{kind} {' '.join(map(str, args))}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--edges", type=int, default=10**6, help="edges of the walk and sampling graph")
    parser.add_argument("--partition-sizes", type=int, nargs="+", default=[10**6, 10**7])
    parser.add_argument("--worker", nargs="+", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        kind, *numbers = args.worker
        print(json.dumps(WORKERS[kind](*map(int, numbers))))
        return

    cores = len(os.sched_getaffinity(0))
    has_numpy = optional_import("numpy") is not None
    baseline = run("numpy", args.edges) if has_numpy else None
    print(f"random walks: {args.edges} edges, length {LENGTH}, {WALKS_PER_NODE} per node")
    print_header(f"{'cores':>5} | {'quivel walks/s':>14} {'steps':>10} | {'numpy walks/s':>13} {'ratio':>7}")
    for pinned in sorted({1, 2, cores}):
        ours = run("walk", args.edges, pinned)
        line = f"{pinned:>5} | {ours['walks'] / ours['seconds']:>14,.0f} {ours['steps']:>10}"
        if baseline:
            line += (f" | {baseline['walks'] / baseline['seconds']:>13,.0f}"
                     f" {fmt_ratio(baseline['seconds'] / baseline['walks'], ours['seconds'] / ours['walks']):>7}")
        print(line, flush=True)
    print("ratio: the baseline's time per walk divided by quivel's (above 1 means quivel is faster);"
          " the baseline always runs on one core.")
    if not has_numpy:
        print_missing("numpy")

    sampled = run("sample", args.edges)
    print(f"\nneighbour sampling: {SEEDS} seeds, fan-out {FAN_OUT}: {sampled['seconds'] * 1000:.1f} ms"
          f" ({sampled['nodes']} nodes, {sampled['edges']} edges sampled)")

    print(f"\npartition into {SHARDS} shards by hash, then merge")
    print_header(f"{'edges':>10} | {'build s':>8} | {'partition s':>11} {'merge s':>8} {'both/build':>10} | {'boundary':>9}")
    for edge_count in args.partition_sizes:
        figures = run("partition", edge_count)
        both = figures["partition"] + figures["merge"]
        print(f"{edge_count:>10} | {figures['build']:>8.3f} | {figures['partition']:>11.3f} {figures['merge']:>8.3f}"
              f" {both / figures['build']:>10.2f} | {figures['boundary']:>9}", flush=True)
    print("both/build: partition plus merge over one build of the graph (at most 1 is the aim).")


if __name__ == "__main__":
    main()
