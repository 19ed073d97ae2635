#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/fwd.h"
#include "connect/query.h"
#include "core/base/result.h"
#include "core/query/expr.h"

namespace quivel::connect {

/// What a predicate is compiled against: the node variable, or the edge variable (with the
/// variables of its endpoints where the dialect has them).
struct PredicateScope {
  enum class Kind : unsigned char { Node, Edge };
  Kind kind;
  std::string_view variable;
  std::string_view src = {};
  std::string_view dst = {};

  static PredicateScope node(std::string_view variable) { return {Kind::Node, variable}; }
  static PredicateScope edge(std::string_view variable, std::string_view src = {}, std::string_view dst = {}) {
    return {Kind::Edge, variable, src, dst};
  }
};

/// The builder of one query: the parameters it issues (`p0`, `p1`, ... in the order issued) and
/// the compiler of predicates into the dialect's boolean expressions. Made afresh for every query,
/// so numbering restarts at p0 on every page. The three dialects differ only in the spelling
/// hooks below; the walk, the order of parameters and the refusals are shared.
class QueryBuilder {
 public:
  QueryParams params;
  std::uint32_t next_param = 0;

  virtual ~QueryBuilder() = default;

  /// The deepest predicate `compile_expr` compiles; far beyond what a query written by hand
  /// reaches, and well within the call stack of any thread.
  static constexpr std::size_t kMaxDepth = 1000;

  /// The predicate's text, children compiled depth first (left before right, a membership's item
  /// before its list, a string operand before its pattern), which is also the order in which its
  /// literals become parameters. Fails on the first part the dialect cannot push down:
  /// TypeMismatch for a reserved column of the other table, UnsupportedOperation for a cast or a
  /// pattern column. The walk recurses once per level, so a tree deeper than `kMaxDepth` levels
  /// is refused first, before any parameter is issued, with InvalidConfig "expression nests
  /// deeper than 1000 levels".
  Result<std::string> compile_expr(const Expr& expr, const PredicateScope& scope);

  /// The spellings of a dialect; `connector` names it in refusals ("Neo4jConnector").
  struct Words {
    std::string_view connector;
    std::string_view equal, not_equal;
    std::string_view and_word, or_word, not_word;
  };

 protected:

  explicit QueryBuilder(const Words& words) : words_(words) {}

  /// Stores `value` under the next parameter name and returns that name.
  std::string issue_param(ScalarValue value);

  /// A column that belongs to the scope's table.
  virtual std::string column(std::string_view name, const PredicateScope& scope) const = 0;
  /// The text of a literal; `list_operand` when it is the list of a membership test.
  virtual Result<std::string> literal(const ScalarValue& value, bool list_operand) = 0;
  virtual std::string string_op(StringOp op, const std::string& text, const std::string& pattern) const = 0;
  /// "({item} IN {list})"; `literal_list` when the list is a literal list.
  virtual std::string list_contains(const std::string& item, const std::string& list, bool literal_list) const;

 private:
  Result<std::string> compile_operand(const Expr& expr, const PredicateScope& scope, bool list_operand);
  Result<std::string> compile_column(std::string_view name, const PredicateScope& scope) const;

  const Words& words_;
};

}  // namespace quivel::connect
