#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connect/query.h"
#include "connect/query_builder.h"
#include "core/base/result.h"

namespace quivel::connect {

/// The SPARQL text of a value: strings in double quotes with the standard escapes, integers in
/// decimal, floats in the shortest positional digits (NaN and the infinities as typed xsd:double
/// literals, which have no bare form), booleans as true/false, lists as "(a, b)", null as UNDEF.
std::string sparql_literal(const ScalarValue& value);

/// A column's variable name: its ASCII letters and digits ("first_name" gives "firstname").
std::string sparql_variable_name(std::string_view column);

/// Every filter as "FILTER ({})", one per line; empty for none.
std::string join_filters(const std::vector<std::string>& filters);

/// The template with "{{projection}}", "{{filters}}", "{{limit}}" and "{{offset}}" replaced in one
/// pass over the template, so a placeholder inside a substituted text stays as it is.
/// InvalidConfig "SPARQL template must contain {{projection}} and {{filters}} placeholders"
/// unless both are present; "{{limit}}" and "{{offset}}" are optional.
Result<std::string> apply_template(std::string_view sparql_template, std::string_view projection,
                                   std::string_view filters, std::uint64_t limit, std::uint64_t offset);

/// Whether a load template pages: true when it holds both "{{limit}}" and "{{offset}}", false
/// when it holds neither (it is then sent once). One without the other cannot page without
/// losing or repeating rows: InvalidConfig.
Result<bool> sparql_template_pages(std::string_view sparql_template);

/// Compiles predicates to SPARQL: every literal is written inline and also recorded as p0, p1, ...
/// Values SPARQL cannot write in an expression are refused: null, and a list anywhere but as the
/// list of a membership test (whose items must be plain values).
class SparqlQueryBuilder final : public QueryBuilder {
 public:
  SparqlQueryBuilder();

  /// Records `value` as the next parameter and returns its literal text.
  std::string push_param(ScalarValue value);

 private:
  std::string column(std::string_view name, const PredicateScope& scope) const override;
  Result<std::string> literal(const ScalarValue& value, bool list_operand) override;
  std::string string_op(StringOp op, const std::string& text, const std::string& pattern) const override;
  std::string list_contains(const std::string& item, const std::string& list, bool literal_list) const override;
};

/// `node_template` filled for one page of nodes (?n, ?nId, ?nLabel).
Result<SparqlQuery> sparql_node_query(std::string_view node_template, const LoadRequest& load, std::uint64_t offset);
/// `edge_template` filled for one page of edges (?e, ?src, ?dst, ?etype).
Result<SparqlQuery> sparql_edge_query(std::string_view edge_template, const LoadRequest& load, std::uint64_t offset);
/// `expand_template` filled for an expansion: the path pattern and the filters in place of
/// "{{filters}}". An expansion is one unpaged query, so a template with "{{limit}}" or
/// "{{offset}}" is refused (it would be sent with LIMIT 0), as are more hops than
/// `kMaxSparqlHops` (the pattern grows with the square of the hops).
Result<SparqlQuery> sparql_expand_query(std::string_view expand_template, const ExpandRequest& expand);

inline constexpr std::uint32_t kMaxSparqlHops = 32;

}  // namespace quivel::connect
