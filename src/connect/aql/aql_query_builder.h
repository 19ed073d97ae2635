#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connect/query.h"
#include "connect/query_builder.h"
#include "core/base/result.h"

namespace quivel::connect {

/// An AQL attribute name inside backticks, every backslash and backtick escaped by a backslash
/// (AQL's own escape), so no name can end the quotes early.
std::string aql_quoted_ident(std::string_view name);

/// Compiles predicates to AQL: literals become bind variables `@p0`, `@p1`, ...
class AqlQueryBuilder final : public QueryBuilder {
 public:
  AqlQueryBuilder();

  /// Stores `value` as the next bind variable and returns its reference ("@p0").
  std::string push_param(ScalarValue value);

 private:
  std::string column(std::string_view name, const PredicateScope& scope) const override;
  Result<std::string> literal(const ScalarValue& value, bool list_operand) override;
  std::string string_op(StringOp op, const std::string& text, const std::string& pattern) const override;
};

/// One page of the vertex collection (bind variables "@vertex_collection", "offset", "limit"
/// first), sorted by `_key` so that consecutive pages neither skip nor repeat a vertex.
Result<AqlQuery> aql_node_query(std::string_view vertex_collection, const LoadRequest& load, std::uint64_t offset);
/// One page of the edge collection, sorted by `_key`.
Result<AqlQuery> aql_edge_query(std::string_view edge_collection, const LoadRequest& load, std::uint64_t offset);
/// The traversal of the named graph from the seed vertices.
Result<AqlQuery> aql_expand_query(std::string_view vertex_collection, std::string_view graph,
                                  const ExpandRequest& expand);

}  // namespace quivel::connect
