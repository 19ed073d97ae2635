/*
 * Builds AQL text and its bind-variable map for paged vertex loads, paged edge loads and graph
 * traversals. Each query starts from a fresh AqlQueryBuilder. Its params map gathers the
 * collection, paging values, name filters and predicate literals in the order they are pushed. The
 * shared QueryBuilder compiles predicates and calls back into column, literal and string_op here
 * for the AQL spellings. Values reach the text only as @-references and names only through
 * aql_quoted_ident. At the end, the text and params are moved together into one AqlQuery.
 */
#include "connect/aql/aql_query_builder.h"

#include <variant>

#include "core/base/overloaded.h"
#include "core/table/reserved_columns.h"

namespace quivel::connect {
namespace {

// The dialect's words handed to the shared QueryBuilder. The Cypher builder fills the same slots
// with "=", "<>" and "NOT ".
constexpr QueryBuilder::Words kAqlWords = {"ArangoConnector", "==", "!=", " AND ", " OR ", "!"};

/// The bind variables every page starts with.
AqlQueryBuilder page_builder(std::string_view collection_param, std::string_view collection, std::uint64_t offset,
                             std::uint64_t limit) {
  AqlQueryBuilder builder;
  // The key keeps its leading "@" (e.g. "@vertex_collection"), which makes it a collection bind
  // parameter. The text refers to it as "@@vertex_collection".
  builder.params.insert_or_assign(std::string(collection_param), ScalarValue(std::string(collection)));
  // These two values fill the "LIMIT @offset, @limit" line written by page_text.
  builder.params.insert_or_assign("offset", ScalarValue(static_cast<std::int64_t>(offset)));
  builder.params.insert_or_assign("limit", ScalarValue(static_cast<std::int64_t>(limit)));
  return builder;
}

/// The FILTER lines: the name filter, then the predicate, one per line.
Result<std::string> filter_lines(AqlQueryBuilder& builder, std::optional<std::string> names_filter,
                                 const std::optional<Expr>& predicate, const PredicateScope& scope) {
  std::vector<std::string> lines;
  // The name filter is already AQL text, and its parameters are already in the same builder.
  if (names_filter) lines.push_back("FILTER " + *names_filter);
  if (predicate) {
    // The predicate is compiled after the name filter, so its bind variables are numbered after
    // the filter's.
    QV_ASSIGN_OR_RETURN(std::string compiled, builder.compile_expr(*predicate, scope));
    lines.push_back("FILTER " + compiled);
  }
  // With neither filter this is empty, and the query keeps a blank line between FOR and SORT.
  return join(lines, "\n");
}

/// "{ `_id`: v._id, ... }": the reserved items, then the selected columns or the other properties.
std::string returned_object(std::vector<std::string> items, std::string_view variable, const LoadRequest& load,
                            std::span<const std::string_view> reserved, std::string_view unset) {
  // With no column list, every property except the listed system attributes is returned as one
  // nested object under props.
  if (!load.columns) items.push_back("props: UNSET(" + std::string(variable) + ", " + std::string(unset) + ")");
  for (std::string_view name : selected_columns(load.columns, reserved)) {
    const std::string quoted = aql_quoted_ident(name);
    // The same quoted name serves as the result key and the attribute path, e.g. "`age`: v.`age`".
    items.push_back(quoted + ": " + std::string(variable) + "." + quoted);
  }
  return "{ " + join(items, ", ") + " }";
}

std::string page_text(std::string_view loop, std::string_view filters, std::string_view variable,
                      std::string_view returned) {
  // For a vertex page the text reads "FOR v IN @@vertex_collection", then the filters, then "SORT
  // v._key", "LIMIT @offset, @limit" and "RETURN { ... }".
  return std::string(loop) + "\n" + std::string(filters) + "\nSORT " + std::string(variable) +
         "._key\nLIMIT @offset, @limit\nRETURN " + std::string(returned);
}

}  // namespace

std::string aql_quoted_ident(std::string_view name) {
  std::string quoted = "`";
  for (char c : name) {
    // For example, the name a`b becomes `a\`b`. The backslash is escaped too, so a trailing
    // backslash cannot swallow the closing backtick.
    if (c == '`' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "`";
}

AqlQueryBuilder::AqlQueryBuilder() : QueryBuilder(kAqlWords) {}

std::string AqlQueryBuilder::push_param(ScalarValue value) { return cat({"@", issue_param(std::move(value))}); }

// Every literal becomes a bind variable, list operands included, so the flag has no effect here.
Result<std::string> AqlQueryBuilder::literal(const ScalarValue& value, bool) { return push_param(value); }

std::string AqlQueryBuilder::column(std::string_view name, const PredicateScope& scope) const {
  const std::string variable(scope.variable);
  // The reserved columns map onto ArangoDB's system attributes. The direction column is the
  // constant 0, because edges are read as stored.
  if (name == kIdColumn) return variable + "._id";
  if (name == kSrcColumn) return variable + "._from";
  if (name == kDstColumn) return variable + "._to";
  if (name == kDirectionColumn) return "0";
  return variable + "." + aql_quoted_ident(name);
}

std::string AqlQueryBuilder::string_op(StringOp op, const std::string& text, const std::string& pattern) const {
  switch (op) {
    case StringOp::Contains:
      return "(CONTAINS(" + text + ", " + pattern + "))";
    case StringOp::StartsWith:
      return "(STARTS_WITH(" + text + ", " + pattern + "))";
    case StringOp::EndsWith:
      break;
  }
  // EndsWith compares the tail of the text with the pattern. For text "abcd" and pattern "cd",
  // SUBSTRING("abcd", 4 - 2) gives "cd", which equals the pattern. The text expression appears
  // twice in the result.
  return "((SUBSTRING(" + text + ", LENGTH(" + text + ") - LENGTH(" + pattern + ")) == " + pattern + "))";
}

Result<AqlQuery> aql_node_query(std::string_view vertex_collection, const LoadRequest& load, std::uint64_t offset) {
  AqlQueryBuilder builder = page_builder("@vertex_collection", vertex_collection, offset, load.batch_size);
  const auto labels = any_of_filter(load.names, " OR ", "false", [&](const std::string& label) {
    // Each label gets its own bind variable and is tested for membership in the vertex's `_label`
    // attribute.
    return builder.push_param(label) + " IN v.`_label`";
  });
  QV_ASSIGN_OR_RETURN(std::string filters, filter_lines(builder, labels, load.predicate, PredicateScope::node("v")));
  // The unset list keeps _id, _key and _rev out of props. _id is already returned as `_id`.
  const std::string returned = returned_object({"`_id`: v._id", "`_label`: v.`_label`"}, "v", load,
                                               kReservedNodeColumns, "['_id', '_key', '_rev']");
  return AqlQuery{page_text("FOR v IN @@vertex_collection", filters, "v", returned), std::move(builder.params)};
}

Result<AqlQuery> aql_edge_query(std::string_view edge_collection, const LoadRequest& load, std::uint64_t offset) {
  AqlQueryBuilder builder = page_builder("@edge_collection", edge_collection, offset, load.batch_size);
  const auto types = any_of_filter(load.names, " OR ", "false", [&](const std::string& edge_type) {
    // Edge types are compared with `_type` through bind variables, never spliced into the text.
    return "e.`_type` == " + builder.push_param(edge_type);
  });
  QV_ASSIGN_OR_RETURN(std::string filters, filter_lines(builder, types, load.predicate, PredicateScope::edge("e")));
  const std::string returned =
      returned_object({"`_src`: e._from", "`_dst`: e._to", "`_type`: e.`_type`", "`_direction`: 0"}, "e", load,
                      kReservedEdgeColumns, "['_id', '_key', '_rev', '_from', '_to']");
  return AqlQuery{page_text("FOR e IN @@edge_collection", filters, "e", returned), std::move(builder.params)};
}

Result<AqlQuery> aql_expand_query(std::string_view vertex_collection, std::string_view graph,
                                  const ExpandRequest& expand) {
  AqlQueryBuilder builder;
  builder.params.insert_or_assign("@vertex_collection", ScalarValue(std::string(vertex_collection)));
  builder.params.insert_or_assign("graph", ScalarValue(std::string(graph)));
  // All seed ids travel as one list bind variable, which the traversal tests with "seed._id IN
  // @seed_ids".
  builder.params.insert_or_assign("seed_ids", ScalarValue(ScalarValue::List(expand.seed_ids.begin(), expand.seed_ids.end())));
  const auto type_test = [&](const std::string& edge_type) {
    return "edge.`_type` == " + builder.push_param(edge_type);
  };
  // Single gives one type test, Multiple gives the tests joined by OR, and Any gives no type
  // filter.
  const std::optional<std::string> types = std::visit(
      Overloaded{
          [&](const EdgeTypeSpec::Single& single) { return std::optional<std::string>(type_test(single.edge_type)); },
          [&](const EdgeTypeSpec::Multiple& multiple) {
            return any_of_filter(multiple.edge_types, " OR ", "false", type_test);
          },
          [](const EdgeTypeSpec::Any&) { return std::optional<std::string>(); },
      },
      expand.edge_type.spec);
  QV_ASSIGN_OR_RETURN(std::string filters,
                      filter_lines(builder, types, expand.predicate, PredicateScope::node("vertex")));
  const std::string_view keyword = expand.direction == Direction::Out  ? "OUTBOUND"
                                   : expand.direction == Direction::In ? "INBOUND"
                                                                       : "ANY";
  // With hops=2 and Direction::Out this reads "FOR vertex, edge, path IN 1..2 OUTBOUND seed GRAPH
  // @graph". The traversal has no SORT or LIMIT, so it is one unpaged query.
  std::string text = "FOR seed IN @@vertex_collection\nFILTER seed._id IN @seed_ids\nFOR vertex, edge, path IN 1.." +
                     std::to_string(expand.hops) + " " + std::string(keyword) + " seed GRAPH @graph\n" + filters +
                     "\nRETURN { vertex: vertex, edge: edge, path: path }";
  return AqlQuery{std::move(text), std::move(builder.params)};
}

}  // namespace quivel::connect
