/*
 * Checks the per-node result tables built from a node frame, and the mapping from graph-local node
 * numbers back to node-table rows. A result table keeps only _id, the input's _label field and one
 * non-null value column. It takes its ids and labels from the input, so a lookup by id still finds
 * the original row.
 */
#include "algo/result_table.h"

#include <gtest/gtest.h>

#include <arrow/array/array_primitive.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <arrow/util/key_value_metadata.h>

#include "core/graph/weftnet.h"
#include "core/table/frame_batches.h"

namespace quivel::algo {
namespace {

using testing::json;
using testing::labels;
using testing::texts;

// A node table whose reserved columns are not first, with a user column, field metadata on
// `_label` and schema metadata: none of that may leak into a result except the label field.
NodeFrame decorated_nodes() {
  // This field's key/value metadata must reach the result unchanged, unlike the schema-level
  // metadata given below.
  auto label_field = arrow::field("_label", arrow::list(arrow::utf8()), true, arrow::key_value_metadata({"k"}, {"v"}));
  auto schema = arrow::schema({arrow::field("age", arrow::int64()), label_field, arrow::field("_id", arrow::utf8())},
                              arrow::key_value_metadata({"origin"}, {"test"}));
  // Three rows with ids a, b and c, so c sits at row 2.
  auto batch = arrow::RecordBatch::Make(
      schema, 3, {json(arrow::int64(), "[1, 2, 3]"), labels(R"([["P"], [], ["Q", "R"]])"), texts(R"(["a", "b", "c"])")});
  return NodeFrame::from_record_batch(batch).expect("valid nodes");
}

TEST(ResultTable, SharesIdsAndLabelsAndKeepsOnlyTheLabelField) {
  const NodeFrame nodes = decorated_nodes();
  const NodeFrame table = f64_result_table(nodes, "pagerank", {0.5, 0.25, 0.25});
  const auto& schema = *table.schema();
  ASSERT_EQ(schema.num_fields(), 3);
  // Equals is called with metadata checking on: the result's _id is non-nullable utf8 with no
  // field metadata, and it comes first although it is last in the input.
  EXPECT_TRUE(schema.field(0)->Equals(arrow::field("_id", arrow::utf8(), false), true));
  EXPECT_TRUE(schema.field(1)->Equals(nodes.schema()->GetFieldByName("_label"), true));
  EXPECT_TRUE(schema.field(2)->Equals(arrow::field("pagerank", arrow::float64(), false), true));
  EXPECT_EQ(schema.metadata(), nullptr);
  EXPECT_EQ(table.column("_id"), nodes.column("_id"));
  EXPECT_EQ(table.column("_label"), nodes.column("_label"));
  EXPECT_EQ(table.row_index("c"), 2u);
  const auto& values = static_cast<const arrow::DoubleArray&>(*table.column("pagerank"));
  EXPECT_EQ(values.null_count(), 0);
  EXPECT_EQ(values.Value(1), 0.25);
}

TEST(ResultTable, EmptyNodeTableGivesTheThreeColumnsWithoutRows) {
  const NodeFrame nodes = testing::nodes({});
  const NodeFrame table = u32_result_table(nodes, "component_id", {});
  EXPECT_EQ(table.num_rows(), 0u);
  ASSERT_EQ(table.schema()->num_fields(), 3);
  // Even with no rows, the label column keeps its list-of-strings type.
  EXPECT_EQ(table.schema()->field(1)->type()->ToString(), "list<item: string>");
  EXPECT_TRUE(table.schema()->field(2)->type()->Equals(arrow::uint32()));
}

TEST(ResultTable, NodeRowsOfLocalsFollowsTheEdgeNumbering) {
  const Weftnet graph =
      Weftnet::make(testing::nodes({"a", "lone", "b", "c"}), testing::edges({{"c", "a"}, {"b", "c"}})).expect("valid");
  // Local numbers follow first appearance in the edge list (c, a, b), which maps to node rows 3, 0
  // and 2; lone has no edges and gets no local number.
  EXPECT_EQ(node_rows_of_locals(graph), (std::vector<std::uint32_t>{3, 0, 2}));
}

}  // namespace
}  // namespace quivel::algo
