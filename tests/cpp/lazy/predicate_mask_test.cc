/*
 * Checks that predicate_mask, which computes a filter's boolean mask over a whole record batch,
 * agrees with evaluate_expr applied one row at a time. Both outcomes are rendered as text: one '1'
 * or '0' per row, or the error message. Seeded batches are built from cells chosen to hit edge
 * cases. Predicate families are built from a shared literal pool: comparisons in both
 * orientations, string operations, bare columns and literals, list membership, column-to-column
 * tests, arithmetic, boolean combinations, and random Or chains of equalities. Further tests cover
 * Or chains 100000 deep, an empty batch, and which row's error is reported.
 */
#include "lazy/predicate_mask.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include <arrow/array.h>
#include <arrow/record_batch.h>

#include "core/base/debug_text.h"
#include "core/table/frame_batches.h"
#include "core/base/result.h"
#include "lazy/evaluate.h"
#include "lazy/value.h"

namespace quivel::lazy {
namespace {

using quivel::testing::batch;
using quivel::testing::json;

// The mask as "1"/"0" per row, or the error's message.
std::string mask_text(const Result<std::shared_ptr<arrow::BooleanArray>>& mask) {
  // An error renders as its message, so an error case passes only when both sides fail with the
  // same text.
  if (!mask.ok()) return "error: " + mask.error().message();
  std::string out;
  for (std::int64_t row = 0; row < mask.value()->length(); ++row) {
    // A mask slot is expected never to be null; a null slot is reported as a failure, but its bit
    // is still appended so the texts can be compared.
    EXPECT_FALSE(mask.value()->IsNull(row));
    out += mask.value()->Value(row) ? '1' : '0';
  }
  return out;
}

// The filter's definition, one row at a time.
std::string reference_text(const arrow::RecordBatch& rows, const Expr& predicate) {
  std::string out;
  for (std::int64_t row = 0; row < rows.num_rows(); ++row) {
    auto value = evaluate_expr(rows, row, predicate);
    // The reference stops at the first failing row in row order, so predicate_mask must report
    // that row's error, not whichever operand would fail first.
    if (!value.ok()) return "error: " + value.error().message();
    const auto* flag = value.value().get_if<bool>();
    // Any result that is not a bool fails the filter; the message carries the value's debug
    // string.
    if (!flag) return "error: type mismatch: filter predicate must evaluate to bool, got " + debug_string(value.value());
    out += *flag ? '1' : '0';
  }
  return out;
}

// Cells chosen to meet every rule: nulls, NaN, signed zeros, infinities, empty texts, prefixes.
std::shared_ptr<arrow::RecordBatch> random_batch(unsigned seed, int rows) {
  std::mt19937 random(seed);
  // Every pick draws exactly one number, so the seed alone fixes every cell of the batch.
  auto pick = [&](const std::vector<std::string>& choices) { return choices[random() % choices.size()]; };
  std::string i64 = "[", i8 = "[", f64 = "[", s = "[", b = "[", lst = "[", i32 = "[";
  for (int row = 0; row < rows; ++row) {
    // No separator goes before the first cell, so two rows give text such as "[0, 3]".
    const std::string sep = row ? ", " : "";
    // The int64 maximum is included so that the i64 + 1 predicate in other_shapes meets the top of
    // the range.
    i64 += sep + pick({"null", "0", "3", "-3", "2", "9223372036854775807"});
    i8 += sep + pick({"null", "0", "3", "-128"});
    f64 += sep + pick({"null", "0.0", "-0.0", "2.5", "3.0", "NaN", "Inf", "-Inf"});
    s += sep + pick({"null", "\"\"", "\"m\"", "\"ma\"", "\"a\"", "\"z\""});
    b += sep + pick({"null", "true", "false"});
    lst += sep + pick({"null", "[]", "[\"m\"]", "[\"a\", null, \"m\"]"});
    // "null" is listed twice, so about two cells in three are null; the i32 equality leaf in
    // combinations meets both cases often.
    i32 += sep + pick({"null", "null", "1"});
  }
  // The batch has exactly these seven columns, so every predicate naming "missing" exercises the
  // absent-column path.
  return batch({{"i64", json(arrow::int64(), i64 + "]")},
                {"i8", json(arrow::int8(), i8 + "]")},
                {"f64", json(arrow::float64(), f64 + "]")},
                {"s", json(arrow::utf8(), s + "]")},
                {"b", json(arrow::boolean(), b + "]")},
                {"lst", json(arrow::list(arrow::utf8()), lst + "]")},
                {"i32", json(arrow::int32(), i32 + "]")}});
}

// Covers ints, floats including -0.0 and NaN, texts including the empty one, a bool, a
// default-constructed value and a one-element text list, so each column type meets literals of
// matching and mismatched kinds.
std::vector<ScalarValue> literals() {
  return {ScalarValue(std::int64_t{3}),
          ScalarValue(std::int64_t{0}),
          ScalarValue(2.5),
          ScalarValue(3.0),
          ScalarValue(-0.0),
          ScalarValue(std::numeric_limits<double>::quiet_NaN()),
          ScalarValue("m"),
          ScalarValue(""),
          ScalarValue(true),
          ScalarValue(),
          ScalarValue(ScalarValue::List{ScalarValue("m")})};
}

// Yields 8 columns × 6 operators × 11 literals × 2 orientations = 1056 predicates, with the
// literal on either side.
std::vector<Expr> comparisons() {
  std::vector<Expr> out;
  for (const char* column : {"i64", "i8", "f64", "s", "b", "lst", "i32", "missing"}) {
    for (BinaryOp op : {BinaryOp::Eq, BinaryOp::NotEq, BinaryOp::Gt, BinaryOp::GtEq, BinaryOp::Lt, BinaryOp::LtEq}) {
      for (const auto& literal : literals()) {
        out.push_back(Expr::binary(Expr::col(column), op, Expr::literal(literal)));
        out.push_back(Expr::binary(Expr::literal(literal), op, Expr::col(column)));
      }
    }
  }
  return out;
}

// Shapes outside plain column-literal comparison; several are expected to fail, and the failure
// must match the reference message.
std::vector<Expr> other_shapes() {
  std::vector<Expr> out;
  for (StringOp op : {StringOp::Contains, StringOp::StartsWith, StringOp::EndsWith}) {
    for (const char* pattern : {"m", "", "ma"}) {
      out.push_back(Expr::string_op(op, Expr::col("s"), Expr::literal(ScalarValue(pattern))));
    }
    // An int pattern, a non-text column and a swapped operand order each put a wrong type on one
    // side of the string operation.
    out.push_back(Expr::string_op(op, Expr::col("s"), Expr::literal(ScalarValue(std::int64_t{1}))));
    out.push_back(Expr::string_op(op, Expr::col("i64"), Expr::literal(ScalarValue("m"))));
    out.push_back(Expr::string_op(op, Expr::literal(ScalarValue("m")), Expr::col("s")));
  }
  // A bare column is itself the predicate; "s", "i64" and "missing" are not bool columns, so their
  // first row decides the error.
  for (const char* column : {"b", "s", "i64", "missing"}) out.push_back(Expr::col(column));
  out.push_back(Expr::literal(ScalarValue(true)));
  out.push_back(Expr::literal(ScalarValue(false)));
  out.push_back(Expr::literal(ScalarValue(std::int64_t{1})));
  for (const auto& item : literals()) out.push_back(Expr::list_contains(Expr::col("lst"), Expr::literal(item)));
  out.push_back(Expr::list_contains(Expr::col("s"), Expr::literal(ScalarValue("m"))));
  out.push_back(Expr::list_contains(Expr::col("missing"), Expr::literal(ScalarValue("m"))));
  // Column against column, with int64 on one side and int8 on the other.
  out.push_back(Expr::binary(Expr::col("i64"), BinaryOp::Eq, Expr::col("i8")));
  out.push_back(Expr::binary(Expr::binary(Expr::col("i64"), BinaryOp::Add, Expr::literal(ScalarValue(std::int64_t{1}))),
                             BinaryOp::Gt, Expr::literal(ScalarValue(std::int64_t{1}))));
  return out;
}

// Boolean combinations of a few leaves whose rows decide, fail or need evaluation.
std::vector<Expr> combinations() {
  auto leaves = [] {
    std::vector<Expr> out;
    out.push_back(Expr::binary(Expr::col("i64"), BinaryOp::Gt, Expr::literal(ScalarValue(std::int64_t{0}))));
    out.push_back(Expr::binary(Expr::col("f64"), BinaryOp::LtEq, Expr::literal(ScalarValue(2.5))));
    out.push_back(Expr::binary(Expr::col("s"), BinaryOp::Eq, Expr::literal(ScalarValue("m"))));
    out.push_back(Expr::col("b"));
    out.push_back(Expr::string_op(StringOp::StartsWith, Expr::col("s"), Expr::literal(ScalarValue("m"))));
    out.push_back(Expr::binary(Expr::col("i32"), BinaryOp::Eq, Expr::literal(ScalarValue())));
    return out;
  };
  // Yields 6 negations plus 36 Ands and 36 Ors, 78 predicates in all.
  std::vector<Expr> out;
  const auto left = leaves();
  const auto right = leaves();
  for (const auto& a : left) {
    out.push_back(Expr::logical_not(a));
    for (const auto& b : right) {
      out.push_back(Expr::logical_and(a, b));
      // Negating the left side of the Or lets each leaf appear both plain and inverted under an
      // operator.
      out.push_back(Expr::logical_or(Expr::logical_not(a), b));
    }
  }
  return out;
}

TEST(PredicateMask, AgreesWithRowByRowEvaluation) {
  std::vector<Expr> predicates = comparisons();
  for (auto& shape : other_shapes()) predicates.push_back(std::move(shape));
  for (auto& shape : combinations()) predicates.push_back(std::move(shape));
  // Eight seeds with 13 to 20 rows give different batch lengths and cell mixes for the same
  // predicates.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const auto rows = random_batch(seed, 12 + static_cast<int>(seed));
    for (const auto& predicate : predicates) {
      // The message names the predicate and the seed, so any mismatch can be replayed.
      EXPECT_EQ(mask_text(predicate_mask(*rows, predicate)), reference_text(*rows, predicate))
          << debug_string(predicate) << ", seed " << seed;
    }
  }
}

// An Or of `count` equality tests in random order, nesting and orientation, of `column` against
// random literals; with `stranger`, one leaf is a test the membership path does not take.
Expr random_equality_or(std::mt19937& random, const char* column, int count, bool stranger) {
  // Equality literals come from the same pool as the comparisons, so types match the column only
  // sometimes.
  const auto pool = literals();
  std::vector<Expr> leaves;
  for (int leaf = 0; leaf < count; ++leaf) {
    Expr literal = Expr::literal(pool[random() % pool.size()]);
    leaves.push_back(random() % 2 ? Expr::binary(Expr::col(column), BinaryOp::Eq, literal)
                                  : Expr::binary(literal, BinaryOp::Eq, Expr::col(column)));
  }
  if (stranger) {
    const std::vector<Expr> strangers = {
        Expr::binary(Expr::col("i64"), BinaryOp::Eq, Expr::literal(ScalarValue(std::int64_t{3}))),
        Expr::binary(Expr::col(column), BinaryOp::Gt, Expr::literal(ScalarValue(std::int64_t{0}))),
        Expr::binary(Expr::col(column), BinaryOp::NotEq, Expr::literal(ScalarValue("m"))),
        Expr::binary(Expr::col(column), BinaryOp::Eq, Expr::col("i8")),
        Expr::logical_and(leaves.front(), leaves.back()),
        Expr::col("b")};
    // Exactly one random leaf is overwritten, so the chain mixes equalities with a single test of
    // another shape.
    leaves[random() % leaves.size()] = strangers[random() % strangers.size()];
  }
  // Joins random neighbours until one tree is left, so every shape of nesting comes up.
  while (leaves.size() > 1) {
    // at runs from 0 to size-2, so at+1 is always valid; for example [p, q, r] with at = 1 becomes
    // [p, q | r].
    const std::size_t at = random() % (leaves.size() - 1);
    leaves[at] = Expr::logical_or(leaves[at], leaves[at + 1]);
    leaves.erase(leaves.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  }
  return leaves.front();
}

TEST(PredicateMask, OrOfEqualitiesAgreesWithRowByRowEvaluation) {
  // A single generator serves every seed and column, so no two loops see the same predicate.
  std::mt19937 random(20);
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const auto rows = random_batch(seed, 20 + static_cast<int>(seed));
    for (const char* column : {"i64", "i8", "f64", "s", "b", "lst", "i32", "missing"}) {
      for (int trial = 0; trial < 40; ++trial) {
        // Each Or has 1 to 12 leaves, and trials 3, 7, 11, … carry a stranger, 10 of every 40.
        const Expr predicate = random_equality_or(random, column, 1 + static_cast<int>(random() % 12), trial % 4 == 3);
        EXPECT_EQ(mask_text(predicate_mask(*rows, predicate)), reference_text(*rows, predicate))
            << debug_string(predicate) << ", seed " << seed;
      }
    }
  }
}

// Inside another operator, and deep enough that a walk per level would exhaust the stack.
TEST(PredicateMask, OrOfEqualitiesAnywhereAndAtAnyDepth) {
  const auto rows = batch({{"x", json(arrow::int64(), "[1, null, 7, 99999, -1]")},
                           {"b", json(arrow::boolean(), "[true, true, false, null, true]")}});
  const auto x_is = [](std::int64_t id) {
    return Expr::binary(Expr::col("x"), BinaryOp::Eq, Expr::literal(ScalarValue(id)));
  };
  // `first | x == 1 | ... | x == 99999`, nested to the left.
  const auto id_chain = [&](Expr first) {
    // Each step wraps the chain so far as the left operand, giving a left-nested tree 100000
    // levels deep.
    for (std::int64_t id = 1; id < 100000; ++id) first = Expr::logical_or(std::move(first), x_is(id));
    return first;
  };
  const Expr ids = id_chain(x_is(0));
  // The ids cover 0 to 99999, so x = 1, 7 and 99999 match, while null and -1 do not: "10110".
  EXPECT_EQ(mask_text(predicate_mask(*rows, ids)), "10110");
  const Expr both = Expr::logical_and(Expr::col("b"), Expr::logical_not(ids));
  // The same deep chain sits under Not and And, compared with the reference instead of a literal
  // mask.
  EXPECT_EQ(mask_text(predicate_mask(*rows, both)), reference_text(*rows, both));
  // A stranger at the bottom of the chain takes the general path, still in linear time.
  const Expr mixed = id_chain(Expr::binary(Expr::col("x"), BinaryOp::Gt, Expr::literal(ScalarValue("a"))));
  // Row 0 already fails in the bottom comparison Int(1) > "a", so that comparison's error is the
  // whole result.
  EXPECT_EQ(mask_text(predicate_mask(*rows, mixed)), "error: type mismatch: cannot compare Int(1) and String(\"a\")");
}

TEST(PredicateMask, EmptyBatchEvaluatesNothing) {
  const auto empty = random_batch(1, 0);
  // With zero rows no cell is evaluated, so even a missing column yields an empty mask rather than
  // an error.
  EXPECT_EQ(mask_text(predicate_mask(*empty, Expr::col("missing"))), "");
}

TEST(PredicateMask, FirstFailingRowInRowOrderWins) {
  const auto rows =
      batch({{"x", json(arrow::float64(), "[1.0, null, NaN]")}, {"y", json(arrow::utf8(), R"(["a", null, "b"])")}});
  // Row 1 fails in the right operand before row 2 would fail in the left one.
  const Expr predicate = Expr::logical_and(
      Expr::binary(Expr::col("x"), BinaryOp::Gt, Expr::literal(ScalarValue(0.0))),
      Expr::string_op(StringOp::Contains, Expr::col("y"), Expr::literal(ScalarValue("a"))));
  // Row 2's NaN would fail in the left operand, but row 1's null y fails first in row order, so
  // the Contains message is expected.
  EXPECT_EQ(mask_text(predicate_mask(*rows, predicate)),
            "error: type mismatch: StringOp expects string operands, got Null and String(\"a\")");
}

}  // namespace
}  // namespace quivel::lazy
