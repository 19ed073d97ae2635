import operator
import subprocess
import sys
import textwrap

import pytest

import quivel
from conftest import raises
from quivel import AggExpr, Expr, StringExprNamespace, col, count, first, last, mean, sum

X = 'Col { name: "x" }'
Y = 'Col { name: "y" }'

LITERAL_REFUSAL = "expected an Expr or a supported literal (None, bool, int, float, str, homogeneous list)"
MIXED_LIST_REFUSAL = "list literals must be homogeneous to lower into ScalarValue::List"
TRUTH_REFUSAL = "symbolic expressions do not support truth-value testing; use &, |, and ~"
AGG_TRUTH_REFUSAL = "symbolic aggregations do not support truth-value testing"
AGG_INPUT_REFUSAL = "aggregate helpers expect an Expr or column name string"


def lit(value):
    return f"Literal {{ value: {value} }}"


def string_lit(text):
    return lit(f'String("{text}")')


def binary(left, op, right):
    return f"BinaryOp {{ left: {left}, op: {op}, right: {right} }}"


def int_plus_x_then_rebind():
    e = col("x")
    e += 1
    return e


OPERATOR_CASES = [
    ("add", lambda: col("x") + 1, binary(X, "Add", lit("Int(1)"))),
    ("sub_float", lambda: col("x") - 2.5, binary(X, "Sub", lit("Float(2.5)"))),
    ("mul_expr", lambda: col("x") * col("y"), binary(X, "Mul", Y)),
    ("div", lambda: col("x") / 4, binary(X, "Div", lit("Int(4)"))),
    ("eq_none", lambda: col("x") == None, binary(X, "Eq", lit("Null"))),  # noqa: E711
    ("ne_str", lambda: col("x") != "a", binary(X, "NotEq", lit('String("a")'))),
    ("lt", lambda: col("x") < 1, binary(X, "Lt", lit("Int(1)"))),
    ("le", lambda: col("x") <= 1, binary(X, "LtEq", lit("Int(1)"))),
    ("gt", lambda: col("x") > 1, binary(X, "Gt", lit("Int(1)"))),
    ("ge", lambda: col("x") >= 1, binary(X, "GtEq", lit("Int(1)"))),
    ("int_lt_expr_mirrors_to_gt", lambda: 5 < col("x"), binary(X, "Gt", lit("Int(5)"))),
    ("int_ge_expr_mirrors_to_le", lambda: 5 >= col("x"), binary(X, "LtEq", lit("Int(5)"))),
    ("int_eq_expr_keeps_expr_left", lambda: 5 == col("x"), binary(X, "Eq", lit("Int(5)"))),
    ("expr_eq_expr", lambda: col("x") == col("y"), binary(X, "Eq", Y)),
    ("bool_literal_is_bool_not_int", lambda: col("x") == True, binary(X, "Eq", lit("Bool(true)"))),  # noqa: E712
    ("and", lambda: (col("x") > 1) & (col("y") < 2),
     f"And {{ left: {binary(X, 'Gt', lit('Int(1)'))}, right: {binary(Y, 'Lt', lit('Int(2)'))} }}"),
    ("or_literal", lambda: col("x") | False, f"Or {{ left: {X}, right: {lit('Bool(false)')} }}"),
    ("invert_is_not", lambda: ~col("x"), f"Not {{ expr: {X} }}"),
    ("neg", lambda: -col("x"), f"UnaryOp {{ op: Neg, expr: {X} }}"),
    ("precedence", lambda: col("x") + col("y") * 2, binary(X, "Add", binary(Y, "Mul", lit("Int(2)")))),
    ("in_place_add_rebinds", int_plus_x_then_rebind, binary(X, "Add", lit("Int(1)"))),
    ("contains_str", lambda: col("_label").contains("Person"),
     'ListContains { expr: Col { name: "_label" }, item: Literal { value: String("Person") } }'),
    ("contains_list", lambda: col("x").contains([1, 2]),
     f"ListContains {{ expr: {X}, item: {lit('List([Int(1), Int(2)])')} }}"),
    ("contains_expr", lambda: col("x").contains(col("y")), f"ListContains {{ expr: {X}, item: {Y} }}"),
    ("str_contains", lambda: col("x").str.contains("ab"),
     f"StringOp {{ op: Contains, expr: {X}, pattern: {string_lit('ab')} }}"),
    ("str_startswith", lambda: col("x").str.startswith(""),
     f"StringOp {{ op: StartsWith, expr: {X}, pattern: {string_lit('')} }}"),
    ("str_endswith", lambda: col("x").str.endswith("z"),
     f"StringOp {{ op: EndsWith, expr: {X}, pattern: {string_lit('z')} }}"),
    ("escaped_text", lambda: col('a"b') == "x\ny", binary('Col { name: "a\\"b" }', "Eq", lit('String("x\\ny")'))),
]


@pytest.mark.parametrize("build, debug", [c[1:] for c in OPERATOR_CASES], ids=[c[0] for c in OPERATOR_CASES])
def test_operators_build_expressions_with_the_receiver_on_the_left(build, debug):
    built = build()
    assert type(built) is Expr
    assert repr(built) == f"Expr({debug})"


def test_documented_example():
    e = (col("age") > 30) & col("name").str.startswith("A")
    assert repr(e) == (
        'Expr(And { left: BinaryOp { left: Col { name: "age" }, op: Gt, right: Literal { value: Int(30) } }, '
        'right: StringOp { op: StartsWith, expr: Col { name: "name" }, pattern: Literal { value: String("A") } } })'
    )


@pytest.mark.parametrize(
    "name, debug",
    [
        ("age", 'Col { name: "age" }'),
        ("", 'Col { name: "" }'),
        (".", 'Col { name: "." }'),
        (".age", 'Col { name: ".age" }'),
        ("age.", 'Col { name: "age." }'),
        ("a.age", 'PatternCol { alias: "a", field: "age" }'),
        ("a.b.c", 'PatternCol { alias: "a", field: "b.c" }'),
        ("a.b.", 'PatternCol { alias: "a", field: "b." }'),
        ("..a", 'Col { name: "..a" }'),
    ],
    ids=["plain", "empty", "dot_only", "leading_dot", "trailing_dot", "pattern", "two_dots", "dot_then_trailing",
         "two_leading_dots"],
)
def test_col_splits_pattern_columns_at_the_first_inner_dot(name, debug):
    assert repr(col(name)) == f"Expr({debug})"


@pytest.mark.parametrize(
    "dtype, arrow_type",
    [("Null", "Null"), ("Bool", "Boolean"), ("Int", "Int64"), ("Float", "Float64"), ("String", "Utf8"),
     (quivel.Int, "Int64"), (quivel.String, "Utf8")],
    ids=["null", "bool", "int", "float", "string", "int_marker", "string_marker"],
)
def test_cast_maps_markers_to_arrow_types(dtype, arrow_type):
    assert repr(col("x").cast(dtype)) == f"Expr(Cast {{ expr: {X}, dtype: {arrow_type} }})"


AGG_CASES = [
    ("count", lambda: count(), "Count"),
    ("sum_name", lambda: sum("w"), 'Sum { expr: Col { name: "w" } }'),
    ("sum_pattern_column", lambda: sum("a.w"), 'Sum { expr: PatternCol { alias: "a", field: "w" } }'),
    ("mean_expr", lambda: mean(col("x") * 2), f"Mean {{ expr: {binary(X, 'Mul', lit('Int(2)'))} }}"),
    ("list", lambda: quivel.list("x"), f"List {{ expr: {X} }}"),
    ("first", lambda: first("x"), f"First {{ expr: {X} }}"),
    ("last", lambda: last(col("x")), f"Last {{ expr: {X} }}"),
    ("alias", lambda: count().alias("n"), 'Alias { expr: Count, name: "n" }'),
    ("alias_empty", lambda: sum("w").alias(""), 'Alias { expr: Sum { expr: Col { name: "w" } }, name: "" }'),
    ("alias_twice_nests", lambda: count().alias("a").alias("b"),
     'Alias { expr: Alias { expr: Count, name: "a" }, name: "b" }'),
]


@pytest.mark.parametrize("build, debug", [c[1:] for c in AGG_CASES], ids=[c[0] for c in AGG_CASES])
def test_aggregations(build, debug):
    built = build()
    assert type(built) is AggExpr
    assert repr(built) == f"AggExpr({debug})"


def test_namespace_repr_shows_its_expression():
    assert repr(col("x").str) == f"StringExprNamespace({X})"
    assert type(col("x").str) is StringExprNamespace


def truth_in_if():
    if col("x") > 1:
        pass


def unsupported_operand(symbol, left, right):
    return f"unsupported operand type(s) for {symbol}: '{left}' and '{right}'"


REFUSAL_CASES = [
    # No reflected operators: a plain value on the left cannot build an expression.
    ("int_plus_expr", lambda: 5 + col("x"), TypeError, unsupported_operand("+", "int", "quivel.Expr")),
    ("int_minus_expr", lambda: 5 - col("x"), TypeError, unsupported_operand("-", "int", "quivel.Expr")),
    ("float_times_expr", lambda: 2.0 * col("x"), TypeError, unsupported_operand("*", "float", "quivel.Expr")),
    ("int_div_expr", lambda: 1 / col("x"), TypeError, unsupported_operand("/", "int", "quivel.Expr")),
    ("bool_and_expr", lambda: True & col("x"), TypeError, unsupported_operand("&", "bool", "quivel.Expr")),
    ("bool_or_expr", lambda: False | col("x"), TypeError, unsupported_operand("|", "bool", "quivel.Expr")),
    # Operators that do not exist at all.
    ("floordiv", lambda: col("x") // 2, TypeError, unsupported_operand("//", "quivel.Expr", "int")),
    ("mod", lambda: col("x") % 2, TypeError, unsupported_operand("%", "quivel.Expr", "int")),
    ("pow", lambda: col("x") ** 2, TypeError, "unsupported operand type(s) for ** or pow(): 'quivel.Expr' and 'int'"),
    ("xor", lambda: col("x") ^ col("y"), TypeError, unsupported_operand("^", "quivel.Expr", "quivel.Expr")),
    ("unary_plus", lambda: +col("x"), TypeError, "bad operand type for unary +: 'quivel.Expr'"),
    # Operands that are neither expressions nor literals.
    ("agg_operand", lambda: col("x") + count(), TypeError, LITERAL_REFUSAL),
    ("namespace_operand", lambda: col("x") == col("y").str, TypeError, LITERAL_REFUSAL),
    ("dict_operand", lambda: col("x") & {}, TypeError, LITERAL_REFUSAL),
    ("bytes_operand", lambda: col("x") < b"a", TypeError, LITERAL_REFUSAL),
    ("contains_agg", lambda: col("x").contains(count()), TypeError, LITERAL_REFUSAL),
    ("contains_mixed_list", lambda: col("x").contains([1, "a"]), TypeError, MIXED_LIST_REFUSAL),
    # Truth-value tests would silently drop half of an expression.
    ("bool", lambda: bool(col("x")), TypeError, TRUTH_REFUSAL),
    ("if", truth_in_if, TypeError, TRUTH_REFUSAL),
    ("not", lambda: not col("x"), TypeError, TRUTH_REFUSAL),
    ("and_keyword", lambda: col("x") and col("y"), TypeError, TRUTH_REFUSAL),
    ("chained_comparison", lambda: 1 < col("x") < 3, TypeError, TRUTH_REFUSAL),
    ("membership_in_list", lambda: col("x") in [1, 2], TypeError, TRUTH_REFUSAL),
    ("agg_bool", lambda: bool(count()), TypeError, AGG_TRUTH_REFUSAL),
    # cast accepts five exact names.
    ("cast_date", lambda: col("x").cast("Date"), TypeError, "unsupported dtype marker for cast(): Date"),
    ("cast_any_marker", lambda: col("x").cast(quivel.Any), TypeError, "unsupported dtype marker for cast(): Any"),
    ("cast_lower_case", lambda: col("x").cast("int"), TypeError, "unsupported dtype marker for cast(): int"),
    ("cast_empty", lambda: col("x").cast(""), TypeError, "unsupported dtype marker for cast(): "),
    ("cast_int", lambda: col("x").cast(1), TypeError, "dtype must be a Weftnet dtype marker or string"),
    ("cast_none", lambda: col("x").cast(None), TypeError, "dtype must be a Weftnet dtype marker or string"),
    # Aggregation inputs.
    ("sum_int", lambda: sum(1), TypeError, AGG_INPUT_REFUSAL),
    ("mean_none", lambda: mean(None), TypeError, AGG_INPUT_REFUSAL),
    ("first_agg", lambda: first(count()), TypeError, AGG_INPUT_REFUSAL),
    # The binding's own argument errors name the parameter.
    ("col_int", lambda: col(1), TypeError, "col() argument 'name' must be str, not int"),
    ("alias_int", lambda: count().alias(1), TypeError, "AggExpr.alias() argument 'name' must be str, not int"),
    ("pat_expr", lambda: col("x").str.contains(col("y")), TypeError,
     "StringExprNamespace.contains() argument 'pat' must be str, not Expr"),
    ("pat_int", lambda: col("x").str.endswith(1), TypeError,
     "StringExprNamespace.endswith() argument 'pat' must be str, not int"),
    ("count_with_argument", lambda: count("x"), TypeError, "count() takes no arguments (1 given)"),
    ("count_with_keyword", lambda: count(expr="x"), TypeError, "count() got an unexpected keyword argument 'expr'"),
    ("sum_without_argument", lambda: sum(), TypeError, "sum() missing required argument 'expr' (pos 1)"),
    ("col_two_arguments", lambda: col("x", "y"), TypeError, "col() takes at most 1 positional argument (2 given)"),
    # Objects come only from functions and methods.
    ("construct_expr", lambda: Expr(), TypeError, "No constructor defined for Expr"),
    ("construct_agg", lambda: AggExpr(), TypeError, "No constructor defined for AggExpr"),
    ("construct_namespace", lambda: StringExprNamespace(), TypeError,
     "No constructor defined for StringExprNamespace"),
]


@pytest.mark.parametrize("call, error, message", [c[1:] for c in REFUSAL_CASES], ids=[c[0] for c in REFUSAL_CASES])
def test_refusals(call, error, message):
    assert str(raises(error, call)) == message


def test_expr_is_unhashable_while_the_other_classes_hash_by_identity():
    with pytest.raises(TypeError, match="unhashable type"):
        hash(col("x"))
    agg, namespace = count(), col("x").str
    assert hash(agg) == hash(agg)
    assert hash(namespace) == hash(namespace)
    assert agg != count()


def test_operands_are_copied_and_receivers_stay_unchanged():
    x = col("x")
    condition = x > 1
    both = condition & condition
    x_plus = x + x
    assert repr(x) == f"Expr({X})"
    assert repr(condition) == f"Expr({binary(X, 'Gt', lit('Int(1)'))})"
    assert repr(both).count("op: Gt") == 2
    assert repr(x_plus) == f"Expr({binary(X, 'Add', X)})"
    total = sum("w")
    total.alias("t")
    assert repr(total) == 'AggExpr(Sum { expr: Col { name: "w" } })'


def test_each_read_of_str_gives_a_new_namespace():
    x = col("x")
    first_read, second_read = x.str, x.str
    assert first_read is not second_read
    assert repr(first_read) == repr(second_read)


def test_literal_list_argument_is_read_when_the_expression_is_built():
    items = [1, 2]
    built = col("x").contains(items)
    items.append(3)
    assert "List([Int(1), Int(2)])" in repr(built)


def test_forged_class_attribute_is_not_an_expression():
    # An object may claim any class through `__class__`; taking it for an expression would read
    # memory it does not have. Run apart, so a crash fails this test only.
    script = textwrap.dedent(
        """
        import quivel
        class Forged:
            __class__ = property(lambda self: quivel.Expr)
        try:
            quivel.col("x") + Forged()
        except TypeError as error:
            print(error)
        """
    )
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == LITERAL_REFUSAL


@pytest.mark.parametrize(
    "function, signature",
    [(col, "($module, name)"), (count, "($module)"), (sum, "($module, expr)"), (mean, "($module, expr)"),
     (quivel.list, "($module, expr)"), (first, "($module, expr)"), (last, "($module, expr)"),
     (Expr.cast, "($self, dtype)"), (Expr.contains, "($self, item)"), (AggExpr.alias, "($self, name)"),
     (StringExprNamespace.contains, "($self, pat)"), (StringExprNamespace.startswith, "($self, pat)"),
     (StringExprNamespace.endswith, "($self, pat)")],
    ids=["col", "count", "sum", "mean", "list", "first", "last", "cast", "contains", "alias", "str_contains",
         "str_startswith", "str_endswith"],
)
def test_text_signatures(function, signature):
    assert function.__text_signature__ == signature


def test_docstrings():
    assert col.__module__ == "_quivel"
    assert StringExprNamespace.__doc__ == "Namespace returned by `expr.str` \u2014 provides string predicate builders."
    assert Expr.str.__doc__.startswith("Return a string-operation namespace for this expression.")
    assert AggExpr.alias.__doc__.startswith("Override the output column name produced by this aggregation.")


@pytest.mark.parametrize("make", [lambda: col("x"), count, lambda: col("x").str], ids=["expr", "agg", "namespace"])
def test_objects_are_immutable(make):
    with pytest.raises(AttributeError):
        make().extra = 1


def test_operator_module_functions_match_the_operators():
    # operator.lt and friends go through the same slot as the syntax.
    assert repr(operator.lt(5, col("x"))) == repr(col("x") > 5)
