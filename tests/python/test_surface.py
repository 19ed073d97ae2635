"""The whole public surface of `_quivel`, walked as one table: every exported name in order, every
function and class member with its text signature, the docstrings the library promises, and the
properties every class shares."""

import inspect
import types
import weakref

import pytest

import _quivel
import quivel

MARKERS = ["String", "Int", "Float", "Bool", "Date", "DateTime", "Duration", "Any"]

CLASSES = [
    "NodeFrame", "EdgeFrame", "Weftnet", "MutableWeftnet", "LazyWeftnet", "Expr", "AggExpr",
    "StringExprNamespace", "PatternNode", "PatternEdge", "SampledSubgraph", "PartitionedGraph",
]

# Module functions in registration order, with the signature each shows to introspection.
FUNCTIONS = [
    ("col", "($module, name)"),
    ("node", "($module, alias, label=None, props=None)"),
    ("edge", "($module, edge_type=None, *, alias=None, optional=False, min_hops=1, max_hops=None)"),
    ("graph", "($module, *, nodes, edges)"),
    ("count", "($module)"),
    ("sum", "($module, expr)"),
    ("mean", "($module, expr)"),
    ("list", "($module, expr)"),
    ("first", "($module, expr)"),
    ("last", "($module, expr)"),
    ("read_wn", "($module, path)"),
    ("read_wnb_py", "($module, path)"),
    ("read_parquet_graph_py", "($module, nodes_path, edges_path)"),
    ("write_wn", "($module, graph, path)"),
    ("write_wnb_py", "($module, graph, path)"),
    ("write_parquet_graph_py", "($module, graph, nodes_path, edges_path)"),
    ("write_rdf", "($module, graph, path)"),
    ("write_owl", "($module, graph, path)"),
    ("read_neo4j", "($module, uri, user, password, database=None)"),
    ("read_arangodb",
     '($module, endpoint, database, graph, vertex_collection, edge_collection, username="", password="")'),
    ("read_sparql", "($module, endpoint, node_template, edge_template, expand_template=None)"),
    ("partition_graph", '($module, graph, n_shards, strategy="hash")'),
]

ALIASES = [
    ("read_wnb", "read_wnb_py"),
    ("read_parquet_graph", "read_parquet_graph_py"),
    ("write_wnb", "write_wnb_py"),
    ("write_parquet_graph", "write_parquet_graph_py"),
]

ALL = ["__version__", *MARKERS, *CLASSES, *(name for name, _ in FUNCTIONS), *(alias for alias, _ in ALIASES)]

# Class members in the order each class lists them. A signature starting "($cls" marks a class
# method, "($self" an instance method; None marks a read-only attribute.
PREVIEW = "n=5, *, sort_by=None, descending=False, width=None"
GRAPH_PREVIEW = "n=5, *, sort_by=None, expand_attrs=False, attrs=None, width=None"
PATHS = '($self, src, dst, *, weight_col=None, edge_type=None, direction="out")'

# Rows that NodeFrame and EdgeFrame share, at the start and towards the end of their tables.
FRAME_START = [("from_dict", "($cls, data)"), ("from_arrow", "($cls, batch)"), ("len", "($self)")]
FRAME_TEXTS = [
    ("head", f"($self, {PREVIEW})"),
    ("tail", f"($self, {PREVIEW})"),
    ("info", "($self)"),
    ("schema", "($self)"),
    ("glimpse", "($self, n=3, *, sort_by=None, descending=False, width=None)"),
    ("describe", '($self, mode="all")'),
    ("to_arrow", "($self)"),
    ("to_pyarrow", "($self)"),
]

MEMBERS = {
    "NodeFrame": [
        *FRAME_START,
        ("node_count", "($self)"),
        ("is_empty", "($self)"),
        ("column_names", "($self)"),
        ("filter", "($self, mask)"),
        ("select", "($self, columns)"),
        ("concat", "($cls, frames)"),
        ("intersect", "($self, other)"),
        ("difference", "($self, other)"),
        ("gather_rows", "($self, row_ids)"),
        *FRAME_TEXTS,
        ("with_edges", "($self, edges)"),
    ],
    "EdgeFrame": [
        *FRAME_START,
        ("edge_count", "($self)"),
        ("node_count", "($self)"),
        ("is_empty", "($self)"),
        ("column_names", "($self)"),
        ("edge_types", "($self)"),
        ("filter", "($self, mask)"),
        ("filter_by_type", "($self, edge_type)"),
        ("filter_by_types", "($self, edge_types)"),
        ("select", "($self, columns)"),
        ("out_neighbors", "($self, node_id)"),
        ("in_neighbors", "($self, node_id)"),
        ("neighbors", '($self, node_id, direction="out")'),
        ("out_degree", "($self, node_id)"),
        ("in_degree", "($self, node_id)"),
        *FRAME_TEXTS,
        ("with_nodes", "($self, nodes)"),
    ],
    "Weftnet": [
        ("from_dicts", "($cls, nodes, edges)"),
        ("from_frames", "($cls, nodes, edges)"),
        ("nodes", "($self)"),
        ("edges", "($self)"),
        ("to_coo", "($self)"),
        ("sample_neighbors",
         '($self, seed_nodes, *, hops=1, fan_out=None, direction="out", edge_type=None, replace=False)'),
        ("random_walk", '($self, start_nodes, *, length=80, walks_per_node=10, direction="out", edge_type=None)'),
        ("into_mutable", "($self)"),
        ("node_count", "($self)"),
        ("edge_count", "($self)"),
        ("density", "($self)"),
        ("head", f"($self, {GRAPH_PREVIEW})"),
        ("tail", f"($self, {GRAPH_PREVIEW})"),
        ("info", "($self)"),
        ("schema", "($self)"),
        ("glimpse", "($self, n=3, *, sort_by=None, expand_attrs=True, attrs=None, width=None)"),
        ("describe", '($self, mode="all")'),
        ("lazy", "($self)"),
        ("subgraph", "($self, node_ids)"),
        ("subgraph_by_label", "($self, label)"),
        ("subgraph_by_edge_type", "($self, edge_type)"),
        ("k_hop_subgraph", "($self, root, k)"),
        ("out_neighbors", "($self, node_id)"),
        ("in_neighbors", "($self, node_id)"),
        ("neighbors", '($self, node_id, direction="out")'),
        ("out_degree", "($self, node_id)"),
        ("in_degree", "($self, node_id)"),
        ("pagerank", "($self, *, damping=0.85, max_iter=100, epsilon=1e-6, weight_col=None)"),
        ("connected_components", "($self)"),
        ("largest_connected_component", "($self)"),
        ("shortest_path", PATHS),
        ("all_shortest_paths", PATHS),
        ("betweenness_centrality", "($self, *, weight_col=None)"),
        ("degree_centrality", '($self, direction="out")'),
        ("community_detection", '($self, *, algorithm="louvain", resolution=1.0, seed=None)'),
        ("has_path", "($self, src, dst, *, max_hops=None)"),
        ("write_wn", "($self, path)"),
        ("write_wnb", "($self, path)"),
        ("write_parquet_graph", "($self, nodes_path, edges_path)"),
        ("write_rdf", "($self, path)"),
        ("write_owl", "($self, path)"),
        ("partition", '($self, n_shards, strategy="hash")'),
    ],
    "MutableWeftnet": [
        ("add_node", "($self, node)"),
        ("add_nodes_batch", "($self, nodes)"),
        ("add_edge", '($self, src, dst, *, edge_type=None, direction="out", attrs=None)'),
        ("delete_node", "($self, id)"),
        ("delete_edge", "($self, edge_row)"),
        ("update_node", "($self, old_id, node)"),
        ("update_edge", "($self, edge_row, src, dst)"),
        ("compact", "($self)"),
        ("freeze", "($self)"),
    ],
    "LazyWeftnet": [
        ("filter_nodes", "($self, expr)"),
        ("filter_edges", "($self, expr)"),
        ("select_nodes", "($self, columns)"),
        ("select_edges", "($self, columns)"),
        ("expand", '($self, edge_type=None, *, hops=1, direction="out")'),
        ("sort", "($self, by, descending=False)"),
        ("limit", "($self, n)"),
        ("match_pattern", "($self, steps, where_=None)"),
        ("aggregate_neighbors", "($self, edge_type, agg)"),
        ("collect", "($self)"),
        ("collect_nodes", "($self)"),
        ("collect_edges", "($self)"),
        ("explain", "($self)"),
    ],
    "Expr": [
        ("cast", "($self, dtype)"),
        ("contains", "($self, item)"),
        ("str", None),
    ],
    "AggExpr": [
        ("alias", "($self, name)"),
    ],
    "StringExprNamespace": [
        ("contains", "($self, pat)"),
        ("startswith", "($self, pat)"),
        ("endswith", "($self, pat)"),
    ],
    "PatternNode": [
        ("alias", None),
        ("label", None),
        ("props", None),
    ],
    "PatternEdge": [
        ("edge_type", None),
        ("optional", None),
        ("min_hops", None),
        ("max_hops", None),
    ],
    "SampledSubgraph": [
        ("node_indices", None),
        ("edge_src", None),
        ("edge_dst", None),
        ("edge_row_ids", None),
        ("node_row_ids", None),
    ],
    "PartitionedGraph": [
        ("n_shards", None),
        ("boundary_edge_count", None),
        ("shards", "($self)"),
        ("merge", "($self)"),
        ("stats", "($self)"),
        ("shard_of", "($self, node_id)"),
        ("distributed_expand", '($self, seed_ids, edge_type=None, hops=1, direction="out")'),
    ],
}

# The special methods each class defines for itself; anything else comes from `object`.
SPECIALS = {
    "NodeFrame": {"__len__", "__repr__"},
    "EdgeFrame": {"__len__", "__repr__"},
    "Weftnet": {"__repr__"},
    "MutableWeftnet": {"__repr__"},
    "LazyWeftnet": set(),
    # Each binary slot also files its reflected wrapper (`__radd__`, ...), which returns
    # NotImplemented unless an Expr stands on the left; `__hash__` is None (unhashable).
    "Expr": {"__repr__", "__bool__", "__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__", "__neg__",
             "__invert__", "__hash__",
             *(f"__{prefix}{op}__" for op in ("add", "sub", "mul", "truediv", "and", "or") for prefix in ("", "r"))},
    "AggExpr": {"__repr__", "__bool__"},
    "StringExprNamespace": {"__repr__"},
    "PatternNode": {"__repr__"},
    "PatternEdge": {"__repr__"},
    "SampledSubgraph": {"__repr__"},
    "PartitionedGraph": {"__repr__"},
}

# Docstrings the library promises, exact (a str) or by their first line (a str ending in "\n").
DOCSTRINGS = {
    ("NodeFrame", "concat"):
        "Concatenate multiple `NodeFrame`s into one (union of rows, schemas must be compatible).",
    ("NodeFrame", "intersect"): "Return rows whose `_id` appears in *both* `self` and `other`.",
    ("NodeFrame", "difference"): "Return rows whose `_id` is in `self` but **not** in `other`.",
    ("Expr", "str"): "Return a string-operation namespace for this expression.\n",
    ("AggExpr", "alias"): "Override the output column name produced by this aggregation.\n",
    ("LazyWeftnet", "match_pattern"): "Declare a structural pattern to match.\n",
    ("Weftnet", "partition"): "Partition this graph into `n_shards` balanced shards.\n",
    ("PartitionedGraph", "n_shards"): "Number of shards.",
    ("PartitionedGraph", "boundary_edge_count"): "Number of boundary edges (cross-shard).",
    ("PartitionedGraph", "shards"): "List of shard Weftnets.",
    ("PartitionedGraph", "merge"): "Merge all shards back into a single Weftnet.",
    ("PartitionedGraph", "stats"): "Partition statistics as a plain Python dict.\n",
    ("PartitionedGraph", "shard_of"): "Which shard owns `node_id`?  Returns `None` if not found.",
    ("PartitionedGraph", "distributed_expand"): "Distributed BFS expand.\n",
}

# Members that carry no docstring at all: every other member of these classes, and the Weftnet
# accessors, queries and algorithms. The remaining members word theirs freely.
UNDOCUMENTED_CLASSES = {"NodeFrame", "EdgeFrame", "MutableWeftnet", "SampledSubgraph"}
UNDOCUMENTED_WEFTNET = {
    "from_dicts", "from_frames", "nodes", "edges", "to_coo", "node_count", "edge_count", "density", "subgraph",
    "subgraph_by_label", "subgraph_by_edge_type", "k_hop_subgraph", "out_neighbors", "in_neighbors", "neighbors",
    "out_degree", "in_degree", "shortest_path", "all_shortest_paths", "has_path", "pagerank", "degree_centrality",
    "betweenness_centrality", "community_detection", "connected_components", "largest_connected_component",
    "sample_neighbors", "random_walk",
}

# StringExprNamespace's is the only class docstring.
CLASS_DOCSTRINGS = {"StringExprNamespace": "Namespace returned by `expr.str` \u2014 provides string predicate builders."}


def expected_docstring(cls, name):
    """The promised docstring, None for none, or ... where the wording is free."""
    if (cls, name) in DOCSTRINGS:
        return DOCSTRINGS[(cls, name)]
    if cls in UNDOCUMENTED_CLASSES or (cls == "Weftnet" and name in UNDOCUMENTED_WEFTNET):
        return None
    return ...


def member_rows():
    for cls, rows in MEMBERS.items():
        for name, signature in rows:
            yield pytest.param(cls, name, signature, id=f"{cls}.{name}")


def assert_docstring(doc, expected):
    if expected.endswith("\n"):  # a first line, then more
        assert doc.startswith(expected) and doc.strip() != expected.strip()
    else:
        assert doc == expected


@pytest.fixture(scope="module")
def instances():
    """One object of every class."""
    g = quivel.graph(
        nodes={"_id": ["a", "b", "c"], "_label": [["P"], ["P"], []]},
        edges={"_src": ["a", "b"], "_dst": ["b", "c"], "_type": ["k", "k"], "_direction": [0, 0]},
    )
    x = quivel.col("x")
    return {
        "NodeFrame": g.nodes(), "EdgeFrame": g.edges(), "Weftnet": g, "MutableWeftnet": g.into_mutable(),
        "LazyWeftnet": g.lazy(), "Expr": x, "AggExpr": quivel.count(), "StringExprNamespace": x.str,
        "PatternNode": quivel.node("a"), "PatternEdge": quivel.edge(), "SampledSubgraph": g.sample_neighbors(["a"]),
        "PartitionedGraph": g.partition(2),
    }


# --- the module's names ---------------------------------------------------------------------------


def test_all_holds_the_47_names_in_order():
    assert len(ALL) == 47
    assert _quivel.__all__ == ALL
    assert quivel.__all__ == ALL


@pytest.mark.parametrize("name, signature", FUNCTIONS, ids=[name for name, _ in FUNCTIONS])
def test_function(name, signature):
    function = getattr(_quivel, name)
    assert type(function) is types.BuiltinFunctionType
    assert function.__name__ == name
    assert function.__module__ == "_quivel"
    assert function.__text_signature__ == signature
    assert getattr(quivel, name) is function
    inspect.signature(function)  # the text parses as a Python signature


@pytest.mark.parametrize("name", ["col", "count", "sum", "mean", "list", "first", "last"])
def test_expression_helpers_have_no_docstring(name):
    assert getattr(quivel, name).__doc__ is None


@pytest.mark.parametrize("name", ["read_neo4j", "read_arangodb", "read_sparql"])
def test_connector_readers_explain_that_nothing_runs_before_collect(name):
    doc = getattr(quivel, name).__doc__
    assert ".collect()" in doc
    assert f"\n    lazy = {name}(" in doc  # a usage example follows


@pytest.mark.parametrize("alias, target", ALIASES, ids=[alias for alias, _ in ALIASES])
def test_alias_is_the_py_function_itself(alias, target):
    assert getattr(_quivel, alias) is getattr(_quivel, target)
    assert getattr(quivel, alias).__name__ == target


# --- the classes ----------------------------------------------------------------------------------


@pytest.mark.parametrize("cls", CLASSES)
def test_class_is_final_and_has_no_constructor(cls):
    klass = getattr(quivel, cls)
    assert type(klass) is type
    assert (klass.__module__, klass.__name__, klass.__qualname__) == ("quivel", cls, cls)
    assert klass.__bases__ == (object,)
    with pytest.raises(TypeError) as raised:
        klass()
    assert raised.value.args == (f"No constructor defined for {cls}",)
    with pytest.raises(TypeError):
        type("Sub", (klass,), {})
    assert klass.__doc__ == CLASS_DOCSTRINGS.get(cls)


@pytest.mark.parametrize("cls", CLASSES)
def test_instances_have_no_dict_and_no_weakref(cls, instances):
    obj = instances[cls]
    assert type(obj) is getattr(quivel, cls)
    with pytest.raises(AttributeError):
        obj.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(obj)


@pytest.mark.parametrize("cls", CLASSES)
def test_class_members_are_exactly_the_table_in_order(cls):
    klass = getattr(quivel, cls)
    rows = MEMBERS[cls]
    public = {name: member for name, member in vars(klass).items() if not name.startswith("_")}
    # The interpreter files methods before attributes, each kind in table order.
    assert [name for name, member in public.items() if type(member) is not types.GetSetDescriptorType] == [
        name for name, signature in rows if signature is not None]
    assert [name for name, member in public.items() if type(member) is types.GetSetDescriptorType] == [
        name for name, signature in rows if signature is None]


@pytest.mark.parametrize("cls", CLASSES)
def test_class_defines_only_its_own_special_methods(cls):
    klass = getattr(quivel, cls)
    own = {name for name in vars(klass) if name.startswith("__")} - {"__doc__", "__module__", "__new__"}
    assert own == SPECIALS[cls]


@pytest.mark.parametrize("cls, name, signature", member_rows())
def test_member(cls, name, signature):
    member = vars(getattr(quivel, cls))[name]
    if signature is None:
        assert type(member) is types.GetSetDescriptorType
    else:
        kind = types.ClassMethodDescriptorType if signature.startswith("($cls") else types.MethodDescriptorType
        assert type(member) is kind
        assert member.__name__ == name
        assert member.__text_signature__ == signature
        inspect.signature(member)  # the text parses as a Python signature
    expected = expected_docstring(cls, name)
    if expected is None:
        assert member.__doc__ is None
    elif expected is not ...:
        assert_docstring(member.__doc__, expected)


def test_docstrings_name_what_they_promise():
    assert all(key in quivel.PartitionedGraph.stats.__doc__
               for key in ("n_shards", "nodes_per_shard", "edges_per_shard", "boundary_edge_count", "imbalance_ratio"))
    assert "nodes, edges" in quivel.PartitionedGraph.distributed_expand.__doc__
    assert all(f'"{strategy}"' in quivel.Weftnet.partition.__doc__ for strategy in ("hash", "range", "label"))
    assert "PatternNode" in quivel.LazyWeftnet.match_pattern.__doc__


CALLABLES = [pytest.param(None, name, id=name) for name, _ in FUNCTIONS] + [
    pytest.param(cls, name, id=f"{cls}.{name}")
    for cls, rows in MEMBERS.items() for name, signature in rows if signature is not None]


@pytest.mark.parametrize("cls, name", CALLABLES)
def test_arguments_are_bound_as_the_signature_says(cls, name, instances):
    """Before any work: one positional argument too many, or an unknown keyword, is a TypeError."""
    if cls is None:
        function = getattr(quivel, name)
    else:
        klass = getattr(quivel, cls)
        is_class_method = type(vars(klass)[name]) is types.ClassMethodDescriptorType
        function = getattr(klass if is_class_method else instances[cls], name)
    params = inspect.signature(function).parameters.values()
    positional = sum(param.kind is param.POSITIONAL_OR_KEYWORD for param in params)
    with pytest.raises(TypeError):
        function(*[None] * (positional + 1))
    with pytest.raises(TypeError, match="no_such_argument"):
        function(no_such_argument=1)
