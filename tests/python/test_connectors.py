"""Connector readers: read_neo4j, read_arangodb and read_sparql give lazy graphs that build plans
but cannot be collected; every SPARQL text the connector generates parses."""

from pathlib import Path

import pytest
from rdflib.plugins.sparql import prepareQuery

import quivel
from conftest import raises
from quivel import col

NODE_TEMPLATE = "SELECT {{projection}} WHERE { {{filters}} } LIMIT {{limit}} OFFSET {{offset}}"
EDGE_TEMPLATE = "SELECT {{projection}} WHERE { {{filters}} }"

READERS = {
    "neo4j": lambda: quivel.read_neo4j("bolt://localhost:7687", "neo4j", "secret"),
    "neo4j_database": lambda: quivel.read_neo4j("bolt://localhost:7687", "neo4j", "secret", database="graph"),
    "arangodb": lambda: quivel.read_arangodb("http://localhost:8529", "db", "social", "people", "knows"),
    "sparql": lambda: quivel.read_sparql("http://localhost:3030/q", NODE_TEMPLATE, EDGE_TEMPLATE),
    "sparql_expand": lambda: quivel.read_sparql("http://localhost:3030/q", "", "", expand_template="x"),
}


def not_implemented(method):
    return f"unsupported operation: {method} requires physical planning/execution, which is not implemented yet"


@pytest.mark.parametrize("read", READERS.values(), ids=READERS.keys())
def test_readers_build_plans_but_never_collect(read):
    lazy = read()
    assert type(lazy) is quivel.LazyWeftnet
    chained = lazy.filter_nodes(col("age") > 30).expand("knows", hops=2).limit(3)
    assert type(chained) is quivel.LazyWeftnet
    assert "Scan(" in chained.explain()
    for target in (lazy, chained):
        for method in ("collect", "collect_nodes", "collect_edges"):
            assert raises(NotImplementedError, getattr(target, method)).args[0] == not_implemented(method)


@pytest.mark.parametrize("function, signature", [
    (quivel.read_neo4j, "(uri, user, password, database=None)"),
    (quivel.read_arangodb,
     '(endpoint, database, graph, vertex_collection, edge_collection, username="", password="")'),
    (quivel.read_sparql, "(endpoint, node_template, edge_template, expand_template=None)"),
], ids=["neo4j", "arangodb", "sparql"])
def test_signatures(function, signature):
    assert function.__text_signature__ == "($module, " + signature[1:]
    assert function.__module__ == "_quivel"
    assert "not executed" in function.__doc__ or "nothing runs" in function.__doc__


ARGUMENT_ERRORS = [
    ("neo4j_password", lambda: quivel.read_neo4j("bolt://h", "u", 3), "password"),
    ("neo4j_database", lambda: quivel.read_neo4j("bolt://h", "u", "p", database=b"db"), "database"),
    ("arangodb_username_none", lambda: quivel.read_arangodb("e", "d", "g", "v", "c", username=None), "username"),
    ("arangodb_password", lambda: quivel.read_arangodb("e", "d", "g", "v", "c", "u", 1), "password"),
    ("arangodb_first_wrong_wins", lambda: quivel.read_arangodb(1, "d", 2, "v", "c"), "endpoint"),
    ("sparql_template", lambda: quivel.read_sparql("e", None, "t"), "node_template"),
]


@pytest.mark.parametrize("call, name", [c[1:] for c in ARGUMENT_ERRORS], ids=[c[0] for c in ARGUMENT_ERRORS])
def test_argument_type_errors_name_the_parameter(call, name):
    assert f"argument '{name}' must be str" in raises(TypeError, call).args[0]


def test_readers_accept_anything_textual():
    # Empty and malformed values matter only to a store client, which this build does not have.
    assert type(quivel.read_sparql("", "", "")) is quivel.LazyWeftnet
    assert type(quivel.read_neo4j(uri="", user="", password="", database="")) is quivel.LazyWeftnet


def golden_sparql_queries():
    """The SPARQL texts the C++ tests check the connector generates, by name."""
    path = Path(__file__).parents[1] / "cpp" / "connect" / "sparql" / "sparql_queries.txt"
    queries, name = {}, None
    for line in path.read_text().splitlines():
        if line.startswith("### "):
            name = line[4:]
            queries[name] = []
        else:
            queries[name].append(line)
    return {name: "\n".join(lines) for name, lines in queries.items()}


GOLDEN = golden_sparql_queries()


@pytest.mark.parametrize("text", GOLDEN.values(), ids=GOLDEN.keys())
def test_generated_sparql_parses(text):
    prepareQuery(text)


def test_hostile_labels_stay_literals():
    # Labels that would close the literal, add "|| true" or fill a placeholder must match only
    # themselves: on a store whose one node is labelled Person, the query finds nothing.
    from rdflib import Graph, Literal, Namespace, URIRef

    ex = Namespace("http://example.org/")
    store = Graph()
    person = URIRef("http://example.org/ann")
    store.add((person, ex.id, Literal("ann")))
    store.add((person, ex.label, Literal("Person")))
    assert list(store.query(GOLDEN["NodesPlain"])) != []
    assert list(store.query(GOLDEN["NodesHostileLabel"])) == []
