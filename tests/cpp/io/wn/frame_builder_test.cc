/*
 * Tests how a parsed WN document becomes column plans and Arrow tables. `parsed` runs the parser;
 * `infer_node_columns` and `infer_edge_columns` derive each property column's type and
 * nullability; `to_weftnet` builds the graph or reports its first failure; `build_user_array`
 * fills a single column. The suites render each result or error message as a string and compare it
 * exactly. The date literal helpers are checked separately, as day counts and microsecond counts
 * from the Unix epoch.
 */
#include "io/wn/frame_builder.h"

#include <string>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <gtest/gtest.h>

#include "core/base/result.h"
#include "core/base/type_name.h"
#include "io/wn/column_plan.h"
#include "io/wn/date_literal.h"
#include "io/wn/parser.h"

namespace quivel::io {
namespace {

// Every text passed here is expected to parse; EXPECT_TRUE records a failure together with the
// parser's message instead of stopping the test.
ParsedWnDocument parsed(std::string_view text) {
  Result<ParsedWnDocument> document = parse_wn(text);
  EXPECT_TRUE(document.ok()) << document.error().message();
  return std::move(document).value();
}

/// The node plan as "name:type[?]" entries, or the error's message.
std::string node_plan(std::string_view text) {
  // Gives one "name:type" entry per planned column, marked "?" when nullable; "(a {k: true}) (b)"
  // gives "k:Boolean?" because node b carries no k.
  Result<std::vector<ColumnPlan>> plans = infer_node_columns(parsed(text));
  if (!plans.ok()) return plans.error().message();
  std::string out;
  for (const ColumnPlan& plan : *plans) {
    // The separator goes before every entry but the first, so there is no stray blank, and a
    // document without nodes gives the empty string.
    if (!out.empty()) out += ' ';
    out += plan.name + ":" + type_name(*plan.data_type) + (plan.nullable ? "?" : "");
  }
  return out;
}

/// What reading the text as a graph gives: the error's message, or "ok".
std::string graph_error(std::string_view text) {
  // A single string covers both outcomes, so each assembly row needs only one comparison.
  Result<Weftnet> graph = to_weftnet(parsed(text));
  return graph.ok() ? "ok" : graph.error().message();
}

struct Case {
  std::string name;
  std::string text;
  std::string expected;
};

class Planning : public ::testing::TestWithParam<Case> {};

TEST_P(Planning, PlansNodeColumns) { EXPECT_EQ(node_plan(GetParam().text), GetParam().expected); }

// Integers and floats merge into Float64, and list items merge the same way, with null items
// skipped. A column whose values are all null or all empty lists cannot be typed unless every
// declaration reachable through the labels agrees on one type. Observed values win over a declared
// type, and a label that fails to resolve drops the declarations.
INSTANTIATE_TEST_SUITE_P(
    Io, Planning,
    ::testing::ValuesIn(std::vector<Case>{
        {"NoNodes", "", ""},
        {"FirstAppearanceOrder", "(a {z: 1, b: 2}) (c {a: 1, b: 2})", "b:Int64 z:Int64? a:Int64?"},
        {"AllPresent", "(a {k: \"x\"}) (b {k: \"y\"})", "k:Utf8"},
        {"EmptyPropsMakeNullable", "(a {k: true}) (b)", "k:Boolean?"},
        {"IntAndFloatMerge", "(a {k: 1}) (b {k: 2.5})", "k:Float64"},
        {"Dates", "(a {d: 2024-01-01, t: 2024-01-01T00:00:00})", "d:Date32 t:Timestamp(Microsecond, None)"},
        {"ListMerge", "(a {k: [1, 2.5]}) (b {k: [null, 3]})", "k:List<Float64>"},
        {"ListOfLists", "(a {k: [[1], [2]]})", "k:List<List<Int64>>"},
        {"ListAndScalar", "(a {k: [1, 2.5]}) (b {k: 3})",
         "type inference failed for column k: cannot merge inferred types List<Float64> and Int64"},
        {"ItemTypesNamed", "(a {k: [1, \"x\"]})",
         "type inference failed for column k: cannot merge inferred types Int64 and Utf8"},
        {"EmptyListAnywhere", "(a {k: [1]}) (b {k: []})", "cannot infer type for column: k"},
        {"AllNullList", "(a {k: [null]})", "cannot infer type for column: k"},
        {"Object", "(a {k: {x: 1}})",
         "unsupported operation: object property columns are not supported in SER-004: k"},
        {"ObjectInList", "(a {k: [{x: 1}]})",
         "unsupported operation: object property columns are not supported in SER-004: k"},
        {"NullOnly", "(a {k: null})", "cannot infer type for column: k"},
        {"NullWithDeclaredType", "node P { k: Int }\n(a: P {k: null})", "k:Int64?"},
        {"DeclaredTypeOfUncarriedLabel", "node Q { k: List<String> }\n(a {k: null})", "k:List<Utf8>?"},
        {"ValuesWinOverDeclaration", "node P { k: Float }\n(a: P {k: 1})", "k:Int64"},
        {"DisagreeingDeclarations", "node P { k: Int }\nnode Q { k: Int? }\n(a {k: null})",
         "cannot infer type for column: k"},
        {"InheritedDeclaration", "node P { k: Date }\nnode Q extends P {}\n(a {k: null})", "k:Date32?"},
        {"UnresolvableLabelDropsDeclarations", "node P { k: Int }\nnode Q extends Missing {}\n(a {k: null})",
         "cannot infer type for column: k"},
        {"FirstFailingColumnInPlanOrder", "(a {b: null, c: [1]}) (b {b: [], c: [\"x\"]})",
         "cannot infer type for column: b"},
        {"CaseMatters", "(a {k: 1, K: \"x\"})", "K:Utf8 k:Int64"},
    }),
    [](const auto& info) { return info.param.name; });

// w holds only null, so its type comes from the declared Float? and it is nullable; x carries a
// value on the only edge, so it is not nullable.
TEST(Planning, EdgesUseEdgeSchemas) {
  Result<std::vector<ColumnPlan>> plans =
      infer_edge_columns(parsed("edge R { w: Float? }\n(a) (b)\na -[R]-> b {w: null, x: 1}"));
  ASSERT_TRUE(plans.ok()) << plans.error().message();
  ASSERT_EQ(plans->size(), 2u);
  EXPECT_EQ(type_name(*(*plans)[0].data_type), "Float64");
  EXPECT_TRUE((*plans)[0].nullable);
  EXPECT_FALSE((*plans)[1].nullable);
}

class Assembly : public ::testing::TestWithParam<Case> {};

TEST_P(Assembly, ReportsFirstFailure) { EXPECT_EQ(graph_error(GetParam().text), GetParam().expected); }

// Node checks run before edge checks, and properties are checked in declared field order.
// Undefined labels, undefined edge types, missing required fields and unique violations are left
// to schema validation, which reports every finding in order. A declared default is not filled in,
// and its absence causes no error.
INSTANTIATE_TEST_SUITE_P(
    Io, Assembly,
    ::testing::ValuesIn(std::vector<Case>{
        {"Empty", "", "ok"},
        {"Dangling", "(a)\na -[R]-> b", "dangling edge: a -> b"},
        {"DuplicateId", "(a) (a)", "duplicate node id: a"},
        {"DeclaredMismatch", "node P { age: Int }\n(a: P {age: 1.5})",
         "type mismatch: node a:P: property age does not match declared type Int"},
        {"NullForRequired", "node P { age: Int }\n(a: P {age: null})",
         "type mismatch: node a:P: property age does not match declared type Int"},
        {"NullForOptional", "node P { age: Int? }\n(a: P {age: null})", "ok"},
        {"AnyTakesScalarsAndObjects", "node P { v: Any }\n(a: P {v: \"x\"}) (b: P {v: \"y\"})", "ok"},
        {"AnyRefusesList", "node P { v: Any }\n(a: P {v: [1]})",
         "type mismatch: node a:P: property v does not match declared type Any"},
        {"SecondLabelChecked", "node P { x: Int? }\nnode Q { y: Bool }\n(a: P|Q {x: 1, y: 2})",
         "type mismatch: node a:Q: property y does not match declared type Bool"},
        {"FirstKeyInOrder", "node P { a: Int b: Int }\n(n: P {b: \"x\", a: \"y\"})",
         "type mismatch: node n:P: property a does not match declared type Int"},
        {"UndeclaredLabelLeftToValidation", "node P { age: Int }\n(a: X {age: \"old\"})",
         "schema validation failed with 1 error(s):\n  [ 1] node a uses undefined label X\n"},
        {"LabelResolutionFails", "node P extends Q { }\n(a: P)",
         "schema mismatch: node label Q is not declared in schema"},
        {"EdgeMismatch", "edge R { w: Float }\n(a) (b)\na <-[R]- b {w: 1}",
         "type mismatch: edge b -[R]-> a: property w does not match declared type Float"},
        {"NodeChecksBeforeEdges", "edge R { w: Float }\nnode P { x: Int }\n(a: P {x: true}) (b)\na -[R]-> b {w: 1}",
         "type mismatch: node a:P: property x does not match declared type Int"},
        {"MissingRequiredField", "node P { name: String }\n(a: P)",
         "schema validation failed with 1 error(s):\n  [ 1] node a:P is missing required field name\n"},
        {"BadDate", "(a {d: 2023-02-29})", "parse error: invalid date literal: 2023-02-29"},
        {"BadDateTime", "(a {t: 2024-01-01T24:00:00})", "parse error: invalid datetime literal: 2024-01-01T24:00:00"},
        {"DateTimeWithBadDate", "(a {t: 2024-13-01T00:00:00})", "parse error: invalid date literal: 2024-13-01"},
        {"DurationColumn", "node P { d: Duration? }\n(a: P {d: null})",
         "unsupported operation: SER-004 frame builder does not support column d with type Duration(Microsecond) yet"},
        {"ListOfDates", "(a {d: [2024-01-01]})",
         "unsupported operation: SER-004 frame builder does not support column d with type List<Date32> yet"},
        {"ListOfLists", "(a {d: [[1]]})",
         "unsupported operation: SER-004 frame builder does not support column d with type List<List<Int64>> yet"},
        {"FindingsInOrder",
         "node P { name: String id: Int @unique }\nedge E { w: Float }\n(a: P {id: 1}) (b: P {name: \"x\", id: 1}) "
         "(c: X)\na -[F]-> b\na -[E]-> b",
         "schema validation failed with 5 error(s):\n  [ 1] node a:P is missing required field name\n"
         "  [ 2] node label P violates unique field id=1\n  [ 3] node c uses undefined label X\n"
         "  [ 4] edge a -[F]-> b uses undefined edge type\n  [ 5] edge a -[E]-> b is missing required field w\n"},
        {"DefaultNotFilled", "node P { k: Int @default(3) }\n(a: P) (b: P {k: 1})", "ok"},
    }),
    [](const auto& info) { return info.param.name; });

// Node a lists Person twice and keeps both entries; node b has no labels, so its label list is
// empty. f is present on both nodes, so its column is not null, and a's 2 is stored as 2.0 because
// b's 2.5 makes the column Float64. The one-way in-edge is stored with b as its source, the
// two-way edge gives one row from each end, and the undirected edge gets direction 3: five rows
// from four declarations.
TEST(Assembly, BuildsTables) {
  Result<Weftnet> graph = to_weftnet(parsed(
      "@namespace {x: \"y\"}\n"
      "(a: Person|Person {n: 1, f: 2, d: 1969-12-31, t: 1970-01-01T00:00:01, l: [null, 1], s: \"x\", b: true})\n"
      "(b {f: 2.5})\n"
      "a -[R]-> b\na <-[R]- b\na <-[R]-> b\na --[R]-- b {w: 1}"));
  ASSERT_TRUE(graph.ok()) << graph.error().message();
  EXPECT_EQ(graph->schema(), nullptr);  // a namespace map alone attaches no schema
  const arrow::RecordBatch& nodes = *graph->nodes().batch();
  EXPECT_EQ(nodes.schema()->ToString(),
            "_id: string not null\n_label: list<item: string> not null\nb: bool\nd: date32[day]\nf: double not null\n"
            "l: list<item: int64>\nn: int64\ns: string\nt: timestamp[us]");
  EXPECT_EQ(nodes.GetColumnByName("_label")->ToString(), "[\n  [\n    \"Person\",\n    \"Person\"\n  ],\n  []\n]");
  // 1969-12-31 is one day before the epoch.
  EXPECT_EQ(static_cast<const arrow::Date32Array&>(*nodes.GetColumnByName("d")).Value(0), -1);
  // 1970-01-01T00:00:01 is one second, or 1,000,000 microseconds, after the epoch.
  EXPECT_EQ(static_cast<const arrow::TimestampArray&>(*nodes.GetColumnByName("t")).Value(0), 1'000'000);
  EXPECT_EQ(static_cast<const arrow::DoubleArray&>(*nodes.GetColumnByName("f")).Value(0), 2.0);
  // Node b has no l, so its entry is null, while a's null item stays inside its list.
  EXPECT_EQ(nodes.GetColumnByName("l")->ToString(), "[\n  [\n    null,\n    1\n  ],\n  null\n]");
  const arrow::RecordBatch& edges = *graph->edges().batch();
  EXPECT_EQ(edges.schema()->ToString(),
            "_src: string not null\n_dst: string not null\n_type: string not null\n_direction: int8 not null\nw: int64");
  EXPECT_EQ(edges.GetColumnByName("_direction")->ToString(), "[\n  0,\n  1,\n  0,\n  1,\n  3\n]");
  EXPECT_EQ(edges.GetColumnByName("_src")->ToString(), "[\n  \"a\",\n  \"b\",\n  \"a\",\n  \"b\",\n  \"a\"\n]");
}

TEST(Assembly, LongInheritanceChainsAreBounded) {
  // Every label resolves through all its parents: 2000 chained labels of one field each cost
  // 2000 * 2001 (labels and fields), past the bound, and are refused before any resolution.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "node A" + std::to_string(i) + " extends A" + std::to_string(i + 1) + " { f: Int? }\n";
  // A2000 closes the chain so that every parent is declared; the refusal comes from the total
  // bound alone.
  text += "node A2000 {}\n(x: A0)";
  EXPECT_EQ(graph_error(text), "parse error: the declared labels inherit more than 1000000 parent labels and fields in total");
  // A short chain under many labels stays well inside.
  std::string wide = "node Root { f: Int? }\n";
  for (int i = 0; i < 2000; ++i) wide += "node B" + std::to_string(i) + " extends Root {}\n";
  EXPECT_EQ(graph_error(wide + "(x: B7)"), "ok");
}

TEST(Assembly, ManyUndeclaredLabelsOnOneNodeAreRejectedInLinearTime) {
  // A guard against quadratic work, not a timing: one node listing 200,000 undeclared labels
  // twice each took minutes while each label was compared with every label before it in its
  // row, and takes well under a second since. Each label is still reported once.
  constexpr int kDistinct = 200'000;
  std::string labels;
  for (int round = 0; round < 2; ++round) {
    for (int label = 0; label < kDistinct; ++label) labels += "|L" + std::to_string(label);
  }
  // substr(1) drops the leading bar, so the labels read "L0|L1|...".
  const std::string message = graph_error("node P {}\n(x: " + labels.substr(1) + ")");
  EXPECT_TRUE(message.starts_with("schema validation failed with 200000 error(s):\n  [ 1] node x uses undefined label "
                                  "L0\n  [ 2] node x uses undefined label L1\n"))
      << message.substr(0, 200);
  // Only the first ten findings are listed, followed by a count of the rest: 200,000 distinct
  // labels minus 10 gives 199990, even though each label was given twice.
  EXPECT_TRUE(message.ends_with("  [10] node x uses undefined label L9\n  ... and 199990 more")) << message;
}

// A declared edge schema alone is enough to attach a schema. The edge table then has only its four
// fixed columns, _src, _dst, _type and _direction, and no rows.
TEST(Assembly, AttachesDeclaredSchema) {
  Result<Weftnet> graph = to_weftnet(parsed("edge R {}\n(a)"));
  ASSERT_TRUE(graph.ok()) << graph.error().message();
  ASSERT_NE(graph->schema(), nullptr);
  EXPECT_NE(graph->schema()->edge_schema("R"), nullptr);
  EXPECT_EQ(graph->edge_count(), 0u);
  EXPECT_EQ(graph->edges().batch()->num_columns(), 4);
}

TEST(Assembly, ColumnBuildRefusesValuesOfAnotherKind) {
  const ParsedWnDocument document = parsed("(a {k: 1}) (b {k: \"x\"})");
  // The column is built from all the given nodes, and the first value that does not fit is
  // reported in its debug form.
  Result<std::shared_ptr<arrow::Array>> built = build_user_array("k", arrow::int64(), document.nodes);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().message(), "type mismatch: column k expected Int64, got String(\"x\")");
  built = build_user_array("k", arrow::list(arrow::utf8()), document.nodes);
  // For the list-typed column the first node's Int(1) is already the first mismatch.
  EXPECT_EQ(built.error().message(), "type mismatch: column k expected List<Utf8>, got Int(1)");
  // A null-typed column accepts values of any kind and gives one null per node.
  built = build_user_array("k", arrow::null(), document.nodes);
  ASSERT_TRUE(built.ok());
  EXPECT_EQ((*built)->null_count(), 2);
}

struct DateCase {
  std::string text;
  std::string expected;  // days or micros, or the message
};

// Counts days from 1970-01-01: 2000-03-01 is 30 years, or 10957 days, plus 31 + 29 days, which
// gives 11017. 1900-02-29 is refused because century years are leap years only when divisible by
// 400, which is why 2000-02-29 is accepted.
TEST(DateLiterals, DatesAgainstTheCalendar) {
  const auto days = [](std::string_view text) {
    Result<DateParts> parts = parse_date_parts(text);
    return parts.ok() ? std::to_string(days_from_civil(parts->year, parts->month, parts->day)) : parts.error().message();
  };
  // A sign is accepted inside a field: "2024-+1-01" reads month 1 and gives 19723, the same as
  // 2024-01-01. Years such as "-001" and "+999" are signed four-character fields.
  for (const auto& [text, expected] : std::vector<DateCase>{
           {"1970-01-01", "0"},
           {"1969-12-31", "-1"},
           {"2000-03-01", "11017"},
           {"2024-02-29", "19782"},
           {"2000-02-29", "11016"},
           {"0000-03-01", "-719468"},
           {"-001-01-01", "-719893"},
           {"+999-01-01", "-354650"},
           {"2023-02-29", "parse error: invalid date literal: 2023-02-29"},
           {"1900-02-29", "parse error: invalid date literal: 1900-02-29"},
           {"2024-04-31", "parse error: invalid date literal: 2024-04-31"},
           {"2024-00-10", "parse error: invalid date literal: 2024-00-10"},
           {"2024-+1-01", "19723"},
           {"2024-1a-01", "parse error: invalid date/datetime literal: 2024-1a-01"},
           {"2024/01/01", "parse error: invalid date literal: 2024/01/01"},
           {"20x4-01-01", "parse error: invalid date literal: 20x4-01-01"},
           {"2024-01-1", "parse error: invalid date literal: 2024-01-1"},
       }) {
    EXPECT_EQ(days(text), expected) << text;
  }
}

// "2024-01-01T+1:+2:+3" is 19723 days times 86400 seconds plus 3723 seconds, which is 1704070923
// seconds, stored in microseconds. Hour 24 and minute 60 are refused, the T separator and the
// seconds are required, and a bad date part is reported as a date error.
TEST(DateLiterals, DateTimes) {
  const auto micros = [](std::string_view text) {
    Result<std::int64_t> value = parse_datetime_micros(text);
    return value.ok() ? std::to_string(*value) : value.error().message();
  };
  for (const auto& [text, expected] : std::vector<DateCase>{
           {"1970-01-01T00:00:01", "1000000"},
           {"1969-12-31T23:59:59", "-1000000"},
           {"2024-01-01T+1:+2:+3", "1704070923000000"},
           {"2024-01-01T24:00:00", "parse error: invalid datetime literal: 2024-01-01T24:00:00"},
           {"2024-01-01T23:60:00", "parse error: invalid datetime literal: 2024-01-01T23:60:00"},
           {"2024-13-01T00:00:00", "parse error: invalid date literal: 2024-13-01"},
           {"2024-01-01 00:00:00", "parse error: invalid datetime literal: 2024-01-01 00:00:00"},
           {"2024-01-01T0a:00:00", "parse error: invalid date/datetime literal: 2024-01-01T0a:00:00"},
           {"2024-01-01T00:00", "parse error: invalid datetime literal: 2024-01-01T00:00"},
       }) {
    EXPECT_EQ(micros(text), expected) << text;
  }
}

}  // namespace
}  // namespace quivel::io
