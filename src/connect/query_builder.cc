/*
 * Walks a predicate tree and writes it as dialect text, leaving each spelling to the subclass
 * hooks. compile_expr checks the depth once, then compile_operand recurses over each node variant:
 * columns go through the scope check, and literals, string operators and membership tests go to
 * the hooks. Literals are numbered as parameters in the order the walk meets them, into the
 * builder's own map.
 */
#include "connect/query_builder.h"

#include <variant>

#include "core/base/error.h"
#include "core/base/overloaded.h"
#include "core/table/reserved_columns.h"

namespace quivel::connect {

std::string QueryBuilder::issue_param(ScalarValue value) {
  // The counter is read and then bumped, so the first name is p0 and the second p1.
  std::string name = cat({"p", std::to_string(next_param++)});
  params.insert_or_assign(name, std::move(value));
  return name;
}

// The flag is ignored here; a dialect whose literal list already carries its own brackets
// overrides this.
std::string QueryBuilder::list_contains(const std::string& item, const std::string& list, bool) const {
  return "(" + item + " IN " + list + ")";
}

Result<std::string> QueryBuilder::compile_expr(const Expr& expr, const PredicateScope& scope) {
  // Checked before the walk so a refused tree issues no parameters and the recursion below stays
  // within kMaxDepth levels.
  if (expr_depth(expr) > kMaxDepth) {
    return WNError(WNError::InvalidConfig{"expression nests deeper than " + std::to_string(kMaxDepth) + " levels"});
  }
  return compile_operand(expr, scope, false);
}

Result<std::string> QueryBuilder::compile_column(std::string_view name, const PredicateScope& scope) const {
  // Each scope refuses the reserved columns of the other table; any other name goes to the
  // dialect's column hook unchecked.
  if (scope.kind == PredicateScope::Kind::Node && is_one_of(name, kReservedEdgeColumns)) {
    return WNError(WNError::TypeMismatch{"node predicate cannot reference edge column " + std::string(name)});
  }
  if (scope.kind == PredicateScope::Kind::Edge && is_one_of(name, kReservedNodeColumns)) {
    return WNError(WNError::TypeMismatch{"edge predicate cannot reference node column " + std::string(name)});
  }
  return column(name, scope);
}

Result<std::string> QueryBuilder::compile_operand(const Expr& expr, const PredicateScope& scope, bool list_operand) {
  const auto refuse = [&](std::string what) -> Result<std::string> {
    return WNError(WNError::UnsupportedOperation{std::string(words_.connector) +
                                                 " predicate pushdown does not support " + what});
  };
  const auto binary = [&](const Expr& left, std::string_view op, const Expr& right) -> Result<std::string> {
    QV_ASSIGN_OR_RETURN(std::string left_text, compile_operand(left, scope, false));
    QV_ASSIGN_OR_RETURN(std::string right_text, compile_operand(right, scope, false));
    return "(" + left_text + " " + std::string(op) + " " + right_text + ")";
  };
  const auto logical = [&](const Expr& left, std::string_view word, const Expr& right) -> Result<std::string> {
    QV_ASSIGN_OR_RETURN(std::string left_text, compile_operand(left, scope, false));
    QV_ASSIGN_OR_RETURN(std::string right_text, compile_operand(right, scope, false));
    // The dialect's word carries its own spaces, so with " && " this gives "((a) && (b))".
    return "((" + left_text + ")" + std::string(word) + "(" + right_text + "))";
  };
  // For Col("age") > Literal(30) in node scope "?n" under SPARQL this yields "(?nage > 30)", with
  // 30 recorded as p0.
  return std::visit(
      Overloaded{
          [&](const Expr::Col& col) { return compile_column(col.name, scope); },
          [&](const Expr::Literal& lit) { return literal(lit.value, list_operand); },
          [&](const Expr::BinaryOp& node) {
            // Eq and NotEq take the dialect's spelling, and every other operator is picked by its
            // enum position minus two, so the enum must list the other eight after Eq and NotEq in
            // this order.
            static constexpr std::string_view kOthers[] = {">", ">=", "<", "<=", "+", "-", "*", "/"};
            const std::string_view op = node.op == BinaryOp::Eq      ? words_.equal
                                        : node.op == BinaryOp::NotEq ? words_.not_equal
                                                                     : kOthers[static_cast<int>(node.op) - 2];
            return binary(*node.left, op, *node.right);
          },
          [&](const Expr::UnaryOp& node) -> Result<std::string> {
            QV_ASSIGN_OR_RETURN(std::string operand, compile_operand(*node.expr, scope, false));
            return "(-" + operand + ")";
          },
          [&](const Expr::ListContains& node) -> Result<std::string> {
            QV_ASSIGN_OR_RETURN(std::string item, compile_operand(*node.item, scope, false));
            // Only the list side is compiled with list_operand set, so a list literal anywhere
            // else reaches the hook as a plain value. The item is compiled first, so its
            // parameters come first.
            QV_ASSIGN_OR_RETURN(std::string list, compile_operand(*node.expr, scope, true));
            // literal_list tells the hook whether the list text is a written-out literal list or
            // another expression, such as a column.
            const auto* lit = node.expr->get_if<Expr::Literal>();
            const bool literal_list = lit != nullptr && std::holds_alternative<ScalarValue::List>(lit->value.value);
            return list_contains(item, list, literal_list);
          },
          [&](const Expr::Cast&) { return refuse("Cast"); },
          [&](const Expr::And& node) { return logical(*node.left, words_.and_word, *node.right); },
          [&](const Expr::Or& node) { return logical(*node.left, words_.or_word, *node.right); },
          [&](const Expr::Not& node) -> Result<std::string> {
            QV_ASSIGN_OR_RETURN(std::string operand, compile_operand(*node.expr, scope, false));
            return cat({"(", words_.not_word, "(", operand, "))"});
          },
          [&](const Expr::PatternCol& node) { return refuse(cat({"PatternCol(", node.alias, ".", node.field, ")"})); },
          [&](const Expr::StringOp& node) -> Result<std::string> {
            QV_ASSIGN_OR_RETURN(std::string text, compile_operand(*node.expr, scope, false));
            QV_ASSIGN_OR_RETURN(std::string pattern, compile_operand(*node.pattern, scope, false));
            return string_op(node.op, text, pattern);
          },
      },
      expr.node);
}

}  // namespace quivel::connect
