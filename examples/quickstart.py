"""A short tour of quivel."""

import tempfile
from pathlib import Path

import quivel
from quivel import col

print(f"quivel {quivel.__version__}")

# A graph from two dicts of column lists: column types are inferred from the values.
g = quivel.graph(
    nodes={
        "_id": ["alice", "bob", "carol", "dave"],
        "_label": [["Person"], ["Person"], ["Person", "Admin"], ["Person"]],
        "age": [34, 29, 41, None],
    },
    edges={
        "_src": ["alice", "alice", "bob", "carol"],
        "_dst": ["bob", "carol", "carol", "alice"],
        "_type": ["knows", "knows", "follows", "knows"],
        "_direction": [0, 0, 0, 2],
        "since": [2019, 2021, 2020, 2018],
    },
)
print(f"{g.node_count()} nodes, {g.edge_count()} edges, density {g.density():.3f}")
print(f"node columns: {g.nodes().column_names()}")
print(f"edge types:   {sorted(g.edges().edge_types())}")

# Previews and reports: a graph shows one row per edge (then its isolated nodes), a table its rows.
print(g)
print(g.nodes().head(3, sort_by="age", descending=True))
print(g.describe("structure"))

# The tables are Arrow record batches: hand them to pyarrow and back without copying.
nodes = g.nodes().to_arrow()
print(nodes.schema)
again = quivel.Weftnet.from_frames(quivel.NodeFrame.from_arrow(nodes), quivel.EdgeFrame.from_arrow(g.edges().to_arrow()))
print(f"rebuilt from Arrow: {again.node_count()} nodes, {again.edge_count()} edges")

# A lazy query: each call adds one step to a plan, nothing runs until a collect.
c_over_30 = g.lazy().filter_nodes((col("age") > 30) & col("_id").str.startswith("c")).select_nodes(["age"])
print(c_over_30.collect_nodes().to_arrow().to_pydict())
oldest = g.lazy().filter_nodes(col("age") > 0).sort("age", descending=True).limit(2)
print(f"two oldest: {oldest.collect_nodes().to_arrow().column('_id').to_pylist()}")
recent = g.lazy().filter_edges(col("since") >= 2020).collect_edges()
print(f"edges since 2020: {recent.to_arrow().column('since').to_pylist()}")
print(oldest.explain())  # the plan after the optimizer, last step first

# Walking the graph: two hops out along "knows" from the people over 40.
reach = g.lazy().filter_nodes(col("age") > 40).expand("knows", hops=2).collect()
print(f"within two knows-hops of carol: {sorted(reach.nodes().to_arrow().column('_id').to_pylist())}")

# A pattern: who knows someone that follows somebody, with the names bound to aliases.
rows = g.lazy().match_pattern(
    [quivel.node("a", "Person"), quivel.edge("knows"), quivel.node("b"), quivel.edge("follows"), quivel.node("c")]
).collect()
print(f"a knows b, b follows c: {list(zip(rows.column('a._id').to_pylist(), rows.column('b._id').to_pylist(), rows.column('c._id').to_pylist()))}")

# Aggregating over neighbours: how many people each person knows.
per_person = g.lazy().aggregate_neighbors("knows", quivel.count().alias("knows")).collect_nodes()
print(f"knows per person: {per_person.to_arrow().select(['_id', 'knows']).to_pydict()}")

# Algorithms return node tables (`_id | _label | value`) or paths of ids.
ranks = g.pagerank(damping=0.85).to_arrow()
print(f"pagerank: {dict(zip(ranks.column('_id').to_pylist(), (round(r, 3) for r in ranks.column('pagerank').to_pylist())))}")
print(f"components: {g.connected_components().to_arrow().column('component_id').to_pylist()}")
print(f"shortest path bob -> alice: {g.shortest_path('bob', 'alice')}, weighted by since: {g.shortest_path('bob', 'alice', weight_col='since')}")
# Sampling, random walks and shards. Samples and walks name nodes by the edge table's own node
# numbers (those of g.to_coo()), ready for gathering features by row.
sample = g.sample_neighbors(["alice"], hops=2, fan_out=[2, 1])
print(f"{sample}: nodes {sample.node_indices}, edge rows {sample.edge_row_ids}")
print(f"two walks from alice: {g.random_walk(['alice'], length=3, walks_per_node=2)}")
shards = g.partition(2, strategy="range")
print(f"{shards}: {shards.stats()}")

# Files: the .wn text format, the binary .wnb container and a pair of Parquet files.
with tempfile.TemporaryDirectory() as folder:
    folder = Path(folder)
    g.write_wn(str(folder / "people.wn"))
    print((folder / "people.wn").read_text().splitlines()[0])
    print(f"read back from .wn: {quivel.read_wn(str(folder / 'people.wn')).node_count()} nodes")
    g.write_wnb(str(folder / "people.wnb"))
    g.write_parquet_graph(str(folder / "nodes.parquet"), str(folder / "edges.parquet"))
    from_wnb = quivel.read_wnb(str(folder / "people.wnb"))
    from_parquet = quivel.read_parquet_graph(str(folder / "nodes.parquet"), str(folder / "edges.parquet"))
    print(f"read back: .wnb {from_wnb.edge_count()} edges, Parquet {from_parquet.edge_count()} edges")

# A graph store as a lazy source: the query is built and pushed down, but this build has no
# network client, so collecting it says so.
remote = quivel.read_neo4j("bolt://localhost:7687", "neo4j", "secret").filter_nodes(col("age") > 30)
try:
    remote.collect()
except Exception as error:  # noqa: BLE001 - the tour shows the refusal's text
    print(f"{type(error).__name__}: {error}")
