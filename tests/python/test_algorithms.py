import math
import random

import pytest

import quivel
from conftest import raises


def make_graph(ids, edges, weights=None, types=None):
    edge_data = {
        "_src": [s for s, _ in edges],
        "_dst": [d for _, d in edges],
        "_type": types or ["t"] * len(edges),
        "_direction": [0] * len(edges),
    }
    if weights is not None:
        edge_data["w"] = weights
    return quivel.graph(nodes={"_id": list(ids), "_label": [[] for _ in ids]}, edges=edge_data)


def column(table, name):
    return table.to_pyarrow().column(name).to_pylist()


def by_id(table, name):
    return dict(zip(column(table, "_id"), column(table, name)))


# --- signatures and argument handling ---------------------------------------------------------


@pytest.mark.parametrize(
    "method, signature",
    [
        ("shortest_path", '($self, src, dst, *, weight_col=None, edge_type=None, direction="out")'),
        ("all_shortest_paths", '($self, src, dst, *, weight_col=None, edge_type=None, direction="out")'),
        ("has_path", "($self, src, dst, *, max_hops=None)"),
        ("pagerank", "($self, *, damping=0.85, max_iter=100, epsilon=1e-6, weight_col=None)"),
        ("degree_centrality", '($self, direction="out")'),
        ("betweenness_centrality", "($self, *, weight_col=None)"),
        ("community_detection", '($self, *, algorithm="louvain", resolution=1.0, seed=None)'),
        ("connected_components", "($self)"),
        ("largest_connected_component", "($self)"),
    ],
)
def test_text_signatures(method, signature):
    assert getattr(quivel.Weftnet, method).__text_signature__ == signature


@pytest.fixture
def diamond():
    """s0 a1 b2 x3 y4 t5: two equal routes to t, the lower-numbered predecessor x on the second."""
    return make_graph("sabxyt", [("s", "a"), ("s", "b"), ("b", "x"), ("a", "y"), ("x", "t"), ("y", "t")])


def test_paths(diamond):
    assert diamond.shortest_path("s", "t") == ["s", "b", "x", "t"]
    assert diamond.all_shortest_paths("s", "t") == [["s", "b", "x", "t"], ["s", "a", "y", "t"]]
    assert diamond.shortest_path("s", "s") == ["s"]
    assert diamond.shortest_path("t", "s") is None
    assert diamond.all_shortest_paths("t", "s") == []
    assert diamond.shortest_path("t", "s", direction="in") == ["t", "y", "a", "s"]  # a1 settles before b2
    assert diamond.shortest_path("a", "b", direction="none") == ["a", "s", "b"]
    assert diamond.shortest_path("s", "t", edge_type="other") is None
    assert diamond.has_path("s", "t") is True
    assert diamond.has_path("s", "t", max_hops=2) is False
    assert diamond.has_path("s", "t", max_hops=3) is True
    assert diamond.has_path("t", "t", max_hops=0) is True


def test_weighted_paths_and_mended_zero_cost_cycles():
    graph = make_graph("sabt", [("s", "a"), ("s", "b"), ("a", "b"), ("b", "a"), ("a", "t"), ("b", "t"), ("t", "t")],
                       weights=[1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0])
    assert graph.shortest_path("s", "t", weight_col="w") == ["s", "a", "t"]
    paths = graph.all_shortest_paths("s", "t", weight_col="w")
    assert paths == [["s", "a", "t"], ["s", "b", "a", "t"], ["s", "b", "t"], ["s", "a", "b", "t"]]
    assert all(len(set(path)) == len(path) for path in paths)


@pytest.mark.parametrize(
    "call, exception, message",
    [
        (lambda g: g.shortest_path("nope", "also"), KeyError, "node not found: nope"),
        (lambda g: g.all_shortest_paths("s", "nope"), KeyError, "node not found: nope"),
        (lambda g: g.has_path("s", "nope"), KeyError, "node not found: nope"),
        (lambda g: g.shortest_path("s", "t", weight_col="cost"), KeyError, "column not found: cost"),
        (lambda g: g.shortest_path("s", "s", weight_col="_type"), TypeError,
         "type mismatch: weight column '_type' must be numeric, got Utf8"),
        (lambda g: g.shortest_path("s", "t", direction="up"), ValueError,
         "invalid direction: up; expected one of: out, in, both, none"),
        (lambda g: g.shortest_path("s", "t", edge_type=["t"]), TypeError, None),
        (lambda g: g.has_path("s", "t", max_hops=-1), OverflowError, None),
    ],
    ids=["source-first", "destination", "has-path", "missing-weights", "text-weights", "direction", "type-list",
         "negative-hops"],
)
def test_path_refusals(diamond, call, exception, message):
    error = raises(exception, lambda: call(diamond))
    if message is not None:
        assert error.args == (message,)


@pytest.mark.parametrize(
    "weights, exception, message",
    [
        ([1.0, None], TypeError, "type mismatch: null weight in column 'w' at edge row 1"),
        ([1.0, math.inf], TypeError, "type mismatch: weight column 'w' contains non-finite value at edge row 1"),
        ([1.0, -2.0], ValueError, "negative weight encountered in column: w"),
    ],
    ids=["null", "infinite", "negative"],
)
def test_bad_weights(weights, exception, message):
    graph = make_graph("abc", [("a", "b"), ("b", "c")], weights=weights)
    for call in (lambda: graph.shortest_path("a", "c", weight_col="w"),
                 lambda: graph.betweenness_centrality(weight_col="w")):
        assert raises(exception, call).args == (message,)


# --- PageRank ---------------------------------------------------------------------------------


def test_pagerank_two_nodes():
    scores = by_id(make_graph("ab", [("a", "b")]).pagerank(), "pagerank")
    assert scores["a"] == pytest.approx(0.3509, abs=1e-4)
    assert scores["b"] == pytest.approx(0.6491, abs=1e-4)


@pytest.mark.parametrize(
    "kwargs, exception, message",
    [
        ({"damping": 1.0}, ValueError, "invalid config: damping must be in (0.0, 1.0), got 1"),
        ({"damping": 0}, ValueError, "invalid config: damping must be in (0.0, 1.0), got 0"),
        ({"damping": math.nan}, ValueError, "invalid config: damping must be in (0.0, 1.0), got NaN"),
        ({"max_iter": 0}, ValueError, "invalid config: max_iter must be > 0"),
        ({"epsilon": math.nan}, ValueError, "invalid config: epsilon must be > 0.0, got NaN"),
        ({"epsilon": -1e-6}, ValueError, "invalid config: epsilon must be > 0.0, got -0.000001"),
        ({"weight_col": "nope"}, KeyError, "column not found: nope"),
        ({"weight_col": "w"}, TypeError, "type mismatch: non-finite weight in column 'w' at edge row 0"),
        ({"damping": "0.5"}, TypeError, None),
        ({"max_iter": 1.5}, TypeError, None),
    ],
    ids=["damping-one", "damping-zero", "damping-nan", "max-iter", "epsilon-nan", "epsilon-negative", "missing-column",
         "non-finite", "damping-str", "max-iter-float"],
)
def test_pagerank_refusals(kwargs, exception, message):
    graph = make_graph("ab", [("a", "b")], weights=[math.nan])
    error = raises(exception, lambda: graph.pagerank(**kwargs))
    if message is not None:
        assert error.args == (message,)


# --- centralities, communities, components ----------------------------------------------------


def test_degree_centrality_directions():
    graph = make_graph("abc", [("a", "b"), ("c", "b")])
    assert column(graph.degree_centrality(), "degree_centrality") == [0.5, 0.0, 0.5]
    assert column(graph.degree_centrality("in"), "degree_centrality") == [0.0, 1.0, 0.0]
    assert column(graph.degree_centrality("none"), "degree_centrality") == column(
        graph.degree_centrality("both"), "degree_centrality")
    assert column(make_graph("a", []).degree_centrality("both"), "degree_centrality") == [0.0]


def test_betweenness_without_pairs_ignores_the_weight_column():
    assert column(make_graph("a", []).betweenness_centrality(weight_col="nope"), "betweenness") == [0.0]
    assert column(make_graph("xyz", [("x", "y"), ("y", "z")]).betweenness_centrality(), "betweenness") == [0.0, 0.5, 0.0]


def test_betweenness_over_zero_weight_cycles_counts_each_path_once():
    # Local numbering a 0, b 1, c 2. From a, b and c are both at distance 0 and b (the lower index)
    # settles first, so a-b-c counts beside a-c and b holds half of that pair. The cycle a-c-a adds
    # no path: c settles after a, so it is never a's predecessor.
    graph = make_graph("abc", [("a", "b"), ("b", "c"), ("a", "c"), ("c", "a")], weights=[0.0] * 4)
    assert by_id(graph.betweenness_centrality(weight_col="w"), "betweenness") == {"a": 0.5, "b": 0.25, "c": 0.5}


@pytest.mark.parametrize("seed", range(6))
def test_betweenness_with_zero_weights_stays_normalised(seed):
    rng = random.Random(seed)
    n = rng.randint(3, 12)
    ids = [f"n{i}" for i in range(n)]
    edges = [(rng.choice(ids), rng.choice(ids)) for _ in range(rng.randint(n, 4 * n))]
    graph = make_graph(ids, edges, weights=[float(rng.randint(0, 1)) for _ in edges])
    scores = column(graph.betweenness_centrality(weight_col="w"), "betweenness")
    assert all(0.0 <= score <= 1.0 for score in scores), scores
    assert column(graph.betweenness_centrality(weight_col="w"), "betweenness") == scores


def test_community_detection():
    triangles = make_graph("abcdef", [("a", "b"), ("b", "c"), ("c", "a"), ("d", "e"), ("e", "f"), ("f", "d"), ("c", "d")])
    table = triangles.community_detection(seed=7)
    assert table.column_names() == ["_id", "_label", "community_id"]
    assert column(table, "community_id") == [0, 0, 0, 1, 1, 1]
    assert column(triangles.community_detection(resolution=1), "community_id") == [0, 0, 0, 1, 1, 1]
    assert raises(ValueError, lambda: triangles.community_detection(algorithm="Louvain")).args == (
        "unsupported community_detection algorithm: Louvain",)
    raises(TypeError, lambda: triangles.community_detection(algorithm="nope", seed="x"))
    raises(OverflowError, lambda: triangles.community_detection(seed=-1))
    assert raises(ValueError, lambda: triangles.community_detection(resolution=0.0)).args == (
        "invalid config: community_detection resolution must be finite and > 0.0, got 0",)


def test_components():
    graph = make_graph(["a", "b", "c", "d", "lone"], [("b", "a"), ("c", "d")])
    table = graph.connected_components()
    assert table.column_names() == ["_id", "_label", "component_id"]
    assert column(table, "component_id") == [0, 0, 1, 1, 2]
    largest = graph.largest_connected_component()
    assert isinstance(largest, quivel.Weftnet)
    assert column(largest.nodes(), "_id") == ["a", "b"]
    assert largest.edge_count() == 1


def test_result_tables_share_rows_and_drop_user_columns(graph):
    for table in (graph.pagerank(), graph.degree_centrality(), graph.betweenness_centrality(),
                  graph.community_detection(), graph.connected_components()):
        assert table.column_names()[:2] == ["_id", "_label"]
        assert len(table.column_names()) == 3
        assert column(table, "_id") == ["x", "y", "z"]


# --- cross-checks against networkx on small random graphs -------------------------------------

nx = pytest.importorskip("networkx")


def random_simple_graph(rng, n, m):
    ids = [f"n{i}" for i in range(n)]
    pairs = sorted({(rng.randrange(n), rng.randrange(n)) for _ in range(m)})
    pairs = [(a, b) for a, b in pairs if a != b]
    rng.shuffle(pairs)
    weights = [float(rng.randint(1, 4)) for _ in pairs]
    edges = [(ids[a], ids[b]) for a, b in pairs]
    ours = make_graph(ids, edges, weights=weights)
    theirs = nx.DiGraph()
    theirs.add_nodes_from(ids)
    theirs.add_weighted_edges_from([(s, d, w) for (s, d), w in zip(edges, weights)], weight="w")
    return ours, theirs


@pytest.mark.parametrize("seed", range(8))
def test_matches_networkx(seed):
    rng = random.Random(seed)
    ours, theirs = random_simple_graph(rng, rng.randint(2, 25), rng.randint(0, 60))
    ids = list(theirs.nodes)

    labels = by_id(ours.connected_components(), "component_id")
    ours_parts = {frozenset(i for i in ids if labels[i] == c) for c in set(labels.values())}
    assert ours_parts == {frozenset(c) for c in nx.weakly_connected_components(theirs)}

    expected = nx.pagerank(theirs, alpha=0.85, tol=1e-13, max_iter=10000, weight="w")
    got = by_id(ours.pagerank(epsilon=1e-13, max_iter=10000, weight_col="w"), "pagerank")
    for node in ids:
        assert got[node] == pytest.approx(expected[node], abs=1e-6)

    for weight in (None, "w"):
        expected = nx.betweenness_centrality(theirs, weight=weight)
        got = by_id(ours.betweenness_centrality(weight_col=weight), "betweenness")
        for node in ids:
            assert got[node] == pytest.approx(expected[node], abs=1e-9)

    for _ in range(10):
        src, dst = rng.choice(ids), rng.choice(ids)
        for weight in (None, "w"):
            path = ours.shortest_path(src, dst, weight_col=weight)
            if not nx.has_path(theirs, src, dst):
                assert path is None
                assert ours.has_path(src, dst) is False
                continue
            cost = nx.shortest_path_length(theirs, src, dst, weight=weight)
            assert (nx.path_weight(theirs, path, weight="w") if weight else len(path) - 1) == cost
            assert ours.has_path(src, dst) is True
            all_paths = ours.all_shortest_paths(src, dst, weight_col=weight)
            assert sorted(map(tuple, all_paths)) == sorted(map(tuple, nx.all_shortest_paths(theirs, src, dst, weight=weight)))
