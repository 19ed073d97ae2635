"""Deep expressions and long lazy chains: each builder call costs O(1), every walk keeps its own
stack and freeing does not recurse. The large cases run in a child process, so a crash fails the
test instead of the whole run."""

import subprocess
import sys
import textwrap

from quivel import col


def run_child(code):
    """Runs `code` in a fresh interpreter (with this one's environment) and returns its output."""
    completed = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=300
    )
    assert completed.returncode == 0, f"child exited with {completed.returncode}:\n{completed.stderr[-4000:]}"
    return completed.stdout


def run_on_graph(body):
    """Runs `body` in a child process with `g`, a graph of 300 nodes whose ids are "0".."299" and
    whose `age` is the id as a number; the body passes by ending without an error."""
    assert run_child(GRAPH + body + "\n    print('ok')\n") == "ok\n"


GRAPH = """
    import functools, operator, sys
    import quivel
    from quivel import col
    g = quivel.graph(
        nodes={"_id": [str(i) for i in range(300)], "_label": [["N"]] * 300, "age": list(range(300))},
        edges={"_src": ["0", "1"], "_dst": ["1", "2"], "_type": ["e", "e"], "_direction": [0, 0]},
    )
"""


def test_or_of_a_hundred_thousand_tests_builds_prints_explains_collects_and_frees():
    run_on_graph(
        """
    terms = [col("_id") == str(i) for i in range(0, 200_000, 2)]
    predicate = functools.reduce(operator.or_, terms)
    text = repr(predicate)
    assert text.startswith("Expr(Or { left: Or { left: "), text[:80]
    assert text.endswith('right: Literal { value: String("199998") } } })'), text[-80:]
    lazy = g.lazy().filter_nodes(predicate)
    plan = lazy.explain()
    assert plan.startswith("FilterNodes(Or { left: "), plan[:80]
    kept = lazy.collect_nodes().to_arrow().column("_id").to_pylist()
    assert kept == [str(i) for i in range(0, 300, 2)], kept[:5]
    del lazy, predicate, terms
    """
    )


def test_deep_arithmetic_and_negation_evaluate_row_by_row():
    run_on_graph(
        """
    total = col("age")
    for _ in range(50_000):
        total = total + 1
    flag = total >= 50_100
    for _ in range(50_000):
        flag = ~flag
    kept = g.lazy().filter_nodes(flag).collect_nodes().to_arrow().column("age").to_pylist()
    assert kept == list(range(100, 300)), kept[:5]
    """
    )


def test_chain_of_twenty_thousand_steps_builds_explains_collects_and_frees():
    run_on_graph(
        """
    lazy = g.lazy()
    for step in range(20_000):
        if step % 3 == 0:
            lazy = lazy.filter_nodes(col("age") >= step % 7)
        elif step % 3 == 1:
            lazy = lazy.select_nodes(["age"])
        else:
            lazy = lazy.limit(250)
    plan = lazy.explain().split("\\n")
    assert len(plan) == 20_001, len(plan)
    assert plan[-1].startswith(" " * 128 + "Scan(Weftnet"), plan[-1][:140]
    assert plan[1] == "  FilterNodes" + plan[1][len("  FilterNodes"):]
    ages = lazy.collect_nodes().to_arrow().column("age").to_pylist()
    assert ages == list(range(6, 250)), (ages[:3], ages[-3:])
    again = lazy.limit(3).collect_nodes().to_arrow().column("age").to_pylist()
    assert again == [6, 7, 8], again
    del lazy
    """
    )


def test_list_literal_nested_beyond_our_bound_is_refused_whatever_the_recursion_limit():
    out = run_child(
        """
    import sys
    from quivel import col
    sys.setrecursionlimit(1_000_000)
    cell = 1
    for _ in range(100_000):
        cell = [cell]
    try:
        col("x") == cell
    except RecursionError as error:
        print(error)
    """
    )
    assert out.strip() == "list literal nests deeper than 1000 levels"


def test_sort_by_an_unordered_column_after_selecting_no_columns_keeps_row_order(graph):
    nodes = graph.lazy().select_nodes([]).sort("_label").collect_nodes().to_arrow()
    assert nodes.column("_id").to_pylist() == ["x", "y", "z"]
    assert nodes.column_names == ["_id", "_label"]


def test_filters_keeping_no_rows_give_empty_tables(graph):
    assert graph.lazy().filter_nodes(col("_id") == "none").collect_nodes().to_arrow().num_rows == 0
    assert graph.lazy().filter_edges(col("_src") == "none").collect_edges().to_arrow().num_rows == 0
    assert graph.lazy().select_nodes([]).limit(0).collect_nodes().to_arrow().num_rows == 0
    emptied = graph.into_mutable()
    for node_id in ["x", "y", "z"]:
        emptied.delete_node(node_id)
    assert emptied.freeze().nodes().to_arrow().num_rows == 0
