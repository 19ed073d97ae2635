"""Weftnet neighbourhood queries, subgraphs and coordinate lists."""

import sys

import pyarrow as pa
import pytest

import quivel
from conftest import raises


def make_graph(node_ids, edges, labels=None):
    return quivel.graph(
        nodes={"_id": node_ids, "_label": labels or [[] for _ in node_ids], "rank": list(range(len(node_ids)))},
        edges={"_src": [e[0] for e in edges], "_dst": [e[1] for e in edges], "_type": [e[2] for e in edges],
               "_direction": [0] * len(edges), "row": list(range(len(edges)))},
    )


@pytest.fixture
def web():
    """a->b twice, b->c, c->a, d->d (a self-loop), e isolated; f->b typed "cites"."""
    return make_graph(
        ["a", "b", "c", "d", "e", "f"],
        [("a", "b", "knows"), ("b", "c", "knows"), ("a", "b", "likes"), ("c", "a", "knows"), ("d", "d", "knows"),
         ("f", "b", "cites")],
        labels=[["P"], ["P", "Q"], ["Q"], [], [], ["P"]],
    )


def node_ids(g):
    return g.nodes().to_arrow().column("_id").to_pylist()


def edge_rows(g):
    return g.edges().to_arrow().column("row").to_pylist()


# --- neighbourhood queries ----------------------------------------------------------------------


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda g: g.out_neighbors("a"), ["b", "b"]),
        (lambda g: g.in_neighbors("b"), ["a", "a", "f"]),
        (lambda g: g.neighbors("a"), ["b", "b"]),
        (lambda g: g.neighbors("a", "in"), ["c"]),
        (lambda g: g.neighbors("a", "both"), ["b", "c"]),
        (lambda g: g.neighbors("b", direction="both"), ["c", "a", "f"]),
        (lambda g: g.neighbors("b", "none"), ["c", "a", "f"]),
        (lambda g: g.out_neighbors("d"), ["d"]),
        (lambda g: g.in_neighbors("d"), ["d"]),
        (lambda g: g.neighbors("d", "both"), ["d"]),
        (lambda g: g.out_neighbors("e"), []),
        (lambda g: g.neighbors("e", "both"), []),
        (lambda g: g.in_neighbors("f"), []),
        (lambda g: g.out_degree("a"), 2),
        (lambda g: g.in_degree("b"), 3),
        (lambda g: g.out_degree("d"), 1),
        (lambda g: g.in_degree("d"), 1),
        (lambda g: g.out_degree("e"), 0),
        (lambda g: g.in_degree("e"), 0),
    ],
    ids=["out-parallel", "in-parallel", "default-out", "in", "both-once", "both-three", "none-as-both",
         "self-loop-out", "self-loop-in", "self-loop-both-once", "isolated-out", "isolated-both", "source-in",
         "out-degree-parallel", "in-degree", "self-loop-out-degree", "self-loop-in-degree", "isolated-out-degree",
         "isolated-in-degree"],
)
def test_neighbourhood_queries(web, call, expected):
    assert call(web) == expected


@pytest.mark.parametrize(
    "call",
    [
        lambda g: g.out_neighbors("zz"),
        lambda g: g.in_neighbors("zz"),
        lambda g: g.neighbors("zz", "both"),
        lambda g: g.out_degree("zz"),
        lambda g: g.in_degree("zz"),
        lambda g: g.k_hop_subgraph("zz", 0),
    ],
    ids=["out", "in", "both", "out-degree", "in-degree", "k-hop"],
)
def test_unknown_ids_are_key_errors(web, call):
    assert raises(KeyError, lambda: call(web)).args == ("node not found: zz",)


def test_endpoint_of_no_node_table_row_is_unknown_after_subgraph(web):
    # "a" is an edge endpoint of the full graph but no node of the subgraph.
    assert raises(KeyError, lambda: web.subgraph(["b", "c"]).in_neighbors("a")).args == ("node not found: a",)


@pytest.mark.parametrize(
    "call, exception, fragment",
    [
        (lambda g: g.neighbors("a", "OUT"), ValueError, "invalid direction: OUT; expected one of: out, in, both, none"),
        (lambda g: g.neighbors("zz", "OUT"), ValueError, "invalid direction: OUT; expected one of: out, in, both, none"),
        (lambda g: g.neighbors("a", ""), ValueError, "invalid direction: ; expected one of: out, in, both, none"),
        (lambda g: g.neighbors("a", None), TypeError, "'direction'"),
        (lambda g: g.neighbors(1, "bad"), TypeError, "'node_id'"),
        (lambda g: g.out_neighbors(b"a"), TypeError, "'node_id'"),
        (lambda g: g.in_degree(), TypeError, "'node_id'"),
        (lambda g: g.out_degree("a", "b"), TypeError, "positional"),
        (lambda g: g.neighbors("a", where="out"), TypeError, "'where'"),
    ],
    ids=["upper-case-direction", "direction-before-lookup", "empty-direction", "none-direction",
         "int-id-before-direction", "bytes-id", "missing-id", "extra-positional", "unknown-keyword"],
)
def test_neighbourhood_argument_errors(web, call, exception, fragment):
    error = raises(exception, lambda: call(web))
    if exception is ValueError:
        assert error.args == (fragment,)
    else:
        assert fragment in str(error)


# --- subgraphs ----------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "call, nodes, rows",
    [
        (lambda g: g.subgraph(["c", "a", "b", "a", "nobody"]), ["a", "b", "c"], [0, 1, 2, 3]),
        (lambda g: g.subgraph(("b", "e")), ["b", "e"], []),
        (lambda g: g.subgraph(["d"]), ["d"], [4]),
        (lambda g: g.subgraph([]), [], []),
        (lambda g: g.subgraph(["nobody"]), [], []),
        (lambda g: g.subgraph_by_label("P"), ["a", "b", "f"], [0, 2, 5]),
        (lambda g: g.subgraph_by_label("Q"), ["b", "c"], [1]),
        (lambda g: g.subgraph_by_label("p"), [], []),
        (lambda g: g.subgraph_by_edge_type("knows"), ["a", "b", "c", "d"], [0, 1, 3, 4]),
        (lambda g: g.subgraph_by_edge_type("likes"), ["a", "b"], [2]),
        (lambda g: g.subgraph_by_edge_type("absent"), [], []),
    ],
    ids=["ids-in-node-order-repeats-and-unknown-ignored", "isolated-kept", "self-loop-kept", "no-ids",
         "only-unknown", "label-P", "label-Q", "label-case-sensitive", "type-knows-drops-isolated",
         "type-likes", "absent-type-is-empty"],
)
def test_subgraphs(web, call, nodes, rows):
    sub = call(web)
    assert type(sub) is quivel.Weftnet
    assert node_ids(sub) == nodes
    assert edge_rows(sub) == rows
    assert sub.nodes().column_names() == web.nodes().column_names()
    assert sub.edges().column_names() == web.edges().column_names()
    assert (web.node_count(), web.edge_count()) == (6, 6)


def test_subgraph_answers_queries_in_its_own_graph(web):
    sub = web.subgraph(["a", "b", "f"])
    assert sub.in_neighbors("b") == ["a", "a", "f"]
    assert sub.neighbors("a", "both") == ["b"]
    assert sub.edges().node_count() == 3


@pytest.mark.parametrize(
    "root, k, nodes, rows",
    [
        ("a", 0, ["a"], []),
        ("d", 0, ["d"], [4]),
        ("e", 0, ["e"], []),
        ("e", 5, ["e"], []),
        ("a", 1, ["a", "b", "c"], [0, 1, 2, 3]),
        ("c", 1, ["a", "b", "c"], [0, 1, 2, 3]),
        ("f", 1, ["b", "f"], [5]),
        ("f", 2, ["a", "b", "c", "f"], [0, 1, 2, 3, 5]),
        ("f", 2**64 - 1, ["a", "b", "c", "f"], [0, 1, 2, 3, 5]),
    ],
    ids=["k0-root-alone", "k0-keeps-self-loop", "k0-isolated", "isolated-any-k", "k1-all-edges-among",
         "k1-takes-in-neighbours", "k1-from-source", "k2-through-in-edges", "k-max"],
)
def test_k_hop_subgraph(web, root, k, nodes, rows):
    sub = web.k_hop_subgraph(root, k)
    assert node_ids(sub) == nodes
    assert edge_rows(sub) == rows


@pytest.mark.parametrize(
    "call, exception, name",
    [
        (lambda g: g.subgraph("a"), TypeError, "'node_ids'"),
        (lambda g: g.subgraph(["a", 1]), TypeError, "'node_ids'"),
        (lambda g: g.subgraph(None), TypeError, "'node_ids'"),
        (lambda g: g.subgraph({"a"}), TypeError, "'node_ids'"),
        (lambda g: g.subgraph_by_label(["P"]), TypeError, "'label'"),
        (lambda g: g.subgraph_by_edge_type(["knows"]), TypeError, "'edge_type'"),
        (lambda g: g.subgraph_by_edge_type(None), TypeError, "'edge_type'"),
        (lambda g: g.k_hop_subgraph("a", -1), OverflowError, None),
        (lambda g: g.k_hop_subgraph("a", 2**64), OverflowError, None),
        (lambda g: g.k_hop_subgraph("a", 1.0), TypeError, "'k'"),
        (lambda g: g.k_hop_subgraph("a", "1"), TypeError, "'k'"),
        (lambda g: g.k_hop_subgraph(1, -1), TypeError, "'root'"),
        (lambda g: g.k_hop_subgraph("zz", -1), OverflowError, None),
        (lambda g: g.k_hop_subgraph("a"), TypeError, "'k'"),
    ],
    ids=["str-ids", "int-item", "none-ids", "set-ids", "list-label", "list-type", "none-type", "negative-k",
         "huge-k", "float-k", "str-k", "root-checked-before-k", "k-checked-before-lookup", "missing-k"],
)
def test_subgraph_argument_errors(web, call, exception, name):
    error = raises(exception, lambda: call(web))
    if name is not None:
        assert name in str(error)


class BadIndex:
    def __index__(self):
        raise ZeroDivisionError("no index")


def test_k_whose_index_raises_passes_the_error(web):
    with pytest.raises(ZeroDivisionError, match="no index"):
        web.k_hop_subgraph("a", BadIndex())


# --- coordinate lists ---------------------------------------------------------------------------


def test_to_coo_uses_the_edge_numbering(web):
    sources, destinations = web.to_coo()
    assert isinstance(sources, pa.Int64Array) and isinstance(destinations, pa.Int64Array)
    # Numbering by first appearance: a 0, b 1, c 2, d 3, f 4 (e has no edge).
    assert sources.to_pylist() == [0, 0, 1, 2, 3, 4]
    assert destinations.to_pylist() == [1, 1, 2, 0, 3, 1]


def test_to_coo_follows_first_appearance_not_node_rows():
    g = make_graph(["a", "b", "c"], [("c", "b", "t"), ("a", "c", "t")])
    sources, destinations = g.to_coo()
    assert sources.to_pylist() == [0, 2]
    assert destinations.to_pylist() == [1, 0]


def test_to_coo_of_a_graph_without_edges():
    g = quivel.graph(nodes={"_id": ["a"], "_label": [[]]},
                     edges={"_src": [], "_dst": [], "_type": [], "_direction": []})
    sources, destinations = g.to_coo()
    assert sources.type == destinations.type == pa.int64()
    assert len(sources) == len(destinations) == 0


def test_to_coo_export_failure_is_a_runtime_error(monkeypatch, web):
    monkeypatch.setitem(sys.modules, "pyarrow", None)
    error = raises(RuntimeError, web.to_coo)
    assert str(error).startswith("ModuleNotFoundError: import of pyarrow halted")


def test_to_coo_takes_no_arguments(web):
    assert "takes no arguments" in str(raises(TypeError, lambda: web.to_coo(1)))


# --- signatures ---------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "method, signature",
    [
        (quivel.Weftnet.to_coo, "($self)"),
        (quivel.Weftnet.density, "($self)"),
        (quivel.Weftnet.subgraph, "($self, node_ids)"),
        (quivel.Weftnet.subgraph_by_label, "($self, label)"),
        (quivel.Weftnet.subgraph_by_edge_type, "($self, edge_type)"),
        (quivel.Weftnet.k_hop_subgraph, "($self, root, k)"),
        (quivel.Weftnet.out_neighbors, "($self, node_id)"),
        (quivel.Weftnet.in_neighbors, "($self, node_id)"),
        (quivel.Weftnet.neighbors, '($self, node_id, direction="out")'),
        (quivel.Weftnet.out_degree, "($self, node_id)"),
        (quivel.Weftnet.in_degree, "($self, node_id)"),
    ],
    ids=lambda value: getattr(value, "__qualname__", value),
)
def test_text_signatures(method, signature):
    assert method.__text_signature__ == signature
