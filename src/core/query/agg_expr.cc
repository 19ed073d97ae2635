#include "core/query/agg_expr.h"

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"

namespace quivel {

AggExpr AggExpr::deep_copy() const {
  return std::visit(Overloaded{
                        [](const Count&) -> AggExpr { return Count{}; },
                        [](const Sum& sum) -> AggExpr { return Sum{sum.expr.deep_copy()}; },
                        [](const Mean& mean) -> AggExpr { return Mean{mean.expr.deep_copy()}; },
                        [](const List& list) -> AggExpr { return List{list.expr.deep_copy()}; },
                        [](const First& first) -> AggExpr { return First{first.expr.deep_copy()}; },
                        [](const Last& last) -> AggExpr { return Last{last.expr.deep_copy()}; },
                        [](const Alias& alias) -> AggExpr {
                          return Alias{std::make_unique<AggExpr>(alias.expr->deep_copy()), alias.name};
                        },
                    },
                    agg);
}

AggExpr AggExpr::alias(AggExpr inner, std::string name) {
  return Alias{std::make_unique<AggExpr>(std::move(inner)), std::move(name)};
}

const AggExpr& AggExpr::unaliased() const {
  const AggExpr* current = this;
  while (const auto* alias = current->get_if<Alias>()) current = alias->expr.get();
  return *current;
}

const Expr* AggExpr::operand() const {
  return std::visit(Overloaded{
                        [](const Count&) -> const Expr* { return nullptr; },
                        [](const Alias&) -> const Expr* { return nullptr; },
                        [](const auto& reduction) -> const Expr* { return &reduction.expr; },
                    },
                    unaliased().agg);
}

void debug_append(std::string& out, const AggExpr& agg) {
  const auto reduction = [&](std::string_view name, const Expr& expr) {
    DebugRecord(out, name).field("expr", expr).close();
  };
  std::visit(Overloaded{
                 [&](const AggExpr::Count&) { out += "Count"; },
                 [&](const AggExpr::Sum& sum) { reduction("Sum", sum.expr); },
                 [&](const AggExpr::Mean& mean) { reduction("Mean", mean.expr); },
                 [&](const AggExpr::List& list) { reduction("List", list.expr); },
                 [&](const AggExpr::First& first) { reduction("First", first.expr); },
                 [&](const AggExpr::Last& last) { reduction("Last", last.expr); },
                 [&](const AggExpr::Alias& alias) {
                   DebugRecord(out, "Alias").field("expr", alias.expr).field("name", alias.name).close();
                 },
             },
             agg.agg);
}

}  // namespace quivel
