/*
 * Turns node, edge and expansion requests into SPARQL by filling a user template's placeholders.
 * Each entry point makes one SparqlQueryBuilder, writes the name filters before compiling the
 * predicate, builds the projection, then hands both to apply_template, so parameters are numbered
 * names first. Literals are written inline and also recorded in the builder's parameters, which
 * travel with the query. Columns become variables by keeping only ASCII letters and digits, the
 * same mapping in projections and predicates, so both refer to one variable.
 */
#include "connect/sparql/sparql_query_builder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <variant>

#include "core/base/debug_text.h"
#include "core/base/error.h"
#include "core/base/overloaded.h"
#include "core/table/reserved_columns.h"

namespace quivel::connect {
namespace {

constexpr QueryBuilder::Words kSparqlWords = {"SparqlConnector", "=", "!=", " && ", " || ", "!"};

constexpr std::string_view kProjection = "{{projection}}";
constexpr std::string_view kFilters = "{{filters}}";
constexpr std::string_view kLimit = "{{limit}}";
constexpr std::string_view kOffset = "{{offset}}";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

WNError refuse(std::string what) {
  return WNError::UnsupportedOperation{"SparqlConnector predicate pushdown does not support " + std::move(what)};
}

/// The chain of `hops` steps along ?p from `from` to `to`, through ?_hop1, ?_hop2, ...
std::string chain(std::uint32_t hops, std::string_view from, std::string_view to) {
  std::string text;
  std::string previous(from);
  for (std::uint32_t step = 1; step <= hops; ++step) {
    // The last step lands on `to` and middle steps use numbered variables, so chain(2, "?seed",
    // "?m") gives "?seed ?p ?_hop1 . ?_hop1 ?p ?m .".
    const std::string next = step == hops ? std::string(to) : "?_hop" + std::to_string(step);
    text += (step > 1 ? " " : "") + previous + " ?p " + next + " .";
    previous = next;
  }
  return text;
}

/// The paths of 1 to `hops` steps of one predicate ?p between ?seed and ?m, in the direction
/// asked for: a UNION of one chain per length (and per way round for both directions).
std::string path_pattern(std::uint32_t hops, Direction direction) {
  std::vector<std::string> branches;
  for (std::uint32_t length = 1; length <= hops; ++length) {
    // Out takes the seed-to-m chains, In the reversed ones, and both directions take both, so
    // three hops both ways gives six branches.
    if (direction != Direction::In) branches.push_back(chain(length, "?seed", "?m"));
    if (direction != Direction::Out) branches.push_back(chain(length, "?m", "?seed"));
  }
  // A lone branch (one hop, one direction) needs no braces; two hops Out gives "{ ?seed ?p ?m . }
  // UNION { ?seed ?p ?_hop1 . ?_hop1 ?p ?m . }".
  if (branches.size() == 1) return branches.front();
  std::string pattern;
  for (const std::string& branch : branches) pattern += (pattern.empty() ? "{ " : " UNION { ") + branch + " }";
  return pattern;
}

/// Records the value and writes the tests of `names` against `variable` joined by " || ".
std::optional<std::string> names_filter(SparqlQueryBuilder& builder, const std::optional<std::vector<std::string>>& names,
                                        std::string_view variable) {
  // Each name is written inline and also recorded as a parameter: names {"A", "B"} on ?etype give
  // ?etype = "A" || ?etype = "B" and issue two parameters, while an empty list gives false.
  return any_of_filter(names, " || ", "false", [&](const std::string& name) {
    return std::string(variable) + " = " + builder.push_param(name);
  });
}

/// The filters of a page: the name filter, then the predicate.
Result<std::string> page_filters(SparqlQueryBuilder& builder, const LoadRequest& load, std::string_view name_variable,
                                 const PredicateScope& scope) {
  std::vector<std::string> filters;
  // The name filter is built before the predicate is compiled, so label or type parameters take
  // the lowest numbers.
  if (auto names = names_filter(builder, load.names, name_variable)) filters.push_back(std::move(*names));
  if (load.predicate) {
    QV_ASSIGN_OR_RETURN(std::string predicate, builder.compile_expr(*load.predicate, scope));
    filters.push_back(std::move(predicate));
  }
  return join_filters(filters);
}

/// The reserved items, then "(?{prefix}{name} AS ?{name})" per selected column. A variable is
/// projected once, however many columns map to it; a column without a letter or digit has no
/// variable of its own and is refused.
Result<std::string> projection(std::vector<std::string> items, std::string_view prefix, const LoadRequest& load,
                               std::span<const std::string_view> reserved) {
  // Tracks variable names, not columns: "first_name" and "firstname" both become firstname, and
  // only the first is projected.
  std::set<std::string> projected;
  for (std::string_view column : selected_columns(load.columns, reserved)) {
    const std::string name = sparql_variable_name(column);
    if (name.empty()) {
      return WNError(WNError::UnsupportedOperation{"SparqlConnector cannot name a SPARQL variable after column " +
                                                   std::string(column)});
    }
    // With prefix "?n", column "age" becomes "(?nage AS ?age)", reading the template's ?nage and
    // exposing it as ?age.
    if (projected.insert(name).second) items.push_back(cat({"(", prefix, name, " AS ?", name, ")"}));
  }
  return join(items, " ");
}

}  // namespace

std::string sparql_literal(const ScalarValue& value) {
  return std::visit(
      Overloaded{
          [](const ScalarValue::Null&) { return std::string("UNDEF"); },
          [](const std::string& text) {
            std::string literal = "\"";
            for (char c : text) {
              switch (c) {
                case '\\': literal += "\\\\"; break;
                case '"': literal += "\\\""; break;
                case '\n': literal += "\\n"; break;
                case '\r': literal += "\\r"; break;
                default: literal += c;
              }
            }
            return literal + "\"";
          },
          [](std::int64_t integer) { return std::to_string(integer); },
          [](double number) {
            if (std::isfinite(number)) return message_float(number);
            const std::string_view lexical = std::isnan(number) ? "NaN" : number > 0 ? "INF" : "-INF";
            return cat({"\"", lexical, "\"^^<http://www.w3.org/2001/XMLSchema#double>"});
          },
          [](bool flag) { return std::string(flag ? "true" : "false"); },
          [](const ScalarValue::List& items) {
            std::string literal = "(";
            // Items are written recursively, so a nested list comes out as nested parentheses.
            for (std::size_t i = 0; i < items.size(); ++i) literal += (i > 0 ? ", " : "") + sparql_literal(items[i]);
            return literal + ")";
          },
      },
      value.value);
}

std::string sparql_variable_name(std::string_view column) {
  std::string name;
  for (char c : column) {
    // Only ASCII ranges are tested, so the bytes of non-ASCII characters are dropped as well.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  }
  return name;
}

std::string join_filters(const std::vector<std::string>& filters) {
  std::vector<std::string> lines;
  // With no filters the result is empty, so the {{filters}} placeholder simply vanishes.
  for (const std::string& filter : filters) lines.push_back("FILTER (" + filter + ")");
  return join(lines, "\n");
}

Result<std::string> apply_template(std::string_view sparql_template, std::string_view projection,
                                   std::string_view filters, std::uint64_t limit, std::uint64_t offset) {
  // Only the two required placeholders are checked here; the pairing of limit and offset is
  // checked by sparql_template_pages.
  if (!contains(sparql_template, kProjection) || !contains(sparql_template, kFilters)) {
    return WNError(WNError::InvalidConfig{"SPARQL template must contain {{projection}} and {{filters}} placeholders"});
  }
  const std::string limit_text = std::to_string(limit);
  const std::string offset_text = std::to_string(offset);
  const std::pair<std::string_view, std::string_view> replacements[] = {
      {kProjection, projection}, {kFilters, filters}, {kLimit, limit_text}, {kOffset, offset_text}};
  std::string filled;
  std::size_t position = 0;
  while (true) {
    const std::size_t open = sparql_template.find("{{", position);
    if (open == std::string_view::npos) break;
    filled.append(sparql_template, position, open - position);
    const auto* match = std::find_if(std::begin(replacements), std::end(replacements), [&](const auto& entry) {
      return sparql_template.substr(open).starts_with(entry.first);
    });
    // An unknown "{{" emits one brace and moves on by one character, so in "{{{projection}}" the
    // next search starts at the second brace and the placeholder still matches.
    if (match == std::end(replacements)) {
      filled += '{';
      position = open + 1;
    } else {
      filled += match->second;
      // Resuming in the template after the placeholder, never in the inserted text, is what keeps
      // placeholders inside substituted text literal.
      position = open + match->first.size();
    }
  }
  // Whatever follows the last "{{" is copied unchanged.
  filled.append(sparql_template, position);
  return filled;
}

Result<bool> sparql_template_pages(std::string_view sparql_template) {
  const bool limit = contains(sparql_template, kLimit);
  if (limit != contains(sparql_template, kOffset)) {
    return WNError(
        WNError::InvalidConfig{"SPARQL template must contain both {{limit}} and {{offset}} placeholders or neither"});
  }
  return limit;
}

SparqlQueryBuilder::SparqlQueryBuilder() : QueryBuilder(kSparqlWords) {}

std::string SparqlQueryBuilder::push_param(ScalarValue value) {
  // The literal is written from the value before the value is moved into the parameter map.
  std::string literal = sparql_literal(value);
  issue_param(std::move(value));
  return literal;
}

Result<std::string> SparqlQueryBuilder::literal(const ScalarValue& value, bool list_operand) {
  // A null is refused before any list check. Membership list items are checked one level deep, so
  // a null or nested list inside the list is refused too.
  const auto* items = std::get_if<ScalarValue::List>(&value.value);
  if (value.is_null()) return refuse("null literals");
  if (items != nullptr) {
    if (!list_operand) return refuse("list literals outside a membership test");
    for (const ScalarValue& item : *items) {
      if (item.is_null()) return refuse("null literals");
      if (std::holds_alternative<ScalarValue::List>(item.value)) return refuse("list literals outside a membership test");
    }
  }
  // Scalars and accepted lists alike are inlined through push_param, a list recorded as one
  // parameter.
  return push_param(value);
}

std::string SparqlQueryBuilder::column(std::string_view name, const PredicateScope& scope) const {
  const std::string variable(scope.variable);
  // Reserved names map to the fixed variables the templates and projections use; under scope "?n",
  // id gives ?nId and label ?nLabel.
  if (name == kIdColumn) return variable + "Id";
  if (name == kLabelColumn) return variable + "Label";
  // Edge endpoints and type ignore the scope's variable and use the shared ?src, ?dst and ?etype.
  if (name == kSrcColumn) return "?src";
  if (name == kDstColumn) return "?dst";
  if (name == kTypeColumn) return "?etype";
  // Direction is the constant "out" for every loaded edge, matching the projection's ("out" AS
  // ?_direction).
  if (name == kDirectionColumn) return "\"out\"";
  // Any other column is prefixed by the scope variable, matching projection(): "first_name" under
  // ?n gives ?nfirstname.
  return variable + sparql_variable_name(name);
}

std::string SparqlQueryBuilder::string_op(StringOp op, const std::string& text, const std::string& pattern) const {
  static constexpr std::string_view kFunctions[] = {"CONTAINS", "STRSTARTS", "STRENDS"};
  // The enum position of op picks the function, so its values must follow CONTAINS, STRSTARTS,
  // STRENDS in that order, giving for example (CONTAINS(?nname, "x")).
  return cat({"(", kFunctions[static_cast<int>(op)], "(", text, ", ", pattern, "))"});
}

std::string SparqlQueryBuilder::list_contains(const std::string& item, const std::string& list,
                                              bool literal_list) const {
  // IN takes a parenthesised list; a literal list is written that way already.
  return "(" + item + " IN " + (literal_list ? list : "(" + list + ")") + ")";
}

Result<SparqlQuery> sparql_node_query(std::string_view node_template, const LoadRequest& load, std::uint64_t offset) {
  SparqlQueryBuilder builder;
  // Node loads filter names against ?nLabel and compile predicates against ?n, which column()
  // turns into ?nId, ?nLabel and ?n-prefixed variables.
  QV_ASSIGN_OR_RETURN(std::string filters, page_filters(builder, load, "?nLabel", PredicateScope::node("?n")));
  QV_ASSIGN_OR_RETURN(std::string items,
                      projection({"(?nId AS ?_id)", "(?nLabel AS ?_label)"}, "?n", load, kReservedNodeColumns));
  QV_ASSIGN_OR_RETURN(std::string text, apply_template(node_template, items, filters, load.batch_size, offset));
  return SparqlQuery{std::move(text), std::move(builder.params)};
}

Result<SparqlQuery> sparql_edge_query(std::string_view edge_template, const LoadRequest& load, std::uint64_t offset) {
  SparqlQueryBuilder builder;
  // Edge loads filter types against ?etype; no endpoint variables are given, as src and dst map to
  // ?src and ?dst regardless.
  QV_ASSIGN_OR_RETURN(std::string filters, page_filters(builder, load, "?etype", PredicateScope::edge("?e")));
  QV_ASSIGN_OR_RETURN(std::string items, projection({"(?src AS ?_src)", "(?dst AS ?_dst)", "(?etype AS ?_type)",
                                                     "(\"out\" AS ?_direction)"},
                                                    "?e", load, kReservedEdgeColumns));
  QV_ASSIGN_OR_RETURN(std::string text, apply_template(edge_template, items, filters, load.batch_size, offset));
  return SparqlQuery{std::move(text), std::move(builder.params)};
}

Result<SparqlQuery> sparql_expand_query(std::string_view expand_template, const ExpandRequest& expand) {
  if (contains(expand_template, kLimit) || contains(expand_template, kOffset)) {
    return WNError(WNError::InvalidConfig{
        "SPARQL expand_template must not contain {{limit}} or {{offset}} placeholders: an expansion is not paged"});
  }
  // At 32 hops both ways the pattern has 64 branches holding 1056 triple patterns in all.
  if (expand.hops > kMaxSparqlHops) {
    return WNError(WNError::InvalidConfig{"SparqlConnector expand() supports at most " +
                                          std::to_string(kMaxSparqlHops) + " hops"});
  }
  SparqlQueryBuilder builder;
  std::vector<std::string> filters;
  // The seed list is passed as a plain vector, so the optional is always set and the dereference
  // holds; no seeds gives the filter false.
  filters.push_back(*names_filter(builder, expand.seed_ids, "?seedId"));
  const std::optional<std::string> types = std::visit(
      Overloaded{
          [&](const EdgeTypeSpec::Single& single) {
            // A single type is tested like a one-name list, and Any adds no type filter.
            return names_filter(builder, std::vector<std::string>{single.edge_type}, "?etype");
          },
          [&](const EdgeTypeSpec::Multiple& multiple) { return names_filter(builder, multiple.edge_types, "?etype"); },
          [](const EdgeTypeSpec::Any&) { return std::optional<std::string>(); },
      },
      expand.edge_type.spec);
  if (types) filters.push_back(*types);
  if (expand.predicate) {
    // The predicate applies to the reached node ?m, not to the edge, and its parameters follow the
    // seed and type names.
    QV_ASSIGN_OR_RETURN(std::string predicate, builder.compile_expr(*expand.predicate, PredicateScope::node("?m")));
    filters.push_back(std::move(predicate));
  }
  const std::string_view direction = expand.direction == Direction::Out  ? "out"
                                     : expand.direction == Direction::In ? "in"
                                                                         : "both";
  // The path is a graph pattern, so it goes where the template puts its filters, ahead of them.
  const std::string where = path_pattern(expand.hops, expand.direction) + "\n" + join_filters(filters);
  // The expansion projects fixed variables plus the requested direction as a constant, rather than
  // per-column aliases as the loads do.
  const std::string items = "?seed ?m ?e ?src ?dst ?etype (\"" + std::string(direction) + "\" AS ?direction)";
  // The zero limit and offset are never written, since the template was checked above to hold
  // neither placeholder.
  QV_ASSIGN_OR_RETURN(std::string text, apply_template(expand_template, items, where, 0, 0));
  return SparqlQuery{std::move(text), std::move(builder.params)};
}

}  // namespace quivel::connect
