/*
 * Turns each expensive plan node into a `Cache` node keyed by a text fingerprint of the whole
 * chain below it. `fingerprint` walks down from a node to the first `Scan` or `Cache`. It renders
 * each wrapper through `wrapper_fingerprint` as a kind plus trailing text, then writes the kinds
 * outermost first, the base text, and the trailing texts innermost first.
 * `SubgraphCaching::optimize` applies this during a bottom-up rebuild and leaves a node unchanged
 * when it is cheap or its chain ends in a scan without a cache key.
 */
#include "core/query/optimizer/subgraph_caching.h"

#include <utility>
#include <variant>
#include <vector>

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

/// The fingerprint of a wrapper node is `kind(<input>;part;part)`: `Wrap` holds the kind and the
/// text after the input, so a chain's fingerprint is written in linear time, outermost kinds first.
struct Wrap {
  std::string_view kind;
  std::string rest;
};

template <class... Parts>
Wrap wrap(std::string_view kind, const Parts&... parts) {
  // Each part is preceded by ';' and the whole ends with ')', closing the '(' that `fingerprint`
  // writes after the kind; `wrap("limit", n)` with n = 10 gives rest ";10)".
  std::string rest;
  ((rest += ';', append_part(rest, parts)), ...);
  rest += ')';
  return {kind, std::move(rest)};
}

Wrap wrapper_fingerprint(const LogicalPlan& plan) {
  using P = LogicalPlan;
  // `Scan` and `Cache` are bases, rendered by `fingerprint` itself; reaching either here throws
  // InternalFault.
  return std::visit(
      Overloaded{
          [](const P::Scan&) -> Wrap { throw InternalFault("scan fingerprint taken as a wrapper"); },
          [](const P::Cache&) -> Wrap { throw InternalFault("cache fingerprint taken as a wrapper"); },
          [&](const P::Hint& hint) { return wrap("hint", hint.hint); },
          [&](const P::FilterNodes& filter) { return wrap("filter_nodes", filter.predicate); },
          [&](const P::FilterEdges& filter) { return wrap("filter_edges", filter.predicate); },
          [&](const P::ProjectNodes& project) { return wrap("project_nodes", project.columns); },
          [&](const P::ProjectEdges& project) { return wrap("project_edges", project.columns); },
          [&](const P::Expand& expand) {
            // All five fields, `pre_filter` included, enter the key, so an expansion with a
            // `pre_filter` and the same expansion without one get different cache keys.
            return wrap("expand", expand.edge_type, expand.hops, expand.direction, expand.pre_filter);
          },
          [&](const P::Traverse& traverse) { return wrap("traverse", traverse.steps); },
          [&](const P::PatternMatch& match) { return wrap("pattern_match", match.pattern, match.where); },
          [&](const P::AggregateNeighbors& aggregate) {
            return wrap("aggregate_neighbors", aggregate.edge_type, aggregate.agg);
          },
          [&](const P::Sort& sort) { return wrap("sort", sort.by, std::string(sort.descending ? "true" : "false")); },
          [&](const P::Limit& limit) { return wrap("limit", limit.n); },
      },
      plan.node);
}

// Both column lists enter the key besides the source key, so scans of one source with different
// column lists fingerprint differently.
std::string scan_fingerprint(const std::string& key, const LogicalPlan::Scan& scan) {
  std::string out = "scan:" + key + ":nodes=";
  debug_append(out, scan.node_columns);
  out += ":edges=";
  debug_append(out, scan.edge_columns);
  return out;
}

// Only these four kinds are wrapped in a `Cache`; filters, projections, sorts, limits and hints
// are never wrapped themselves, though they appear inside the fingerprints of nodes above them.
bool is_expensive(const LogicalPlan& plan) {
  return plan.get_if<LogicalPlan::Expand>() || plan.get_if<LogicalPlan::Traverse>() ||
         plan.get_if<LogicalPlan::PatternMatch>() || plan.get_if<LogicalPlan::AggregateNeighbors>();
}

}  // namespace

std::optional<std::string> fingerprint(const LogicalPlan& plan) {
  // The nodes from `plan` down to the base, outermost first.
  std::vector<const LogicalPlan*> wrappers;
  const LogicalPlan* base = &plan;
  // A `Cache` ends the walk early, so the subtree below it is represented only by its key.
  while (!base->get_if<LogicalPlan::Scan>() && !base->get_if<LogicalPlan::Cache>()) {
    wrappers.push_back(base);
    base = base->input();
  }
  std::string base_text;
  if (const auto* cache = base->get_if<LogicalPlan::Cache>()) {
    base_text = cache->key;
  } else {
    const auto& scan = *base->get_if<LogicalPlan::Scan>();
    std::optional<std::string> key = scan.source->cache_source_key();
    // A scan whose source gives no key makes every node over it unfingerprintable.
    if (!key) return std::nullopt;
    base_text = scan_fingerprint(*key, scan);
  }
  std::vector<Wrap> wraps;
  wraps.reserve(wrappers.size());
  for (const LogicalPlan* wrapper : wrappers) wraps.push_back(wrapper_fingerprint(*wrapper));
  std::string out;
  // For an expansion over a node filter over a scan, this writes "expand(filter_nodes(", then the
  // scan text, then the filter's ";pred)" before the expansion's rest, which is why the rests are
  // appended in reverse.
  for (const Wrap& wrapper : wraps) {
    out += wrapper.kind;
    out += '(';
  }
  out += base_text;
  for (auto wrapper = wraps.rbegin(); wrapper != wraps.rend(); ++wrapper) out += wrapper->rest;
  return out;
}

// The first callback marks `Cache` nodes; every other node is handed to the second one, which
// decides whether to wrap it.
LogicalPlan SubgraphCaching::optimize(LogicalPlan plan) const {
  return rebuild_bottom_up(
      std::move(plan), [](const LogicalPlan& node) { return node.get_if<LogicalPlan::Cache>() != nullptr; },
      [](LogicalPlan node) -> LogicalPlan {
        // Cheap nodes are never wrapped, so no fingerprint is computed for them.
        if (!is_expensive(node)) return node;
        std::optional<std::string> key = fingerprint(node);
        if (!key) return node;
        // The key is computed before `node` is moved into the new `Cache` input.
        return LogicalPlan::Cache{shared_plan(std::move(node)), std::move(*key)};
      });
}

}  // namespace quivel
