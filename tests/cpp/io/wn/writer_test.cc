/*
 * Checks serialise_graph, which writes a Weftnet's node and edge Arrow batches as .wn text.
 * Helpers build batches with the reserved columns _id and _label, or _src, _dst, _type and
 * _direction, followed by user columns. The graph is wrapped without validation, so malformed
 * input reaches the writer. Tests compare the text or the error message: a golden rendering, empty
 * cases, a table of refusals with their messages, and a parse-then-write round trip that must
 * reproduce the text byte for byte.
 */
#include "io/wn/writer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/result.h"
#include "core/table/frame_batches.h"
#include "io/wn/frame_builder.h"
#include "io/wn/parser.h"

namespace quivel::io {
namespace {

using testing::batch;
using testing::codes;
using testing::Column;
using testing::json;
using testing::labels;
using testing::texts;

/// A graph of the batches as they are, unchecked, so the writer meets what it must refuse.
Weftnet graph_of(std::shared_ptr<arrow::RecordBatch> nodes, std::shared_ptr<arrow::RecordBatch> edges) {
  // make_unchecked and from_valid_batch skip validation, which lets the refusal cases feed the
  // writer missing columns, bad ids and out-of-range directions.
  return Weftnet::make_unchecked(NodeFrame::from_valid_batch(std::move(nodes)), EdgeFrame::from_valid_batch(std::move(edges)));
}

// The defaults give two nodes, a and b, with empty label lists. User columns come after the
// reserved ones, and they must have one entry per id.
std::shared_ptr<arrow::RecordBatch> nodes_with(std::vector<Column> user, const std::string& ids = "[\"a\", \"b\"]",
                                               const std::string& label_lists = "[[], []]") {
  std::vector<Column> columns = {{"_id", texts(ids)}, {"_label", labels(label_lists)}};
  for (Column& column : user) columns.push_back(std::move(column));
  return batch(std::move(columns));
}

// The defaults give a single edge a to b of type R with direction code 0. Every argument must have
// the same length.
std::shared_ptr<arrow::RecordBatch> edges_with(std::vector<Column> user, const std::string& sources = "[\"a\"]",
                                               const std::string& targets = "[\"b\"]", const std::string& types = "[\"R\"]",
                                               std::shared_ptr<arrow::Array> directions = codes("[0]")) {
  std::vector<Column> columns = {
      {"_src", texts(sources)}, {"_dst", texts(targets)}, {"_type", texts(types)}, {"_direction", std::move(directions)}};
  for (Column& column : user) columns.push_back(std::move(column));
  return batch(std::move(columns));
}

// An edge batch with zero rows but all four reserved columns.
std::shared_ptr<arrow::RecordBatch> no_edges() {
  return edges_with({}, "[]", "[]", "[]", codes("[]"));
}

// Returns the text, or the error message on failure, so each case compares one string.
std::string written(const Weftnet& graph) {
  Result<std::string> text = serialise_graph(graph);
  return text.ok() ? *text : text.error().message();
}

TEST(SerialiseGraph, GoldenText) {
  const Weftnet graph = graph_of(
      nodes_with({{"b", json(arrow::boolean(), "[true, false, null]")},
                  {"i8", json(arrow::int8(), "[-8, null, 1]")},
                  {"i16", json(arrow::int16(), "[16, null, null]")},
                  {"i32", json(arrow::int32(), "[-32, null, null]")},
                  {"i64", json(arrow::int64(), "[-9223372036854775808, null, null]")},
                  {"f32", json(arrow::float32(), "[0.1, null, null]")},
                  {"f64", json(arrow::float64(), "[2.0, 2.5, -0.0]")},
                  {"big", json(arrow::float64(), "[1e20, 1e-7, null]")},
                  {"s", json(arrow::utf8(), R"(["a\\\"b", "line\nbreak\r\ttab\u0001\u001f", null])")},
                  {"l", json(arrow::list(arrow::utf8()), R"([["x", null, "y\"z"], [], null])")}},
                 "[\"a\", \"b\", \"c\"]", "[[\"Person\", \"Employee\"], [\"Person\"], []]"),
      edges_with({{"w", json(arrow::float64(), "[0.5, null, 3, null]")}}, "[\"a\", \"b\", \"a\", \"a\"]",
                 "[\"b\", \"a\", \"c\", \"b\"]", "[\"KNOWS\", \"KNOWS\", \"LIKES\", \"LINK\"]", codes("[0, 1, 2, 3]")));
  EXPECT_EQ(written(graph),
            "(a: Person|Employee { b: true, i8: -8, i16: 16, i32: -32, i64: -9223372036854775808, "
            "f32: 0.10000000149011612, f64: 2.0, big: 100000000000000000000.0, s: \"a\\\\\\\"b\", "
            "l: [\"x\", null, \"y\\\"z\"] })\n"
            "(b: Person { b: false, f64: 2.5, big: 0.0000001, s: \"line\\nbreak\\r\\ttab\\u0001\\u001f\", l: [] })\n"
            "(c { i8: 1, f64: -0.0 })\n"
            "\n"
            "a -[KNOWS]-> b { w: 0.5 }\n"
            "a <-[KNOWS]- b\n"
            "a <-[LIKES]-> c { w: 3.0 }\n"
            "a --[LINK]-- b\n");
}

TEST(SerialiseGraph, EmptyAndEdgeless) {
  // A graph with no nodes gives empty text. Nodes whose only column is all null get no braces, and
  // the blank separator line is still written when there are no edges.
  EXPECT_EQ(written(graph_of(nodes_with({}, "[]", "[]"), no_edges())), "");
  EXPECT_EQ(written(graph_of(nodes_with({{"k", json(arrow::int64(), "[null, null]")}}), no_edges())), "(a)\n(b)\n\n");
}

TEST(SerialiseGraph, NullLabelItemsAreLeftOut) {
  // Null items inside a label list are dropped, and the other labels keep their order.
  EXPECT_EQ(written(graph_of(nodes_with({}, "[\"a\"]", "[[null, \"A\", null, \"B\"]]"), no_edges())), "(a: A|B)\n\n");
}

// name becomes the test suffix, and message is the exact error serialise_graph must return for
// graph.
struct RefusalCase {
  std::string name;
  Weftnet graph;
  std::string message;
};

std::vector<RefusalCase> refusal_cases() {
  // one_node builds a single node a with no labels, no edges and the given user columns.
  // edge_directions keeps nodes a and b and one edge a to b of type R, and varies only the
  // direction array.
  const auto one_node = [](std::vector<Column> user) { return graph_of(nodes_with(std::move(user), "[\"a\"]", "[[]]"), no_edges()); };
  const auto edge_directions = [](std::shared_ptr<arrow::Array> directions) {
    return graph_of(nodes_with({}), edges_with({}, "[\"a\"]", "[\"b\"]", "[\"R\"]", std::move(directions)));
  };
  // Covers unsupported column types, non-finite floats named by column and row, and names that are
  // not identifiers, including an empty id and one starting with _. A _label column that is
  // missing or is not a list of text both report "column not found". Directions are checked by
  // value, so a 64-bit 256 is refused rather than cut to a byte, while a 16-bit direction column
  // is refused by type.
  return {
      {"Date32Value", one_node({{"d", json(arrow::date32(), "[1]")}}),
       "type mismatch: unsupported column type for .wn serialisation: Date32"},
      {"IntegerList", one_node({{"l", json(arrow::list(arrow::int64()), "[[1]]")}}),
       "type mismatch: unsupported column type for .wn serialisation: List<Int64>"},
      {"UnsignedValue", one_node({{"u", json(arrow::uint8(), "[1]")}}),
       "type mismatch: unsupported column type for .wn serialisation: UInt8"},
      {"NaN", graph_of(nodes_with({{"w", json(arrow::float64(), "[1, NaN]")}}), no_edges()),
       "type mismatch: column w row 1 holds NaN, which .wn text cannot carry"},
      {"Infinity", one_node({{"w", json(arrow::float32(), "[Inf]")}}),
       "type mismatch: column w row 0 holds inf, which .wn text cannot carry"},
      {"NegativeInfinity", one_node({{"w", json(arrow::float64(), "[-Inf]")}}),
       "type mismatch: column w row 0 holds -inf, which .wn text cannot carry"},
      {"IdNotIdentifier", graph_of(nodes_with({}, "[\"x) (y\"]", "[[]]"), no_edges()),
       "unsupported operation: .wn text cannot carry the node id \"x) (y\": ids, labels, edge types and column names "
       "must be identifiers (a letter, then letters, digits or _)"},
      {"IdWithUnderscoreFirst", graph_of(nodes_with({}, "[\"_a\"]", "[[]]"), no_edges()),
       "unsupported operation: .wn text cannot carry the node id \"_a\": ids, labels, edge types and column names "
       "must be identifiers (a letter, then letters, digits or _)"},
      {"LabelNotIdentifier", graph_of(nodes_with({}, "[\"a\"]", "[[\"A {k: 1}\"]]"), no_edges()),
       "unsupported operation: .wn text cannot carry the label \"A {k: 1}\": ids, labels, edge types and column "
       "names must be identifiers (a letter, then letters, digits or _)"},
      {"EdgeTypeNotIdentifier",
       graph_of(nodes_with({}), edges_with({}, "[\"a\"]", "[\"b\"]", "[\"R]-> b\\n(c\"]")),
       "unsupported operation: .wn text cannot carry the edge type \"R]-> b\\n(c\": ids, labels, edge types and "
       "column names must be identifiers (a letter, then letters, digits or _)"},
      {"ColumnNameNotIdentifier", one_node({{"two words", json(arrow::int64(), "[1]")}}),
       "unsupported operation: .wn text cannot carry the column name \"two words\": ids, labels, edge types and "
       "column names must be identifiers (a letter, then letters, digits or _)"},
      {"EmptyId", graph_of(nodes_with({}, "[\"\"]", "[[]]"), no_edges()),
       "unsupported operation: .wn text cannot carry the node id \"\": ids, labels, edge types and column names "
       "must be identifiers (a letter, then letters, digits or _)"},
      {"LabelsMissing", graph_of(batch({{"_id", texts("[\"a\"]")}}), no_edges()), "column not found: _label"},
      {"LabelsNotText", graph_of(batch({{"_id", texts("[\"a\"]")}, {"_label", json(arrow::list(arrow::int64()), "[[1]]")}}),
                                 no_edges()),
       "column not found: _label"},
      {"DirectionMissing",
       graph_of(nodes_with({}), batch({{"_src", texts("[\"a\"]")}, {"_dst", texts("[\"b\"]")}, {"_type", texts("[\"R\"]")}})),
       "column not found: _direction"},
      {"DirectionOutOfRange", edge_directions(codes("[-1]")), "invalid direction value: -1"},
      {"WideDirectionIsNotCut", edge_directions(json(arrow::int64(), "[256]")), "invalid direction value: 256"},
      {"DirectionType", edge_directions(json(arrow::int16(), "[0]")),
       "type mismatch: direction column has unexpected type Int16"},
  };
}

class SerialiseRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Each case's graph must be refused with exactly its message.
TEST_P(SerialiseRefusals, NameTheFault) { EXPECT_EQ(written(GetParam().graph), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(Io, SerialiseRefusals, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return info.param.name; });

// Direction 1 on the edge a to b comes out as "b <-[R]- a", the same form as in the golden text.
TEST(SerialiseGraph, AcceptedAsWritten) {
  // Columns the text cannot carry are fine while they hold only nulls, a wide direction column
  // is read by value, and a column name is judged only where it is written.
  EXPECT_EQ(written(graph_of(nodes_with({{"d", json(arrow::date32(), "[null, null]")},
                                         {"bad name", json(arrow::int64(), "[null, null]")}}),
                             edges_with({}, "[\"a\"]", "[\"b\"]", "[\"R\"]", json(arrow::int64(), "[1]")))),
            "(a)\n(b)\n\nb <-[R]- a\n");
}

TEST(SerialiseGraph, TextReadsBack) {
  // Only the arrows that parse to a single record are used, because "<-[..]->" reads back as two
  // edges. Property keys are already in sorted order.
  const std::string text =
      "(a: P|Q { f: 0.1, l: [\"x\", null], n: 1, s: \"tab\\there \\u0001 \\\"q\\\" \\\\\" })\n"
      "(b { f: -2.0 })\n"
      "\n"
      "a -[R]-> b { w: 1.5 }\n"
      "a <-[R]- b\n"
      "a --[S]-- b\n";
  Result<ParsedWnDocument> document = parse_wn(text);
  ASSERT_TRUE(document.ok()) << document.error().message();
  // to_weftnet turns the parsed document into a graph, so the round trip goes parse, build, write
  // and must return the original text exactly.
  Result<Weftnet> graph = to_weftnet(*document);
  ASSERT_TRUE(graph.ok()) << graph.error().message();
  EXPECT_EQ(written(*graph), text);
}

}  // namespace
}  // namespace quivel::io
