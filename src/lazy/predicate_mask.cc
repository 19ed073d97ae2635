#include "lazy/predicate_mask.h"

#include <cmath>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"
#include "core/base/result.h"
#include "core/table/table_shape.h"
#include "lazy/evaluate.h"
#include "lazy/value.h"

namespace quivel::lazy {
namespace {

// What the compiled predicate knows about one row: its boolean result, or that the row must go
// through `evaluate` because the answer is an error or not a boolean.
constexpr std::uint8_t kFalse = 0;
constexpr std::uint8_t kTrue = 1;
constexpr std::uint8_t kUndecided = 2;
using Verdicts = std::vector<std::uint8_t>;

template <class T>
const T& as(const arrow::Array& array) {
  return static_cast<const T&>(array);
}

// The value order of `partial_cmp` for one cell and one literal of the kinds the fast path
// reads: same kinds natively, integers and floats through a 64-bit float, anything else
// unordered.
template <class Cell, class Lit>
std::partial_ordering typed_order(const Cell& cell, const Lit& literal) {
  if constexpr (std::is_same_v<Cell, Lit>) {
    return cell <=> literal;
  } else if constexpr (std::is_arithmetic_v<Cell> && std::is_arithmetic_v<Lit> && !std::is_same_v<Cell, bool> &&
                       !std::is_same_v<Lit, bool>) {
    return static_cast<double>(cell) <=> static_cast<double>(literal);
  } else {
    return std::partial_ordering::unordered;
  }
}

// The equality of `values_equal`: only values of one alternative can be equal.
template <class Cell, class Lit>
bool typed_equal(const Cell& cell, const Lit& literal) {
  if constexpr (std::is_same_v<Cell, Lit>) {
    return cell == literal;
  } else {
    return false;
  }
}

bool is_equality(BinaryOp op) { return op == BinaryOp::Eq || op == BinaryOp::NotEq; }
bool is_ordering(BinaryOp op) {
  return op == BinaryOp::Gt || op == BinaryOp::GtEq || op == BinaryOp::Lt || op == BinaryOp::LtEq;
}

// `a op b` is `b flipped(op) a` for every comparison.
BinaryOp flipped(BinaryOp op) {
  switch (op) {
    case BinaryOp::Gt: return BinaryOp::Lt;
    case BinaryOp::GtEq: return BinaryOp::LtEq;
    case BinaryOp::Lt: return BinaryOp::Gt;
    case BinaryOp::LtEq: return BinaryOp::GtEq;
    default: return op;
  }
}

// One verdict per cell: `test` of each non-null cell, `null_verdict` for null ones.
template <class Read, class Test>
Verdicts cell_verdicts(const arrow::Array& array, Read read, std::uint8_t null_verdict, Test test) {
  const std::int64_t rows = array.length();
  Verdicts out(static_cast<std::size_t>(rows));
  if (array.null_count() == 0) {
    for (std::int64_t row = 0; row < rows; ++row) out[row] = test(read(row));
    return out;
  }
  for (std::int64_t row = 0; row < rows; ++row) out[row] = array.IsNull(row) ? null_verdict : test(read(row));
  return out;
}

// One comparison of a non-null literal with every cell of a column. A null cell is unequal to
// the literal and orders as false; an unordered pair is left to `evaluate`, which reports it.
// The operator is resolved outside the loop so that each loop body is one inlined test.
template <class Lit, class Read>
Verdicts compare_cells(const arrow::Array& array, Read read, BinaryOp op, const Lit& literal) {
  const auto ordered = [&](auto holds) {
    return cell_verdicts(array, read, kFalse, [&](const auto& cell) -> std::uint8_t {
      const std::partial_ordering order = typed_order(cell, literal);
      return order == std::partial_ordering::unordered ? kUndecided : holds(order);
    });
  };
  switch (op) {
    case BinaryOp::Eq:
      return cell_verdicts(array, read, kFalse,
                           [&](const auto& cell) -> std::uint8_t { return typed_equal(cell, literal); });
    case BinaryOp::NotEq:
      return cell_verdicts(array, read, kTrue,
                           [&](const auto& cell) -> std::uint8_t { return !typed_equal(cell, literal); });
    case BinaryOp::Gt: return ordered([](std::partial_ordering order) -> std::uint8_t { return order > 0; });
    case BinaryOp::GtEq: return ordered([](std::partial_ordering order) -> std::uint8_t { return order >= 0; });
    case BinaryOp::Lt: return ordered([](std::partial_ordering order) -> std::uint8_t { return order < 0; });
    case BinaryOp::LtEq: return ordered([](std::partial_ordering order) -> std::uint8_t { return order <= 0; });
    default: break;
  }
  throw InternalFault("cell comparison with a non-comparison operator");
}

// Calls `body(read)` with a reader of the column's cells in the fast path's cell types, or
// gives nothing for a column type it does not read.
template <class Body>
std::optional<Verdicts> with_cell_reader(const arrow::Array& array, Body body) {
  switch (array.type_id()) {
    case arrow::Type::INT8: {
      const auto& typed = as<arrow::Int8Array>(array);
      return body([&](std::int64_t row) { return std::int64_t{typed.Value(row)}; });
    }
    case arrow::Type::INT64: {
      const auto& typed = as<arrow::Int64Array>(array);
      return body([&](std::int64_t row) { return typed.Value(row); });
    }
    case arrow::Type::DOUBLE: {
      const auto& typed = as<arrow::DoubleArray>(array);
      return body([&](std::int64_t row) { return typed.Value(row); });
    }
    case arrow::Type::BOOL: {
      const auto& typed = as<arrow::BooleanArray>(array);
      return body([&](std::int64_t row) { return typed.Value(row); });
    }
    case arrow::Type::STRING: {
      const auto& typed = as<arrow::StringArray>(array);
      return body([&](std::int64_t row) { return typed.GetView(row); });
    }
    default: return std::nullopt;
  }
}

bool reads_cells(const arrow::Array& array) {
  return with_cell_reader(array, [](auto) { return Verdicts(); }).has_value();
}

Verdicts constant(std::int64_t rows, std::uint8_t verdict) { return Verdicts(static_cast<std::size_t>(rows), verdict); }

std::optional<Verdicts> compare_column(const arrow::Array& array, BinaryOp op, const ScalarValue& literal) {
  const std::int64_t rows = array.length();
  // A non-null cell of a type the fast path does not read may be unreadable, which only the
  // row-by-row evaluation reports.
  if (!reads_cells(array)) return std::nullopt;
  if (std::holds_alternative<ScalarValue::Null>(literal.value)) {
    // Equality with null holds exactly for null cells; an ordering with null is always false.
    if (!is_equality(op)) return constant(rows, kFalse);
    Verdicts out(static_cast<std::size_t>(rows));
    for (std::int64_t row = 0; row < rows; ++row) out[row] = array.IsNull(row) == (op == BinaryOp::Eq);
    return out;
  }
  return std::visit(
      Overloaded{
          [&](const ScalarValue::List&) -> std::optional<Verdicts> { return std::nullopt; },
          [&](ScalarValue::Null) -> std::optional<Verdicts> { return std::nullopt; },
          [&](const std::string& text) {
            return with_cell_reader(array, [&](auto read) {
              return compare_cells(array, read, op, std::string_view(text));
            });
          },
          [&](const auto& payload) {
            return with_cell_reader(array, [&](auto read) { return compare_cells(array, read, op, payload); });
          },
      },
      literal.value);
}

// The operands of a binary operator between a column and a literal, in either order.
struct ColumnAndLiteral {
  std::string_view column;
  const ScalarValue& literal;
  bool column_first;
};

std::optional<ColumnAndLiteral> column_and_literal(const Expr::BinaryOp& binary) {
  const auto* left_col = binary.left->get_if<Expr::Col>();
  const auto* right_col = binary.right->get_if<Expr::Col>();
  const auto* left_lit = binary.left->get_if<Expr::Literal>();
  const auto* right_lit = binary.right->get_if<Expr::Literal>();
  if (left_col && right_lit) return ColumnAndLiteral{left_col->name, right_lit->value, true};
  if (right_col && left_lit) return ColumnAndLiteral{right_col->name, left_lit->value, false};
  return std::nullopt;
}

std::optional<Verdicts> decide_comparison(const arrow::RecordBatch& batch, const Expr::BinaryOp& binary) {
  if (!is_equality(binary.op) && !is_ordering(binary.op)) return std::nullopt;
  const auto operands = column_and_literal(binary);
  if (!operands) return std::nullopt;
  const auto array = first_column(batch, operands->column);
  if (!array) return std::nullopt;
  return compare_column(*array, operands->column_first ? binary.op : flipped(binary.op), operands->literal);
}

std::optional<Verdicts> decide_string_test(const arrow::RecordBatch& batch, const Expr::StringOp& test) {
  const auto* column = test.expr->get_if<Expr::Col>();
  const auto* literal = test.pattern->get_if<Expr::Literal>();
  if (!column || !literal) return std::nullopt;
  const auto* pattern = std::get_if<std::string>(&literal->value.value);
  const auto array = first_column(batch, column->name);
  if (!pattern || !array || array->type_id() != arrow::Type::STRING) return std::nullopt;
  const auto& texts = as<arrow::StringArray>(*array);
  Verdicts out(static_cast<std::size_t>(texts.length()));
  for (std::int64_t row = 0; row < texts.length(); ++row) {
    if (texts.IsNull(row)) {
      out[row] = kUndecided;
      continue;
    }
    const std::string_view text = texts.GetView(row);
    switch (test.op) {
      case StringOp::Contains: out[row] = text.find(*pattern) != std::string_view::npos; break;
      case StringOp::StartsWith: out[row] = text.starts_with(*pattern); break;
      case StringOp::EndsWith: out[row] = text.ends_with(*pattern); break;
    }
  }
  return out;
}

// Membership of a text in a List<Utf8> column, whose null items are not part of the list. A
// null list is not a list, which `evaluate` reports.
std::optional<Verdicts> decide_membership(const arrow::RecordBatch& batch, const Expr::ListContains& contains) {
  const auto* column = contains.expr->get_if<Expr::Col>();
  const auto* literal = contains.item->get_if<Expr::Literal>();
  if (!column || !literal) return std::nullopt;
  const auto* text = std::get_if<std::string>(&literal->value.value);
  const auto array = first_column(batch, column->name);
  if (!text || !array || array->type_id() != arrow::Type::LIST) return std::nullopt;
  const auto& lists = as<arrow::ListArray>(*array);
  if (lists.values()->type_id() != arrow::Type::STRING) return std::nullopt;
  const auto& items = as<arrow::StringArray>(*lists.values());
  Verdicts out(static_cast<std::size_t>(lists.length()));
  for (std::int64_t row = 0; row < lists.length(); ++row) {
    if (lists.IsNull(row)) {
      out[row] = kUndecided;
      continue;
    }
    const std::int64_t end = lists.value_offset(row) + lists.value_length(row);
    std::uint8_t found = kFalse;
    for (std::int64_t item = lists.value_offset(row); item < end && !found; ++item) {
      found = !items.IsNull(item) && items.GetView(item) == *text;
    }
    out[row] = found;
  }
  return out;
}

// A boolean column is its own verdict; a null cell is not a boolean.
std::optional<Verdicts> decide_column(const arrow::RecordBatch& batch, const Expr::Col& col) {
  const auto array = first_column(batch, col.name);
  if (!array || array->type_id() != arrow::Type::BOOL) return std::nullopt;
  const auto& flags = as<arrow::BooleanArray>(*array);
  Verdicts out(static_cast<std::size_t>(flags.length()));
  for (std::int64_t row = 0; row < flags.length(); ++row) {
    out[row] = flags.IsNull(row) ? kUndecided : std::uint8_t{flags.Value(row)};
  }
  return out;
}

// The literals of an `Or` of equality tests of one column against literals (in any order or
// nesting), as the payloads a cell can equal. Equality never fails and an `Or` of booleans is a
// boolean, so testing each cell for membership gives the rows of the whole tree, and no errors.
class LiteralSet {
 public:
  explicit LiteralSet(std::string_view column) : column_(column) {}

  std::string_view column() const { return column_; }
  bool has_null() const { return null_; }

  // Adds one literal; false for a list literal, which this set does not hold. The text of a
  // string literal is borrowed from the tree.
  bool add(const ScalarValue& literal) {
    return std::visit(Overloaded{
                          [&](ScalarValue::Null) { return null_ = true; },
                          [&](const std::string& text) { return texts_.insert(text), true; },
                          [&](std::int64_t value) { return ints_.insert(value), true; },
                          // NaN equals nothing; both zeros are one value.
                          [&](double value) {
                            if (!std::isnan(value)) floats_.insert(value + 0.0);
                            return true;
                          },
                          [&](bool value) { return flags_[value] = true; },
                          [&](const ScalarValue::List&) { return false; },
                      },
                      literal.value);
  }

  bool contains(std::int64_t cell) const { return ints_.contains(cell); }
  bool contains(double cell) const { return floats_.contains(cell + 0.0); }
  bool contains(bool cell) const { return flags_[cell]; }
  bool contains(std::string_view cell) const { return texts_.contains(cell); }

 private:
  std::string_view column_;
  bool null_ = false;
  bool flags_[2] = {false, false};
  absl::flat_hash_set<std::int64_t> ints_;
  absl::flat_hash_set<double> floats_;
  absl::flat_hash_set<std::string_view> texts_;
};

// The `Or` trees of a predicate that are membership tests. Each `Or` is examined once, as part
// of the largest `Or` tree holding it, so a deep tree that is not one costs linear time.
class MembershipTests {
 public:
  // Whether the fold goes into the operands of `node`: not for a membership test, which is
  // decided as a whole.
  bool descend(const Expr& node) {
    if (!node.get_if<Expr::Or>()) return node.get_if<Expr::And>() || node.get_if<Expr::Not>();
    if (!examined_.contains(&node)) examine(node);
    return !examined_.at(&node);
  }

  const LiteralSet* find(const Expr& node) const {
    const auto found = examined_.find(&node);
    return found == examined_.end() ? nullptr : found->second.get();
  }

 private:
  void examine(const Expr& root) {
    std::unique_ptr<LiteralSet> set;
    std::vector<const Expr*> ors;
    std::vector<const Expr*> pending{&root};
    bool member = true;
    while (!pending.empty()) {
      const Expr* node = pending.back();
      pending.pop_back();
      if (const auto* either = node->get_if<Expr::Or>()) {
        ors.push_back(node);
        pending.push_back(either->right.get());
        pending.push_back(either->left.get());
        continue;
      }
      if (!member) continue;
      const auto* binary = node->get_if<Expr::BinaryOp>();
      const auto equality = binary && binary->op == BinaryOp::Eq ? column_and_literal(*binary) : std::nullopt;
      if (equality && !set) set = std::make_unique<LiteralSet>(equality->column);
      member = equality && equality->column == set->column() && set->add(equality->literal);
    }
    // The fold never reaches the inner `Or`s of a membership test; those of a failed tree are
    // marked so that none is examined again.
    if (member) {
      examined_.emplace(&root, std::move(set));
      return;
    }
    for (const Expr* node : ors) examined_.emplace(node, nullptr);
  }

  // Null for an `Or` that is not a membership test.
  absl::flat_hash_map<const Expr*, std::unique_ptr<LiteralSet>> examined_;
};

// One membership test per cell; a null cell equals only a null literal.
std::optional<Verdicts> decide_literal_set(const arrow::RecordBatch& batch, const LiteralSet& set) {
  const auto array = first_column(batch, set.column());
  if (!array) return std::nullopt;
  return with_cell_reader(*array, [&](auto read) {
    return cell_verdicts(*array, read, set.has_null(),
                         [&](const auto& cell) -> std::uint8_t { return set.contains(cell); });
  });
}

template <class Combine>
std::optional<Verdicts> decide_logical(std::span<Verdicts> operands, Combine combine) {
  Verdicts& left = operands[0];
  const Verdicts& right = operands[1];
  for (std::size_t row = 0; row < left.size(); ++row) {
    const std::uint8_t a = left[row];
    const std::uint8_t b = right[row];
    left[row] = a == kUndecided || b == kUndecided ? kUndecided : combine(a, b);
  }
  return std::move(left);
}

// The verdicts of one node from those of its operands (whose shapes were all compiled).
std::optional<Verdicts> decide_node(const arrow::RecordBatch& batch, const Expr& expr, std::span<Verdicts> operands,
                                    const MembershipTests& memberships) {
  if (const LiteralSet* set = memberships.find(expr)) return decide_literal_set(batch, *set);
  return std::visit(
      Overloaded{
          [&](const Expr::Col& col) { return decide_column(batch, col); },
          [&](const Expr::Literal& literal) -> std::optional<Verdicts> {
            const auto* flag = std::get_if<bool>(&literal.value.value);
            if (!flag) return std::nullopt;
            return constant(batch.num_rows(), *flag);
          },
          [&](const Expr::BinaryOp& binary) { return decide_comparison(batch, binary); },
          [&](const Expr::And&) {
            return decide_logical(operands, [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a & b; });
          },
          [&](const Expr::Or&) {
            return decide_logical(operands, [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a | b; });
          },
          [&](const Expr::Not&) -> std::optional<Verdicts> {
            Verdicts& verdicts = operands[0];
            for (auto& verdict : verdicts) {
              if (verdict != kUndecided) verdict = !verdict;
            }
            return std::move(verdicts);
          },
          [&](const Expr::StringOp& test) { return decide_string_test(batch, test); },
          [&](const Expr::ListContains& contains) { return decide_membership(batch, contains); },
          [&](const auto&) -> std::optional<Verdicts> { return std::nullopt; },
      },
      expr.node);
}

// The verdicts of `expr` for every row, or nothing when its shape is not compiled. Only the
// logical operators combine the verdicts of their operands; every other shape reads its own.
std::optional<Verdicts> decide(const arrow::RecordBatch& batch, const Expr& expr) {
  MembershipTests memberships;
  return fold_expr<Verdicts>(
      expr,
      [&](const Expr& node, std::span<Verdicts> operands) { return decide_node(batch, node, operands, memberships); },
      [&](const Expr& node) { return memberships.descend(node); });
}

Result<bool> evaluate_row(BatchColumns& rows, std::int64_t row, const Expr& predicate) {
  rows.set_row(row);
  QV_ASSIGN_OR_RETURN(auto value, evaluate(predicate, rows));
  if (const auto* flag = value.get_if<bool>()) return *flag;
  return WNError(WNError::TypeMismatch{"filter predicate must evaluate to bool, got " + debug_string(value)});
}

}  // namespace

Result<std::shared_ptr<arrow::BooleanArray>> predicate_mask(const arrow::RecordBatch& batch, const Expr& predicate) {
  const std::int64_t rows = batch.num_rows();
  std::optional<Verdicts> decided = rows > 0 ? decide(batch, predicate) : std::nullopt;
  Verdicts verdicts = decided ? std::move(*decided) : constant(rows, kUndecided);
  // Undecided rows are evaluated in row order, so the first failing row is the one reported.
  std::optional<BatchColumns> columns;
  for (std::int64_t row = 0; row < rows; ++row) {
    if (verdicts[row] != kUndecided) continue;
    if (!columns) columns.emplace(batch, predicate);
    QV_ASSIGN_OR_RETURN(const bool keep, evaluate_row(*columns, row, predicate));
    verdicts[row] = keep;
  }
  arrow::BooleanBuilder builder;
  QV_TRY(builder.AppendValues(verdicts.data(), rows));
  std::shared_ptr<arrow::BooleanArray> mask;
  QV_TRY(builder.Finish(&mask));
  return mask;
}

}  // namespace quivel::lazy
