import pytest

import quivel
from conftest import raises
from quivel import PatternEdge, PatternNode, edge, node


@pytest.mark.parametrize(
    "build, text",
    [
        (lambda: node("a"), 'PatternNode(alias="a", label=None, props=[])'),
        (lambda: node("a", "Person"), 'PatternNode(alias="a", label=Some("Person"), props=[])'),
        (lambda: node("a", props=["age", "name"]), 'PatternNode(alias="a", label=None, props=["age", "name"])'),
        (lambda: node("a", props=("age",)), 'PatternNode(alias="a", label=None, props=["age"])'),
        (lambda: node("", ""), 'PatternNode(alias="", label=Some(""), props=[])'),
        (lambda: node(alias='q"\n', label=None, props=None), 'PatternNode(alias="q\\"\\n", label=None, props=[])'),
        (lambda: edge(), "PatternEdge(edge_type=None, optional=false, min_hops=1, max_hops=None)"),
        (lambda: edge("KNOWS"), 'PatternEdge(edge_type=Some("KNOWS"), optional=false, min_hops=1, max_hops=None)'),
        (lambda: edge(min_hops=2), "PatternEdge(edge_type=None, optional=false, min_hops=2, max_hops=None)"),
        (lambda: edge(min_hops=1, max_hops=3), "PatternEdge(edge_type=None, optional=false, min_hops=1, max_hops=Some(3))"),
        (lambda: edge(min_hops=4_294_967_295, max_hops=4_294_967_295),
         "PatternEdge(edge_type=None, optional=false, min_hops=4294967295, max_hops=Some(4294967295))"),
        (lambda: edge(None, optional=True), "PatternEdge(edge_type=None, optional=true, min_hops=1, max_hops=None)"),
        (lambda: edge("KNOWS", alias="e"), 'PatternEdge(edge_type=Some("KNOWS"), optional=false, min_hops=1, max_hops=None)'),
    ],
    ids=["node", "node_label", "node_props", "node_props_tuple", "node_empty_texts", "node_escaped_alias", "edge",
         "edge_type", "edge_min_hops", "edge_range", "edge_u32_max", "edge_optional", "edge_alias_hidden"],
)
def test_reprs(build, text):
    assert repr(build()) == text


def test_node_attributes():
    step = node("a", "Person", ["age"])
    assert (step.alias, step.label, step.props) == ("a", "Person", ["age"])
    assert node("b").label is None


def test_edge_attributes():
    step = edge("KNOWS", alias="e", optional=True, min_hops=2, max_hops=5)
    assert (step.edge_type, step.optional, step.min_hops, step.max_hops) == ("KNOWS", True, 2, 5)
    plain = edge()
    assert (plain.edge_type, plain.optional, plain.min_hops, plain.max_hops) == (None, False, 1, None)
    assert not hasattr(step, "alias")


def test_props_is_a_fresh_list_at_every_read():
    step = node("a", props=["age"])
    step.props.append("name")
    assert step.props == ["age"]
    assert step.props is not step.props


@pytest.mark.parametrize(
    "step, attribute",
    [(node("a"), "alias"), (node("a"), "props"), (edge(), "min_hops"), (edge(), "alias"), (edge(), "extra")],
    ids=["node_alias", "node_props", "edge_min_hops", "edge_alias", "edge_new_attribute"],
)
def test_steps_are_read_only(step, attribute):
    with pytest.raises(AttributeError):
        setattr(step, attribute, 1)


REFUSAL_CASES = [
    ("min_hops_zero", lambda: edge(min_hops=0), ValueError, "min_hops must be greater than zero"),
    ("max_below_min", lambda: edge(min_hops=3, max_hops=2), ValueError,
     "max_hops must be greater than or equal to min_hops"),
    ("both_zero_reports_min_first", lambda: edge(min_hops=0, max_hops=0), ValueError,
     "min_hops must be greater than zero"),
    ("max_only_below_default_min", lambda: edge(max_hops=0), ValueError,
     "max_hops must be greater than or equal to min_hops"),
    ("conversion_before_checks", lambda: edge(min_hops=0, max_hops="2"), TypeError,
     "edge() argument 'max_hops' must be int, not str"),
    ("edge_type_list", lambda: edge(["KNOWS"]), TypeError, "edge() argument 'edge_type' must be str, not list"),
    ("alias_int", lambda: edge(alias=1), TypeError, "edge() argument 'alias' must be str, not int"),
    ("optional_int", lambda: edge(optional=1), TypeError, "edge() argument 'optional' must be bool, not int"),
    ("optional_none", lambda: edge(optional=None), TypeError, "edge() argument 'optional' must be bool, not NoneType"),
    ("min_hops_float", lambda: edge(min_hops=1.0), TypeError, "edge() argument 'min_hops' must be int, not float"),
    ("min_hops_none", lambda: edge(min_hops=None), TypeError, "edge() argument 'min_hops' must be int, not NoneType"),
    ("alias_positional", lambda: edge("KNOWS", "e"), TypeError,
     "edge() takes at most 1 positional argument (2 given)"),
    ("node_without_alias", lambda: node(), TypeError, "node() missing required argument 'alias' (pos 1)"),
    ("node_alias_int", lambda: node(1), TypeError, "node() argument 'alias' must be str, not int"),
    ("node_label_int", lambda: node("a", 1), TypeError, "node() argument 'label' must be str, not int"),
    ("node_props_str", lambda: node("a", props="age"), TypeError,
     "node() argument 'props' must be a sequence of str, not str"),
    ("node_props_mixed", lambda: node("a", props=["age", 1]), TypeError,
     "node() argument 'props' must be a sequence of str, not list"),
    ("construct_node", lambda: PatternNode(), TypeError, "No constructor defined for PatternNode"),
    ("construct_edge", lambda: PatternEdge(), TypeError, "No constructor defined for PatternEdge"),
]


@pytest.mark.parametrize("call, error, message", [c[1:] for c in REFUSAL_CASES], ids=[c[0] for c in REFUSAL_CASES])
def test_refusals(call, error, message):
    assert str(raises(error, call)) == message


@pytest.mark.parametrize(
    "hops",
    [{"min_hops": -1}, {"min_hops": 2**32}, {"max_hops": -1}, {"max_hops": 2**32}, {"max_hops": 2**64}],
    ids=["min_negative", "min_too_large", "max_negative", "max_too_large", "max_beyond_64_bits"],
)
def test_hop_counts_outside_u32_overflow(hops):
    with pytest.raises(OverflowError):
        edge(**hops)


# Assembling a pattern list happens in LazyWeftnet.match_pattern; the plan text shows the pattern.

needs_lazy = pytest.mark.skipif(
    not all(hasattr(quivel, name) for name in ("graph", "LazyWeftnet")), reason="lazy graphs are not built yet"
)


@pytest.fixture
def lazy():
    g = quivel.graph(
        nodes={"_id": ["a", "b"], "_label": [["Person"], ["Person"]]},
        edges={"_src": ["a"], "_dst": ["b"], "_type": ["KNOWS"], "_direction": [0]},
    )
    return g.lazy()


def pattern_text(steps, node_constraints, step_constraints):
    def step_text(from_alias, edge_alias, edge_type, to_alias):
        return (f'PatternStep {{ from_alias: "{from_alias}", edge_alias: {edge_alias}, edge_type: {edge_type}, '
                f'direction: Out, to_alias: "{to_alias}" }}')

    def constraint_text(optional, min_hops, max_hops):
        return f"PatternStepConstraint {{ optional: {optional}, min_hops: {min_hops}, max_hops: {max_hops} }}"

    nodes = ", ".join(f'"{alias}": PatternNodeConstraint {{ label: {label} }}' for alias, label in node_constraints)
    return (f"Pattern {{ steps: [{', '.join(step_text(*s) for s in steps)}], node_constraints: {{{nodes}}}, "
            f"step_constraints: [{', '.join(constraint_text(*c) for c in step_constraints)}] }}")


ASSEMBLY_CASES = [
    ("single_hop_any_type", [node("a"), edge(), node("b")],
     pattern_text([("a", "None", "Any", "b")], [("a", "None"), ("b", "None")], [("false", 1, 1)])),
    ("min_hops_without_max_is_exact", [node("a"), edge("KNOWS", min_hops=2), node("b")],
     pattern_text([("a", "None", 'Single("KNOWS")', "b")], [("a", "None"), ("b", "None")], [("false", 2, 2)])),
    ("hop_range_and_optional", [node("a", "Person"), edge(optional=True, max_hops=3), node("b")],
     pattern_text([("a", "None", "Any", "b")], [("a", 'Some("Person")'), ("b", "None")], [("true", 1, 3)])),
    ("edge_alias_single_hop", [node("a"), edge(alias="e", max_hops=1), node("b")],
     pattern_text([("a", 'Some("e")', "Any", "b")], [("a", "None"), ("b", "None")], [("false", 1, 1)])),
    ("two_steps_share_the_middle_node", [node("b"), edge(), node("a", "P"), edge("X"), node("c")],
     pattern_text([("b", "None", "Any", "a"), ("a", "None", 'Single("X")', "c")],
                  [("a", 'Some("P")'), ("b", "None"), ("c", "None")], [("false", 1, 1), ("false", 1, 1)])),
    ("loop_with_equal_labels", [node("a", "P"), edge(), node("a", "P")],
     pattern_text([("a", "None", "Any", "a")], [("a", 'Some("P")')], [("false", 1, 1)])),
]


@needs_lazy
@pytest.mark.parametrize("steps, text", [c[1:] for c in ASSEMBLY_CASES], ids=[c[0] for c in ASSEMBLY_CASES])
def test_assembly(lazy, steps, text):
    assert f"pattern={text}" in lazy.match_pattern(steps).explain()


class ListOfSteps(list):
    pass


ASSEMBLY_REFUSAL_CASES = [
    ("tuple", lambda: (node("a"), edge(), node("b")), TypeError,
     "match_pattern: steps must be a list of alternating PatternNode / PatternEdge / PatternNode ..."),
    ("one_item", lambda: [node("a")], ValueError,
     "match_pattern: steps must have an odd length \u2265 3 ([node, edge, node, ...])"),
    ("two_items", lambda: [node("a"), edge()], ValueError,
     "match_pattern: steps must have an odd length \u2265 3 ([node, edge, node, ...])"),
    ("four_items", lambda: [node("a"), edge(), node("b"), edge()], ValueError,
     "match_pattern: steps must have an odd length \u2265 3 ([node, edge, node, ...])"),
    ("node_in_edge_position", lambda: [node("a"), node("x"), node("b")], TypeError,
     'match_pattern: item 1 must be a PatternEdge (got PatternNode(alias="x", label=None, props=[]))'),
    ("edge_in_node_position", lambda: [edge(), edge(), node("b")], TypeError,
     "match_pattern: item 0 must be a PatternNode "
     "(got PatternEdge(edge_type=None, optional=false, min_hops=1, max_hops=None))"),
    ("string_in_last_node_position", lambda: [node("a"), edge(), "b"], TypeError,
     "match_pattern: item 2 must be a PatternNode (got 'b')"),
    ("props", lambda: [node("a", props=["age"]), edge(), node("b")], NotImplementedError,
     "match_pattern: node alias 'a' uses props, but PatternNode.props is not implemented yet"),
    ("label_and_none_conflict", lambda: [node("a", "Person"), edge(), node("a")], ValueError,
     "match_pattern: alias 'a' has conflicting node constraints: PatternNodeConstraint { label: Some(\"Person\") } "
     "vs PatternNodeConstraint { label: None }"),
    ("two_labels_conflict", lambda: [node("a", "P"), edge(), node("b"), edge(), node("a", "Q")], ValueError,
     "match_pattern: alias 'a' has conflicting node constraints: PatternNodeConstraint { label: Some(\"P\") } "
     "vs PatternNodeConstraint { label: Some(\"Q\") }"),
    ("edge_alias_max_hops", lambda: [node("a"), edge(alias="e", max_hops=2), node("b")], NotImplementedError,
     "match_pattern: edge alias on step 0 is only supported for single-hop edges"),
    ("edge_alias_min_hops_on_second_step",
     lambda: [node("a"), edge(), node("b"), edge(alias="e", min_hops=2), node("c")], NotImplementedError,
     "match_pattern: edge alias on step 1 is only supported for single-hop edges"),
]


@needs_lazy
@pytest.mark.parametrize("steps, error, message", [c[1:] for c in ASSEMBLY_REFUSAL_CASES],
                         ids=[c[0] for c in ASSEMBLY_REFUSAL_CASES])
def test_assembly_refusals(lazy, steps, error, message):
    assert raises(error, lambda: lazy.match_pattern(steps())).args == (message,)


@needs_lazy
def test_assembly_takes_list_subclasses_and_reuses_steps(lazy):
    a, knows, b = node("a"), edge("KNOWS"), node("b")
    once = lazy.match_pattern(ListOfSteps([a, knows, b])).explain()
    again = lazy.match_pattern([a, knows, b]).explain()
    assert once == again
    assert repr(knows) == 'PatternEdge(edge_type=Some("KNOWS"), optional=false, min_hops=1, max_hops=None)'
