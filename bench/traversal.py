"""Traversals through the lazy Python API: quivel beside kuzu (embedded, Cypher), networkx and
plain pyarrow.

The graph is the power-law graph of bench/construct.py (10^6 edges, 2 * 10^5 nodes by default)
with three extra columns: `seed` (true on 1000 random nodes), `age` on nodes and `w` on edges.
Each query is timed as the best of several runs on the built graph:

  expand 2 hops    the graph reached in two outgoing hops over any edge type from the 1000 seeds
                   (peers: a kuzu variable-length match; the union of igraph's 2-hop
                   neighborhoods; breadth-first successors of a networkx MultiDiGraph; pyarrow
                   is_in filters of the edge table, one per hop)
  expand in        the graph reached in one incoming hop from the seeds, from a new lazy graph each
                   run, so the incoming index the graph already holds must be reused, not rebuilt
                   (peers: a kuzu match against the arrow; networkx predecessors; a pyarrow
                   is_in filter on _dst)
  match 2 steps    (a)-[knows]->(b)-[likes]->(c) from the seeds, where a.age < 50 (peers: nested
                   successor loops in networkx; two pyarrow joins and a filter)
  count            aggregate_neighbors("knows", count()) over every node (peers: out-degree by type
                   in networkx; pyarrow group_by on _src)
  sum w            aggregate_neighbors("knows", sum(col("w"))) likewise

The memory table shows the growth of the peak resident set while expanding 1 to 4 hops from the
seeds, each measured in a fresh process. kuzu, igraph and networkx columns are skipped with a note
when they are not importable (none is a dependency of the project: pip install kuzu igraph networkx
into .venv by hand; kuzu loads the tables from Parquet files in a temporary folder and runs on its
own threads).

    python bench/traversal.py              # 10^6 edges
    python bench/traversal.py --edges 100000
"""

import argparse
import json
import random

import pyarrow as pa
import pyarrow.compute as pc

import quivel
from quivel import col, count, edge, node, sum as agg_sum
from _common import Meter, best_seconds, fmt_ratio, optional_import, print_header, print_missing, run_json_worker
from construct import generate

PEERS = ["kuzu", "igraph", "networkx", "pyarrow"]


def tables(edge_count, seed):
    """The construct.py tables with the seed flag, ages and weights."""
    nodes, edges = generate(edge_count)
    rng = random.Random(seed)
    seeds = set(rng.sample(range(nodes.num_rows), 1000))
    nodes = nodes.append_column("seed", pa.array([row in seeds for row in range(nodes.num_rows)]))
    nodes = nodes.append_column("age", pa.array([rng.randrange(18, 90) for _ in range(nodes.num_rows)], pa.int64()))
    edges = edges.append_column("w", pa.array([rng.randrange(1, 10) for _ in range(edges.num_rows)], pa.int64()))
    return nodes.combine_chunks(), edges.combine_chunks()


def build(nodes, edges):
    node_frame = quivel.NodeFrame.from_arrow(nodes.to_batches()[0])
    edge_frame = quivel.EdgeFrame.from_arrow(edges.to_batches()[0])
    return quivel.Weftnet.from_frames(node_frame, edge_frame)


def quivel_queries(graph):
    lazy = graph.lazy()
    seeds = lazy.filter_nodes(col("seed"))
    pattern = [node("a"), edge("knows"), node("b"), edge("likes"), node("c")]
    return {
        "expand 2 hops": lambda: seeds.expand(None, hops=2).collect().node_count(),
        "expand in": lambda: graph.lazy().filter_nodes(col("seed")).expand(None, direction="in").collect()
        .node_count(),
        "match 2 steps": lambda: seeds.match_pattern(pattern, where_=col("a.age") < 50).collect().num_rows,
        "count": lambda: lazy.aggregate_neighbors("knows", count()).collect_nodes().to_arrow().num_rows,
        "sum w": lambda: lazy.aggregate_neighbors("knows", agg_sum(col("w"))).collect_nodes().to_arrow().num_rows,
    }


def pyarrow_queries(nodes, edges):
    seed_ids = nodes.filter(nodes.column("seed")).column("_id")
    knows = edges.filter(pc.equal(edges.column("_type"), "knows"))
    likes = edges.filter(pc.equal(edges.column("_type"), "likes"))

    def expand():
        reached, frontier = seed_ids.unique(), seed_ids.unique()
        for _ in range(2):
            walked = edges.filter(pc.is_in(edges.column("_src"), value_set=frontier))
            targets = walked.column("_dst").unique()
            frontier = pc.filter(targets, pc.invert(pc.is_in(targets, value_set=reached)))
            reached = pa.concat_arrays([reached, frontier])
        return len(reached)

    def match():
        young = nodes.filter(pc.and_(nodes.column("seed"), pc.less(nodes.column("age"), 50))).select(["_id"])
        first = knows.select(["_src", "_dst"]).join(young, "_src", "_id", join_type="inner")
        second = likes.select(["_src", "_dst"]).rename_columns(["b", "c"])
        return first.rename_columns(["a", "b"]).join(second, "b", join_type="inner").num_rows

    def expand_in():
        walked = edges.filter(pc.is_in(edges.column("_dst"), value_set=seed_ids))
        return len(pa.concat_arrays([seed_ids.combine_chunks(), walked.column("_src").combine_chunks()]).unique())

    return {
        "expand 2 hops": expand,
        "expand in": expand_in,
        "match 2 steps": match,
        "count": lambda: knows.group_by("_src").aggregate([("_src", "count")]).num_rows,
        "sum w": lambda: knows.group_by("_src").aggregate([("w", "sum")]).num_rows,
    }


def kuzu_queries(nodes, edges):
    try:
        import kuzu
    except ImportError:
        return None
    import os
    import tempfile

    import pyarrow.parquet as pq

    folder = tempfile.mkdtemp(prefix="quivel-bench-kuzu-")
    pq.write_table(nodes.select(["_id", "seed", "age"]).rename_columns(["id", "seed", "age"]),
                   os.path.join(folder, "nodes.parquet"))
    pq.write_table(edges.select(["_src", "_dst", "_type", "w"]).rename_columns(["from", "to", "kind", "w"]),
                   os.path.join(folder, "edges.parquet"))
    connection = kuzu.Connection(kuzu.Database(os.path.join(folder, "db")))
    connection.execute("CREATE NODE TABLE N(id STRING, seed BOOLEAN, age INT64, PRIMARY KEY (id))")
    connection.execute("CREATE REL TABLE E(FROM N TO N, kind STRING, w INT64)")
    connection.execute(f"COPY N FROM '{os.path.join(folder, 'nodes.parquet')}'")
    connection.execute(f"COPY E FROM '{os.path.join(folder, 'edges.parquet')}'")

    def scalar(query):
        return lambda: connection.execute(query).get_next()[0]

    def rows(query):
        return lambda: connection.execute(query).get_num_tuples()

    return {
        "expand 2 hops": scalar("MATCH (a:N)-[:E*0..2]->(b:N) WHERE a.seed RETURN count(DISTINCT b.id)"),
        "expand in": scalar("MATCH (a:N)<-[:E*0..1]-(b:N) WHERE a.seed RETURN count(DISTINCT b.id)"),
        "match 2 steps": scalar("MATCH (a:N)-[x:E]->(b:N)-[y:E]->(c:N) WHERE a.seed AND a.age < 50 "
                                "AND x.kind = 'knows' AND y.kind = 'likes' RETURN count(*)"),
        "count": rows("MATCH (a:N)-[x:E]->(:N) WHERE x.kind = 'knows' RETURN a.id, count(*)"),
        "sum w": rows("MATCH (a:N)-[x:E]->(:N) WHERE x.kind = 'knows' RETURN a.id, sum(x.w)"),
    }


def igraph_queries(nodes, edges):
    """igraph answers the expansion only: the union of the seeds' 2-hop out-neighbourhoods."""
    igraph = optional_import("igraph")
    if igraph is None:
        return None
    graph = igraph.Graph(directed=True)
    graph.add_vertices(nodes.column("_id").to_pylist())
    graph.add_edges(zip(edges.column("_src").to_pylist(), edges.column("_dst").to_pylist()))
    index = {name: vertex for vertex, name in enumerate(graph.vs["name"])}
    seeds = [index[node_id] for node_id in nodes.filter(nodes.column("seed")).column("_id").to_pylist()]
    return {"expand 2 hops": lambda: len(set().union(*graph.neighborhood(seeds, order=2, mode="out")))}


def networkx_queries(nodes, edges):
    try:
        import networkx as nx
    except ImportError:
        return None
    graph = nx.MultiDiGraph()
    ages = dict(zip(nodes.column("_id").to_pylist(), nodes.column("age").to_pylist()))
    graph.add_nodes_from(ages)
    graph.add_edges_from((s, d, {"type": t, "w": w}) for s, d, t, w in zip(
        edges.column("_src").to_pylist(), edges.column("_dst").to_pylist(),
        edges.column("_type").to_pylist(), edges.column("w").to_pylist()))
    seeds = nodes.filter(nodes.column("seed")).column("_id").to_pylist()

    def expand():
        reached, frontier = set(seeds), set(seeds)
        for _ in range(2):
            frontier = {d for n in frontier for d in graph.successors(n)} - reached
            reached |= frontier
        return len(reached)

    def out_by_type(n, edge_type):
        return [(d, data) for _, d, data in graph.out_edges(n, data=True) if data["type"] == edge_type]

    def match():
        return len([(a, b, c) for a in seeds if ages[a] < 50
                    for b, _ in out_by_type(a, "knows") for c, _ in out_by_type(b, "likes")])

    return {
        "expand 2 hops": expand,
        "expand in": lambda: len(set(seeds).union(p for n in seeds for p in graph.predecessors(n))),
        "match 2 steps": match,
        "count": lambda: [len(out_by_type(n, "knows")) for n in graph.nodes],
        "sum w": lambda: [sum(data["w"] for _, data in out_by_type(n, "knows")) for n in graph.nodes],
    }


def memory_worker(edge_count, seed, hops):
    """Runs in the worker process: peak memory growth of one expansion, in MiB."""
    nodes, edges = tables(edge_count, seed)
    graph = build(nodes, edges)
    seeds = graph.lazy().filter_nodes(col("seed"))
    with Meter() as meter:
        reached = seeds.expand(None, hops=hops).collect()
    return {"mib": meter.figures["mib"], "nodes": reached.node_count(), "edges": reached.edge_count()}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--edges", type=int, default=10**6)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--seed", type=int, default=11)
    parser.add_argument("--worker", type=int, metavar="HOPS", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker is not None:
        print(json.dumps(memory_worker(args.edges, args.seed, args.worker)))
        return

    nodes, edges = tables(args.edges, args.seed)
    graph = build(nodes, edges)
    ours = quivel_queries(graph)
    peers = {"pyarrow": pyarrow_queries(nodes, edges), "networkx": networkx_queries(nodes, edges),
             "kuzu": kuzu_queries(nodes, edges), "igraph": igraph_queries(nodes, edges)}
    print(f"graph: {graph.node_count()} nodes, {graph.edge_count()} edges; 1000 seeds")

    header = f"{'query':<14} | {'quivel ms':>10}"
    for peer in PEERS:
        header += f" | {peer + ' ms':>12} {'ratio':>8}"
    print_header(header)
    for name, call in ours.items():
        seconds = best_seconds(call, args.repeat)
        line = f"{name:<14} | {seconds * 1e3:>10.2f}"
        for peer in PEERS:
            if peers[peer] is None or name not in peers[peer]:
                line += f" | {'-':>12} {'':>8}"
                continue
            theirs = best_seconds(peers[peer][name], args.repeat)
            line += f" | {theirs * 1e3:>12.2f} {fmt_ratio(theirs, seconds):>8}"
        print(line, flush=True)
    print(f"ratio: the peer's time divided by quivel's (above 1 means quivel is faster); best of {args.repeat} runs.")
    print("pyarrow answers with counts and group tables only; quivel and networkx build the result graph or rows.")
    for peer in ("kuzu", "igraph", "networkx"):
        if peers[peer] is None:
            print_missing(peer)

    print()
    print(f"{'expand hops':<12} | {'nodes':>9} | {'edges':>9} | {'peak growth MiB':>15}")
    print("-" * 55)
    for hops in range(1, 5):
        measured = run_json_worker(__file__, ["--edges", args.edges, "--seed", args.seed, "--worker", hops],
                                   f"expansion of {hops} hops")
        print(f"{hops:<12} | {measured['nodes']:>9} | {measured['edges']:>9} | {measured['mib']:>15.1f}", flush=True)


if __name__ == "__main__":
    main()
