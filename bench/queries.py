"""Graph queries and table operations on one built graph: quivel beside its peers.

The graph is the power-law graph of bench/construct.py (10^6 edges, 2 * 10^5 nodes by default).
Each operation is timed on the built graph alone (building is construct.py's business) as the
best of several runs:

  neighbors     out-neighbour ids of 1000 random nodes, one call each (peers: igraph successors
                mapped back to names, networkx successors of a MultiDiGraph)
  k_hop         k_hop_subgraph(root, 2) over edges of either direction, root a node of median
                degree (peers: igraph induced_subgraph of neighborhood(order=2, mode="all"),
                networkx ego_graph(radius=2, undirected=True))
  subgraph      the subgraph induced by a random 10% of the node ids (peers: igraph
                induced_subgraph by names, networkx subgraph(...).copy())
  filter nodes  NodeFrame.filter with a random half-true pyarrow mask (peer: RecordBatch.filter)
  filter edges  EdgeFrame.filter with such a mask, endpoint numbering and index rebuilt (peer:
                RecordBatch.filter)
  concat        NodeFrame.concat of the two halves of the node table, ids checked and indexed
                (peer: pyarrow.concat_tables, which only chains the chunks)

igraph and networkx columns are skipped with a note when the package is not importable.

    python bench/queries.py              # 10^6 edges
    python bench/queries.py --edges 100000
"""

import argparse
import random

import pyarrow as pa
import pyarrow.compute as pc

import quivel
from _common import best_seconds, fmt_ratio, optional_import, print_header, print_missing
from construct import build_quivel, generate

PEERS = ["pyarrow", "igraph", "networkx"]


def build_peers(nodes, edges):
    """The igraph and networkx graphs of the same tables (None for a missing package)."""
    ids = nodes.column("_id").to_pylist()
    sources = edges.column("_src").to_pylist()
    destinations = edges.column("_dst").to_pylist()
    built = {}
    igraph = optional_import("igraph")
    if igraph is not None:
        graph = igraph.Graph(directed=True)
        graph.add_vertices(ids)
        graph.add_edges(zip(sources, destinations))
        built["igraph"] = graph
    nx = optional_import("networkx")
    if nx is not None:
        graph = nx.MultiDiGraph()
        graph.add_nodes_from(ids)
        graph.add_edges_from(zip(sources, destinations))
        built["networkx"] = graph
    return built


def operations(graph, peers, nodes, seed):
    """Each operation as {tool: callable}, with a check that all tools agree where they can."""
    rng = random.Random(seed)
    ids = nodes.column("_id").to_pylist()
    roots = rng.sample(ids, 1000)
    degrees = sorted((graph.out_degree(node) + graph.in_degree(node), node) for node in rng.sample(ids, 1001))
    median_root = degrees[len(degrees) // 2][1]
    chosen = rng.sample(ids, len(ids) // 10)
    node_batch = graph.nodes().to_arrow()
    edge_batch = graph.edges().to_arrow()
    node_frame, edge_frame = graph.nodes(), graph.edges()
    node_mask = pc.less(pc.random(len(node_batch), initializer=seed), 0.5)
    edge_mask = pc.less(pc.random(len(edge_batch), initializer=seed + 1), 0.5)
    half = len(node_batch) // 2
    positions = pa.array(range(len(node_batch)))
    node_halves = [node_frame.filter(pc.less(positions, half)), node_frame.filter(pc.greater_equal(positions, half))]
    table_halves = [pa.Table.from_batches([node_batch.slice(0, half)]),
                    pa.Table.from_batches([node_batch.slice(half)])]

    ops = {
        "neighbors x1000": {"quivel": lambda: [graph.neighbors(root) for root in roots]},
        "k_hop (k=2)": {"quivel": lambda: graph.k_hop_subgraph(median_root, 2)},
        "subgraph 10%": {"quivel": lambda: graph.subgraph(chosen)},
        "filter nodes": {"quivel": lambda: node_frame.filter(node_mask),
                         "pyarrow": lambda: node_batch.filter(node_mask)},
        "filter edges": {"quivel": lambda: edge_frame.filter(edge_mask),
                         "pyarrow": lambda: edge_batch.filter(edge_mask)},
        "concat halves": {"quivel": lambda: quivel.NodeFrame.concat(node_halves),
                          "pyarrow": lambda: pa.concat_tables(table_halves)},
    }
    sizes = {
        "k_hop (k=2)": graph.k_hop_subgraph(median_root, 2).node_count(),
        "subgraph 10%": graph.subgraph(chosen).edge_count(),
    }
    if "igraph" in peers:
        ig = peers["igraph"]
        names = ig.vs["name"]
        index = {name: vertex for vertex, name in enumerate(names)}
        root_vertices = [index[root] for root in roots]
        ops["neighbors x1000"]["igraph"] = lambda: [[names[v] for v in ig.successors(r)] for r in root_vertices]
        k_hop = lambda: ig.induced_subgraph(ig.neighborhood(index[median_root], order=2, mode="all"))  # noqa: E731
        subgraph = lambda: ig.induced_subgraph([index[node] for node in chosen])  # noqa: E731
        ops["k_hop (k=2)"]["igraph"] = k_hop
        ops["subgraph 10%"]["igraph"] = subgraph
        # The peers answer the same question: same node count of the k-hop graph, same edge count
        # of the induced subgraph.
        assert k_hop().vcount() == sizes["k_hop (k=2)"]
        assert subgraph().ecount() == sizes["subgraph 10%"]
    if "networkx" in peers:
        import networkx as nx

        nxg = peers["networkx"]
        ops["neighbors x1000"]["networkx"] = lambda: [list(nxg.successors(root)) for root in roots]
        ops["k_hop (k=2)"]["networkx"] = lambda: nx.ego_graph(nxg, median_root, radius=2, undirected=True)
        ops["subgraph 10%"]["networkx"] = lambda: nxg.subgraph(chosen).copy()
    return ops, sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--edges", type=int, default=10**6)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--seed", type=int, default=11)
    args = parser.parse_args()

    nodes, edges = generate(args.edges)
    graph = build_quivel(nodes, edges)
    peers = build_peers(nodes, edges)
    ops, sizes = operations(graph, peers, nodes, args.seed)
    print(f"graph: {graph.node_count()} nodes, {graph.edge_count()} edges; k_hop keeps "
          f"{sizes['k_hop (k=2)']} nodes, subgraph 10% keeps {sizes['subgraph 10%']} edges")

    header = f"{'operation':<16} | {'quivel ms':>10}"
    for peer in PEERS:
        header += f" | {peer + ' ms':>12} {'ratio':>8}"
    print_header(header)
    for name, tools in ops.items():
        ours = best_seconds(tools["quivel"], args.repeat)
        line = f"{name:<16} | {ours * 1e3:>10.2f}"
        for peer in PEERS:
            if peer in tools:
                theirs = best_seconds(tools[peer], args.repeat)
                line += f" | {theirs * 1e3:>12.2f} {fmt_ratio(theirs, ours):>8}"
            else:
                line += f" | {'-':>12} {'':>8}"
        print(line, flush=True)
    print("ratio: the peer's time divided by quivel's (above 1 means quivel is faster); best of "
          f"{args.repeat} runs.")
    for peer in ("igraph", "networkx"):
        if peer not in peers:
            print_missing(peer)


if __name__ == "__main__":
    main()
