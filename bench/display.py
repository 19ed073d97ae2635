"""Display texts: previews and reports of a graph and of its edge table, beside polars.

For each size, a graph with that many edges (a user column `weight` float64 and `note` string)
over a fifth as many nodes (`name` string) is built once; then each text is made, best of several
repetitions:

  repr       repr(graph) / repr(edges): 10 rows around an omission at width 100
  head       graph.head() / edges.head(): the first 5 rows
  info       graph.info() (the graph profile: counts, labels, self-loops, multi-edge keys) /
             edges.info()
  describe   graph.describe() (types, attribute statistics, structure with weak components) /
             edges.describe()

  polars     repr(DataFrame) and DataFrame.describe() of the same edge table, made beforehand
             (skipped with a note when polars cannot be imported: pip install polars). The ratio
             column is ours over polars' repr for repr and head, over polars' describe for describe.

    python bench/display.py            # 10^5 and 10^6 edges
    python bench/display.py --large    # adds 10^7 edges (a few GiB, a few minutes)
"""

import argparse

import pyarrow as pa
import pyarrow.compute as pc

import quivel
from _common import best_seconds, optional_import, print_header, print_missing

DEFAULT_SIZES = [10**5, 10**6]
LARGE_SIZE = 10**7


def generate(edge_count, seed=5):
    node_count = max(edge_count // 5, 1)

    def ids(indices):
        return pc.binary_join_element_wise("n", pc.cast(indices, pa.string()), "")

    def uniform_ints(count, upper, initializer):
        return pc.cast(pc.floor(pc.multiply(pc.random(count, initializer=initializer), upper)), pa.int64())

    nodes = pa.record_batch({
        "_id": ids(pa.array(range(node_count), pa.int64())),
        "_label": pa.ListArray.from_arrays(pa.array(range(node_count + 1), pa.int32()),
                                           pa.array(["Person"] * node_count)),
        "name": pc.binary_join_element_wise("name", pc.cast(uniform_ints(node_count, 1000, seed), pa.string()), ""),
    })
    edges = pa.record_batch({
        "_src": ids(uniform_ints(edge_count, node_count, seed + 1)),
        "_dst": ids(uniform_ints(edge_count, node_count, seed + 2)),
        "_type": pc.take(pa.array(["knows", "likes", "cites"]), uniform_ints(edge_count, 3, seed + 3)),
        "_direction": pa.array([0] * edge_count, pa.int8()),
        "weight": pc.random(edge_count, initializer=seed + 4),
        "note": pc.take(pa.array(["a", "b", None, "long note"]), uniform_ints(edge_count, 4, seed + 5)),
    })
    return nodes, edges


def repeats(size):
    return 5 if size <= 10**6 else 2


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--large", action="store_true", help="add 10^7 edges")
    sizes = DEFAULT_SIZES + ([LARGE_SIZE] if parser.parse_args().large else [])
    polars = optional_import("polars")
    if polars is None:
        print_missing("polars")

    header = f"{'edges':>9} {'text':<16} {'quivel ms':>10} {'polars ms':>10} {'ratio':>7}"
    print_header(header)
    for size in sizes:
        node_batch, edge_batch = generate(size)
        graph = quivel.Weftnet.from_frames(quivel.NodeFrame.from_arrow(node_batch),
                                           quivel.EdgeFrame.from_arrow(edge_batch))
        edges = graph.edges()
        frame = polars.from_arrow(edge_batch) if polars else None
        peer_repr = best_seconds(lambda: repr(frame), repeats(size)) if polars else None
        peer_describe = best_seconds(lambda: frame.describe(), repeats(size)) if polars else None
        cases = [
            ("graph repr", lambda: repr(graph), peer_repr),
            ("graph head", lambda: graph.head(), peer_repr),
            ("graph info", lambda: graph.info(), None),
            ("graph describe", lambda: graph.describe(), peer_describe),
            ("edges repr", lambda: repr(edges), peer_repr),
            ("edges head", lambda: edges.head(), peer_repr),
            ("edges info", lambda: edges.info(), None),
            ("edges describe", lambda: edges.describe(), peer_describe),
        ]
        for name, call, peer in cases:
            ours = best_seconds(call, repeats(size))
            peer_text = f"{peer * 1e3:10.3f}" if peer is not None else f"{'-':>10}"
            ratio = f"{ours / peer:6.2f}x" if peer else f"{'-':>7}"
            print(f"{size:>9} {name:<16} {ours * 1e3:10.3f} {peer_text} {ratio}")


if __name__ == "__main__":
    main()
