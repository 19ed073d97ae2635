/*
 * Tests Pattern and its parts. These cover the debug text of patterns, steps and step constraints;
 * the count check in with_constraints; exact-match lookup of node constraints; and copy
 * independence. with_constraints pairs steps with step constraints by position, so their counts
 * must agree, while node constraints form a map keyed by alias and are printed in byte order.
 * Successful builds are unwrapped with expect("pattern"), and failing ones are examined through
 * the returned result's error.
 */
#include "core/query/pattern.h"

#include <gtest/gtest.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"

namespace quivel {
namespace {

// Field order is from alias, edge alias (none here), edge type (a single KNOWS), direction
// (outgoing) and to alias.
PatternStep step(std::string from, std::string to) {
  return PatternStep{std::move(from), std::nullopt, EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, Direction::Out,
                     std::move(to)};
}

// A default-constructed PatternStepConstraint prints as not optional with min and max hops of 1.
TEST(PatternText, TwoNodePatternWithLabel) {
  const Pattern pattern = Pattern::with_constraints({step("a", "b")}, {{"a", PatternNodeConstraint{"Person"}}},
                                                    {PatternStepConstraint{}})
                              .expect("pattern");
  EXPECT_EQ(debug_string(pattern),
            R"(Pattern { steps: [PatternStep { from_alias: "a", edge_alias: None, edge_type: Single("KNOWS"), )"
            R"(direction: Out, to_alias: "b" }], node_constraints: {"a": PatternNodeConstraint { label: Some("Person") }}, )"
            R"(step_constraints: [PatternStepConstraint { optional: false, min_hops: 1, max_hops: 1 }] })");
}

// Zero steps and zero step constraints are equal counts, so an empty pattern is accepted.
TEST(PatternText, EmptyPattern) {
  const Pattern pattern = Pattern::with_constraints({}, {}, {}).expect("pattern");
  EXPECT_EQ(debug_string(pattern), "Pattern { steps: [], node_constraints: {}, step_constraints: [] }");
}

// Keys print in byte order, not insertion order. That puts "B" before every lowercase alias and
// "a" before "ab" because it is a prefix of it. The multi-byte alias comes last because its first
// byte is above every ASCII letter.
TEST(PatternText, NodeConstraintsPrintInByteOrder) {
  PatternNodeConstraints constraints;
  // The aliases are inserted out of order so that sorting, rather than insertion order, is what
  // the check observes.
  for (const char* alias : {"b", "ab", "a", "B", "\xc3\xa9"}) constraints.emplace(alias, PatternNodeConstraint{});
  const Pattern pattern = Pattern::with_constraints({}, std::move(constraints), {}).expect("pattern");
  EXPECT_EQ(debug_string(pattern.node_constraints()),
            "{\"B\": PatternNodeConstraint { label: None }, \"a\": PatternNodeConstraint { label: None }, "
            "\"ab\": PatternNodeConstraint { label: None }, \"b\": PatternNodeConstraint { label: None }, "
            "\"\xc3\xa9\": PatternNodeConstraint { label: None }}");
}

struct StepCase {
  std::string name;
  PatternStep step;
  std::string text;
};

class PatternStepText : public ::testing::TestWithParam<StepCase> {};

// The step is printed on its own, without a surrounding pattern.
TEST_P(PatternStepText, PrintsDebugForm) { EXPECT_EQ(debug_string(GetParam().step), GetParam().text); }

// The cases cover the Any and Multiple edge types, including an empty Multiple, and the In, Both
// and None directions. EmptyMultiple also shows that an empty alias is accepted and that a quote
// inside an alias is printed with a backslash.
INSTANTIATE_TEST_SUITE_P(
    Query, PatternStepText,
    ::testing::Values(
        StepCase{"EdgeAlias", {"a", "e", EdgeTypeSpec{EdgeTypeSpec::Any{}}, Direction::In, "b"},
                 R"(PatternStep { from_alias: "a", edge_alias: Some("e"), edge_type: Any, direction: In, to_alias: "b" })"},
        StepCase{"Multiple",
                 {"x", std::nullopt, EdgeTypeSpec{EdgeTypeSpec::Multiple{{"KNOWS", "LIKES"}}}, Direction::Both, "y"},
                 R"(PatternStep { from_alias: "x", edge_alias: None, edge_type: Multiple(["KNOWS", "LIKES"]), )"
                 R"(direction: Both, to_alias: "y" })"},
        StepCase{"EmptyMultiple", {"", std::nullopt, EdgeTypeSpec{EdgeTypeSpec::Multiple{}}, Direction::None, "q\""},
                 R"(PatternStep { from_alias: "", edge_alias: None, edge_type: Multiple([]), direction: None, to_alias: "q\"" })"}),
    [](const auto& info) { return info.param.name; });

TEST(PatternText, StepConstraint) {
  // min_hops and max_hops print as plain unsigned numbers, with no clamping of the large max.
  EXPECT_EQ(debug_string(PatternStepConstraint{true, 2, 4294967295u}),
            "PatternStepConstraint { optional: true, min_hops: 2, max_hops: 4294967295 }");
}

struct CountCase {
  std::size_t steps;
  std::size_t constraints;
  std::string message;
};

class PatternCounts : public ::testing::TestWithParam<CountCase> {};

// Every mismatch is rejected as InvalidConfig, including zero steps with one constraint. The
// message gives the constraint count first and the step count second, so {2, 1} reads "(1) must
// match step count (2)".
TEST_P(PatternCounts, RejectsUnequalCounts) {
  const auto& c = GetParam();
  // All steps are identical and there are no node constraints, so only the two counts differ
  // between cases.
  const auto result = Pattern::with_constraints(std::vector<PatternStep>(c.steps, step("a", "b")), {},
                                                std::vector<PatternStepConstraint>(c.constraints));
  ASSERT_FALSE(result.ok());
  ASSERT_NE(result.error().get_if<WNError::InvalidConfig>(), nullptr);
  EXPECT_EQ(result.error().message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Query, PatternCounts,
    ::testing::Values(
        CountCase{2, 1, "invalid config: pattern step constraint count (1) must match step count (2)"},
        CountCase{0, 1, "invalid config: pattern step constraint count (1) must match step count (0)"},
        CountCase{1, 0, "invalid config: pattern step constraint count (0) must match step count (1)"}));

// Constraint keys need not be aliases used by any step, as "Person" is not. Lookup is exact, so a
// different case or a trailing space finds nothing. A constraint with no label still returns an
// entry, and the step alias "a", which has no constraint, returns null.
TEST(PatternLookup, NodeConstraintMatchesAliasExactly) {
  const Pattern pattern =
      Pattern::with_constraints({step("a", "b")},
                                {{"Person", PatternNodeConstraint{"P"}}, {"b", PatternNodeConstraint{std::nullopt}}},
                                {PatternStepConstraint{}})
          .expect("pattern");
  ASSERT_NE(pattern.node_constraint("Person"), nullptr);
  EXPECT_EQ(pattern.node_constraint("Person")->label, "P");
  EXPECT_EQ(pattern.node_constraint("person"), nullptr);
  EXPECT_EQ(pattern.node_constraint("Person "), nullptr);
  ASSERT_NE(pattern.node_constraint("b"), nullptr);
  EXPECT_EQ(pattern.node_constraint("b")->label, std::nullopt);
  EXPECT_EQ(pattern.node_constraint("a"), nullptr);
}

// Holding the source in an optional lets reset destroy it while the copy is still alive. The
// copy's unchanged text then shows that it does not depend on the source's storage.
TEST(PatternCopy, IsIndependent) {
  std::optional<Pattern> source =
      Pattern::with_constraints({step("a", "b")}, {{"a", PatternNodeConstraint{"Person"}}}, {PatternStepConstraint{}})
          .expect("pattern");
  const std::string text = debug_string(*source);
  const Pattern copy = *source;
  source.reset();
  EXPECT_EQ(debug_string(copy), text);
}

}  // namespace
}  // namespace quivel
