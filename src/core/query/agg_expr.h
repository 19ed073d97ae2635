#pragma once

#include <memory>
#include <string>
#include <variant>

#include "core/base/alternative_of.h"
#include "core/query/expr.h"

namespace quivel {

/// A neighbour aggregation. Alternatives in their fixed order: count, sum, mean, list, first,
/// last, alias. An `Alias` may wrap another one: the innermost non-alias aggregation is what is
/// computed and the outermost alias names the output column. Immutable parts are shared like
/// those of `Expr`: a copy or an alias costs O(1).
struct AggExpr {
  struct Count {};
  struct Sum {
    Expr expr;
  };
  struct Mean {
    Expr expr;
  };
  struct List {
    Expr expr;
  };
  struct First {
    Expr expr;
  };
  struct Last {
    Expr expr;
  };
  struct Alias {
    std::shared_ptr<const AggExpr> expr;
    std::string name;
  };

  using Variant = std::variant<Count, Sum, Mean, List, First, Last, Alias>;

  Variant agg;

  template <AlternativeOf<Variant> Alternative>
  AggExpr(Alternative alternative) : agg(std::move(alternative)) {}

  AggExpr(const AggExpr&) = default;
  AggExpr(AggExpr&&) noexcept = default;
  AggExpr& operator=(const AggExpr&) = default;
  AggExpr& operator=(AggExpr&&) noexcept = default;
  /// Frees a chain of aliases held by this one alone in a loop.
  ~AggExpr();

  /// Wraps `inner` so that its output column is called `name`.
  static AggExpr alias(AggExpr inner, std::string name);

  /// The aggregation that is computed: this one with every enclosing `Alias` removed.
  const AggExpr& unaliased() const;
  /// The expression the computed aggregation reads per neighbour; nullptr for `Count`.
  const Expr* operand() const;

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&agg);
  }
};

/// `Count`, `Sum { expr: <Expr> }` (likewise Mean, List, First, Last),
/// `Alias { expr: <AggExpr>, name: "total" }`.
void debug_append(std::string& out, const AggExpr& agg);

}  // namespace quivel
