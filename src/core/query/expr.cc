/*
 * Implements the expression tree's operand plumbing, builders, walks and printer. Which fields of
 * each node kind are operands is decided only in `operand_slots`; child iteration, rewriting,
 * counting, both walks and the destructor all go through it. Every traversal, destruction and
 * printing included, keeps an explicit vector as its stack, so tree depth never becomes call-stack
 * depth. Builders move each operand into a new shared node, so composing is O(1) and subtrees are
 * shared rather than copied.
 */
#include "core/query/expr.h"

#include <algorithm>
#include <array>
#include <utility>
#include <type_traits>

#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"
#include "core/base/overloaded.h"
#include "core/base/type_name.h"

namespace quivel {
namespace {

// Moves the operand into a new heap node held through a pointer to const, so it is never changed
// afterwards.
ExprPtr shared(Expr expr) { return std::make_shared<Expr>(std::move(expr)); }

template <class A, class... Kinds>
constexpr bool is_one_kind_of = (std::is_same_v<A, Kinds> || ...);

/// The operand slots of a node in field order, unused ones null: the one place that knows which
/// fields are operands (a kind it does not name fails to compile). `Node` is `Expr` or `const Expr`.
template <class Node>
auto operand_slots(Node& expr) {
  using Slots = std::array<std::conditional_t<std::is_const_v<Node>, const ExprPtr, ExprPtr>*, 2>;
  // Always returns two slots; one-operand kinds leave the second null and leaves leave both null,
  // and callers skip null slots.
  return std::visit(
      [](auto& alternative) -> Slots {
        using A = std::remove_cvref_t<decltype(alternative)>;
        if constexpr (is_one_kind_of<A, Expr::BinaryOp, Expr::And, Expr::Or>) {
          return {&alternative.left, &alternative.right};
        } else if constexpr (is_one_kind_of<A, Expr::UnaryOp, Expr::Cast, Expr::Not>) {
          return {&alternative.expr, nullptr};
        } else if constexpr (is_one_kind_of<A, Expr::ListContains>) {
          return {&alternative.expr, &alternative.item};
        } else if constexpr (is_one_kind_of<A, Expr::StringOp>) {
          return {&alternative.expr, &alternative.pattern};
        } else {
          // A kind added to the variant but named in no branch above fails this assertion, so the
          // operand list cannot silently miss it.
          static_assert(is_one_kind_of<A, Expr::Col, Expr::Literal, Expr::PatternCol>, "an operand-free kind");
          return {nullptr, nullptr};
        }
      },
      expr.node);
}

/// A part of the debug text still to be written: fixed text, or an operand to expand.
using Piece = std::variant<std::string, const Expr*>;

/// `DebugRecord` for a node whose operands are written later: fixed parts collect into text,
/// each operand becomes a piece of its own.
class PieceRecord {
 public:
  PieceRecord(std::vector<Piece>& pieces, std::string_view name) : pieces_(pieces), text_(name) {}

  template <class T>
  PieceRecord& field(std::string_view name, const T& value) {
    open(name);
    debug_append(text_, value);
    return *this;
  }

  PieceRecord& operand(std::string_view name, const ExprPtr& child) {
    open(name);
    // The text so far, ending in "name: ", becomes one piece and the operand another, so the
    // operand's own text is later written between it and the next fixed text.
    pieces_.emplace_back(std::move(text_));
    text_.clear();
    pieces_.emplace_back(child.get());
    return *this;
  }

  void close() {
    if (!first_) text_ += " }";
    pieces_.emplace_back(std::move(text_));
  }

 private:
  void open(std::string_view name) {
    text_ += first_ ? " { " : ", ";
    first_ = false;
    text_ += name;
    text_ += ": ";
  }

  std::vector<Piece>& pieces_;
  std::string text_;
  bool first_ = true;
};

/// Appends the pieces of one node, in order.
void node_pieces(const Expr& expr, std::vector<Piece>& pieces) {
  std::visit(Overloaded{
                 [&](const Expr::Col& col) { PieceRecord(pieces, "Col").field("name", col.name).close(); },
                 [&](const Expr::Literal& literal) {
                   PieceRecord(pieces, "Literal").field("value", literal.value).close();
                 },
                 [&](const Expr::BinaryOp& binary) {
                   // For `age > 30` the pieces are "BinaryOp { left: ", the left operand, ", op:
                   // Gt, right: ", the right operand, and " }".
                   PieceRecord(pieces, "BinaryOp")
                       .operand("left", binary.left)
                       .field("op", binary.op)
                       .operand("right", binary.right)
                       .close();
                 },
                 [&](const Expr::UnaryOp& unary) {
                   PieceRecord(pieces, "UnaryOp").field("op", unary.op).operand("expr", unary.expr).close();
                 },
                 [&](const Expr::ListContains& contains) {
                   PieceRecord(pieces, "ListContains")
                       .operand("expr", contains.expr)
                       .operand("item", contains.item)
                       .close();
                 },
                 [&](const Expr::Cast& cast) {
                   PieceRecord(pieces, "Cast")
                       .operand("expr", cast.expr)
                       .field("dtype", Bare{type_name(*cast.dtype)})
                       .close();
                 },
                 [&](const Expr::And& both) {
                   PieceRecord(pieces, "And").operand("left", both.left).operand("right", both.right).close();
                 },
                 [&](const Expr::Or& either) {
                   PieceRecord(pieces, "Or").operand("left", either.left).operand("right", either.right).close();
                 },
                 [&](const Expr::Not& negated) { PieceRecord(pieces, "Not").operand("expr", negated.expr).close(); },
                 [&](const Expr::PatternCol& col) {
                   PieceRecord(pieces, "PatternCol").field("alias", col.alias).field("field", col.field).close();
                 },
                 [&](const Expr::StringOp& test) {
                   PieceRecord(pieces, "StringOp")
                       .field("op", test.op)
                       .operand("expr", test.expr)
                       .operand("pattern", test.pattern)
                       .close();
                 },
             },
             expr.node);
}

}  // namespace

Expr::~Expr() {
  // Operands held by this node alone are detached onto a stack and freed one at a time, each
  // after its own operands were detached, so no destructor runs inside another.
  std::vector<ExprPtr> detached;
  for (ExprPtr* slot : operand_slots(*this)) {
    // Operands shared with other trees stay in place; the member destructor only lowers their
    // count.
    if (slot != nullptr && *slot != nullptr && slot->use_count() == 1) detached.push_back(std::move(*slot));
  }
  while (!detached.empty()) {
    ExprPtr node = std::move(detached.back());
    detached.pop_back();
    // Operands of a detached node are pushed without a count check; one still held elsewhere is
    // released here by dropping `node`, and its subtree stays with its other owners.
    if (node.use_count() != 1) continue;
    // Sole owner: nobody else can see the node, and it was built as a non-const Expr.
    for (ExprPtr* slot : operand_slots(const_cast<Expr&>(*node))) {
      if (slot != nullptr && *slot != nullptr) detached.push_back(std::move(*slot));
    }
  }
}

void for_each_child(const Expr& expr, absl::FunctionRef<void(const ExprPtr&)> visit) {
  for (const ExprPtr* slot : operand_slots(expr)) {
    if (slot != nullptr) visit(*slot);
  }
}

Expr transform_children(const Expr& expr, absl::FunctionRef<ExprPtr(const ExprPtr&)> rewrite) {
  // Copying the node copies only its operand pointers and scalar fields; the rewritten slots
  // replace them and the input is untouched.
  Expr rewritten = expr;
  for (ExprPtr* slot : operand_slots(rewritten)) {
    if (slot != nullptr) *slot = rewrite(*slot);
  }
  return rewritten;
}

std::size_t child_count(const Expr& expr) {
  std::size_t count = 0;
  for (const ExprPtr* slot : operand_slots(expr)) count += slot != nullptr;
  return count;
}

void walk_pre_order(const Expr& root, absl::FunctionRef<bool(const Expr&)> visit) {
  std::vector<const Expr*> pending{&root};
  while (!pending.empty()) {
    const Expr* node = pending.back();
    pending.pop_back();
    // Returning false prunes only this node's subtree; siblings already on the stack are still
    // visited.
    if (!visit(*node)) continue;
    const auto slots = operand_slots(*node);
    // Pushed in reverse, so the left operand is visited first.
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
      if (*slot != nullptr) pending.push_back((*slot)->get());
    }
  }
}

bool walk_post_order(const Expr& root, absl::FunctionRef<bool(const Expr&)> visit,
                     absl::FunctionRef<bool(const Expr&)> descend) {
  struct Frame {
    const Expr* node;
    std::size_t next_operand;
  };
  // An index of 2 is past both slots, so a node not descended into is finished on its first turn.
  constexpr std::size_t kNoOperands = 2;
  std::vector<Frame> pending{{&root, descend(root) ? 0 : kNoOperands}};
  while (!pending.empty()) {
    Frame& frame = pending.back();
    const auto slots = operand_slots(*frame.node);
    // Slots are filled left to right, so the first null slot means the node has no more operands.
    if (frame.next_operand < slots.size() && slots[frame.next_operand] != nullptr) {
      const Expr* operand = slots[frame.next_operand]->get();
      ++frame.next_operand;
      // The push may reallocate the vector, so `frame` is not touched again this turn; the next
      // turn takes the back frame afresh.
      pending.push_back({operand, descend(*operand) ? 0 : kNoOperands});  // invalidates `frame`
      continue;
    }
    // Copied before pop_back destroys the frame that the reference names.
    const Expr* node = frame.node;
    pending.pop_back();
    // Returning false leaves the remaining frames unvisited and reports an incomplete walk.
    if (!visit(*node)) return false;
  }
  return true;
}

std::size_t expr_depth(const Expr& root) {
  std::size_t deepest = 0;
  // Each entry carries its depth: for `a + -b` the root is at 1, `a` and the negation at 2, `b` at
  // 3, giving 3.
  std::vector<std::pair<const Expr*, std::size_t>> pending{{&root, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for_each_child(*node, [&](const ExprPtr& operand) { pending.emplace_back(operand.get(), depth + 1); });
  }
  return deepest;
}

void collect_expr_column_refs(const Expr& expr, std::set<std::string>& columns) {
  walk_pre_order(expr, [&](const Expr& node) {
    // A set, so a column named twice is recorded once; PatternCol nodes add nothing.
    if (const auto* col = node.get_if<Expr::Col>()) columns.insert(col->name);
    return true;
  });
}

Expr Expr::col(std::string name) { return Col{std::move(name)}; }

Expr Expr::literal(ScalarValue value) { return Literal{std::move(value)}; }

Expr Expr::binary(Expr left, quivel::BinaryOp op, Expr right) {
  return BinaryOp{shared(std::move(left)), op, shared(std::move(right))};
}

Expr Expr::unary(quivel::UnaryOp op, Expr expr) { return UnaryOp{op, shared(std::move(expr))}; }

Expr Expr::list_contains(Expr expr, Expr item) {
  return ListContains{shared(std::move(expr)), shared(std::move(item))};
}

Expr Expr::cast(Expr expr, std::shared_ptr<arrow::DataType> dtype) {
  QV_CHECK(dtype != nullptr, "cast without a data type");
  return Cast{shared(std::move(expr)), std::move(dtype)};
}

Expr Expr::logical_and(Expr left, Expr right) { return And{shared(std::move(left)), shared(std::move(right))}; }

Expr Expr::logical_or(Expr left, Expr right) { return Or{shared(std::move(left)), shared(std::move(right))}; }

Expr Expr::logical_not(Expr expr) { return Not{shared(std::move(expr))}; }

Expr Expr::pattern_col(std::string alias, std::string field) {
  return PatternCol{std::move(alias), std::move(field)};
}

Expr Expr::string_op(quivel::StringOp op, Expr expr, Expr pattern) {
  return StringOp{op, shared(std::move(expr)), shared(std::move(pattern))};
}

void debug_append(std::string& out, BinaryOp op) {
  constexpr std::string_view kNames[] = {"Eq", "NotEq", "Gt", "GtEq", "Lt", "LtEq", "Add", "Sub", "Mul", "Div"};
  // Indexed by the enum's underlying value, so this table must keep the enum's declared order: Gt
  // (2) prints "Gt".
  out += kNames[static_cast<int>(op)];
}

// Neg is the only unary operator, so the value is not read.
void debug_append(std::string& out, UnaryOp) { out += "Neg"; }

void debug_append(std::string& out, StringOp op) {
  constexpr std::string_view kNames[] = {"Contains", "StartsWith", "EndsWith"};
  out += kNames[static_cast<int>(op)];
}

void debug_append(std::string& out, const Expr& expr) {
  // Pieces wait on a stack in reverse order; an operand is expanded into its own pieces when it
  // comes up, so the depth of the tree never becomes depth of the call stack.
  std::vector<Piece> pending{&expr};
  std::vector<Piece> pieces;
  while (!pending.empty()) {
    Piece piece = std::move(pending.back());
    pending.pop_back();
    if (auto* text = std::get_if<std::string>(&piece)) {
      out += *text;
      continue;
    }
    // One scratch vector serves every node; its parts are moved onto the stack at once.
    pieces.clear();
    node_pieces(*std::get<const Expr*>(piece), pieces);
    for (auto part = pieces.rbegin(); part != pieces.rend(); ++part) pending.push_back(std::move(*part));
  }
}

}  // namespace quivel
