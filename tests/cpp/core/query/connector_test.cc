/*
 * Checks how a connector that overrides nothing but its debug text responds to each load, expand
 * and write call. Each case builds a deferred call, runs it through `outcome`, and compares the
 * printed error. The table shows that argument checks come first: a zero batch size or zero hop
 * count yields an invalid-config error. Only calls with valid arguments reach the
 * unsupported-operation refusal. A separate test pins the default cache key, the plain `message()`
 * forms of both errors, and the boundary value 1 that both validators accept.
 */
#include "core/query/connector.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/debug_text.h"
#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"
#include "core/base/result.h"

namespace quivel {
namespace {

// A source that keeps every operation at its default.
class DefaultSource final : public Connector {
 public:
  // `MessagesAndKey` expects `debug_string(source)` to be exactly this text, so the override is
  // the whole debug form.
  void append_debug_text(std::string& out) const override { out += "DefaultSource"; }
};

// Takes the deferred call by value and moves it into `run`, so each one is consumed by a single
// run. Success folds to "ok" and failure to the error's debug text, so one string comparison
// covers both outcomes.
template <class T>
std::string outcome(Deferred<T> pending) {
  const auto result = std::move(pending).run();
  return result.ok() ? "ok" : result.error().debug_text();
}

// `name` becomes the generated test's suffix, `run` drives one connector method on the source it
// is given, and `error` is the exact text `outcome` must produce.
struct DefaultCase {
  std::string name;
  std::function<std::string(const Connector&)> run;
  std::string error;
};

std::vector<DefaultCase> default_cases() {
  // These build the debug form of each error. For example, `invalid("hops must be greater than
  // zero")` gives `InvalidConfig { message: "hops must be greater than zero" }`, unlike the
  // `message()` form checked further down.
  const auto invalid = [](std::string message) { return R"(InvalidConfig { message: ")" + message + R"(" })"; };
  const auto unsupported = [](std::string method) {
    return R"(UnsupportedOperation { message: "connector method )" + method + R"( is not implemented" })";
  };
  // A factory rather than a single value, so each capturing case gets its own `age > 1` filter
  // whenever it runs.
  const auto predicate = [] { return Expr::binary(Expr::col("age"), BinaryOp::Gt, Expr::literal(std::int64_t{1})); };
  return {
      {"LoadNodesZeroBatch",
       [](const Connector& source) { return outcome(source.load_nodes(std::nullopt, std::nullopt, std::nullopt, 0)); },
       invalid("batch_size must be greater than zero")},
      {"LoadNodes",
       [predicate](const Connector& source) {
         // Label list, filter and batch size 1 are all valid, so the only error left is the
         // refusal.
         return outcome(source.load_nodes(std::vector<std::string>{"Person"}, std::nullopt, predicate(), 1));
       },
       unsupported("load_nodes")},
      {"LoadEdgesZeroBatch",
       [](const Connector& source) { return outcome(source.load_edges(std::nullopt, std::nullopt, std::nullopt, 0)); },
       invalid("batch_size must be greater than zero")},
      {"LoadEdges",
       [](const Connector& source) {
         // Batch size 1000 with an edge-type list passes validation and reaches the unsupported
         // default.
         return outcome(source.load_edges(std::nullopt, std::vector<std::string>{"w"}, std::nullopt, 1000));
       },
       unsupported("load_edges")},
      {"ExpandZeroHops",
       [predicate](const Connector& source) {
         // Zero hops with an otherwise valid call must fail validation, not report the method as
         // unimplemented.
         return outcome(source.expand({"a"}, EdgeTypeSpec{}, 0, Direction::Out, predicate()));
       },
       invalid("hops must be greater than zero")},
      {"Expand",
       [predicate](const Connector& source) {
         // Two start ids, a single edge type, two hops and both directions: a valid expansion that
         // only the default refuses.
         return outcome(source.expand({"a", "b"}, EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, 2, Direction::Both,
                                      predicate()));
       },
       unsupported("expand")},
      {"Write", [](const Connector& source) { return outcome(source.write(nullptr)); }, unsupported("write")},
  };
}

class ConnectorDefaults : public ::testing::TestWithParam<DefaultCase> {};

// Each case gets a fresh source, and only the resulting strings are compared.
TEST_P(ConnectorDefaults, CheckThenRefuseWhenRun) {
  const DefaultSource source;
  EXPECT_EQ(GetParam().run(source), GetParam().error);
}

// The case names become test-name suffixes, so they must stay unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Core, ConnectorDefaults, ::testing::ValuesIn(default_cases()),
                         [](const auto& info) { return info.param.name; });

// The plain `message()` form puts a lowercase category and a colon before the text, while the
// table above compares the structured debug form.
TEST(ConnectorDefaults, MessagesAndKey) {
  const DefaultSource source;
  EXPECT_EQ(source.cache_source_key(), std::nullopt);
  EXPECT_EQ(debug_string(source), "DefaultSource");
  EXPECT_EQ(unsupported_operation("expand").message(), "unsupported operation: connector method expand is not implemented");
  EXPECT_EQ(validate_batch_size(0).error().message(), "invalid config: batch_size must be greater than zero");
  // One is the smallest accepted value for both batch size and hops.
  EXPECT_TRUE(validate_batch_size(1).ok());
  EXPECT_EQ(validate_hops(0).error().message(), "invalid config: hops must be greater than zero");
  EXPECT_TRUE(validate_hops(1).ok());
}

}  // namespace
}  // namespace quivel
