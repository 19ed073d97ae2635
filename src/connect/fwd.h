/*
 * Forward declarations of the connect layer's query, request, builder, backend, connector and
 * config types, so headers can name them without their definitions.
 */
#pragma once

namespace quivel::connect {

struct CypherQuery;
struct AqlQuery;
struct SparqlQuery;
struct LoadRequest;
struct ExpandRequest;
struct PredicateScope;
class QueryBuilder;
template <class Query>
class Backend;
class Connector;
struct Neo4jConfig;
struct ArangoConfig;
struct SparqlConfig;

}  // namespace quivel::connect
