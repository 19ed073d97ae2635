/*
 * Tests the wnb reader against images that are correct or broken in exactly one place. Broken
 * images come from the independent WnbParts splitter: a part is changed, then the image is rebuilt
 * with a matching footer, or bytes are patched directly with with_u64. Each rejection case names
 * the error kind and, usually, the full message. Together the cases fix the order in which the
 * reader checks things, since each image is built to fail only at its intended check. Other tests
 * cover free JSON layout, round trips through every compression mode, empty columns without
 * offsets, a missing file and column projection.
 */
#include "io/wnb/wnb_reader.h"

#include <gtest/gtest.h>

#include <arrow/array/data.h>
#include <arrow/array/util.h>
#include <arrow/buffer.h>
#include <arrow/io/memory.h>
#include <arrow/ipc/writer.h>

#include "io/io_graphs.h"
#include "io/wnb/wnb_image_parts.h"
#include "io/wnb/wnb_writer.h"

namespace quivel::io {
namespace {

using nlohmann::ordered_json;
using testing::WnbParts;

// The image string viewed as bytes without copying, so the image must outlive the returned span.
std::span<const std::uint8_t> bytes_of(const std::string& image) {
  return {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()};
}

// Default options read every column.
Result<Weftnet> read_image(const std::string& image, const WnbReadOptions& options = {}) {
  return read_wnb_bytes_with_options(bytes_of(image), options);
}

// Two nodes, a and b, and one edge from a. Passing a dst other than a or b makes the edge dangle,
// which make_unchecked does not catch.
Weftnet small_graph(const std::string& dst = "b") {
  const NodeFrame nodes = testing::nodes({"a", "b"});
  return Weftnet::make_unchecked(nodes, testing::edges({{"a", dst}}));
}

// Writes uncompressed unless told otherwise, so block bytes are the raw Arrow IPC files that the
// cases edit.
std::string written(const Weftnet& graph, WnbCompression mode = WnbCompression::None) {
  WnbWriteOptions options;
  options.compression = mode;
  return wnb_image(graph, options).expect("written");
}

/// An Arrow IPC file holding `batches` (any number) of `schema`.
std::string ipc_file(const std::shared_ptr<arrow::Schema>& schema,
                     const std::vector<std::shared_ptr<arrow::RecordBatch>>& batches) {
  // ValueOrDie aborts on failure, because a test helper has no Result to return.
  auto sink = arrow::io::BufferOutputStream::Create().ValueOrDie();
  auto writer = arrow::ipc::MakeFileWriter(sink, schema).ValueOrDie();
  for (const auto& batch : batches) EXPECT_TRUE(writer->WriteRecordBatch(*batch).ok());
  EXPECT_TRUE(writer->Close().ok());
  return sink->Finish().ValueOrDie()->ToString();
}

// Overwrites `bytes` little-endian bytes at `at` in a copy. The size stays the same, so no offset
// moves.
std::string with_u64(std::string image, std::size_t at, std::uint64_t value, int bytes = 8) {
  image.replace(at, bytes, testing::le_bytes(value, bytes));
  return image;
}

// Changes one header field. Because image() recomputes the footer, only that field is wrong.
WnbParts with_header(WnbParts parts, const std::string& key, const ordered_json& value) {
  ordered_json header = parts.header_json();
  header[key] = value;
  parts.set_header(header);
  return parts;
}

/// A footer whose "footer_offset" equals the length of the image it ends.
std::string footer_at_file_end(const WnbParts& parts) {
  // Everything before the footer. Its length does not depend on the footer text.
  const std::string prefix = parts.image().substr(0, parts.footer_offset);
  std::uint64_t length = prefix.size();
  std::string text;
  // footer_offset is written as the whole image length, which includes the footer text itself.
  // Each round recomputes that length from the last text, so the number settles once its digit
  // count stops changing.
  for (int round = 0; round < 4; ++round) {
    text = ordered_json{{"header_offset", 12},           {"schema_offset", parts.schema_offset},
                        {"node_offset", parts.node_offset}, {"edge_offset", parts.edge_offset},
                        {"index_offset", parts.index_offset}, {"footer_offset", length}}
               .dump();
    length = prefix.size() + text.size() + 8;
  }
  return text;
}

// The error kind that the reader tests expect when a compression library or Arrow refuses a block.
constexpr std::size_t kIoError = 27;

struct RejectCase {
  std::string name;
  std::string image;
  std::string message;  // the whole error text; empty checks the kind only
  std::size_t kind;
  WnbReadOptions options = {};
};

// Cases are listed in the order the reader checks them. Where one image could fail two checks, the
// expected message names the earlier check.
std::vector<RejectCase> reject_cases() {
  const std::string good = written(small_graph());
  const WnbParts parts = WnbParts::parse(good);
  const std::uint64_t length = good.size();
  const WnbParts zstd = WnbParts::parse(written(small_graph(), WnbCompression::Zstd));
  const WnbParts lz4 = WnbParts::parse(written(small_graph(), WnbCompression::Lz4));
  const auto node_schema = small_graph().nodes().batch()->schema();
  const auto node_batch = small_graph().nodes().batch();
  const std::string parse = "parse error: ";
  const std::string mismatch = "schema mismatch: ";
  const std::string unsupported = "unsupported operation: ";
  constexpr std::size_t kParse = 22, kMismatch = 10, kUnsupported = 26, kMissing = 0, kDirection = 7,
                        kColumn = 8, kDangling = 6;

  std::vector<RejectCase> cases;
  const auto add = [&](std::string name, std::string image, std::string message, std::size_t kind) {
    cases.push_back({std::move(name), std::move(image), std::move(message), kind});
  };
  // 19 bytes is one short of the 12-byte envelope plus the 8-byte footer length, the smallest
  // image that reaches JSON parsing (see EmptyFooter).
  add("TooShort", good.substr(0, 19), parse + "wnb file is too short", kParse);
  add("Magic", "X" + good.substr(1), parse + "invalid wnb magic", kParse);
  // Bytes 8 and 10 hold the major and minor versions. With both made wrong, the message must name
  // the major one, so major is checked first.
  add("MajorFirst", with_u64(with_u64(good, 8, 2, 2), 10, 1, 2), unsupported + "unsupported wnb major version 2",
      kUnsupported);
  add("Minor", with_u64(good, 10, 1, 2), unsupported + "unsupported wnb minor version 1", kUnsupported);
  // The last 8 bytes give the footer length. length - 7 is one more than the length - 8 bytes in
  // front of them.
  add("FooterLength", with_u64(good, length - 8, length - 7), parse + "invalid wnb footer length", kParse);
  // A zero footer length leaves no JSON at all, so the error is at column 0.
  add("EmptyFooter", good.substr(0, 12) + std::string(8, '\0'),
      parse + "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 "
              "column 0",
      kParse);
  add("FooterMissingKey", parts.image(R"({"header_offset":12,"schema_offset":1,"node_offset":2,"edge_offset":3,
"index_offset":4})"),
      parse + "missing field `footer_offset` at line 2 column 17", kParse);
  add("FooterDuplicateKey", parts.image(R"({"header_offset":12,"header_offset":12})"),
      parse + "duplicate field `header_offset` at line 1 column 35", kParse);
  add("FooterNotAnObject", parts.image("[12]"), parse + "invalid type: sequence, expected a JSON object at line 1 column 1",
      kParse);
  // schema_offset equal to header_offset breaks the strict increase even though every other offset
  // is ordered.
  add("OffsetsRepeat", parts.image(R"({"header_offset":12,"schema_offset":12,"node_offset":30,"edge_offset":40,
"index_offset":50,"footer_offset":60})"),
      parse + "wnb footer offsets are not strictly increasing", kParse);
  // A footer_offset equal to the file length points past the last byte, yet the footer text still
  // parses, so only the bounds check can fail.
  add("FooterOffsetAtEnd", parts.image(footer_at_file_end(parts)), parse + "wnb footer offset is out of bounds", kParse);
  // Bytes 12..15 are the header length prefix. Setting it to the file length sends the header past
  // the end.
  add("HeaderPastEnd", with_u64(good, 12, length, 4), parse + "wnb block extends past file end", kParse);
  WnbParts no_count = parts;
  ordered_json header = parts.header_json();
  header.erase("node_count");
  no_count.set_header(header);
  // The empty message leaves the exact missing-field text open and checks only that it is a parse
  // error.
  add("HeaderMissingKey", no_count.image(), "", kParse);
  add("HeaderVersion", with_header(parts, "wnb_version_minor", 1).image(),
      mismatch + "header version does not match envelope version", kMismatch);
  add("Compression", with_header(parts, "compression", "ZSTD").image(),
      unsupported + "unsupported wnb compression mode ZSTD", kUnsupported);
  add("HasSchema", with_header(parts, "has_schema", true).image(),
      mismatch + "header has_schema does not match schema block length", kMismatch);
  // An all-ones length overflows when added to the block's offset, which must be caught before any
  // past-end comparison.
  add("BlockOverflow", with_u64(good, parts.node_offset, ~0ULL), parse + "wnb block length overflow", kParse);
  add("BlockPastEnd", with_u64(good, parts.edge_offset, length), parse + "wnb block extends past file end", kParse);
  WnbParts bad_zstd = zstd;
  // Overwriting the first 4 bytes of the zstd block leaves it unreadable. The expected message is
  // zstd's own text.
  bad_zstd.node_block.replace(0, 4, "XXXX");
  add("ZstdFault", bad_zstd.image(), "Unknown frame descriptor", kIoError);
  WnbParts bad_lz4 = lz4;
  // Only the 4-byte size prefix of the LZ4 block is left, so the decoder runs out of input.
  bad_lz4.edge_block.resize(4);
  add("Lz4Fault", bad_lz4.image(), "expected another byte, found none", kIoError);
  // The header claims no compression over zstd blocks, so Arrow is handed compressed bytes.
  add("ModeMismatch", with_header(zstd, "compression", "none").image(), "", kIoError);
  WnbParts no_batch = parts;
  // A valid IPC file with a schema but no record batch.
  no_batch.node_block = ipc_file(node_schema, {});
  add("NoBatch", no_batch.image(), parse + "arrow ipc block is empty", kParse);
  WnbParts two_batches = parts;
  two_batches.node_block = ipc_file(node_schema, {node_batch, node_batch});
  add("TwoBatches", two_batches.image(), parse + "wnb blocks must contain exactly one record batch", kParse);
  // A Utf8 column whose offsets point past its data: unreadable, whatever the frames would say.
  auto broken = node_batch->column(0)->data()->Copy();
  // Offsets 0, 1 and 1000 for two rows. The second row ends far past the data buffer, which Arrow
  // validation rejects.
  broken->buffers[1] = arrow::Buffer::FromString(testing::le_bytes(0, 4) + testing::le_bytes(1, 4) +
                                                  testing::le_bytes(1000, 4));
  WnbParts invalid = parts;
  const arrow::ArrayVector broken_columns = {arrow::MakeArray(broken), node_batch->column(1)};
  invalid.node_block = ipc_file(node_schema, {arrow::RecordBatch::Make(node_schema, 2, broken_columns)});
  add("InvalidBatch", invalid.image(), "", kIoError);
  // Arrow takes any bytes for a name; Python could show none of the graph's columns.
  WnbParts bad_name = parts;
  // Column index 2, counted from 0, is the added int64 column whose name has a byte that is not
  // UTF-8.
  const auto named =
      arrow::schema({node_schema->field(0), node_schema->field(1), arrow::field("w\xff", arrow::int64())});
  const arrow::ArrayVector named_columns = {node_batch->column(0), node_batch->column(1),
                                            testing::json(arrow::int64(), "[1, 2]")};
  bad_name.node_block = ipc_file(named, {arrow::RecordBatch::Make(named, 2, named_columns)});
  add("ColumnName", bad_name.image(), parse + "node column 2 has a name that is not valid UTF-8", kParse);
  add("Counts", with_header(parts, "node_count", 3).image(),
      mismatch + "header counts do not match payload counts: nodes 3 vs 2, edges 1 vs 1", kMismatch);
  WnbParts index_fault = parts;
  // The closing brace, where edge_types is found missing, is byte 49.
  index_fault.index_block = R"({"node_id_to_row":{"a":0,"b":1},"node_labels":[]})";
  add("IndexJson", index_fault.image(), parse + "missing field `edge_types` at line 1 column 49", kParse);
  WnbParts index_size = parts;
  // The duplicate "a" counts once: one distinct id against two node rows.
  index_size.index_block = R"({"node_id_to_row":{"a":0,"a":1},"node_labels":[],"edge_types":[]})";
  add("IndexSize", index_size.image(), mismatch + "index node_id_to_row size does not match node row count",
      kMismatch);
  WnbParts no_label = parts;
  no_label.node_block = ipc_file(arrow::schema({node_schema->field(0)}),
                                 {arrow::RecordBatch::Make(arrow::schema({node_schema->field(0)}), 2,
                                                           {node_batch->column(0)})});
  // The node block drops _label and still parses as IPC, so NodeFrame construction fails with its
  // own kind.
  add("NodeFrame", no_label.image(), "missing reserved column: _label", kMissing);
  const auto edge_batch = testing::batch({{"_src", testing::texts(R"(["a"])")},
                                          {"_dst", testing::texts(R"(["b"])")},
                                          {"_type", testing::texts(R"(["t"])")},
                                          {"_direction", testing::codes("[9]")}});
  WnbParts bad_direction = parts;
  bad_direction.edge_block = ipc_file(edge_batch->schema(), {edge_batch});
  add("EdgeFrame", bad_direction.image(), "invalid direction value: 9", kDirection);
  // This graph also has a dangling edge. The projection error wins, so projection is checked
  // before dangling edges. Asking for a node column "weight" that does not exist is reported as
  // _node:weight.
  cases.push_back({"Projection", written(small_graph("zz")), "column not found: _node:weight", kColumn,
                   WnbReadOptions{std::vector<std::string>{"weight"}, std::nullopt}});
  // Read in full, the same image fails only at the dangling-edge check.
  add("Dangling", written(small_graph("zz")), "dangling edge: a -> zz", kDangling);
  return cases;
}

class WnbRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(WnbRejects, WithTheFirstFailedCheck) {
  const RejectCase& c = GetParam();
  const Result<Weftnet> read = read_image(c.image, c.options);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind(), c.kind) << read.error().message();
  // An empty message means the text comes from a library and only the kind is pinned.
  if (!c.message.empty()) {
    EXPECT_EQ(read.error().message(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Io, WnbRejects, ::testing::ValuesIn(reject_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(WnbReader, ReadsFooterAndHeaderJsonInAnyLayout) {
  WnbParts spaced = WnbParts::parse(written(small_graph()));
  // Indenting the header changes its length, so the image is rebuilt and re-split to get the
  // shifted offsets.
  spaced.header = "\n" + spaced.header_json().dump(2) + "  ";
  const WnbParts parts = WnbParts::parse(spaced.image());
  // Keys in reverse order, an unknown nested key, and spaces and newlines around the object must
  // all be accepted.
  const std::string footer = "  {\n \"footer_offset\" : " + std::to_string(parts.footer_offset) +
                             ", \"index_offset\":" + std::to_string(parts.index_offset) +
                             ", \"extra\": {\"x\": [1, 2]}, \"edge_offset\":" + std::to_string(parts.edge_offset) +
                             ", \"node_offset\":" + std::to_string(parts.node_offset) +
                             ", \"schema_offset\":" + std::to_string(parts.schema_offset) +
                             ", \"header_offset\": 12 }\n";
  const Result<Weftnet> read = read_image(parts.image(footer));
  ASSERT_TRUE(read.ok()) << read.error().message();
  testing::expect_same_tables(*read, small_graph());
}

TEST(WnbReader, RoundTripsEveryColumnTypeInEveryMode) {
  testing::TempDir dir;
  const Weftnet graph = testing::every_type_graph();
  for (WnbCompression mode : {WnbCompression::None, WnbCompression::Zstd, WnbCompression::Lz4}) {
    WnbWriteOptions options;
    options.compression = mode;
    options.schema = R"({"any": "value"})";
    options.metadata = {{"k", "[1, 2]"}};
    ASSERT_TRUE(write_wnb(graph, dir / "g.wnb", options).ok());
    const Result<Weftnet> read = read_wnb(dir / "g.wnb");
    ASSERT_TRUE(read.ok()) << read.error().message();
    testing::expect_same_tables(*read, graph);
    // A schema was written, but the read graph carries none.
    EXPECT_EQ(read->schema(), nullptr);
  }
  // A graph with no rows still writes and reads in zstd mode.
  const Result<Weftnet> empty = read_image(written(testing::empty_graph(), WnbCompression::Zstd));
  ASSERT_TRUE(empty.ok()) << empty.error().message();
  EXPECT_EQ(empty->node_count(), 0u);
  EXPECT_EQ(empty->edge_count(), 0u);
}

TEST(WnbReader, EmptyColumnsStoredWithoutOffsetsExportCleanly) {
  // Arrow validates a Utf8 column of no rows without offsets, and its IPC writer stores the
  // absent buffer as one of no bytes.
  const auto no_offsets =
      arrow::MakeArray(arrow::ArrayData::Make(arrow::utf8(), 0, {nullptr, nullptr, arrow::Buffer::FromString("")}));
  const auto edge_batch = testing::batch(
      {{"_src", no_offsets}, {"_dst", no_offsets}, {"_type", no_offsets}, {"_direction", testing::codes("[]")}});
  // A one-node graph with no edges, whose edge block is then swapped for columns without offset
  // buffers.
  WnbParts parts = WnbParts::parse(written(Weftnet::make(testing::nodes({"a"}), testing::edges({})).expect("graph")));
  parts.edge_block = ipc_file(edge_batch->schema(), {edge_batch});
  const Result<Weftnet> read = read_image(parts.image());
  ASSERT_TRUE(read.ok()) << read.error().message();
  const arrow::Status exported = testing::exports_cleanly(*read->edges().batch());
  EXPECT_TRUE(exported.ok()) << exported.ToString();
}

TEST(WnbReader, MissingFileIsTheSystemError) {
  const Result<Weftnet> read = read_wnb("/nonexistent/g.wnb");
  ASSERT_FALSE(read.ok());
  // The missing file's error has the system's text and error number, not a wnb message.
  EXPECT_EQ(read.error().message(), "No such file or directory (os error 2)");
}

struct ProjectionCase {
  std::string name;
  std::optional<std::vector<std::string>> nodes, edges;
  std::vector<std::string_view> node_columns, edge_columns;
};

class WnbProjection : public ::testing::TestWithParam<ProjectionCase> {};

// Reserved columns always lead, followed by requested columns in request order without repeats. A
// nullopt list keeps all columns as stored.
TEST_P(WnbProjection, KeepsReservedColumnsThenRequestOrder) {
  const ProjectionCase& c = GetParam();
  const Result<Weftnet> read = read_image(written(testing::every_type_graph()), {c.nodes, c.edges});
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(read->nodes().column_names(), c.node_columns);
  EXPECT_EQ(read->edges().column_names(), c.edge_columns);
}

// u8 is asked for twice and _id once, yet each appears once. nullopt for edges keeps weight.
// EdgesOnly shows a full node table in stored order, which starts with _label.
INSTANTIATE_TEST_SUITE_P(
    Io, WnbProjection,
    ::testing::Values(
        ProjectionCase{"EmptyLists", std::vector<std::string>{}, std::vector<std::string>{}, {"_id", "_label"},
                       {"_src", "_dst", "_type", "_direction"}},
        ProjectionCase{"RequestOrderRepeatsAndReserved", std::vector<std::string>{"u8", "_id", "flag", "u8"},
                       std::nullopt, {"_id", "_label", "u8", "flag"}, {"_src", "_dst", "_type", "_direction", "weight"}},
        ProjectionCase{"EdgesOnly", std::nullopt, std::vector<std::string>{"weight"},
                       {"_label", "_id", "flag", "i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64", "f32", "f64",
                        "text", "big_text", "bytes", "fixed", "day", "moment", "clock", "span", "money", "scores",
                        "big_list", "pair", "record", "mapping", "category", "nothing"},
                       {"_src", "_dst", "_type", "_direction", "weight"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::io
