/*
 * Builds Cypher text and its parameter map for paged node loads, paged relationship loads and path
 * expansions. Each query starts from a fresh CypherQueryBuilder. The shared QueryBuilder compiles
 * predicates through the column, literal and string_op overrides, and every value becomes a
 * $-parameter. Label, type and predicate clauses collect in a vector that is joined with AND into
 * one WHERE line. The page's skip and limit are added after the predicate's parameters.
 */
#include "connect/cypher/cypher_query_builder.h"

#include <variant>

#include "core/base/overloaded.h"
#include "core/table/reserved_columns.h"

namespace quivel::connect {
namespace {

// The dialect's words handed to the shared QueryBuilder. The AQL builder fills the same slots with
// "==", "!=" and "!".
constexpr QueryBuilder::Words kCypherWords = {"Neo4jConnector", "=", "<>", " AND ", " OR ", "NOT "};

/// "MATCH ...\n{where}\nRETURN ...": the clauses joined by AND, or an empty line for none.
std::string where_line(const std::vector<std::string>& clauses) {
  // With no clauses the line is empty, and the query text keeps a blank line between MATCH and
  // RETURN.
  return clauses.empty() ? std::string() : "WHERE " + join(clauses, " AND ");
}

/// The user columns of a page as "{variable}.`name` AS `name`", or the whole property map.
void add_column_items(std::vector<std::string>& items, std::string_view variable, const LoadRequest& load,
                      std::span<const std::string_view> reserved) {
  if (!load.columns) {
    // The map projection returns all of the entity's properties as one map under `__props`.
    items.push_back(std::string(variable) + " { .* } AS `__props`");
    return;
  }
  for (std::string_view name : selected_columns(load.columns, reserved)) {
    const std::string quoted = cypher_quoted_ident(name);
    items.push_back(std::string(variable) + "." + quoted + " AS " + quoted);
  }
}

/// The predicate clause (when there is a predicate) and the paging parameters, then the text.
Result<CypherQuery> page_query(CypherQueryBuilder& builder, std::vector<std::string> clauses,
                               const LoadRequest& load, const PredicateScope& scope, std::uint64_t offset,
                               std::string_view match, std::string_view projection, std::string_view order) {
  if (load.predicate) {
    // The predicate is appended after the label or type clause, so the two are combined with AND.
    QV_ASSIGN_OR_RETURN(std::string predicate, builder.compile_expr(*load.predicate, scope));
    clauses.push_back(std::move(predicate));
  }
  // insert_or_assign sets skip and limit after the predicate's $p parameters are issued.
  builder.params.insert_or_assign("skip", ScalarValue(static_cast<std::int64_t>(offset)));
  builder.params.insert_or_assign("limit", ScalarValue(static_cast<std::int64_t>(load.batch_size)));
  // A node page reads "MATCH (n)", the WHERE line, "RETURN n.`_id` AS `_id`, ...", "ORDER BY
  // n.`_id`" and "SKIP $skip LIMIT $limit".
  return CypherQuery{std::string(match) + "\n" + where_line(clauses) + "\nRETURN " + std::string(projection) +
                         "\nORDER BY " + std::string(order) + "\nSKIP $skip LIMIT $limit",
                     std::move(builder.params)};
}

}  // namespace

std::string cypher_quoted_ident(std::string_view name) {
  std::string quoted = "`";
  for (char c : name) {
    quoted += c;
    // Doubling the backtick keeps it inside the name: a`b becomes `a``b`.
    if (c == '`') quoted += '`';
  }
  return quoted + "`";
}

CypherQueryBuilder::CypherQueryBuilder() : QueryBuilder(kCypherWords) {}

std::string CypherQueryBuilder::push_param(ScalarValue value) { return cat({"$", issue_param(std::move(value))}); }

Result<std::string> CypherQueryBuilder::literal(const ScalarValue& value, bool) { return push_param(value); }

std::string CypherQueryBuilder::column(std::string_view name, const PredicateScope& scope) const {
  const std::string variable(scope.variable);
  if (name == kIdColumn) return variable + ".`_id`";
  // Labels and types come from Cypher functions. _src and _dst read `_id` from the scope's
  // endpoint variables, and the direction is the constant 0.
  if (name == kLabelColumn) return "labels(" + variable + ")";
  if (name == kSrcColumn) return std::string(scope.src) + ".`_id`";
  if (name == kDstColumn) return std::string(scope.dst) + ".`_id`";
  if (name == kTypeColumn) return "type(" + variable + ")";
  if (name == kDirectionColumn) return "0";
  return variable + "." + cypher_quoted_ident(name);
}

std::string CypherQueryBuilder::string_op(StringOp op, const std::string& text, const std::string& pattern) const {
  // The array is indexed by the StringOp value, so its order must follow the enumerators'.
  static constexpr std::string_view kWords[] = {"CONTAINS", "STARTS WITH", "ENDS WITH"};
  return "(" + text + " " + std::string(kWords[static_cast<int>(op)]) + " " + pattern + ")";
}

Result<CypherQuery> cypher_node_query(const LoadRequest& load, std::uint64_t offset) {
  CypherQueryBuilder builder;
  std::vector<std::string> clauses;
  const auto labels = any_of_filter(load.names, " OR ", "false",
                                    [](const std::string& label) { return "n:" + cypher_quoted_ident(label); });
  // Parentheses keep the OR group intact under the AND join. For an empty name list the filter is
  // the bare "false".
  if (labels) clauses.push_back(load.names->empty() ? *labels : "(" + *labels + ")");
  std::vector<std::string> items = {"n.`_id` AS `_id`", "labels(n) AS `_label`"};
  add_column_items(items, "n", load, kReservedNodeColumns);
  return page_query(builder, std::move(clauses), load, PredicateScope::node("n"), offset, "MATCH (n)",
                    join(items, ", "), "n.`_id`");
}

Result<CypherQuery> cypher_edge_query(const LoadRequest& load, std::uint64_t offset) {
  CypherQueryBuilder builder;
  std::vector<std::string> clauses;
  const auto types = any_of_filter(load.names, " OR ", "false", [&](const std::string& edge_type) {
    // Relationship types are compared with type(r) through parameters.
    return "type(r) = " + builder.push_param(edge_type);
  });
  if (types) clauses.push_back(load.names->empty() ? *types : "(" + *types + ")");
  std::vector<std::string> items = {"src.`_id` AS `_src`", "dst.`_id` AS `_dst`", "type(r) AS `_type`",
                                    "0 AS `_direction`"};
  add_column_items(items, "r", load, kReservedEdgeColumns);
  return page_query(builder, std::move(clauses), load, PredicateScope::edge("r", "src", "dst"), offset,
                    "MATCH (src)-[r]->(dst)", join(items, ", "), "elementId(r)");
}

Result<CypherQuery> cypher_expand_query(const ExpandRequest& expand) {
  CypherQueryBuilder builder;
  // A path filter of its own: an empty list of types matches no relationship.
  std::vector<std::string> path_clauses;
  // For example, hops=3 gives "*1..3".
  const std::string range = "*1.." + std::to_string(expand.hops);
  const std::string types = std::visit(
      Overloaded{
          [](const EdgeTypeSpec::Single& single) { return cat({":", cypher_quoted_ident(single.edge_type)}); },
          [&](const EdgeTypeSpec::Multiple& multiple) {
            std::vector<std::string> quoted;
            for (const std::string& edge_type : multiple.edge_types) quoted.push_back(cypher_quoted_ident(edge_type));
            // A pattern with no type would match every relationship, so an empty type list adds a
            // "false" clause instead.
            if (quoted.empty()) path_clauses.push_back("false");
            // Two types give ":`A`|`B`", and the relationship becomes "[:`A`|`B`*1..3]".
            return quoted.empty() ? std::string() : cat({":", join(quoted, "|")});
          },
          [](const EdgeTypeSpec::Any&) { return std::string(); },
      },
      expand.edge_type.spec);
  const std::string relationship = "[" + types + range + "]";
  // Out points the arrow away from the seed, In points it toward the seed, and any other direction
  // leaves it undirected.
  const std::string pattern = expand.direction == Direction::Out  ? "-" + relationship + "->"
                              : expand.direction == Direction::In ? "<-" + relationship + "-"
                                                                  : "-" + relationship + "-";
  if (expand.predicate) {
    // The predicate is scoped to "m", the end node of each path.
    QV_ASSIGN_OR_RETURN(std::string predicate, builder.compile_expr(*expand.predicate, PredicateScope::node("m")));
    path_clauses.push_back(std::move(predicate));
  }
  ScalarValue::List seeds(expand.seed_ids.begin(), expand.seed_ids.end());
  builder.params.insert_or_assign("seed_ids", ScalarValue(std::move(seeds)));
  std::string text = "MATCH (seed)\nWHERE seed.`_id` IN $seed_ids\nMATCH path = (seed)" + pattern + "(m)\n";
  // The WHERE line is written only when there is a clause, so the query has no blank line here.
  if (!path_clauses.empty()) text += where_line(path_clauses) + "\n";
  // All matching paths come back as one list in a single row, with duplicates removed.
  text += "RETURN collect(DISTINCT path) AS paths";
  return CypherQuery{std::move(text), std::move(builder.params)};
}

}  // namespace quivel::connect
