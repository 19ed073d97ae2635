/*
 * Tests writing a graph as a pair of Parquet files, nodes and edges, and reading it back. The
 * tests cover every column type and metadata, tables with no rows, and a table large enough for
 * two row groups. They also cover a failed write that must leave the old files in place. Read
 * errors come from a missing file, a damaged file, a dangling edge and a column name that is not
 * valid UTF-8.
 */
#include "io/parquet/parquet_graph.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <arrow/io/file.h>
#include <parquet/arrow/reader.h>
#include <parquet/file_reader.h>

#include "io/io_graphs.h"

namespace quivel::io {
namespace {

int row_groups(const std::filesystem::path& path) {
  // Counts row groups from the file metadata alone, without reading any data.
  return parquet::ParquetFileReader::OpenFile(path.string())->metadata()->num_row_groups();
}

TEST(ParquetGraph, RoundTripsEveryColumnType) {
  testing::TempDir dir;
  const Weftnet graph = testing::every_type_graph();
  ASSERT_TRUE(write_parquet_graph(graph, dir / "n.parquet", dir / "e.parquet").ok());
  const Result<Weftnet> read = read_parquet_graph(dir / "n.parquet", dir / "e.parquet");
  ASSERT_TRUE(read.ok()) << read.error().message();
  testing::expect_same_tables(*read, graph);
}

TEST(ParquetGraph, TablesWithoutRowsReadBack) {
  testing::TempDir dir;
  const Weftnet no_edges = Weftnet::make(testing::nodes({"a"}), testing::edges({})).expect("graph");
  // Both graphs go to the same two paths, so the second write replaces the first.
  for (const Weftnet& graph : {no_edges, testing::empty_graph()}) {
    ASSERT_TRUE(write_parquet_graph(graph, dir / "n.parquet", dir / "e.parquet").ok());
    // An empty edge table is written with no row groups at all, yet it must still read back with
    // its schema.
    EXPECT_EQ(row_groups(dir / "e.parquet"), 0);
    const Result<Weftnet> read = read_parquet_graph(dir / "n.parquet", dir / "e.parquet");
    ASSERT_TRUE(read.ok()) << read.error().message();
    testing::expect_same_tables(*read, graph);
  }
}

TEST(ParquetGraph, LargeTablesSpanRowGroupsAndKeepMetadata) {
  testing::TempDir dir;
  // Just over a power of two. The node file must split into exactly two row groups, and the schema
  // metadata added below must survive the split.
  constexpr int kNodes = (1 << 20) + 5;
  std::vector<std::string> ids(kNodes);
  for (int i = 0; i < kNodes; ++i) ids[i] = std::to_string(i);
  const std::shared_ptr<arrow::RecordBatch> plain = testing::node_batch(ids);
  const auto batch = plain->ReplaceSchemaMetadata(arrow::key_value_metadata({"k"}, {"v"}));
  const Weftnet graph =
      Weftnet::make(NodeFrame::from_record_batch(batch).expect("nodes"), testing::edges({{"0", "1"}})).expect("graph");
  ASSERT_TRUE(write_parquet_graph(graph, dir / "n.parquet", dir / "e.parquet").ok());
  EXPECT_EQ(row_groups(dir / "n.parquet"), 2);
  const Result<Weftnet> read = read_parquet_graph(dir / "n.parquet", dir / "e.parquet");
  ASSERT_TRUE(read.ok()) << read.error().message();
  testing::expect_same_tables(*read, graph);
}

TEST(ParquetGraph, FailedEdgeFileLeavesTheOldPair) {
  testing::TempDir dir;
  testing::write_text(dir / "n.parquet", "old nodes");
  ::chmod((dir / "n.parquet").c_str(), 0600);
  // The edge path lies inside a missing folder, so the edge file cannot be created.
  const Result<void> failed = write_parquet_graph(testing::every_type_graph(), dir / "n.parquet", dir / "no/e.parquet");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "No such file or directory (os error 2)");
  // The node file is not replaced when the edge file fails, and no temporary file is left beside
  // it.
  EXPECT_EQ(testing::file_text(dir / "n.parquet"), "old nodes");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"n.parquet"});

  ASSERT_TRUE(write_parquet_graph(testing::every_type_graph(), dir / "n.parquet", dir / "e.parquet").ok());
  struct stat info {};
  ::stat((dir / "n.parquet").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "a replaced file keeps its mode";
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"e.parquet", "n.parquet"}));
}

TEST(ParquetGraph, ReadFailures) {
  testing::TempDir dir;
  const Weftnet graph = testing::every_type_graph();
  ASSERT_TRUE(write_parquet_graph(graph, dir / "n.parquet", dir / "e.parquet").ok());
  EXPECT_EQ(read_parquet_graph(dir / "none", dir / "e.parquet").error().message(),
            "No such file or directory (os error 2)");
  testing::write_text(dir / "junk", "PAR1 not really");
  const Result<Weftnet> junk = read_parquet_graph(dir / "junk", dir / "e.parquet");
  ASSERT_FALSE(junk.ok());
  // Starting with the Parquet magic bytes is not enough. The failure is an I/O error, compared by
  // kind only.
  EXPECT_EQ(junk.error().kind(), WNError(WNError::IoError{}).kind());
  // The node file holds only "a": the edges dangle.
  ASSERT_TRUE(write_record_batch_parquet(*testing::node_batch({"a"}), dir / "n.parquet").ok());
  // The old edge file still refers to the other two ids, so the read checks each edge's endpoints
  // against the node ids. The message shows the ids as stored, quote included.
  EXPECT_EQ(read_parquet_graph(dir / "n.parquet", dir / "e.parquet").error().message(), "dangling edge: a -> b\"q");
}

TEST(ParquetGraph, RefusesColumnNamesThatAreNotUtf8) {
  testing::TempDir dir;
  const auto nodes = testing::batch({{"_id", testing::texts(R"(["a"])")},
                                     {"_label", testing::labels("[[]]")},
                                     {"wxyz", testing::json(arrow::int64(), "[1]")}});
  ASSERT_TRUE(write_record_batch_parquet(*nodes, dir / "n.parquet").ok());
  ASSERT_TRUE(write_record_batch_parquet(*testing::edge_batch({}), dir / "e.parquet").ok());
  // The same number of bytes in every place the name is stored keeps the file readable.
  std::string bytes = testing::file_text(dir / "n.parquet");
  // Searching resumes at `at`, which no longer matches after the change, so each occurrence is
  // patched once.
  for (std::size_t at = bytes.find("wxyz"); at != std::string::npos; at = bytes.find("wxyz", at)) {
    bytes[at + 1] = '\xff';
  }
  testing::write_text(dir / "n.parquet", bytes);
  const Result<Weftnet> read = read_parquet_graph(dir / "n.parquet", dir / "e.parquet");
  ASSERT_FALSE(read.ok());
  // Column 2 is "wxyz", in the order the batch was built.
  EXPECT_EQ(read.error().message(), "parse error: node column 2 has a name that is not valid UTF-8");
}

}  // namespace
}  // namespace quivel::io
