#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/functional/function_ref.h>

#include "connect/fwd.h"
#include "core/graph/direction.h"
#include "core/query/edge_type_spec.h"
#include "core/query/expr.h"
#include "core/query/scalar_value.h"

namespace quivel::connect {

// The values a query carries. Each dialect keeps a literal's variant and payload unchanged, so the
// three value types are the literal type itself.
using CypherValue = ScalarValue;
using AqlValue = ScalarValue;
using SparqlValue = ScalarValue;

/// Parameters of a query by name, ordered by name.
using QueryParams = std::map<std::string, ScalarValue>;

/// A query handed to a backend: its text and its parameters. Each dialect has its own type, so a
/// query cannot reach a backend of another store; `kStore`, `kStub` and `kNotLinked` name the
/// store in backend messages and debug texts.
struct CypherQuery {
  static constexpr std::string_view kStore = "Neo4j";
  static constexpr std::string_view kStub = "UnsupportedNeo4jBackend";
  static constexpr std::string_view kNotLinked = "Neo4j Bolt backend is not linked in this build";
  std::string text;
  QueryParams params;
};
struct AqlQuery {
  static constexpr std::string_view kStore = "Arango";
  static constexpr std::string_view kStub = "UnsupportedArangoBackend";
  static constexpr std::string_view kNotLinked = "ArangoDB HTTP backend is not linked in this build";
  std::string text;
  QueryParams params;
};
struct SparqlQuery {
  static constexpr std::string_view kStore = "SPARQL";
  static constexpr std::string_view kStub = "UnsupportedSparqlBackend";
  static constexpr std::string_view kNotLinked = "SPARQL HTTP backend is not linked in this build";
  std::string text;
  QueryParams params;
};

/// A node or edge load, owned by the pending load that pages through it.
struct LoadRequest {
  std::optional<std::vector<std::string>> names;  // labels of nodes, or types of edges
  std::optional<std::vector<std::string>> columns;
  std::optional<Expr> predicate;
  std::uint64_t batch_size = 0;
};

/// An expansion from seed nodes, owned by its pending result.
struct ExpandRequest {
  std::vector<std::string> seed_ids;
  EdgeTypeSpec edge_type;
  std::uint32_t hops = 0;
  Direction direction = Direction::Out;
  std::optional<Expr> predicate;
};

/// The user columns a load selects after the reserved ones: the requested names in order,
/// repeats kept, every name equal to one of `reserved` skipped. Absent `columns` select none.
std::vector<std::string_view> selected_columns(const std::optional<std::vector<std::string>>& columns,
                                               std::span<const std::string_view> reserved);

/// The label or edge-type filter: nothing for absent names, `none_text` for an empty list, else
/// `test` of every name joined by `or_word`.
std::optional<std::string> any_of_filter(const std::optional<std::vector<std::string>>& names,
                                         std::string_view or_word, std::string_view none_text,
                                         absl::FunctionRef<std::string(const std::string&)> test);

/// The parts one after the other.
std::string cat(std::initializer_list<std::string_view> parts);

/// The items joined by `separator`.
std::string join(std::span<const std::string> items, std::string_view separator);

/// `uri` without the user information of its authority ("bolt://u:p@host/x" gives
/// "bolt://host/x"), so that debug texts and cache keys never carry credentials.
std::string strip_userinfo(std::string_view uri);

}  // namespace quivel::connect
