"""Weftnet.partition, partition_graph and the PartitionedGraph class."""

import pytest

import quivel
from conftest import raises


@pytest.fixture
def web():
    """Labels put a, b, c in shard 0 and d, e in shard 1 under "label"; f has no edges."""
    return quivel.graph(
        nodes={"_id": ["a", "b", "c", "d", "e", "f"], "_label": [["L"], ["L"], ["L"], ["M"], ["M"], ["L", "M"]],
               "rank": [1, 2, 3, 4, 5, 6]},
        edges={"_src": ["a", "b", "c", "d", "e", "c"], "_dst": ["b", "c", "d", "e", "a", "c"],
               "_type": ["T", "T", "T", "U", "T", "T"], "_direction": [0, 0, 0, 0, 0, 0], "w": [1, 2, 3, 4, 5, 6]},
    )


def ids(frame):
    return frame.to_arrow().column("_id").to_pylist()


def rows(g):
    nodes = sorted(zip(*(g.nodes().to_arrow().column(c).to_pylist() for c in ("_id", "rank"))))
    edges = sorted(zip(*(g.edges().to_arrow().column(c).to_pylist() for c in ("_src", "_dst", "_type", "w"))))
    return nodes, edges


def test_label_partition_shards_boundary_and_stats(web):
    pg = web.partition(2, "label")
    assert repr(pg) == "PartitionedGraph(n_shards=2, boundary_edges=2)"
    assert [ids(shard.nodes()) for shard in pg.shards()] == [["a", "b", "c", "f"], ["d", "e"]]
    stats = pg.stats()
    assert list(stats) == ["n_shards", "nodes_per_shard", "edges_per_shard", "boundary_edge_count", "imbalance_ratio"]
    assert stats == {"n_shards": 2, "nodes_per_shard": [4, 2], "edges_per_shard": [3, 1], "boundary_edge_count": 2,
                     "imbalance_ratio": 4 / 3}
    assert stats["n_shards"] == pg.n_shards and stats["boundary_edge_count"] == pg.boundary_edge_count
    assert [pg.shard_of(node) for node in ["a", "d", "f", "zz", ""]] == [0, 1, 0, None, None]


@pytest.mark.parametrize("strategy", ["hash", "range", "label", "HASH", "ranges", ""])
@pytest.mark.parametrize("n_shards", [1, 3])
def test_merge_restores_the_graph(web, strategy, n_shards):
    pg = quivel.partition_graph(web, n_shards, strategy)
    merged = pg.merge()
    assert (merged.node_count(), merged.edge_count()) == (web.node_count(), web.edge_count())
    assert rows(merged) == rows(web)
    assert all(pg.shard_of(node) < n_shards for node in ids(web.nodes()))


def test_unknown_strategies_hash_like_hash(web):
    placements = [[pg.shard_of(node) for node in "abcdef"]
                  for pg in (web.partition(4), web.partition(4, strategy="ranges"), web.partition(4, ""),
                             quivel.partition_graph(web, 4, "random"))]
    assert all(placement == placements[0] for placement in placements)


def test_four_shards_without_cross_edges():
    g = quivel.graph(nodes={"_id": ["a"], "_label": [[]]},
                     edges={"_src": ["a"], "_dst": ["a"], "_type": ["T"], "_direction": [0]})
    assert repr(g.partition(4)) == "PartitionedGraph(n_shards=4, boundary_edges=0)"


@pytest.mark.parametrize(
    "call, exception, message",
    [
        (lambda g: g.partition(0), ValueError, "invalid config: n_shards must be >= 1"),
        (lambda g: quivel.partition_graph(g, 0), ValueError, "invalid config: n_shards must be >= 1"),
        (lambda g: quivel.partition_graph(g, -1), OverflowError, None),
        (lambda g: quivel.partition_graph(g, 2, None), TypeError, None),
        (lambda g: quivel.partition_graph(g.nodes(), 2), TypeError, None),
        (lambda g: g.partition("2"), TypeError, None),
        # More shards than a list can hold: out of memory, an ordinary exception.
        (lambda g: g.partition(2**64 - 1), MemoryError, None),
        (lambda g: quivel.partition_graph(g, 2**64 - 1, "range"), MemoryError, None),
    ],
    ids=["zero", "zero-function", "negative", "strategy-none", "not-a-graph", "str-count", "most-shards",
         "most-shards-function"],
)
def test_partition_refusals(web, call, exception, message):
    error = raises(exception, lambda: call(web))
    if message is not None:
        assert str(error) == message


def test_distributed_expand_crosses_the_boundary(web):
    pg = web.partition(2, "label")
    nodes, edges = pg.distributed_expand(["a"], "T", 3, "out")
    assert ids(nodes) == ["a", "b", "c", "d"]
    assert edges.to_arrow().column("w").to_pylist() == [1, 2, 6, 3]
    # The returned EdgeFrame maps its own numbering back to ids.
    assert edges.out_neighbors("c") == ["c", "d"]
    nodes, edges = pg.distributed_expand(["a"])
    assert ids(nodes) == ["a", "b"] and edges.to_arrow().num_rows == 1


@pytest.mark.parametrize(
    "kwargs, exception",
    [({"hops": -1}, OverflowError), ({"hops": 2**32}, OverflowError), ({"direction": "up"}, ValueError),
     ({"edge_type": ["T"]}, TypeError), ({"seed_ids": "a"}, TypeError)],
    ids=["negative-hops", "wide-hops", "direction", "type-list", "seed-str"],
)
def test_distributed_expand_refusals(web, kwargs, exception):
    pg = web.partition(2)
    raises(exception, lambda: pg.distributed_expand(**{"seed_ids": ["a"], **kwargs}))


def test_signatures_and_docstrings():
    pg_class = quivel.PartitionedGraph
    assert quivel.Weftnet.partition.__text_signature__ == '($self, n_shards, strategy="hash")'
    assert quivel.partition_graph.__text_signature__ == '($module, graph, n_shards, strategy="hash")'
    assert pg_class.distributed_expand.__text_signature__ == (
        '($self, seed_ids, edge_type=None, hops=1, direction="out")')
    assert quivel.Weftnet.partition.__doc__.startswith("Partition this graph into `n_shards` balanced shards.")
    assert all(f'strategy="{s}"' in quivel.Weftnet.partition.__doc__ for s in ("hash", "range", "label"))
    assert pg_class.n_shards.__doc__ == "Number of shards."
    assert pg_class.boundary_edge_count.__doc__ == "Number of boundary edges (cross-shard)."
    assert pg_class.shard_of.__doc__ == "Which shard owns `node_id`?  Returns `None` if not found."
    assert pg_class.stats.__doc__.startswith("Partition statistics as a plain Python dict.\n")
    assert pg_class.distributed_expand.__doc__.startswith("Distributed BFS expand.\n")
    raises(TypeError, lambda: pg_class())
    names = quivel.__all__
    assert names.index("PatternEdge") + 1 == names.index("SampledSubgraph") == names.index("PartitionedGraph") - 1
