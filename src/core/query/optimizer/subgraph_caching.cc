#include "core/query/optimizer/subgraph_caching.h"

#include <utility>
#include <variant>

#include "core/query/connector.h"
#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"
#include "core/base/overloaded.h"

namespace quivel {
namespace {

/// Appends the parts of a fingerprint separated by ";": a text part as it is, anything else in
/// its debug text.
void append_part(std::string& out, const std::string& text) { out += text; }
template <class T>
void append_part(std::string& out, const T& value) {
  debug_append(out, value);
}

template <class... Parts>
std::string node_fingerprint(std::string_view kind, const std::string& input, const Parts&... parts) {
  std::string out(kind);
  out += '(';
  out += input;
  ((out += ';', append_part(out, parts)), ...);
  out += ')';
  return out;
}

std::string scan_fingerprint(const std::string& key, const LogicalPlan::Scan& scan) {
  std::string out = "scan:" + key + ":nodes=";
  debug_append(out, scan.node_columns);
  out += ":edges=";
  debug_append(out, scan.edge_columns);
  return out;
}

bool is_expensive(const LogicalPlan& plan) {
  return plan.get_if<LogicalPlan::Expand>() || plan.get_if<LogicalPlan::Traverse>() ||
         plan.get_if<LogicalPlan::PatternMatch>() || plan.get_if<LogicalPlan::AggregateNeighbors>();
}

LogicalPlan add_caches(LogicalPlan plan) {
  if (plan.get_if<LogicalPlan::Scan>() || plan.get_if<LogicalPlan::Cache>()) return plan;
  plan = rewrite_input(std::move(plan), add_caches);
  if (!is_expensive(plan)) return plan;
  std::optional<std::string> key = fingerprint(plan);
  if (!key) return plan;
  return LogicalPlan::Cache{boxed_plan(std::move(plan)), std::move(*key)};
}

}  // namespace

std::optional<std::string> fingerprint(const LogicalPlan& plan) {
  if (const auto* scan = plan.get_if<LogicalPlan::Scan>()) {
    std::optional<std::string> key = scan->source->cache_source_key();
    if (!key) return std::nullopt;
    return scan_fingerprint(*key, *scan);
  }
  if (const auto* cache = plan.get_if<LogicalPlan::Cache>()) return cache->key;
  std::optional<std::string> input = fingerprint(*plan.input());
  if (!input) return std::nullopt;
  using P = LogicalPlan;
  return std::visit(
      Overloaded{
          [](const P::Scan&) -> std::string { throw InternalFault("scan fingerprint taken as a wrapper"); },
          [](const P::Cache&) -> std::string { throw InternalFault("cache fingerprint taken as a wrapper"); },
          [&](const P::Hint& hint) { return node_fingerprint("hint", *input, hint.hint); },
          [&](const P::FilterNodes& filter) { return node_fingerprint("filter_nodes", *input, filter.predicate); },
          [&](const P::FilterEdges& filter) { return node_fingerprint("filter_edges", *input, filter.predicate); },
          [&](const P::ProjectNodes& project) { return node_fingerprint("project_nodes", *input, project.columns); },
          [&](const P::ProjectEdges& project) { return node_fingerprint("project_edges", *input, project.columns); },
          [&](const P::Expand& expand) {
            return node_fingerprint("expand", *input, expand.edge_type, expand.hops, expand.direction,
                                    expand.pre_filter);
          },
          [&](const P::Traverse& traverse) { return node_fingerprint("traverse", *input, traverse.steps); },
          [&](const P::PatternMatch& match) {
            return node_fingerprint("pattern_match", *input, match.pattern, match.where);
          },
          [&](const P::AggregateNeighbors& aggregate) {
            return node_fingerprint("aggregate_neighbors", *input, aggregate.edge_type, aggregate.agg);
          },
          [&](const P::Sort& sort) {
            return node_fingerprint("sort", *input, sort.by, std::string(sort.descending ? "true" : "false"));
          },
          [&](const P::Limit& limit) { return node_fingerprint("limit", *input, limit.n); },
      },
      plan.node);
}

LogicalPlan SubgraphCaching::optimize(LogicalPlan plan) const { return add_caches(std::move(plan)); }

}  // namespace quivel
