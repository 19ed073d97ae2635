/*
 * Exercises validate_graph and Weftnet::new_with_schema against a small Person/Employee/KNOWS
 * schema. Helpers build node and edge frames from JSON text through the testing column builders.
 * Each case builds a Weftnet, runs validation and compares the finding messages in order. The
 * tables cover undefined labels and edge types, required and unique fields, column type
 * mismatches, inheritance and circular label schemas. The constructor tests check when findings
 * become a SchemaValidation error and that dangling edges are refused first.
 */
#include "core/graph/graph_validation.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <arrow/array/array_base.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/table/frame_batches.h"
#include "core/base/result.h"
#include "core/schema/schema.h"
#include "core/graph/weftnet.h"

namespace quivel {
namespace {

using testing::Column;
using testing::json;
using testing::labels;
using testing::texts;
using Kind = WNType::Kind;
using Messages = std::vector<std::string>;

// The third member is left empty, so the field has no default; unique is false unless asked for,
// and the last flag is false for every field built here.
FieldDef field(std::string name, WNType type, bool unique = false) {
  return FieldDef{std::move(name), std::move(type), {}, unique, false};
}

// Person: name required, email optional and unique, age with a default. Employee extends Person
// with salary. KNOWS: since required, weight optional and unique.
Schema people() {
  Schema schema;
  schema.node_schemas["Person"] = NodeSchema{"Person",
                                             {field("name", WNType(Kind::String)),
                                              field("email", WNType::optional(WNType(Kind::String)), true),
                                              FieldDef{"age", WNType(Kind::Int), std::int64_t{0}, false, false}},
                                             {}};
  schema.node_schemas["Employee"] =
      NodeSchema{"Employee", {field("salary", WNType::optional(WNType(Kind::Float)))}, "Person"};
  schema.edge_schemas["KNOWS"] = EdgeSchema{
      "KNOWS", {field("since", WNType(Kind::Int)), field("weight", WNType::optional(WNType(Kind::Float)), true)}};
  return schema;
}

// With no node schemas, labels are not examined, so a Ghost label raises nothing.
Schema edge_types_only() {
  Schema schema = people();
  schema.node_schemas.clear();
  return schema;
}

// With no edge schemas, edge types are not examined, so an undeclared type raises nothing.
Schema labels_only() {
  Schema schema = people();
  schema.edge_schemas.clear();
  return schema;
}

// Nodes: `_id`, `_label` and the user columns given.
NodeFrame nodes(const std::string& ids, const std::string& label_lists, std::vector<Column> user = {}) {
  // The reserved columns come first, then the user columns in the given order.
  std::vector<Column> columns{{"_id", texts(ids)}, {"_label", labels(label_lists)}};
  for (Column& column : user) columns.push_back(std::move(column));
  return NodeFrame::from_record_batch(testing::batch(std::move(columns))).expect("test nodes are valid");
}

// Edges with direction 0 and the user columns given.
EdgeFrame edges(const std::string& src, const std::string& dst, const std::string& types, std::vector<Column> user = {}) {
  std::string directions = "[";
  // One code 0 per source id: three sources give "[0, 0, 0]" and none give "[]", so the direction
  // column matches the row count.
  for (std::int64_t row = 0; row < json(arrow::utf8(), src)->length(); ++row) directions += row ? ", 0" : "0";
  std::vector<Column> columns{{"_src", texts(src)}, {"_dst", texts(dst)}, {"_type", texts(types)},
                              {"_direction", testing::codes(directions + "]")}};
  for (Column& column : user) columns.push_back(std::move(column));
  return EdgeFrame::from_record_batch(testing::batch(std::move(columns))).expect("test edges are valid");
}

EdgeFrame no_edges() { return edges("[]", "[]", "[]"); }

// Comparing message text keeps failure output readable.
Messages messages(const std::vector<SchemaValidationError>& findings) {
  Messages out;
  for (const auto& finding : findings) out.push_back(finding.message());
  return out;
}

// A well-formed Person row set that the other cases vary.
std::vector<Column> person_columns(const std::string& names, const std::string& emails) {
  return {{"name", texts(names)}, {"email", texts(emails)}};
}

struct FindingCase {
  std::string name;
  Schema schema;
  NodeFrame nodes;
  EdgeFrame edges;
  Messages findings;
};

// UndefinedLabelBesideDeclaredOne checks node a against Person and also reports Ghost. In
// RequiredColumnAbsent, the absent name column counts as missing for each Person row, while b,
// with no labels, is not checked. InheritedFieldsCheckedUnderChild shows Employee inheriting
// Person's required name, reported under the child label. NullInRequiredField shows that nulls in
// the optional unique email raise nothing.
std::vector<FindingCase> finding_cases() {
  // Two named Person nodes with distinct emails, which raise no finding on their own.
  const auto two_people = [] {
    return nodes(R"(["a", "b"])", R"([["Person"], ["Person"]])", person_columns(R"(["Ann", "Bo"])", R"(["a@x", "b@x"])"));
  };
  // ColumnOfOtherTypeEveryRow gives one type finding per labelled row, even a null value, and none
  // for unlabelled b. A mismatched required column gets only the type finding. Unique repeats
  // count from the second occurrence and skip nulls, so x1 at a, c and e gives two. Each label
  // keeps its own seen values: z on both1 and both2, which carry both labels, repeats once under
  // Employee and once under Person. A label listed twice is checked once, and floats compare by
  // displayed text.
  return {
      {"CleanGraph", people(), two_people(),
       edges(R"(["a"])", R"(["b"])", R"(["KNOWS"])", {{"since", json(arrow::int64(), "[2020]")}}), {}},
      {"EdgeTypesOnlyLeaveLabelsUnexamined", edge_types_only(), nodes(R"(["a"])", R"([["Ghost"]])"), no_edges(), {}},
      {"LabelsOnlyLeaveEdgeTypesUnexamined", labels_only(), two_people(), edges(R"(["a"])", R"(["b"])", R"(["LIKES"])"),
       {}},
      {"UndefinedLabelBesideDeclaredOne", people(),
       nodes(R"(["a"])", R"([["Person", "Ghost"]])", person_columns(R"([null])", R"(["a@x"])")), no_edges(),
       {"node a:Person is missing required field name", "node a uses undefined label Ghost"}},
      {"RequiredColumnAbsent", people(), nodes(R"(["a", "b", "c"])", R"([["Person"], [], ["Person"]])"), no_edges(),
       {"node a:Person is missing required field name", "node c:Person is missing required field name"}},
      {"InheritedFieldsCheckedUnderChild", people(), nodes(R"(["e"])", R"([["Employee"]])"), no_edges(),
       {"node e:Employee is missing required field name"}},
      {"NullInRequiredField", people(),
       nodes(R"(["a", "b"])", R"([["Person"], ["Person"]])", person_columns(R"(["Ann", null])", R"([null, null])")),
       no_edges(), {"node b:Person is missing required field name"}},
      {"ColumnOfOtherTypeEveryRow", people(),
       nodes(R"(["a", "b", "c"])", R"([["Person"], [], ["Person"]])",
             {{"name", texts(R"(["A", "B", "C"])")}, {"age", json(arrow::int32(), "[1, 2, null]")}}),
       no_edges(),
       {"node label Person field age expected Int64, got Int32", "node label Person field age expected Int64, got Int32"}},
      {"MismatchedRequiredColumnSkipsNullCheck", people(),
       nodes(R"(["a"])", R"([["Person"]])", {{"name", json(arrow::large_utf8(), "[null]")}}), no_edges(),
       {"node label Person field name expected Utf8, got LargeUtf8"}},
      {"UniqueRepeatsAfterFirst", people(),
       nodes(R"(["a", "b", "c", "d", "e"])", R"([["Person"], ["Person"], ["Person"], ["Person"], ["Person"]])",
             person_columns(R"(["A", "B", "C", "D", "E"])", R"(["x1", null, "x1", null, "x1"])")),
       no_edges(),
       {"node label Person violates unique field email=x1", "node label Person violates unique field email=x1"}},
      {"UniqueSetsArePerLabel", people(),
       nodes(R"(["p", "e", "both1", "both2"])",
             R"([["Person"], ["Employee"], ["Person", "Employee"], ["Employee", "Person"]])",
             person_columns(R"(["P", "E", "B1", "B2"])", R"(["x", "y", "z", "z"])")),
       no_edges(),
       {"node label Employee violates unique field email=z", "node label Person violates unique field email=z"}},
      {"RepeatedLabelCheckedOnce", people(),
       nodes(R"(["a"])", R"([["Person", "Ghost", "Person", "Ghost"]])", {{"email", texts(R"(["x"])")}}), no_edges(),
       {"node a:Person is missing required field name", "node a uses undefined label Ghost"}},
      {"UndefinedEdgeType", people(), two_people(),
       edges(R"(["a", "b"])", R"(["b", "a"])", R"(["KNOWS", "LIKES"])", {{"since", json(arrow::int64(), "[1, 2]")}}),
       {"edge b -[LIKES]-> a uses undefined edge type"}},
      {"RequiredEdgeField", people(), two_people(),
       edges(R"(["a", "b"])", R"(["b", "a"])", R"(["KNOWS", "KNOWS"])", {{"since", json(arrow::int64(), "[null, 2]")}}),
       {"edge a -[KNOWS]-> b is missing required field since"}},
      {"EdgeFieldOfOtherType", people(), two_people(),
       edges(R"(["a", "b"])", R"(["b", "a"])", R"(["KNOWS", "KNOWS"])", {{"since", texts(R"(["1", "2"])")}}),
       {"edge type KNOWS field since expected Int64, got Utf8", "edge type KNOWS field since expected Int64, got Utf8"}},
      {"UniqueEdgeFloatsByDisplay", people(), two_people(),
       edges(R"(["a", "b", "a"])", R"(["b", "a", "a"])", R"(["KNOWS", "KNOWS", "KNOWS"])",
             {{"since", json(arrow::int64(), "[1, 2, 3]")}, {"weight", json(arrow::float64(), "[2.5, 0.5, 2.5]")}}),
       {"edge type KNOWS violates unique field weight=2.5"}},
      {"NodeFindingsBeforeEdgeFindings", people(), nodes(R"(["a", "b"])", R"([["Ghost"], ["Person"]])"),
       edges(R"(["a"])", R"(["b"])", R"(["LIKES"])"),
       {"node a uses undefined label Ghost", "node b:Person is missing required field name",
        "edge a -[LIKES]-> b uses undefined edge type"}},
  };
}

class GraphValidationFindings : public ::testing::TestWithParam<FindingCase> {};

TEST_P(GraphValidationFindings, ListsFindingsInRowOrder) {
  const auto& c = GetParam();
  // expect only guards against Weftnet::make refusing the frames; schema findings come from
  // validate_graph alone.
  const Weftnet graph =
      Weftnet::make(c.nodes, c.edges, std::make_shared<const Schema>(c.schema)).expect("test graph is valid");
  EXPECT_EQ(messages(validate_graph(graph)), c.findings);
}

INSTANTIATE_TEST_SUITE_P(Core, GraphValidationFindings, ::testing::ValuesIn(finding_cases()),
                         [](const auto& info) { return info.param.name; });

struct ColumnTypeCase {
  std::string name;
  WNType declared;
  std::shared_ptr<arrow::Array> column;
  std::string finding;  // empty when the column fits
};

// Each case puts one column f on an edge of type T and compares full Arrow types through
// type_name. A list needs a nullable item field named "item", and DateTime means a zoneless
// microsecond timestamp. In the last case the null column matches the expected Null type, so its
// null value is reported as a missing required field instead.
std::vector<ColumnTypeCase> column_type_cases() {
  using arrow::field;
  return {
      {"ListOfText", WNType::list(WNType(Kind::String)), labels(R"([["x"]])"), ""},
      {"ListItemFieldNamedOtherwise", WNType::list(WNType(Kind::String)),
       json(arrow::list(field("element", arrow::utf8())), R"([["x"]])"),
       R"(edge type T field f expected List<Utf8>, got List<Field { name: "element", data_type: Utf8, nullable: true }>)"},
      {"ListItemNotNullable", WNType::list(WNType(Kind::String)),
       json(arrow::list(field("item", arrow::utf8(), false)), R"([["x"]])"),
       R"(edge type T field f expected List<Utf8>, got List<Field { name: "item", data_type: Utf8, nullable: false }>)"},
      {"OptionalDateTime", WNType::optional(WNType(Kind::DateTime)),
       json(arrow::timestamp(arrow::TimeUnit::MICRO), "[0]"), ""},
      {"DateTimeWithZone", WNType(Kind::DateTime), json(arrow::timestamp(arrow::TimeUnit::MICRO, "UTC"), "[0]"),
       "edge type T field f expected Timestamp(Microsecond, None), got Timestamp(Microsecond, Some(\"UTC\"))"},
      {"AnyIsText", WNType(Kind::Any), texts(R"(["x"])"), ""},
      // Edge field types are taken as declared: one without an Arrow type expects Null.
      {"UnsupportedTypeExpectsNull", WNType::list(WNType::optional(WNType(Kind::Int))),
       json(arrow::int64(), "[1]"), "edge type T field f expected Null, got Int64"},
      {"UnsupportedTypeOverNullColumn", WNType::list(WNType::optional(WNType(Kind::Int))),
       json(arrow::null(), "[null]"), "edge a -[T]-> a is missing required field f"},
  };
}

class GraphValidationColumnType : public ::testing::TestWithParam<ColumnTypeCase> {};

TEST_P(GraphValidationColumnType, ComparesFullArrowTypes) {
  const auto& c = GetParam();
  auto schema = std::make_shared<Schema>();
  // Node a has no labels, so only the edge row is checked against T.
  schema->edge_schemas["T"] = EdgeSchema{"T", {field("f", c.declared)}};
  const Weftnet graph =
      Weftnet::make(nodes(R"(["a"])", "[[]]"), edges(R"(["a"])", R"(["a"])", R"(["T"])", {{"f", c.column}}), schema)
          .expect("test graph is valid");
  EXPECT_EQ(messages(validate_graph(graph)), c.finding.empty() ? Messages{} : Messages{c.finding});
}

INSTANTIATE_TEST_SUITE_P(Core, GraphValidationColumnType, ::testing::ValuesIn(column_type_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(GraphValidation, UniqueValuesCompareByDisplayText) {
  auto schema = std::make_shared<Schema>();
  schema->edge_schemas["T"] = EdgeSchema{"T",
                                         {field("n", WNType(Kind::Int), true), field("d", WNType(Kind::Date), true),
                                          field("on", WNType(Kind::Bool), true)}};
  const Weftnet graph =
      Weftnet::make(nodes(R"(["a"])", "[[]]"),
                    edges(R"(["a", "a", "a"])", R"(["a", "a", "a"])", R"(["T", "T", "T"])",
                          {{"n", json(arrow::int64(), "[7, -7, 7]")},
                           {"d", json(arrow::date32(), "[19000, 19000, 0]")},
                           {"on", json(arrow::boolean(), "[true, false, true]")}}),
                    schema)
          .expect("test graph is valid");
  // d repeats 19000 at row 1, while n repeats 7 and on repeats true at row 2 (-7 differs). So
  // findings follow row order, then declared field order, putting d before n and on. The date
  // prints as 2022-01-08 and the flag as true.
  EXPECT_EQ(messages(validate_graph(graph)),
            (Messages{"edge type T violates unique field d=2022-01-08", "edge type T violates unique field n=7",
                      "edge type T violates unique field on=true"}));
}

// A and B inherit from each other, so neither resolves. Each gets one finding shaped as a field
// type mismatch on <schema> with the cycle text. Nodes using them are then reported for undefined
// labels, in listed order; n2 is a named Person and raises nothing.
TEST(GraphValidation, UnresolvableLabelsAreFindingsAndUndeclared) {
  Schema schema = people();
  schema.node_schemas["A"] = NodeSchema{"A", {}, "B"};
  schema.node_schemas["B"] = NodeSchema{"B", {}, "A"};
  const Weftnet graph = Weftnet::make(nodes(R"(["n1", "n2", "n3"])", R"([["A"], ["Person"], ["B", "A"]])",
                                            {{"name", texts(R"(["x", "y", "z"])")}}),
                                      no_edges(), std::make_shared<const Schema>(std::move(schema)))
                            .expect("test graph is valid");
  Messages found = messages(validate_graph(graph));
  ASSERT_EQ(found.size(), 5u);
  // Label resolution findings come first, in the schema map's unspecified order.
  std::sort(found.begin(), found.begin() + 2);
  EXPECT_EQ(found, (Messages{"node label A field <schema> expected resolved schema, got circular inheritance "
                             "detected: A -> B -> A",
                             "node label B field <schema> expected resolved schema, got circular inheritance "
                             "detected: B -> A -> B",
                             "node n1 uses undefined label A", "node n3 uses undefined label B",
                             "node n3 uses undefined label A"}));
}

// With no schema there is nothing to check against, so even an undeclared label yields no finding.
TEST(GraphValidation, NoSchemaNoFindings) {
  const Weftnet graph = Weftnet::make(nodes(R"(["a"])", R"([["Ghost"]])"), no_edges()).expect("test graph is valid");
  EXPECT_TRUE(validate_graph(graph).empty());
}

struct ConstructorCase {
  std::string name;
  std::shared_ptr<const Schema> schema;
  bool validate;
  EdgeFrame edges;
  std::string error;  // empty when the graph is built
};

// Cases for new_with_schema over two named Person nodes. Findings become a SchemaValidation error
// only when validate is true and a schema is given. A dangling edge is refused even unvalidated
// and ahead of any finding, so DanglingBeforeFindings reports ghost -> a although row 0's type is
// undeclared.
std::vector<ConstructorCase> constructor_cases() {
  const auto schema = std::make_shared<const Schema>(people());
  const auto ok_edge = [] {
    return edges(R"(["a"])", R"(["b"])", R"(["KNOWS"])", {{"since", json(arrow::int64(), "[1]")}});
  };
  // Row 0 uses the undeclared type LIKES, and row 1 is a KNOWS edge without since, giving two
  // findings.
  const auto bad_edges = [] { return edges(R"(["a", "b"])", R"(["b", "a"])", R"(["LIKES", "KNOWS"])"); };
  return {
      {"ValidatedClean", schema, true, ok_edge(), ""},
      {"ValidatedWithFindings", schema, true, bad_edges(),
       "schema validation failed with 2 error(s):\n"
       "  [ 1] edge a -[LIKES]-> b uses undefined edge type\n"
       "  [ 2] edge b -[KNOWS]-> a is missing required field since\n"},
      {"UnvalidatedKeepsFindings", schema, false, bad_edges(), ""},
      {"NoSchemaNoCheck", nullptr, true, bad_edges(), ""},
      {"DanglingEvenUnvalidated", schema, false, edges(R"(["a"])", R"(["ghost"])", R"(["KNOWS"])"),
       "dangling edge: a -> ghost"},
      {"DanglingBeforeFindings", schema, true, edges(R"(["a", "ghost"])", R"(["b", "a"])", R"(["LIKES", "LIKES"])"),
       "dangling edge: ghost -> a"},
  };
}

class SchemaConstructor : public ::testing::TestWithParam<ConstructorCase> {};

TEST_P(SchemaConstructor, AttachesOrRefuses) {
  const auto& c = GetParam();
  const auto graph = Weftnet::new_with_schema(
      nodes(R"(["a", "b"])", R"([["Person"], ["Person"]])", {{"name", texts(R"(["A", "B"])")}}), c.edges, c.schema,
      c.validate);
  if (!c.error.empty()) {
    ASSERT_FALSE(graph.ok());
    EXPECT_EQ(graph.error().message(), c.error);
    return;
  }
  ASSERT_TRUE(graph.ok()) << graph.error().message();
  // On success the graph holds the exact schema pointer it was given, null included, and keeps
  // every edge row.
  EXPECT_EQ(graph->schema(), c.schema);
  EXPECT_EQ(graph->edge_count(), c.edges.num_rows());
}

INSTANTIATE_TEST_SUITE_P(Core, SchemaConstructor, ::testing::ValuesIn(constructor_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SchemaConstructor, ErrorKeepsEveryFindingAndListsTen) {
  // Twelve Person nodes whose age column has the wrong type: one finding per row.
  std::string ids = "[", label_lists = "[", names = "[", ages = "[";
  for (int row = 0; row < 12; ++row) {
    const std::string sep = row ? ", " : "";
    ids += sep + "\"n" + std::to_string(row) + "\"";
    label_lists += sep + "[\"Person\"]";
    names += sep + "\"x\"";
    ages += sep + std::to_string(row);
  }
  const auto graph = Weftnet::new_with_schema(
      nodes(ids + "]", label_lists + "]", {{"name", texts(names + "]")}, {"age", json(arrow::int32(), ages + "]")}}),
      no_edges(), std::make_shared<const Schema>(people()), true);
  ASSERT_FALSE(graph.ok());
  const auto* error = graph.error().get_if<WNError::SchemaValidation>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->errors.size(), 12u);
  std::string expected = "schema validation failed with 12 error(s):\n";
  for (int line = 1; line <= 10; ++line) {
    expected += (line < 10 ? "  [ " : "  [") + std::to_string(line) +
                "] node label Person field age expected Int64, got Int32\n";
  }
  expected += "  ... and 2 more";
  EXPECT_EQ(graph.error().message(), expected);
}

}  // namespace
}  // namespace quivel
