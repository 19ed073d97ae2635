/*
 * Tests the wnb writer by reading its output without the reader. WnbParts splits the image, zstd
 * and LZ4 are called directly to unpack blocks, and Arrow's IPC reader checks each batch and where
 * its buffers lie. The layout test checks the envelope, the compact key order of the header,
 * footer and index, the offset arithmetic, and that every buffer starts at a multiple of 64 in its
 * message body. Further tests cover schema and metadata normalising, refusal of non-UTF-8 ids, and
 * file replacement that keeps the old file on failure and preserves or applies file modes.
 */
#include "io/wnb/wnb_writer.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <functional>
#include <regex>

#include <arrow/array/builder_binary.h>
#include <arrow/array/data.h>
#include <arrow/buffer.h>
#include <arrow/io/memory.h>
#include <arrow/ipc/message.h>
#include <arrow/ipc/reader.h>

#include "io/io_graphs.h"
#include "io/wnb/wnb_image_parts.h"

namespace quivel::io {
namespace {

using nlohmann::ordered_json;
using testing::WnbParts;

/// The Arrow IPC file inside a block, decoded with the compression libraries directly.
std::string decode_independently(const std::string& block, WnbCompression mode) {
  // None returns the block as it is. Each other mode must undo exactly the framing the writer
  // used, or the IPC magic check that follows fails.
  switch (mode) {
    case WnbCompression::None: return block;
    case WnbCompression::Lz4: {
      // An LZ4 block is a 4-byte little-endian uncompressed size followed by one raw LZ4 block,
      // and success means exactly that many bytes came out.
      std::string out(testing::le_at(block, 0, 4), '\0');
      const int got = LZ4_decompress_safe(block.data() + 4, out.data(), static_cast<int>(block.size() - 4),
                                          static_cast<int>(out.size()));
      EXPECT_EQ(got, static_cast<int>(out.size()));
      return out;
    }
    case WnbCompression::Zstd: {
      // The writer leaves the content size out of the zstd frame, so the output is sized by a
      // fixed 1 MiB buffer.
      EXPECT_EQ(ZSTD_getFrameContentSize(block.data(), block.size()), ZSTD_CONTENTSIZE_UNKNOWN);
      std::string out(1 << 20, '\0');
      const std::size_t got = ZSTD_decompress(out.data(), out.size(), block.data(), block.size());
      EXPECT_FALSE(ZSTD_isError(got)) << ZSTD_getErrorName(got);
      out.resize(got);
      return out;
    }
  }
  return {};
}

/// Where each non-empty buffer of the batches and dictionaries of an Arrow IPC file starts in the
/// body of its message, as Arrow's own reader finds it: reading from memory copies nothing, so a
/// buffer's address tells its place.
std::vector<std::int64_t> buffer_offsets_in_bodies(const std::string& ipc) {
  const std::shared_ptr<arrow::Buffer> file = arrow::Buffer::FromString(ipc);
  std::vector<const std::uint8_t*> bodies;  // in file order
  // IPC file bodies start 8 bytes in, after the magic and its padding, so the message stream is
  // read from there.
  const auto messages = arrow::ipc::MessageReader::Open(
      std::make_shared<arrow::io::BufferReader>(arrow::SliceBuffer(file, 8)));  // past the magic
  // Messages without a body, such as the schema, are skipped. Body addresses rise in file order
  // because everything views one buffer.
  while (const std::unique_ptr<arrow::ipc::Message> message = messages->ReadNextMessage().ValueOrDie()) {
    if (message->body_length() > 0) bodies.push_back(message->body()->data());
  }
  std::vector<std::int64_t> offsets;
  const std::function<void(const arrow::ArrayData&)> visit = [&](const arrow::ArrayData& data) {
    for (const std::shared_ptr<arrow::Buffer>& buffer : data.buffers) {
      if (!buffer || buffer->size() == 0) continue;
      // upper_bound finds the first body starting after the buffer, so the one before it is the
      // body holding the buffer.
      const auto after = std::upper_bound(bodies.begin(), bodies.end(), buffer->data());
      // -1 marks a buffer found before every body. It fails the % 64 check on purpose.
      offsets.push_back(after == bodies.begin() ? -1 : buffer->data() - *(after - 1));
    }
    // Children and dictionaries are walked too, so nested, list and dictionary columns are all
    // covered.
    for (const std::shared_ptr<arrow::ArrayData>& child : data.child_data) visit(*child);
    if (data.dictionary) visit(*data.dictionary);
  };
  const auto reader =
      arrow::ipc::RecordBatchFileReader::Open(std::make_shared<arrow::io::BufferReader>(file)).ValueOrDie();
  for (int index = 0; index < reader->num_record_batches(); ++index) {
    const std::shared_ptr<arrow::RecordBatch> batch = reader->ReadRecordBatch(index).ValueOrDie();
    for (const auto& column : batch->column_data()) visit(*column);
  }
  return offsets;
}

// Keys in stored order, which ordered_json keeps as parsed.
std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

struct LayoutCase {
  std::string name;
  bool empty;
  WnbCompression mode;
};

class WnbLayout : public ::testing::TestWithParam<LayoutCase> {};

// Each mode is checked on a graph of every column type and on an empty graph.
TEST_P(WnbLayout, IsReadableWithoutTheReader) {
  const LayoutCase& c = GetParam();
  const Weftnet graph = c.empty ? testing::empty_graph() : testing::every_type_graph();
  WnbWriteOptions options;
  options.compression = c.mode;
  const std::string image = wnb_image(graph, options).expect("written");
  const WnbParts parts = WnbParts::parse(image);

  // The 12-byte envelope is compared as one literal, so any change to the magic or versions fails
  // here.
  EXPECT_EQ(image.substr(0, 12), std::string("WFTNET\x01\x00\x01\x00\x00\x00", 12));
  const ordered_json header = parts.header_json();
  // Dumping parsed JSON gives compact text, so equality proves the header was written without
  // whitespace.
  EXPECT_EQ(parts.header, header.dump()) << "compact, no whitespace";
  EXPECT_EQ(keys_of(header), (std::vector<std::string>{"wnb_version_major", "wnb_version_minor", "created_at",
                                                        "node_count", "edge_count", "has_schema", "compression",
                                                        "node_columns", "edge_columns", "node_labels", "edge_types",
                                                        "metadata"}));
  EXPECT_EQ(header["wnb_version_major"], 1);
  EXPECT_EQ(header["wnb_version_minor"], 0);
  // created_at is whole seconds in UTC with a trailing Z and no fraction.
  EXPECT_TRUE(std::regex_match(header["created_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_EQ(header["node_count"], graph.node_count());
  EXPECT_EQ(header["edge_count"], graph.edge_count());
  EXPECT_EQ(header["has_schema"], false);
  EXPECT_EQ(header["compression"], compression_name(c.mode));
  EXPECT_EQ(header["node_columns"].size(), graph.nodes().column_names().size());
  EXPECT_EQ(header["metadata"], ordered_json::object());
  EXPECT_EQ(header["node_labels"], c.empty ? ordered_json::array() : ordered_json({"Admin", "Person"}));
  EXPECT_EQ(header["edge_types"], c.empty ? ordered_json::array() : ordered_json({"knows", "likes"}));
  if (!c.empty) {
    // Columns are listed in the table's own order, which starts with _label, not sorted and not
    // reserved-first.
    EXPECT_EQ(header["node_columns"][0], "_label") << "table order, reserved columns included";
  }
  EXPECT_EQ(parts.schema, "");

  const ordered_json footer = ordered_json::parse(parts.footer);
  EXPECT_EQ(parts.footer, footer.dump());
  EXPECT_EQ(footer, (ordered_json{{"header_offset", 12},
                                  {"schema_offset", parts.schema_offset},
                                  {"node_offset", parts.node_offset},
                                  {"edge_offset", parts.edge_offset},
                                  {"index_offset", parts.index_offset},
                                  {"footer_offset", parts.footer_offset}}));
  // The envelope's 12 bytes plus the 4-byte header length put the schema prefix right after the
  // header.
  EXPECT_EQ(parts.schema_offset, 16 + parts.header.size());
  // The footer text is followed only by its 8-byte length.
  EXPECT_EQ(image.size(), parts.footer_offset + parts.footer.size() + 8);

  const std::shared_ptr<arrow::RecordBatch> expected[] = {graph.nodes().batch(), graph.edges().batch()};
  const std::string* blocks[] = {&parts.node_block, &parts.edge_block};
  // Each table block must unpack to a whole IPC file with exactly one batch equal to the source,
  // NaNs counted equal.
  for (int table = 0; table < 2; ++table) {
    const std::string ipc = decode_independently(*blocks[table], c.mode);
    ASSERT_EQ(ipc.substr(0, 6), "ARROW1");
    auto reader = arrow::ipc::RecordBatchFileReader::Open(
                      std::make_shared<arrow::io::BufferReader>(arrow::Buffer::FromString(ipc)))
                      .ValueOrDie();
    ASSERT_EQ(reader->num_record_batches(), 1);
    const auto batch = reader->ReadRecordBatch(0).ValueOrDie();
    EXPECT_TRUE(batch->Equals(*expected[table], true, testing::kNansEqual));
    const std::vector<std::int64_t> offsets = buffer_offsets_in_bodies(ipc);
    EXPECT_TRUE(c.empty || !offsets.empty());
    // Only non-empty buffers are listed, so an empty graph may have none, but a full graph must
    // have some.
    for (const std::int64_t offset : offsets) EXPECT_EQ(offset % 64, 0) << "a buffer at " << offset << " of its body";
  }

  // The index block is compressed in the same mode as the tables, unlike the header and footer.
  const std::string index_text = decode_independently(parts.index_block, c.mode);
  const ordered_json index = ordered_json::parse(index_text);
  EXPECT_EQ(index_text, index.dump());
  EXPECT_EQ(keys_of(index), (std::vector<std::string>{"node_id_to_row", "node_labels", "edge_types"}));
  const ordered_json expected_ids =
      c.empty ? ordered_json::object() : ordered_json{{"a", 0}, {"b\"q", 1}, {"c\u00e9", 2}};
  EXPECT_EQ(index["node_id_to_row"], expected_ids);
  EXPECT_EQ(index["node_labels"], header["node_labels"]);
  EXPECT_EQ(index["edge_types"], header["edge_types"]);
}

INSTANTIATE_TEST_SUITE_P(Io, WnbLayout,
                         ::testing::Values(LayoutCase{"None", false, WnbCompression::None},
                                           LayoutCase{"Zstd", false, WnbCompression::Zstd},
                                           LayoutCase{"Lz4", false, WnbCompression::Lz4},
                                           LayoutCase{"EmptyNone", true, WnbCompression::None},
                                           LayoutCase{"EmptyZstd", true, WnbCompression::Zstd},
                                           LayoutCase{"EmptyLz4", true, WnbCompression::Lz4}),
                         [](const auto& info) { return info.param.name; });

// The schema text is stored as given, while each metadata value is parsed and rewritten compactly
// with sorted keys.
TEST(WnbWriter, SchemaAndMetadataAreCompactAndSorted) {
  WnbWriteOptions options;
  options.schema = "null";
  // "z" is given before "a", and "b" before "a" inside it. Both orders must come out sorted.
  options.metadata = {{"z", R"({ "b": 1, "a": [true, null] })"}, {"a", R"("x")"}};
  const WnbParts parts = WnbParts::parse(wnb_image(testing::empty_graph(), options).expect("written"));
  EXPECT_EQ(parts.schema, "null");
  EXPECT_EQ(parts.header_json()["has_schema"], true);
  EXPECT_NE(parts.header.find(R"("metadata":{"a":"x","z":{"a":[true,null],"b":1}})"), std::string::npos)
      << parts.header;

  // Metadata that is not JSON fails the whole write with an IoError.
  options.metadata = {{"bad", "{not json"}};
  const Result<std::string> refused = wnb_image(testing::empty_graph(), options);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), WNError(WNError::IoError{}).kind());
}

TEST(WnbWriter, InvalidUtf8IdIsAnIoErrorNotAFile) {
  // Arrow does not check UTF-8 when a table is made in memory.
  arrow::StringBuilder builder;
  // The second id is the single byte 0xFF. StringBuilder and from_record_batch both accept it.
  ASSERT_TRUE(builder.Append("ok").ok());
  ASSERT_TRUE(builder.Append(std::string_view("\xff", 1)).ok());
  const NodeFrame nodes = NodeFrame::from_record_batch(testing::batch({{"_id", builder.Finish().ValueOrDie()},
                                                                       {"_label", testing::labels("[[], []]")}}))
                              .expect("frames do not check UTF-8");
  const Weftnet graph = Weftnet::make(nodes, testing::edges({})).expect("graph");
  const Result<std::string> refused = wnb_image(graph, {});
  ASSERT_FALSE(refused.ok());
  // The writer refuses the id itself, and the message gives the bad byte in hex.
  EXPECT_EQ(refused.error().message(), "invalid UTF-8 byte at index 0: 0xFF");
}

TEST(WnbWriter, FailedWriteKeepsTheOldFileAndLeavesNothing) {
  testing::TempDir dir;
  const auto path = dir / "g.wnb";
  // The old file's mode is set to 0640 so the later successful replace can be checked for keeping
  // it.
  testing::write_text(path, "old content");
  ::chmod(path.c_str(), 0640);
  // A node table without `_label` fails before the file is touched.
  const NodeFrame no_labels = NodeFrame::from_valid_batch(testing::batch({{"_id", testing::texts(R"(["a"])")}}));
  const Weftnet bad = Weftnet::make_unchecked(no_labels, testing::edges({}));
  const Result<void> failed = write_wnb(bad, path, {});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "missing reserved column: _label");
  // The failed write left the old content alone and no temporary file beside it.
  EXPECT_EQ(testing::file_text(path), "old content");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"g.wnb"});

  ASSERT_TRUE(write_wnb(testing::empty_graph(), path, {}).ok());
  EXPECT_EQ(testing::file_text(path).substr(0, 6), "WFTNET");
  struct stat info {};
  ::stat(path.c_str(), &info);
  // Replacing a file keeps the 0640 set before, whatever the umask.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "a replaced file keeps its mode";
  EXPECT_EQ(dir.names(), std::vector<std::string>{"g.wnb"});

  // A missing parent directory fails with the system's error text.
  const Result<void> no_folder = write_wnb(testing::empty_graph(), dir / "missing/g.wnb", {});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error().message(), "No such file or directory (os error 2)");
}

TEST(WnbWriter, NewFileHasTheUmaskMode) {
  testing::TempDir dir;
  // The mask is restored right after the write so later tests do not inherit it. With 022, group
  // and others lose write, so the expected mode is 0644.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(write_wnb(testing::empty_graph(), dir / "g.wnb", {}).ok());
  ::umask(old_mask);
  struct stat info {};
  ::stat((dir / "g.wnb").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace quivel::io
