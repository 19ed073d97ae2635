#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connect/query.h"
#include "connect/query_builder.h"
#include "core/base/result.h"

namespace quivel::connect {

/// A Cypher name inside backticks, every backtick doubled.
std::string cypher_quoted_ident(std::string_view name);

/// Compiles predicates to Cypher: literals become `$p0`, `$p1`, ...; names are quoted.
class CypherQueryBuilder final : public QueryBuilder {
 public:
  CypherQueryBuilder();

  /// Stores `value` as the next parameter and returns its placeholder ("$p0").
  std::string push_param(ScalarValue value);

 private:
  std::string column(std::string_view name, const PredicateScope& scope) const override;
  Result<std::string> literal(const ScalarValue& value, bool list_operand) override;
  std::string string_op(StringOp op, const std::string& text, const std::string& pattern) const override;
};

/// One page of nodes: `n` with any of the labels, passing the predicate, ordered by `_id` so that
/// consecutive pages neither skip nor repeat a node; parameters `skip` and `limit` follow the
/// predicate's.
Result<CypherQuery> cypher_node_query(const LoadRequest& load, std::uint64_t offset);
/// One page of relationships `(src)-[r]->(dst)` of any of the types, ordered by `elementId(r)`.
Result<CypherQuery> cypher_edge_query(const LoadRequest& load, std::uint64_t offset);
/// The paths from the seeds (parameter `seed_ids`) within the hops, filtered by their end node `m`.
Result<CypherQuery> cypher_expand_query(const ExpandRequest& expand);

}  // namespace quivel::connect
