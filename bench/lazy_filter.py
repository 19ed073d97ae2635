"""Lazy node queries: quivel's LazyWeftnet beside pyarrow.compute and polars.

For each size, a graph with that many nodes (columns `age` int64, `name` string, `score` float64)
and a tenth as many edges is built once; then each query runs, best of several repetitions:

  filter       age > 30
  and_prefix   age > 30 and name starts with "A"
  sort_limit   the 10 nodes of lowest score (the first 10 rows of a stable sort of the table)
  id_in/K      on a graph of 10^5 nodes only: the nodes whose id is one of K random ids (K is
               1000 and 100000), written as an Or of K `col("_id") == id` tests (peers: pyarrow
               is_in and a filter; polars is_in)

  quivel    g.lazy().<builders>.collect_nodes(): planning, optimizing and executing into a
            NodeFrame, timed as a whole
  pyarrow   the same work with pyarrow.compute kernels on the node record batch
            (filter with a mask; sort_indices, then take)
  polars    the same query on a polars DataFrame made from the node table beforehand (skipped
            with a note when polars cannot be imported); polars runs on all cores

Every tool's result is checked against pyarrow's (row count, and the ids for sort_limit).

    python bench/lazy_filter.py            # 10^6 nodes
    python bench/lazy_filter.py --large    # adds 10^7 nodes (a few GiB, about a minute more)
"""

import argparse
import functools
import operator
import random
import time

import pyarrow as pa
import pyarrow.compute as pc

import quivel
from _common import fmt_ratio, optional_import, print_header, print_missing
from quivel import col

DEFAULT_SIZES = [10**6]
LARGE_SIZE = 10**7
NAMES = ["Ada", "Alan", "Anna", "Arne", "Bob", "Bea", "Cleo", "Dirk", "Eve", "Finn", "Gus", "Hana", "Ivo", "Jan",
         "Kim", "Lea"]
QUERIES = ["filter", "and_prefix", "sort_limit"]
LIMIT = 10
ID_IN_NODES = 10**5
ID_IN_ID_COUNTS = [1000, 100000]


def generate(node_count, seed=11):
    """The node batch and edge batch of the benchmark graph."""
    def ids(indices):
        return pc.binary_join_element_wise("n", pc.cast(indices, pa.string()), "")

    def uniform_ints(count, upper, initializer):
        return pc.cast(pc.floor(pc.multiply(pc.random(count, initializer=initializer), upper)), pa.int64())

    names = pc.take(pa.array(NAMES), uniform_ints(node_count, len(NAMES), seed))
    nodes = pa.record_batch({
        "_id": ids(pa.array(range(node_count), pa.int64())),
        "_label": pa.ListArray.from_arrays(pa.array(range(node_count + 1), pa.int32()),
                                           pa.array(["Person"] * node_count)),
        "age": uniform_ints(node_count, 90, seed + 1),
        "name": names,
        "score": pc.multiply(pc.random(node_count, initializer=seed + 2), 100.0),
    })
    edge_count = node_count // 10
    edges = pa.record_batch({
        "_src": ids(uniform_ints(edge_count, node_count, seed + 3)),
        "_dst": ids(uniform_ints(edge_count, node_count, seed + 4)),
        "_type": pa.array(["knows"] * edge_count),
        "_direction": pa.array([0] * edge_count, pa.int8()),
    })
    return nodes, edges


def quivel_queries(graph):
    adults = col("age") > 30
    return {
        "filter": lambda: graph.lazy().filter_nodes(adults).collect_nodes(),
        "and_prefix": lambda: graph.lazy().filter_nodes(adults & col("name").str.startswith("A")).collect_nodes(),
        "sort_limit": lambda: graph.lazy().select_nodes(["score"]).sort("score").limit(LIMIT).collect_nodes(),
    }


def pyarrow_queries(nodes):
    def sort_limit():
        order = pc.sort_indices(nodes, sort_keys=[("score", "ascending")])
        return nodes.select(["_id", "_label", "score"]).take(order.slice(0, LIMIT))

    return {
        "filter": lambda: nodes.filter(pc.greater(nodes["age"], 30)),
        "and_prefix": lambda: nodes.filter(pc.and_kleene(pc.greater(nodes["age"], 30),
                                                         pc.starts_with(nodes["name"], "A"))),
        "sort_limit": sort_limit,
    }


def polars_queries(nodes):
    import polars as pl

    frame = pl.from_arrow(nodes)
    return {
        "filter": lambda: frame.lazy().filter(pl.col("age") > 30).collect(),
        "and_prefix": lambda: frame.lazy().filter((pl.col("age") > 30) & pl.col("name").str.starts_with("A")).collect(),
        "sort_limit": lambda: frame.lazy().select(["_id", "_label", "score"]).sort("score", maintain_order=True)
        .head(LIMIT).collect(),
    }


def id_in_queries(nodes, edges, id_count, seed=5):
    """The membership query of every tool in `id_count` random ids of `nodes`."""
    ids = random.Random(seed).sample(nodes["_id"].to_pylist(), id_count)
    graph = quivel.Weftnet.from_frames(quivel.NodeFrame.from_arrow(nodes), quivel.EdgeFrame.from_arrow(edges))
    predicate = functools.reduce(operator.or_, [col("_id") == node_id for node_id in ids])
    value_set = pa.array(ids)
    tools = {"quivel": lambda: graph.lazy().filter_nodes(predicate).collect_nodes(),
             "pyarrow": lambda: nodes.filter(pc.is_in(nodes["_id"], value_set=value_set))}
    if optional_import("polars") is not None:
        import polars as pl

        frame = pl.from_arrow(nodes)
        tools["polars"] = lambda: frame.lazy().filter(pl.col("_id").is_in(ids)).collect()
    return tools


def summary(result):
    """Row count and, for short results, the ids, whatever the tool's result type."""
    if isinstance(result, quivel.NodeFrame):
        result = result.to_arrow()
    ids = result["_id"].to_list() if hasattr(result["_id"], "to_list") else result["_id"].to_pylist()
    return len(ids), ids if len(ids) <= LIMIT else None


def best_of(call, repeats):
    best = float("inf")
    result = None
    for _ in range(repeats):
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
    return best, result


def measure_row(node_count, query, calls, repeats):
    """Times each tool's call, checks that all agree with the first, and prints the row."""
    times = {}
    expected = None
    for tool, call in calls.items():
        times[tool], result = best_of(call, repeats)
        got = summary(result)
        expected = expected or got
        if got != expected:
            raise SystemExit(f"{tool} disagrees on {query} at {node_count} nodes: {got} vs {expected}")
    ours = times["quivel"]
    line = (f"{node_count:>9} {query:>12} {expected[0]:>9} | {ours:>9.4f} | {times['pyarrow']:>9.4f} "
            f"{fmt_ratio(times['pyarrow'], ours):>7}")
    if "polars" in times:
        line += f" | {times['polars']:>9.4f} {fmt_ratio(times['polars'], ours):>7}"
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--large", action="store_true", help="also measure 10^7 nodes")
    parser.add_argument("--repeats", type=int, default=5, help="repetitions per query; the best time counts")
    args = parser.parse_args()

    with_polars = optional_import("polars") is not None
    header = f"{'nodes':>9} {'query':>12} {'rows':>9} | {'quivel s':>9} | {'pyarrow s':>9} {'ratio':>7}"
    if with_polars:
        header += f" | {'polars s':>9} {'ratio':>7}"
    print_header(header)
    for node_count in DEFAULT_SIZES + ([LARGE_SIZE] if args.large else []):
        nodes, edges = generate(node_count)
        graph = quivel.Weftnet.from_frames(quivel.NodeFrame.from_arrow(nodes), quivel.EdgeFrame.from_arrow(edges))
        tools = {"quivel": quivel_queries(graph), "pyarrow": pyarrow_queries(nodes)}
        if with_polars:
            tools["polars"] = polars_queries(nodes)
        for query in QUERIES:
            measure_row(node_count, query, {tool: queries[query] for tool, queries in tools.items()}, args.repeats)
        lazy_seconds, _ = best_of(graph.lazy, args.repeats)
        print(f"{node_count:>9} {'lazy()':>12} {'':>9} | {lazy_seconds:>9.6f} |  (starting a query, included above)")
        del graph, tools
    nodes, edges = generate(ID_IN_NODES)
    for id_count in ID_IN_ID_COUNTS:
        measure_row(ID_IN_NODES, f"id_in/{id_count}", id_in_queries(nodes, edges, id_count), args.repeats)
    print("ratio: the peer's time divided by quivel's (above 1 means quivel is faster).")
    if not with_polars:
        print_missing("polars")


if __name__ == "__main__":
    main()
