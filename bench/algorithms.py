"""Graph algorithms through the Python API: quivel beside igraph, networkit, rustworkx,
scipy.sparse.csgraph and networkx, each where it has the algorithm.

The graphs are the power-law directed graphs of bench/construct.py (string ids, n = edges / 5
nodes, parallel edges and self-loops included) with an integer weight column `w` in 1..9. For each
size and algorithm the table shows the best wall time of a few runs on the built graph, the
peer's time divided by ours, and a check of the peer's result against ours:

  pagerank     damping 0.85; ours to an L1 change below 1e-9, each peer to its own tightest
               stop; check: the largest difference of one node's score (below 1e-6 passes)
  components   weakly connected; check: the same partition of the nodes
  path         one source-destination pair, unweighted and weighted by `w`; check: the same cost
  has_path     the same pair; check: the same answer
  betweenness  on a graph of 10^4 nodes (parallel edges and self-loops removed, as not every peer
               counts them alike), normalised by (n-1)(n-2); check: largest difference. Ours is
               also timed on one core, to show how it scales with the cores
  louvain      the graph taken as undirected, parallel edges adding up; check: modularity of
               each partition, computed by igraph for both

networkx runs up to 10^6 edges only (10^5 for Louvain). Peers are not dependencies of the
project; install them into the venv to see their columns (a missing one is skipped with a note):

    .venv/bin/pip install igraph networkit rustworkx scipy networkx
    python bench/algorithms.py                       # 10^5, 10^6 and 10^7 edges
    python bench/algorithms.py --edges 100000 1000000
"""

import argparse
import json
import os
import sys

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc

import quivel
from _common import best_seconds, fmt_ratio, optional_import, print_header, print_missing
from construct import build_quivel, generate

PEERS = ["igraph", "networkit", "rustworkx", "scipy", "networkx"]
NETWORKX_MAX_EDGES = 10**6


class Graphs:
    """One benchmark graph in every library's own form."""

    def __init__(self, edge_count, simple=False):
        nodes, edges = generate(edge_count)
        rng = np.random.default_rng(11)
        self.n = nodes.num_rows
        ids = nodes.column("_id").combine_chunks()
        src = pc.index_in(edges.column("_src"), value_set=ids).to_numpy()
        dst = pc.index_in(edges.column("_dst"), value_set=ids).to_numpy()
        if simple:
            keep = src != dst
            pairs = np.unique(np.stack([src[keep], dst[keep]], axis=1), axis=0)
            src, dst = pairs[:, 0], pairs[:, 1]
            edges = pa.table({"_src": ids.take(pa.array(src)), "_dst": ids.take(pa.array(dst)),
                              "_type": pa.array(["knows"] * len(src)), "_direction": pa.array(np.zeros(len(src), np.int8))})
        self.src, self.dst = src.astype(np.int64), dst.astype(np.int64)
        self.w = rng.integers(1, 10, len(self.src)).astype(np.float64)
        self.ids = ids.to_pylist()
        self.index = {node: i for i, node in enumerate(self.ids)}
        self.ours = build_quivel(nodes, edges.append_column("w", pa.array(self.w)))
        self.peers = {}

    def peer(self, name):
        """The graph in the form of peer `name`, built once."""
        if name not in self.peers:
            self.peers[name] = getattr(self, "build_" + name)()
        return self.peers[name]

    def build_igraph(self):
        import igraph as ig
        graph = ig.Graph(n=self.n, edges=np.stack([self.src, self.dst], axis=1), directed=True)
        graph.es["w"] = self.w
        return graph

    def build_networkit(self):
        import networkit as nk
        return nk.GraphFromCoo((self.w, (self.src, self.dst)), n=self.n, directed=True, weighted=True)

    def build_rustworkx(self):
        import rustworkx as rx
        graph = rx.PyDiGraph(multigraph=True)
        graph.add_nodes_from(range(self.n))
        graph.add_edges_from(list(zip(self.src.tolist(), self.dst.tolist(), self.w.tolist())))
        return graph

    def build_scipy(self):
        # csgraph sums duplicate entries, so parallel edges keep their cheapest weight.
        import scipy.sparse as sp
        order = np.lexsort((self.w, self.dst, self.src))
        s, d, w = self.src[order], self.dst[order], self.w[order]
        first = np.ones(len(s), bool)
        first[1:] = (s[1:] != s[:-1]) | (d[1:] != d[:-1])
        return sp.csr_matrix((w[first], (s[first], d[first])), shape=(self.n, self.n))

    def build_networkx(self):
        import networkx as nx
        graph = nx.MultiDiGraph()
        graph.add_nodes_from(range(self.n))
        graph.add_weighted_edges_from(zip(self.src.tolist(), self.dst.tolist(), self.w.tolist()), weight="w")
        return graph


def canonical(labels):
    """Component labels renumbered by first appearance, so equal partitions compare equal."""
    labels = np.asarray(labels)
    _, first, inverse = np.unique(labels, return_index=True, return_inverse=True)
    rank = np.empty(len(first), np.int64)
    rank[np.argsort(first)] = np.arange(len(first))
    return rank[inverse]


def labels_of(groups, n):
    """Per node, the number of the group (a set of nodes) that holds it."""
    labels = np.empty(n, np.int64)
    for number, members in enumerate(groups):
        labels[list(members)] = number
    return labels


def column(table, name):
    return np.asarray(table.to_pyarrow().column(name).to_numpy())


def path_cost(graphs, path, weighted):
    """The cost of a path of ids: its hops, or its cheapest parallel edges' weights summed."""
    if path is None:
        return float("inf")
    if not weighted:
        return float(len(path) - 1)
    rows = [graphs.index[node] for node in path]
    return float(sum(graphs.w[(graphs.src == a) & (graphs.dst == b)].min() for a, b in zip(rows, rows[1:])))


# --- one entry per algorithm and library: a call to time and the value to check -----------------


def pagerank(graphs, name):
    if name == "quivel":
        return lambda: column(graphs.ours.pagerank(epsilon=1e-9, max_iter=1000), "pagerank")
    if name == "igraph":
        return lambda: np.asarray(graphs.peer("igraph").pagerank(damping=0.85))
    if name == "networkit":
        import networkit as nk

        # networkit ranks by the edge weights; an unweighted copy gives the plain ranks.
        graph = nk.graphtools.toUnweighted(graphs.peer("networkit"))

        def run():
            algorithm = nk.centrality.PageRank(graph, damp=0.85, tol=1e-12,
                                               distributeSinks=nk.centrality.SinkHandling.DistributeSinks)
            algorithm.run()
            return np.asarray(algorithm.scores())
        return run
    if name == "rustworkx":
        import rustworkx as rx
        graph = graphs.peer("rustworkx")
        return lambda: np.array([v for _, v in sorted(rx.pagerank(graph, alpha=0.85, tol=1e-12, weight_fn=lambda _: 1.0,
                                                                   max_iter=1000).items())])
    if name == "networkx":
        import networkx as nx
        graph = graphs.peer("networkx")
        return lambda: np.array([v for _, v in sorted(nx.pagerank(graph, alpha=0.85, tol=1e-12, weight=None,
                                                                   max_iter=1000).items())])
    return None


def components(graphs, name):
    if name == "quivel":
        return lambda: canonical(column(graphs.ours.connected_components(), "component_id"))
    if name == "igraph":
        return lambda: canonical(graphs.peer("igraph").connected_components(mode="weak").membership)
    if name == "networkit":
        import networkit as nk

        def run():
            algorithm = nk.components.WeaklyConnectedComponents(graphs.peer("networkit"))
            algorithm.run()
            return canonical([algorithm.componentOfNode(v) for v in range(graphs.n)])
        return run
    if name == "rustworkx":
        import rustworkx as rx

        return lambda: canonical(labels_of(rx.weakly_connected_components(graphs.peer("rustworkx")), graphs.n))
    if name == "scipy":
        from scipy.sparse.csgraph import connected_components
        return lambda: canonical(connected_components(graphs.peer("scipy"), directed=True, connection="weak")[1])
    if name == "networkx":
        import networkx as nx

        return lambda: canonical(labels_of(nx.weakly_connected_components(graphs.peer("networkx")), graphs.n))
    return None


def shortest(weighted):
    def entry(graphs, name):
        s, t = graphs.pair
        if name == "quivel":
            sid, tid = graphs.ids[s], graphs.ids[t]
            return lambda: graphs.ours.shortest_path(sid, tid, weight_col="w" if weighted else None)
        if name == "igraph":
            graph = graphs.peer("igraph")
            return lambda: float(graph.distances(s, t, weights="w" if weighted else None, mode="out")[0][0])
        if name == "networkit":
            import networkit as nk

            def run():
                kind = nk.distance.BidirectionalDijkstra if weighted else nk.distance.BidirectionalBFS
                algorithm = kind(graphs.peer("networkit"), s, t)
                algorithm.run()
                return float(algorithm.getDistance())
            return run
        if name == "rustworkx":
            import rustworkx as rx
            graph = graphs.peer("rustworkx")
            return lambda: float(rx.digraph_dijkstra_shortest_path_lengths(
                graph, s, (lambda w: w) if weighted else (lambda _: 1.0), goal=t)[t])
        if name == "scipy":
            from scipy.sparse.csgraph import dijkstra
            return lambda: float(dijkstra(graphs.peer("scipy"), directed=True, indices=s, unweighted=not weighted)[t])
        if name == "networkx":
            import networkx as nx
            return lambda: float(nx.shortest_path_length(graphs.peer("networkx"), s, t, weight="w" if weighted else None))
        return None
    return entry


def has_path(graphs, name):
    s, t = graphs.pair
    if name == "quivel":
        sid, tid = graphs.ids[s], graphs.ids[t]
        return lambda: graphs.ours.has_path(sid, tid)
    if name == "igraph":
        return lambda: t in set(graphs.peer("igraph").subcomponent(s, mode="out"))
    if name == "rustworkx":
        import rustworkx as rx
        return lambda: rx.has_path(graphs.peer("rustworkx"), s, t)
    if name == "scipy":
        from scipy.sparse.csgraph import breadth_first_order
        return lambda: bool(t in set(breadth_first_order(graphs.peer("scipy"), s, directed=True, return_predecessors=False)))
    if name == "networkx":
        import networkx as nx
        return lambda: nx.has_path(graphs.peer("networkx"), s, t)
    return None


def betweenness(graphs, name):
    scale = 1.0 / ((graphs.n - 1) * (graphs.n - 2))
    if name == "quivel":
        return lambda: column(graphs.ours.betweenness_centrality(), "betweenness")
    if name == "igraph":
        return lambda: np.asarray(graphs.peer("igraph").betweenness(directed=True)) * scale
    if name == "networkit":
        import networkit as nk

        def run():
            algorithm = nk.centrality.Betweenness(nk.graphtools.toUnweighted(graphs.peer("networkit")), normalized=False)
            algorithm.run()
            return np.asarray(algorithm.scores()) * scale
        return run
    if name == "rustworkx":
        import rustworkx as rx
        return lambda: np.array([v for _, v in sorted(rx.digraph_betweenness_centrality(
            graphs.peer("rustworkx"), normalized=True).items())])
    return None


def louvain(graphs, name):
    if name == "quivel":
        return lambda: column(graphs.ours.community_detection(), "community_id")
    if name == "igraph":
        undirected = graphs.peer("igraph").as_undirected(mode="each")
        return lambda: np.asarray(undirected.community_multilevel().membership)
    if name == "networkit":
        import networkit as nk

        def run():
            graph = nk.graphtools.toUndirected(graphs.peer("networkit"))
            graph = nk.graphtools.toUnweighted(graph)
            return np.asarray(nk.community.detectCommunities(graph, nk.community.PLM(graph, refine=False), inspect=False)
                              .getVector())
        return run
    if name == "networkx" and len(graphs.src) <= 10**5:
        import networkx as nx

        return lambda: labels_of(nx.community.louvain_communities(nx.MultiGraph(graphs.peer("networkx")), seed=1),
                                 graphs.n)
    return None


def modularity(graphs, labels):
    return graphs.peer("igraph").as_undirected(mode="each").modularity(list(map(int, labels)))


def check(algorithm, graphs, ours, theirs):
    if algorithm in ("pagerank", "betweenness"):
        return f"max diff {np.max(np.abs(ours - theirs)):.1e}"
    if algorithm == "components":
        return "same partition" if np.array_equal(ours, theirs) else "DIFFERENT partition"
    if algorithm == "louvain":
        ours_q, theirs_q = modularity(graphs, ours), modularity(graphs, theirs)
        return f"Q {ours_q:.4f} vs {theirs_q:.4f} ({(ours_q - theirs_q) / abs(theirs_q) * 100:+.2f}%)"
    return "same" if ours == theirs else f"DIFFERENT: {ours} vs {theirs}"


ALGORITHMS = {
    "pagerank": pagerank,
    "components": components,
    "path": shortest(False),
    "path (w)": shortest(True),
    "has_path": has_path,
    "louvain": louvain,
}


def pick_pair(graphs):
    """A far pair: the hub to the reached node with the most hops, so the searches do work."""
    hub = int(np.bincount(graphs.src, minlength=graphs.n).argmax())
    levels = graphs.peer("igraph").distances(hub, mode="out")[0] if optional_import("igraph") else None
    if levels is None:
        return hub, int(graphs.dst[-1])
    finite = [(d, v) for v, d in enumerate(levels) if d != float("inf")]
    return hub, max(finite)[1]


def run_table(graphs, algorithms, installed, repeat):
    rows = []
    for algorithm in algorithms:
        make = ALGORITHMS.get(algorithm, betweenness)
        ours_call = make(graphs, "quivel")
        ours_value = ours_call()
        if algorithm.startswith("path"):
            ours_value = path_cost(graphs, ours_value, algorithm == "path (w)")
        ours_seconds = best_seconds(ours_call, repeat)
        for name in installed:
            if name == "networkx" and len(graphs.src) > NETWORKX_MAX_EDGES:
                continue
            call = make(graphs, name)
            if call is None:
                continue
            value = call()
            seconds = best_seconds(call, repeat if name != "networkx" else 1)
            rows.append((algorithm, name, ours_seconds, seconds, check(algorithm, graphs, ours_value, value)))
        rows.append((algorithm, "quivel", ours_seconds, None, ""))
    return rows


def print_rows(title, rows):
    print()
    print_header(f"{title:<14} {'peer':<10} {'quivel s':>9} {'peer s':>9} {'ratio':>8}  check")
    for algorithm, name, ours, peer, verdict in rows:
        if peer is None:
            continue
        print(f"{algorithm:<14} {name:<10} {ours:>9.4f} {peer:>9.4f} {fmt_ratio(peer, ours):>8}  {verdict}")


def one_core_worker(edge_count):
    """Ours on one core: pins the process before the pool starts, prints the time as JSON."""
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    graphs = Graphs(edge_count, simple=True)
    print(json.dumps(best_seconds(lambda: graphs.ours.betweenness_centrality(), 2)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--edges", type=int, nargs="+", default=[10**5, 10**6, 10**7])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--one-core-worker", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.one_core_worker:
        one_core_worker(args.one_core_worker)
        return
    installed = [name for name in PEERS if optional_import(name) is not None]
    for name in PEERS:
        if name not in installed:
            print_missing(name)
    print(f"{len(os.sched_getaffinity(0))} cores")

    for edge_count in args.edges:
        graphs = Graphs(edge_count)
        graphs.pair = pick_pair(graphs) if "igraph" in installed else (0, int(graphs.dst[0]))
        print(f"\n{edge_count} edges, {graphs.n} nodes; path from {graphs.ids[graphs.pair[0]]} to {graphs.ids[graphs.pair[1]]}")
        print_rows(f"{edge_count} edges", run_table(graphs, list(ALGORITHMS), installed, args.repeat))

    small = Graphs(5 * 10**4, simple=True)
    rows = run_table(small, ["betweenness"], installed, 2)
    print_rows(f"betweenness, {small.n} nodes, {len(small.src)} edges", rows)
    from _common import run_json_worker
    one_core = run_json_worker(__file__, ["--one-core-worker", 5 * 10**4], "one-core betweenness")
    print(f"quivel betweenness on 1 core: {one_core:.3f} s, on {len(os.sched_getaffinity(0))} cores: {rows[-1][2]:.3f} s "
          f"({one_core / rows[-1][2]:.1f}x)")


if __name__ == "__main__":
    main()
