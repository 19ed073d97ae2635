import math
import os
import stat

import pyarrow as pa
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quivel
from conftest import raises

SAMPLE = """@meta { title: "sample graph", version: 2 }
@namespace { core: "core_terms" }
@import "common.wn"
  # people and who they know
node Entity {
  key: String @unique @index
}
node Person extends Entity {
  name: String
  age: Int @default(0)
  nickname: String?
  tags: List<String>?
}
edge KNOWS {
  since: Date?
  weight: Float @default(1.0)
}
(alice: Person { key: "a1", name: "Alice", age: 34, tags: ["admin", "ops"] })
(bob: Person|Entity { key: "b2", name: "Bob" })
(carol: Entity { key: "c3" })
alice -[KNOWS]-> bob { since: 2020-01-15, weight: 0.5 }
bob <-[KNOWS]- carol
alice <-[KNOWS]-> carol
bob --[KNOWS]-- carol
"""


def write_text(path, text):
    path.write_bytes(text.encode())
    return path


def test_sample_graph_reads_end_to_end(tmp_path):
    g = quivel.read_wn(write_text(tmp_path / "sample.wn", SAMPLE))
    nodes = g.nodes().to_pyarrow()
    assert nodes.schema.names == ["_id", "_label", "age", "key", "name", "tags"]
    assert nodes.column("_id").to_pylist() == ["alice", "bob", "carol"]
    assert nodes.column("_label").to_pylist() == [["Person"], ["Person", "Entity"], ["Entity"]]
    assert nodes.column("age").to_pylist() == [34, None, None]
    assert nodes.column("tags").to_pylist() == [["admin", "ops"], None, None]
    edges = g.edges().to_pyarrow()
    assert edges.column("_src").to_pylist() == ["alice", "carol", "alice", "carol", "bob"]
    assert edges.column("_dst").to_pylist() == ["bob", "bob", "carol", "alice", "carol"]
    assert edges.column("_direction").to_pylist() == [0, 1, 0, 1, 3]
    assert edges.schema.field("since").type == pa.date32()
    assert str(edges.column("since")[0]) == "2020-01-15"
    assert edges.column("weight").to_pylist() == [0.5, None, None, None, None]


def test_path_like_and_str_paths_agree(tmp_path):
    path = write_text(tmp_path / "g.wn", "(a) (b)\na -[R]-> b")
    assert quivel.read_wn(path).node_count() == quivel.read_wn(str(path)).node_count() == 2


@pytest.mark.parametrize(
    "make_path, message",
    [
        (lambda d: d / "missing.wn", "No such file or directory (os error 2)"),
        (lambda d: d, "Is a directory (os error 21)"),
        (lambda d: write_bytes(d / "bad.wn", b"(a {k: \"\xff\"})"), "stream did not contain valid UTF-8"),
    ],
    ids=["missing", "directory", "invalid-utf8"],
)
def test_read_failures_are_plain_os_errors(tmp_path, make_path, message):
    assert str(raises(OSError, lambda: quivel.read_wn(make_path(tmp_path)))) == message


def write_bytes(path, data):
    path.write_bytes(data)
    return path


def test_read_refuses_bytes_paths(tmp_path):
    path = write_text(tmp_path / "g.wn", "(a)")
    error = raises(TypeError, lambda: quivel.read_wn(os.fsencode(path)))
    assert str(error) == "path arguments must be str or os.PathLike[str]"


@pytest.mark.parametrize(
    "text, exception, message",
    [
        ("(a\n", ValueError, "parse error:  --> 2:1\n  |\n2 | \n  | ^---\n  |\n  = expected node_label_clause or object"),
        ("(a) (a)", ValueError, "duplicate node id: a"),
        ("(a)\na -[R]-> b", ValueError, "dangling edge: a -> b"),
        ("(a {k: 1}) (b {k: \"x\"})", TypeError, "type inference failed for column k: cannot merge inferred types Int64 and Utf8"),
        ("(a {d: 2023-02-29})", ValueError, "parse error: invalid date literal: 2023-02-29"),
        ("node P { n: Int }\n(a: P {n: \"x\"})", TypeError,
         "type mismatch: node a:P: property n does not match declared type Int"),
    ],
    ids=["syntax", "duplicate", "dangling", "merge", "date", "declared"],
)
def test_read_errors(tmp_path, text, exception, message):
    assert str(raises(exception, lambda: quivel.read_wn(write_text(tmp_path / "g.wn", text)))) == message


@pytest.mark.parametrize("opening", ["[", "{a: ", "List<"])
def test_deep_nesting_is_an_error_not_a_crash(tmp_path, opening):
    prefix = "node N { a: " if opening == "List<" else "(n {k: "
    error = raises(ValueError, lambda: quivel.read_wn(write_text(tmp_path / "deep.wn", prefix + opening * 200_000)))
    assert str(error).endswith("= nesting deeper than 256 levels is not supported")


# ---- writing ----------------------------------------------------------------------------------


@pytest.fixture
def small_graph():
    return quivel.graph(
        nodes={"_id": ["a", "b"], "_label": [["P", "Q"], []], "n": [1, None], "s": ["x\ny", None]},
        edges={"_src": ["a", "a"], "_dst": ["b", "b"], "_type": ["R", "S"], "_direction": [0, 1], "w": [0.5, None]},
    )


SMALL_TEXT = '(a: P|Q { n: 1, s: "x\\ny" })\n(b)\n\na -[R]-> b { w: 0.5 }\nb <-[S]- a\n'


def test_write_wn_function_and_method(tmp_path, small_graph):
    assert quivel.write_wn(small_graph, tmp_path / "f.wn") is None
    assert small_graph.write_wn(str(tmp_path / "m.wn")) is None
    assert (tmp_path / "f.wn").read_bytes() == (tmp_path / "m.wn").read_bytes() == SMALL_TEXT.encode()


def test_write_replaces_existing_file_keeping_its_mode(tmp_path, small_graph):
    path = write_text(tmp_path / "g.wn", "old content that is longer than the new one " * 10)
    path.chmod(0o640)
    small_graph.write_wn(path)
    assert path.read_text() == SMALL_TEXT
    assert stat.S_IMODE(path.stat().st_mode) == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["g.wn"]


def test_write_follows_a_symbolic_link(tmp_path, small_graph):
    target = write_text(tmp_path / "target.wn", "old")
    link = tmp_path / "link.wn"
    link.symlink_to(target)
    quivel.write_wn(small_graph, link)
    assert link.is_symlink()
    assert target.read_text() == SMALL_TEXT


def test_arguments_are_checked_before_any_file_is_touched(tmp_path, small_graph):
    path = tmp_path / "g.wn"
    assert "graph" in str(raises(TypeError, lambda: quivel.write_wn(42, path)))
    raises(TypeError, lambda: quivel.write_wn(small_graph, os.fsencode(path)))
    raises(TypeError, lambda: small_graph.write_wn(b"g.wn"))
    assert not path.exists()


def test_failed_write_leaves_the_previous_file(tmp_path):
    path = write_text(tmp_path / "g.wn", "(keep)\n")
    bad = quivel.graph(nodes={"_id": ["a", "b"], "_label": [[], []], "w": [1.0, math.nan]}, edges={
        "_src": [], "_dst": [], "_type": [], "_direction": []})
    error = raises(TypeError, lambda: bad.write_wn(path))
    assert str(error) == "type mismatch: column w row 1 holds NaN, which .wn text cannot carry"
    assert path.read_text() == "(keep)\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["g.wn"]


def test_write_into_missing_folder(tmp_path, small_graph):
    error = raises(OSError, lambda: small_graph.write_wn(tmp_path / "no" / "g.wn"))
    assert str(error) == "No such file or directory (os error 2)"


def test_names_that_are_not_identifiers_are_refused(tmp_path):
    g = quivel.graph(nodes={"_id": ["x) (y"], "_label": [[]]}, edges={"_src": [], "_dst": [], "_type": [], "_direction": []})
    error = raises(NotImplementedError, lambda: g.write_wn(tmp_path / "g.wn"))
    assert '"x) (y"' in str(error)
    assert not (tmp_path / "g.wn").exists()


def test_both_ways_edge_reads_back_as_two_edges(tmp_path):
    g = quivel.graph(
        nodes={"_id": ["a", "b"], "_label": [[], []]},
        edges={"_src": ["a"], "_dst": ["b"], "_type": ["R"], "_direction": [2], "w": [1]},
    )
    g.write_wn(tmp_path / "g.wn")
    assert (tmp_path / "g.wn").read_text() == "(a)\n(b)\n\na <-[R]-> b { w: 1 }\n"
    edges = quivel.read_wn(tmp_path / "g.wn").edges().to_pyarrow().to_pydict()
    assert edges == {"_src": ["a", "b"], "_dst": ["b", "a"], "_type": ["R", "R"], "_direction": [0, 1], "w": [1, 1]}


# ---- the round trip ---------------------------------------------------------------------------

identifiers = st.from_regex(r"[A-Za-z][A-Za-z0-9_]{0,6}", fullmatch=True)
texts = st.text(st.characters(exclude_categories=("Cs",)), max_size=8)
finite = st.floats(allow_nan=False, allow_infinity=False)
# A column's values: a kind, then values of that kind or None, at least one of them set. Lists
# hold at least one string, since a list column whose lists are all empty or all null has no
# item type to read back.
column_kinds = {
    pa.int64(): st.integers(min_value=-(2**63), max_value=2**63 - 1),
    pa.float64(): finite,
    pa.bool_(): st.booleans(),
    pa.string(): texts,
    pa.list_(pa.string()): st.lists(st.one_of(st.none(), texts), min_size=1, max_size=3).filter(
        lambda items: any(i is not None for i in items)),
}


@st.composite
def columns(draw, rows):
    """User columns of `rows` values each, every one with at least one value."""
    result = {}
    for name in draw(st.lists(identifiers, max_size=3, unique=True)):
        kind = draw(st.sampled_from(list(column_kinds)))
        values = draw(st.lists(st.one_of(st.none(), column_kinds[kind]), min_size=rows, max_size=rows).filter(
            lambda values: any(v is not None for v in values)))
        result[name] = pa.array(values, kind)
    return result


@st.composite
def graphs(draw):
    ids = draw(st.lists(identifiers, min_size=1, max_size=6, unique=True))
    nodes = {"_id": pa.array(ids, pa.string()),
             "_label": pa.array([draw(st.lists(identifiers, max_size=3)) for _ in ids], pa.list_(pa.string()))}
    nodes.update(draw(columns(len(ids))))
    count = draw(st.integers(min_value=0, max_value=8))
    edges = {
        "_src": pa.array([draw(st.sampled_from(ids)) for _ in range(count)], pa.string()),
        "_dst": pa.array([draw(st.sampled_from(ids)) for _ in range(count)], pa.string()),
        "_type": pa.array([draw(identifiers) for _ in range(count)], pa.string()),
        "_direction": pa.array([draw(st.sampled_from([0, 1, 3])) for _ in range(count)], pa.int8()),
    }
    if count:
        edges.update(draw(columns(count)))
    return pa.RecordBatch.from_pydict(nodes), pa.RecordBatch.from_pydict(edges)


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(graphs())
def test_round_trip(tmp_path, data):
    nodes, edges = data
    g = quivel.Weftnet.from_frames(quivel.NodeFrame.from_arrow(nodes), quivel.EdgeFrame.from_arrow(edges))
    path = tmp_path / "rt.wn"
    g.write_wn(path)
    back = quivel.read_wn(path)
    for original, read in ((g.nodes().to_pyarrow(), back.nodes().to_pyarrow()),
                           (g.edges().to_pyarrow(), back.edges().to_pyarrow())):
        # Columns come back in order of first appearance, each row's keys sorted; compare by name.
        assert sorted(read.schema.names) == sorted(original.schema.names)
        for name in original.schema.names:
            expected, got = original.column(name), read.column(name)
            assert got.type == expected.type, name
            assert got.to_pylist() == expected.to_pylist(), name
