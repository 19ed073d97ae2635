"""LazyWeftnet: builders, collects with their domain refusals, explain, and Weftnet.lazy."""

import functools
import gc
import math
import operator
import random
import sys

import pyarrow as pa
import pytest

import quivel
from conftest import raises
from quivel import col, count, edge, node, sum


@pytest.fixture
def people():
    """Six people; knows: ann->bob, ann->cat, bob->cat, dan->ann; likes: cat->ann, eve->fay."""
    return quivel.graph(
        nodes={
            "_id": ["ann", "bob", "cat", "dan", "eve", "fay"],
            "_label": [["Person"], ["Person"], ["Person", "Admin"], ["Person"], ["Person"], ["Bot"]],
            "name": ["Ann", "Bob", "Alice", "Dan", "Abe", "Fay"],
            "age": [25, 35, 45, 31, 30, 60],
            "score": [0.5, 2.25, 1.0, 9.5, 3.0, 0.0],
        },
        edges={
            "_src": ["ann", "ann", "bob", "dan", "cat", "eve"],
            "_dst": ["bob", "cat", "cat", "ann", "ann", "fay"],
            "_type": ["knows", "knows", "knows", "knows", "likes", "likes"],
            "_direction": [0, 0, 0, 0, 0, 2],
            "weight": [1.0, 0.25, 2.0, 0.5, 3.5, 1.5],
        },
    )


@pytest.fixture
def lazy(people):
    return people.lazy()


def ids(frame):
    return frame.to_arrow().column("_id").to_pylist()


def edge_pairs(frame):
    batch = frame.to_arrow()
    return list(zip(batch.column("_src").to_pylist(), batch.column("_dst").to_pylist()))


def raised_by(call, exception):
    return raises(exception, call).args[0]


SCAN = "Scan(Weftnet, node_columns=all, edge_columns=all)"


def test_lazy_starts_at_a_scan_and_collects_the_graph(people, lazy):
    assert type(lazy) is quivel.LazyWeftnet
    assert lazy.explain() == SCAN
    collected = lazy.collect()
    assert type(collected) is quivel.Weftnet
    assert (collected.node_count(), collected.edge_count()) == (6, 6)
    assert lazy.collect_nodes().to_arrow().equals(people.nodes().to_arrow())
    assert lazy.collect_edges().to_arrow().equals(people.edges().to_arrow())


def test_class_surface():
    assert quivel.Weftnet.lazy.__text_signature__ == "($self)"
    assert quivel.LazyWeftnet.expand.__text_signature__ == '($self, edge_type=None, *, hops=1, direction="out")'
    assert quivel.LazyWeftnet.match_pattern.__text_signature__ == "($self, steps, where_=None)"
    assert quivel.LazyWeftnet.sort.__text_signature__ == "($self, by, descending=False)"
    assert quivel.LazyWeftnet.match_pattern.__doc__.startswith("Declare a structural pattern to match.")
    with pytest.raises(TypeError, match="^No constructor defined for LazyWeftnet$"):
        quivel.LazyWeftnet()


def test_repr_is_the_default_one(lazy):
    assert repr(lazy).startswith("<quivel.LazyWeftnet object at 0x")


# Node, edge and graph domains end to end: (plan, collect method, expected result).
DOMAIN_CASES = [
    ("filter_nodes", lambda q: q.filter_nodes(col("age") > 30), "collect_nodes", ["bob", "cat", "dan", "fay"]),
    ("filter_nodes_conjunction_startswith",
     lambda q: q.filter_nodes((col("age") > 26) & col("name").str.startswith("A")), "collect_nodes", ["cat", "eve"]),
    ("filter_nodes_none_kept", lambda q: q.filter_nodes(col("age") > 100), "collect_nodes", []),
    ("sort_nodes_by_float_descending", lambda q: q.filter_nodes(col("age") > 0).sort("score", descending=True),
     "collect_nodes", ["dan", "eve", "bob", "cat", "ann", "fay"]),
    ("sort_then_limit", lambda q: q.filter_nodes(col("age") >= 30).sort("score").limit(2), "collect_nodes",
     ["fay", "cat"]),
    ("limit_zero", lambda q: q.filter_nodes(col("age") > 0).limit(0), "collect_nodes", []),
    ("select_then_limit_on_graph", lambda q: q.select_nodes(["age"]).limit(3), "collect_nodes", ["ann", "bob", "cat"]),
    ("graph_limit_keeps_first_nodes", lambda q: q.limit(3), "collect_nodes", ["ann", "bob", "cat"]),
    ("filter_edges", lambda q: q.filter_edges(col("_type") == "knows"), "collect_edges",
     [("ann", "bob"), ("ann", "cat"), ("bob", "cat"), ("dan", "ann")]),
    ("sort_edges_by_float_then_limit", lambda q: q.filter_edges(col("weight") > 0.3).sort("weight").limit(3),
     "collect_edges", [("dan", "ann"), ("ann", "bob"), ("eve", "fay")]),
    ("sort_edges_descending", lambda q: q.select_edges(["weight"]).sort("weight", True).limit(2), "collect_edges",
     [("cat", "ann"), ("bob", "cat")]),
]


@pytest.mark.parametrize("build, method, expected", [c[1:] for c in DOMAIN_CASES], ids=[c[0] for c in DOMAIN_CASES])
def test_domains_end_to_end(lazy, build, method, expected):
    result = getattr(build(lazy), method)()
    assert (ids(result) if method == "collect_nodes" else edge_pairs(result)) == expected


def test_select_keeps_reserved_columns_and_requested_order(lazy):
    nodes = lazy.select_nodes(["score", "name"]).collect_nodes()
    assert nodes.column_names() == ["_id", "_label", "score", "name"]
    edges = lazy.select_edges(["weight"]).collect_edges()
    assert edges.column_names() == ["_src", "_dst", "_type", "_direction", "weight"]


def test_graph_limit_keeps_the_edges_among_the_kept_nodes(lazy):
    limited = lazy.limit(3).collect()
    assert type(limited) is quivel.Weftnet
    assert ids(limited.nodes()) == ["ann", "bob", "cat"]
    assert edge_pairs(limited.edges()) == [("ann", "bob"), ("ann", "cat"), ("bob", "cat"), ("cat", "ann")]


def test_filtered_values_survive_the_trip(lazy):
    batch = lazy.filter_nodes(col("score") >= 3.0).select_nodes(["score"]).collect_nodes().to_arrow()
    assert batch.to_pydict() == {"_id": ["dan", "eve"], "_label": [["Person"], ["Person"]], "score": [9.5, 3.0]}


def test_expand_collects_a_graph(lazy):
    reached = lazy.filter_nodes(col("_id") == "bob").expand("knows").collect()
    assert sorted(ids(reached.nodes())) == ["bob", "cat"]
    assert edge_pairs(reached.edges()) == [("bob", "cat")]


def test_expand_over_several_types_and_directions(lazy):
    two_types = lazy.filter_nodes(col("_id") == "cat").expand(["knows", "likes"], hops=2).collect_nodes()
    assert sorted(ids(two_types)) == ["ann", "bob", "cat"]
    incoming = lazy.filter_nodes(col("_id") == "cat").expand("knows", direction="in").collect_nodes()
    assert sorted(ids(incoming)) == ["ann", "bob", "cat"]


def test_aggregate_neighbors_adds_a_column(lazy):
    nodes = lazy.aggregate_neighbors("knows", count().alias("friends")).collect_nodes().to_arrow()
    assert nodes.column("friends").to_pylist() == [2, 1, 0, 1, 0, 0]
    totals = lazy.aggregate_neighbors("knows", sum("age").alias("friend_age")).collect_nodes().to_arrow()
    assert totals.column("friend_age").to_pylist()[:2] == [35 + 45, 45]


def test_collect_of_a_pattern_plan_gives_a_record_batch(lazy):
    plan = lazy.match_pattern([node("a", "Person"), edge("knows"), node("b", "Admin")], where_=col("a.age") < 40)
    rows = plan.collect()
    assert type(rows) is pa.RecordBatch
    assert rows.column("a._id").to_pylist() == ["ann", "bob"]
    assert rows.column("b._id").to_pylist() == ["cat", "cat"]
    assert "b.score" in rows.schema.names


def test_pattern_rows_hand_over_failure_is_a_runtime_error(monkeypatch, lazy):
    plan = lazy.match_pattern([node("a"), edge(), node("b")])
    monkeypatch.setitem(sys.modules, "pyarrow", None)
    message = raised_by(plan.collect, RuntimeError)
    assert message.startswith("ModuleNotFoundError: import of pyarrow halted")


GRAPH_DOMAIN = ("unsupported operation: collect() requires a graph-domain plan; "
                "use collect_nodes() or collect_edges() for tabular domains")
NOT_NODES = "unsupported operation: collect_nodes() cannot materialize an edge-domain or pattern-row plan"
NOT_EDGES = "unsupported operation: collect_edges() cannot materialize a node-domain or pattern-row plan"
PATTERN = [node("a"), edge(), node("b")]

# Refusals of the collects and of the executor below them: (plan, method, exception, message).
COLLECT_REFUSAL_CASES = [
    ("collect_of_node_domain", lambda q: q.filter_nodes(col("age") > 1), "collect", NotImplementedError,
     GRAPH_DOMAIN),
    ("collect_of_edge_domain", lambda q: q.select_edges(["weight"]), "collect", NotImplementedError, GRAPH_DOMAIN),
    ("collect_of_aggregation", lambda q: q.aggregate_neighbors("knows", count()), "collect", NotImplementedError,
     GRAPH_DOMAIN),
    ("collect_nodes_of_edge_domain", lambda q: q.filter_edges(col("weight") > 1.0), "collect_nodes",
     NotImplementedError, NOT_NODES),
    ("collect_nodes_of_pattern", lambda q: q.match_pattern(PATTERN), "collect_nodes", NotImplementedError, NOT_NODES),
    ("collect_edges_of_node_domain", lambda q: q.select_nodes(["age"]), "collect_edges",
     NotImplementedError, NOT_EDGES),
    ("collect_edges_of_pattern", lambda q: q.match_pattern(PATTERN), "collect_edges", NotImplementedError, NOT_EDGES),
    ("sort_of_a_graph", lambda q: q.sort("age"), "collect_nodes", NotImplementedError,
     "unsupported operation: Sort requires a node or edge domain, not a graph or pattern-row domain"),
    # Failures of the plan itself occur in both runs of collect() and come from the second.
    ("unknown_column", lambda q: q.filter_nodes(col("height") > 1), "collect", KeyError, "column not found: height"),
    ("unknown_sort_column", lambda q: q.select_nodes(["age"]).sort("score"), "collect_nodes", KeyError,
     "column not found: score"),
    ("predicate_not_boolean", lambda q: q.filter_nodes(col("age") + 1), "collect", TypeError,
     "type mismatch: filter predicate must evaluate to bool, got Int(26)"),
    ("unknown_select_column", lambda q: q.select_edges(["colour"]), "collect_edges", KeyError,
     "column not found: colour"),
    ("pattern_where_unbound_alias", lambda q: q.match_pattern(PATTERN, where_=col("z.age") > 1), "collect",
     ValueError, "invalid config: pattern predicate requires alias 'z' to be bound"),
    ("pattern_where_plain_column", lambda q: q.match_pattern(PATTERN, where_=col("age") > 1), "collect",
     NotImplementedError,
     "unsupported operation: plain column reference 'age' is not supported in PatternMatch where clauses"),
]


@pytest.mark.parametrize("build, method, exception, message", [c[1:] for c in COLLECT_REFUSAL_CASES],
                         ids=[c[0] for c in COLLECT_REFUSAL_CASES])
def test_collect_refusals(lazy, build, method, exception, message):
    assert raised_by(getattr(build(lazy), method), exception) == message


def test_node_domain_collect_refuses_but_collect_nodes_works(lazy):
    plan = lazy.filter_nodes(col("age") > 40)
    assert raised_by(plan.collect, NotImplementedError) == GRAPH_DOMAIN
    assert ids(plan.collect_nodes()) == ["cat", "fay"]


# Argument errors: (call, exception, message or None when only the class is fixed).
ARGUMENT_CASES = [
    ("filter_nodes_int", lambda q: q.filter_nodes(5), TypeError,
     "LazyWeftnet.filter_nodes() argument 'expr' must be Expr, not int"),
    ("filter_edges_aggregation", lambda q: q.filter_edges(count()), TypeError,
     "LazyWeftnet.filter_edges() argument 'expr' must be Expr, not AggExpr"),
    ("filter_nodes_missing", lambda q: q.filter_nodes(), TypeError,
     "LazyWeftnet.filter_nodes() missing required argument 'expr' (pos 1)"),
    ("select_nodes_str", lambda q: q.select_nodes("name"), TypeError,
     "LazyWeftnet.select_nodes() argument 'columns' must be a sequence of str, not str"),
    ("select_edges_mixed", lambda q: q.select_edges(["weight", 1]), TypeError,
     "LazyWeftnet.select_edges() argument 'columns' must be a sequence of str, not list"),
    ("sort_by_int", lambda q: q.sort(1), TypeError, "LazyWeftnet.sort() argument 'by' must be str, not int"),
    ("sort_descending_int", lambda q: q.sort("age", 1), TypeError,
     "LazyWeftnet.sort() argument 'descending' must be bool, not int"),
    ("limit_negative", lambda q: q.limit(-1), OverflowError, None),
    ("limit_beyond_64_bits", lambda q: q.limit(2**64), OverflowError, None),
    ("limit_float", lambda q: q.limit(1.0), TypeError, "LazyWeftnet.limit() argument 'n' must be int, not float"),
    ("expand_hops_zero", lambda q: q.expand(hops=0), ValueError, "hops must be greater than zero"),
    ("expand_hops_zero_before_direction", lambda q: q.expand(hops=0, direction="up"), ValueError,
     "hops must be greater than zero"),
    ("expand_direction", lambda q: q.expand(direction="up"), ValueError,
     "invalid direction: up; expected one of: out, in, both, none"),
    ("expand_direction_upper_case", lambda q: q.expand(direction="OUT"), ValueError,
     "invalid direction: OUT; expected one of: out, in, both, none"),
    ("expand_direction_before_edge_type", lambda q: q.expand(5, direction="up"), ValueError,
     "invalid direction: up; expected one of: out, in, both, none"),
    ("expand_direction_none", lambda q: q.expand(direction=None), TypeError,
     "LazyWeftnet.expand() argument 'direction' must be str, not NoneType"),
    ("expand_edge_type_int", lambda q: q.expand(5), TypeError,
     "edge_type must be None, a string, or a sequence of strings"),
    ("expand_hops_negative", lambda q: q.expand(hops=-1), OverflowError, None),
    ("expand_hops_beyond_32_bits", lambda q: q.expand(hops=2**32), OverflowError, None),
    ("expand_hops_float", lambda q: q.expand(hops=1.0), TypeError,
     "LazyWeftnet.expand() argument 'hops' must be int, not float"),
    ("expand_hops_positional", lambda q: q.expand("knows", 2), TypeError,
     "LazyWeftnet.expand() takes at most 1 positional argument (2 given)"),
    ("aggregate_edge_type_none", lambda q: q.aggregate_neighbors(None, count()), TypeError,
     "LazyWeftnet.aggregate_neighbors() argument 'edge_type' must be str, not NoneType"),
    ("aggregate_edge_type_list", lambda q: q.aggregate_neighbors(["knows"], count()), TypeError,
     "LazyWeftnet.aggregate_neighbors() argument 'edge_type' must be str, not list"),
    ("aggregate_expr_not_agg", lambda q: q.aggregate_neighbors("knows", col("age")), TypeError,
     "LazyWeftnet.aggregate_neighbors() argument 'agg' must be AggExpr, not Expr"),
    ("where_before_steps", lambda q: q.match_pattern("not steps", where_=5), TypeError,
     "LazyWeftnet.match_pattern() argument 'where_' must be Expr, not int"),
    ("steps_tuple", lambda q: q.match_pattern(tuple(PATTERN)), TypeError,
     "match_pattern: steps must be a list of alternating PatternNode / PatternEdge / PatternNode ..."),
    ("collect_with_argument", lambda q: q.collect(1), TypeError, "LazyWeftnet.collect() takes no arguments (1 given)"),
    ("explain_with_keyword", lambda q: q.explain(verbose=True), TypeError,
     "LazyWeftnet.explain() got an unexpected keyword argument 'verbose'"),
]


@pytest.mark.parametrize("call, exception, message", [c[1:] for c in ARGUMENT_CASES],
                         ids=[c[0] for c in ARGUMENT_CASES])
def test_argument_errors_leave_the_receiver_unchanged(lazy, call, exception, message):
    text = raised_by(lambda: call(lazy), exception)
    if message is not None:
        assert text == message
    assert lazy.explain() == SCAN


def test_accepted_argument_forms(lazy):
    assert lazy.limit(0).explain().splitlines()[0] == "Limit(0)"
    assert lazy.limit(2**64 - 1).explain().splitlines()[0] == f"Limit({2**64 - 1})"
    assert lazy.sort(by="age", descending=True).explain().splitlines()[0] == "Sort(by=age, descending=true)"
    assert lazy.select_nodes(("age", "age", "nope")).explain().splitlines()[0] == 'ProjectNodes(["age", "age", "nope"])'
    assert lazy.match_pattern(PATTERN, None).explain().splitlines()[0].endswith("where=None)")


@pytest.mark.parametrize(
    "edge_type, text",
    [(None, "Any"), ("knows", 'Single("knows")'), (["knows", "likes"], 'Multiple(["knows", "likes"])'),
     (("knows",), 'Single("knows")'), ([], "Any")],
    ids=["none", "str", "list", "one_item_tuple", "empty_list"],
)
def test_expand_edge_type_forms(lazy, edge_type, text):
    line = lazy.expand(edge_type, hops=2, direction="both").explain().splitlines()[0]
    assert line == f"Expand(edge_type={text}, hops=2, direction=Both, pre_filter=None)"


def test_explain_filter_then_limit_indents_each_level(lazy):
    assert lazy.filter_nodes(col("age") > 30).limit(5).explain() == "\n".join([
        "Limit(5)",
        '  FilterNodes(BinaryOp { left: Col { name: "age" }, op: Gt, right: Literal { value: Int(30) } })',
        "    " + SCAN,
    ])


def test_explain_of_every_builder(lazy):
    plan = (lazy.filter_nodes(col("age") > 30)
            .filter_edges(col("weight") < 2.0)
            .select_nodes(["name", "age"])
            .select_edges(["weight"])
            .expand(["knows", "likes"], hops=2, direction="in")
            .match_pattern([node("x", "Person"), edge("knows", alias="e"), node("y")],
                           where_=col("x.age") > col("y.age"))
            .aggregate_neighbors("knows", sum("age").alias("total"))
            .sort("total", descending=True)
            .limit(5))
    pattern = (
        'Pattern { steps: [PatternStep { from_alias: "x", edge_alias: Some("e"), edge_type: Single("knows"), '
        'direction: Out, to_alias: "y" }], node_constraints: {"x": PatternNodeConstraint { label: Some("Person") }, '
        '"y": PatternNodeConstraint { label: None }}, step_constraints: [PatternStepConstraint { optional: false, '
        "min_hops: 1, max_hops: 1 }] }"
    )
    where = 'Some(BinaryOp { left: PatternCol { alias: "x", field: "age" }, op: Gt, right: PatternCol { alias: "y", field: "age" } })'
    assert plan.explain() == "\n".join([
        "Limit(5)",
        "  Sort(by=total, descending=true)",
        '    AggregateNeighbors(edge_type=knows, agg=Alias { expr: Sum { expr: Col { name: "age" } }, name: "total" })',
        f"      PatternMatch(pattern={pattern}, where={where})",
        '        Expand(edge_type=Multiple(["knows", "likes"]), hops=2, direction=In, pre_filter=None)',
        '          ProjectEdges(["weight"])',
        '            ProjectNodes(["name", "age"])',
        '              FilterEdges(BinaryOp { left: Col { name: "weight" }, op: Lt, right: Literal { value: Float(2.0) } })',
        '                FilterNodes(BinaryOp { left: Col { name: "age" }, op: Gt, right: Literal { value: Int(30) } })',
        '                  Scan(Weftnet, node_columns=["_id", "_label", "age", "name"], '
        'edge_columns=["_direction", "_dst", "_src", "_type", "weight"])',
    ])


def test_builders_never_change_their_receiver(lazy):
    older = lazy.filter_nodes(col("age") > 30)
    left = older.limit(1)
    right = older.sort("age", descending=True)
    assert lazy.explain() == SCAN
    assert older.explain().splitlines()[0].startswith("FilterNodes(")
    assert left.explain().splitlines()[0] == "Limit(1)"
    assert right.explain().splitlines()[0] == "Sort(by=age, descending=true)"
    assert ids(left.collect_nodes()) == ["bob"]
    assert ids(right.collect_nodes()) == ["fay", "cat", "bob", "dan"]
    assert ids(older.collect_nodes()) == ["bob", "cat", "dan", "fay"]


def test_collecting_twice_and_after_a_failed_collect(lazy):
    plan = lazy.filter_nodes(col("age") < 31)
    assert ids(plan.collect_nodes()) == ids(plan.collect_nodes()) == ["ann", "eve"]
    raised_by(plan.collect, NotImplementedError)
    raised_by(plan.collect_edges, NotImplementedError)
    assert ids(plan.collect_nodes()) == ["ann", "eve"]


def test_operands_are_copied_into_the_plan(lazy):
    predicate = col("age") > 30
    plan = lazy.filter_nodes(predicate)
    del predicate
    gc.collect()
    assert ids(plan.collect_nodes()) == ["bob", "cat", "dan", "fay"]


def test_lazy_graph_outlives_the_graph_it_came_from(people):
    plan = people.lazy().filter_nodes(col("score") > 5.0)
    del people
    gc.collect()
    assert ids(plan.collect_nodes()) == ["dan"]


def outcome(call):
    """The ids a collect gives, or the class and text of what it raised."""
    try:
        return ids(call())
    except Exception as error:  # noqa: BLE001 - both paths must fail alike, whatever the failure
        return type(error), str(error)


@pytest.mark.parametrize("seed", range(12))
def test_or_of_equalities_agrees_with_the_general_evaluation(seed):
    # An Or of equality tests of one column is a membership test per row; joined with a literal
    # it takes the general evaluation, which must agree on rows and failures.
    rng = random.Random(seed)
    graph = quivel.graph(
        nodes={
            "_id": [f"n{i}" for i in range(40)],
            "_label": [["P"]] * 40,
            "i": [rng.choice([None, 0, 1, 2, -5]) for _ in range(40)],
            "f": [rng.choice([None, 0.0, -0.0, 1.0, 2.5, math.nan, math.inf]) for _ in range(40)],
            "s": [rng.choice([None, "", "a", "b", "n3"]) for _ in range(40)],
            "b": [rng.choice([None, True, False]) for _ in range(40)],
        },
        edges={"_src": [], "_dst": [], "_type": [], "_direction": []},
    )
    literals = [None, 0, 1, 2, 0.0, -0.0, 1.0, 2.5, math.nan, "", "a", "n3", True, False, ["a"]]
    for column in ["_id", "i", "f", "s", "b", "missing"]:
        tests = [col(column) == value if rng.random() < 0.5 else value == col(column)
                 for value in rng.choices(literals, k=rng.randint(1, 20))]
        while len(tests) > 1:
            at = rng.randrange(len(tests) - 1)
            tests[at:at + 2] = [tests[at] | tests[at + 1]]
        predicate = tests[0]
        fast = outcome(lambda: graph.lazy().filter_nodes(predicate).collect_nodes())
        general = outcome(lambda: graph.lazy().filter_nodes(predicate | False).collect_nodes())
        assert fast == general, (column, predicate)


def test_or_of_many_id_equalities_keeps_the_matching_rows(people):
    wanted = ["fay", "bob", "nobody", "ann"] + [f"x{i}" for i in range(5000)]
    predicate = functools.reduce(operator.or_, [col("_id") == node_id for node_id in wanted])
    assert ids(people.lazy().filter_nodes(predicate).collect_nodes()) == ["ann", "bob", "fay"]
