"""Deep expressions and long lazy chains: building, printing, explaining and collecting.

  or_build     functools.reduce(operator.or_, [col("_id") == str(i) for i in range(n)])
  or_repr      repr() of that expression
  or_collect   g.lazy().filter_nodes(<the Or>).collect_nodes() on a graph of 10^4 nodes
  chain_build  n lazy steps (filter, select, limit in turn) over g.lazy()
  chain_explain / chain_collect   explain() and collect_nodes() of that chain

Every builder call shares what it extends, so building is linear in the number of steps; every
walk keeps its own stack. polars (when installed) builds and runs the same Or with its own
expressions, for scale.

    python bench/deep_query.py
"""

import functools
import operator

import quivel
from _common import best_seconds, fmt_ratio, optional_import, print_header, print_missing
from quivel import col

NODES = 10_000
OR_SIZES = [10_000, 100_000]
CHAIN = 20_000


def graph():
    ids = [str(i) for i in range(NODES)]
    return quivel.graph(
        nodes={"_id": ids, "_label": [["N"]] * NODES, "age": list(range(NODES))},
        edges={"_src": ids[:1], "_dst": ids[1:2], "_type": ["e"], "_direction": [0]},
    )


def chain(lazy):
    for step in range(CHAIN):
        if step % 3 == 0:
            lazy = lazy.filter_nodes(col("age") >= step % 7)
        elif step % 3 == 1:
            lazy = lazy.select_nodes(["age"])
        else:
            lazy = lazy.limit(NODES)
    return lazy


def main():
    g = graph()
    pl = optional_import("polars")
    frame = pl.DataFrame({"_id": [str(i) for i in range(NODES)]}) if pl else None
    print_header(f"{'case':<24} | {'quivel s':>9} | {'polars s':>9} {'ratio':>7}")
    for n in OR_SIZES:
        terms = [col("_id") == str(i) for i in range(0, 2 * n, 2)]
        predicate = functools.reduce(operator.or_, terms)
        rows = [
            (f"or_build n={n}", best_seconds(lambda: functools.reduce(operator.or_, terms), 3), None),
            (f"or_repr n={n}", best_seconds(lambda: repr(predicate), 3), None),
            (f"or_collect n={n}", best_seconds(lambda: g.lazy().filter_nodes(predicate).collect_nodes(), 3), None),
        ]
        if pl:
            pl_terms = [pl.col("_id") == str(i) for i in range(0, 2 * n, 2)]
            pl_predicate = functools.reduce(operator.or_, pl_terms)
            rows[0] = (rows[0][0], rows[0][1], best_seconds(lambda: functools.reduce(operator.or_, pl_terms), 3))
            rows[2] = (rows[2][0], rows[2][1], best_seconds(lambda: frame.filter(pl_predicate), 3))
        for name, ours, peer in rows:
            peer_text = f"{peer:>9.4f} {fmt_ratio(peer, ours):>7}" if peer is not None else f"{'-':>9} {'-':>7}"
            print(f"{name:<24} | {ours:>9.4f} | {peer_text}")
    lazy = chain(g.lazy())
    for name, call in [
        (f"chain_build n={CHAIN}", lambda: chain(g.lazy())),
        (f"chain_explain n={CHAIN}", lazy.explain),
        (f"chain_collect n={CHAIN}", lazy.collect_nodes),
    ]:
        print(f"{name:<24} | {best_seconds(call, 3):>9.4f} | {'-':>9} {'-':>7}")
    if not pl:
        print_missing("polars")


if __name__ == "__main__":
    main()
