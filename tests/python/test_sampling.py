"""Weftnet.sample_neighbors, Weftnet.random_walk and the SampledSubgraph class."""

import pytest

import quivel
from conftest import raises


@pytest.fixture
def web():
    """a->b, a->c (typed "likes"), b->c, c->a; d isolated. Edge-table numbering: a 0, b 1, c 2."""
    return quivel.graph(
        nodes={"_id": ["d", "c", "b", "a"], "_label": [[], [], [], []]},
        edges={"_src": ["a", "a", "b", "c"], "_dst": ["b", "c", "c", "a"], "_type": ["knows", "likes", "knows", "knows"],
               "_direction": [0, 0, 0, 0]},
    )


def lists(sample):
    return sample.node_indices, sample.edge_src, sample.edge_dst, sample.edge_row_ids, sample.node_row_ids


# --- sample_neighbors ---------------------------------------------------------------------------


def test_sample_takes_every_candidate_when_fan_out_suffices(web):
    sample = web.sample_neighbors(["a", "d", "a"], fan_out=[5])
    assert lists(sample) == ([0, 1, 2], [0, 0], [1, 2], [0, 1], [3, 2, 1])
    assert repr(sample) == "SampledSubgraph(nodes=3, edges=2)"


def test_sample_records_in_edges_from_the_expanded_node(web):
    sample = web.sample_neighbors(["c"], direction="in", edge_type=["knows"], fan_out=[9])
    assert lists(sample) == ([2, 1], [2], [1], [2], [1, 2])


@pytest.mark.parametrize(
    "kwargs",
    [{"hops": 0}, {"direction": "none", "hops": 3}, {"edge_type": "nothing"}, {"hops": 0, "fan_out": []}],
    ids=["hops-0-default-fan-out", "direction-none", "unknown-type", "hops-0-empty-fan-out"],
)
def test_sample_without_candidates_returns_the_seeds(web, kwargs):
    sample = web.sample_neighbors(["b", "d"], **kwargs)
    assert lists(sample) == ([1], [], [], [], [2])


def test_sample_with_replacement_repeats_edges(web):
    sample = web.sample_neighbors(["b"], fan_out=[3], replace=True)
    assert lists(sample) == ([1, 2], [1, 1, 1], [2, 2, 2], [2, 2, 2], [2, 1])


def test_sample_lists_are_fresh_and_parallel(web):
    sample = web.sample_neighbors(["a"], hops=2, fan_out=[1, 2], replace=True)
    first = sample.node_indices
    first.append(99)
    assert sample.node_indices != first and sample.node_indices is not sample.node_indices
    assert len(sample.edge_src) == len(sample.edge_dst) == len(sample.edge_row_ids) == 3
    assert len(sample.node_indices) == len(sample.node_row_ids)


@pytest.mark.parametrize(
    "kwargs, exception, message",
    [
        ({"hops": 2, "fan_out": [10]}, ValueError,
         "invalid config: sample_neighbors requires fan_out.len() >= hops (got fan_out.len() = 1, hops = 2)"),
        ({"fan_out": [0]}, ValueError, "invalid config: sample_neighbors fan_out entries for active hops must be > 0"),
        ({"fan_out": "5"}, TypeError, None),
        ({"replace": 1}, TypeError, None),
        ({"direction": "up", "replace": 1}, TypeError, None),  # all arguments are read first
        ({"direction": "up", "edge_type": 5}, ValueError, "invalid direction: up; expected one of: out, in, both, none"),
        ({"edge_type": 5}, TypeError, "edge_type must be None, a string, or a sequence of strings"),
        ({"hops": -1}, OverflowError, None),
        ({"fan_out": [2**64]}, OverflowError, None),
        ({"fan_out": [2**63], "replace": True}, ValueError,
         "invalid config: sample_neighbors would sample more than 4294967295 edges"),
    ],
    ids=["fan-out-short", "fan-out-zero", "fan-out-str", "replace-int", "extraction-first", "direction",
         "edge-type", "negative-hops", "huge-fan-out-entry", "huge-fan-out-with-replacement"],
)
def test_sample_refusals(web, kwargs, exception, message):
    error = raises(exception, lambda: web.sample_neighbors(["a"], **kwargs))
    if message is not None:
        assert str(error) == message


def test_sample_checks_the_configuration_before_the_seeds(web):
    assert str(raises(ValueError, lambda: web.sample_neighbors(["zz"], hops=2, fan_out=[1]))).startswith(
        "invalid config")
    assert str(raises(KeyError, lambda: web.sample_neighbors(["a", "zz"]))) == "'node not found: zz'"


def test_sample_huge_fan_out_without_replacement_takes_all(web):
    sample = web.sample_neighbors(["a"], fan_out=[2**64 - 1])
    assert sample.edge_row_ids == [0, 1]


# --- random_walk --------------------------------------------------------------------------------


def test_walks_come_in_start_order_and_use_coo_numbers(web):
    walks = web.random_walk(["b", "d", "a"], length=4, walks_per_node=2, edge_type="knows")
    assert len(walks) == 6
    # Over "knows" every node has one way on: b -> c -> a -> b -> c.
    assert walks[0] == walks[1] == [1, 2, 0, 1, 2]
    assert walks[2] == walks[3] == []
    assert walks[4] == walks[5] == [0, 1, 2, 0, 1]
    coo = web.to_coo()
    pairs = set(zip(coo[0].to_pylist(), coo[1].to_pylist()))
    for walk in web.random_walk(["a", "b", "c"], length=10):
        assert all((x, y) in pairs for x, y in zip(walk, walk[1:]))


@pytest.mark.parametrize(
    "starts, kwargs, expected",
    [
        ([], {}, []),
        (["a"], {"walks_per_node": 0}, []),
        (["a", "c"], {"length": 0, "walks_per_node": 1}, [[0], [2]]),
        (["a"], {"direction": "none", "walks_per_node": 2}, [[0], [0]]),
        (["c"], {"direction": "in", "edge_type": ["likes"], "walks_per_node": 1}, [[2, 0]]),
    ],
    ids=["no-starts", "no-walks", "length-0", "direction-none", "in-typed"],
)
def test_walk_shapes(web, starts, kwargs, expected):
    assert web.random_walk(starts, **kwargs) == expected


def walk_graph(edges):
    ids = sorted({node for edge in edges for node in edge})
    return quivel.graph(
        nodes={"_id": ids, "_label": [[] for _ in ids]},
        edges={"_src": [s for s, _ in edges], "_dst": [d for _, d in edges], "_type": ["t"] * len(edges),
               "_direction": [0] * len(edges)},
    )


# Both walkers: whole adjacency rows (any type) and candidates listed per step (a type filter).
@pytest.mark.parametrize("edge_type", [None, "t"], ids=["rows", "filtered"])
@pytest.mark.parametrize(
    "length, walks_per_node, expected",
    [(10**9, 5, [[0, 1]] * 5), (2**40, 1, [[0, 1]]), (2**64 - 1, 2, [[0, 1]] * 2)],
    ids=["billion-steps", "2**40-steps", "most-steps"],
)
def test_huge_length_costs_only_the_steps_taken(edge_type, length, walks_per_node, expected):
    chain = walk_graph([("a", "b")])
    assert chain.random_walk(["a"], length=length, walks_per_node=walks_per_node, edge_type=edge_type) == expected


@pytest.mark.parametrize("edge_type", [None, "t"], ids=["rows", "filtered"])
def test_long_walk_grows_past_its_reservation(edge_type):
    (walk,) = walk_graph([("a", "b"), ("b", "a")]).random_walk(["a"], length=10**6, walks_per_node=1,
                                                                edge_type=edge_type)
    assert len(walk) == 10**6 + 1
    assert walk[:4] == [0, 1, 0, 1] and walk[-1] == 0


@pytest.mark.parametrize(
    "starts, walks_per_node",
    [(["a"], 2**64 - 1), (["a", "a"], 2**63), (["a", "b", "a"], 2**64 // 3 + 1)],
    ids=["beyond-a-list", "count-wraps-to-zero", "count-wraps-to-two"],
)
def test_more_walks_than_a_list_can_hold_raise_memory_error(starts, walks_per_node):
    chain = walk_graph([("a", "b")])
    raises(MemoryError, lambda: chain.random_walk(starts, length=1, walks_per_node=walks_per_node))


def test_walk_refusals(web):
    assert str(raises(KeyError, lambda: web.random_walk(["a", "zz"], walks_per_node=0))) == "'node not found: zz'"
    raises(TypeError, lambda: web.random_walk("a"))
    raises(OverflowError, lambda: web.random_walk(["a"], length=-1))
    raises(ValueError, lambda: web.random_walk(["a"], direction="sideways"))


def test_signatures():
    assert quivel.Weftnet.sample_neighbors.__text_signature__ == (
        '($self, seed_nodes, *, hops=1, fan_out=None, direction="out", edge_type=None, replace=False)')
    assert quivel.Weftnet.random_walk.__text_signature__ == (
        '($self, start_nodes, *, length=80, walks_per_node=10, direction="out", edge_type=None)')
    assert [name for name in dir(quivel.SampledSubgraph) if not name.startswith("_")] == sorted(
        ["node_indices", "edge_src", "edge_dst", "edge_row_ids", "node_row_ids"])
    raises(TypeError, lambda: quivel.SampledSubgraph())
