/*
 * Shared helpers for the Arrow file-format tests. They provide graphs to write and read back,
 * comparisons that include metadata, a check through the C data interface, and a per-test
 * temporary folder with plain text file access. every_type_graph is built so that a round trip
 * must keep every column, type, null and metadata entry. expect_same_tables then checks that, with
 * NaNs counted as equal.
 */
#pragma once

// Graphs for the file format tests: one holding a column of every kind of Arrow type a frame
// may carry, with field and schema metadata, and helpers to compare what comes back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <arrow/array/array_base.h>
#include <arrow/c/abi.h>
#include <arrow/c/bridge.h>
#include <arrow/compare.h>
#include <arrow/json/from_string.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <arrow/util/key_value_metadata.h>

#include "core/graph/weftnet.h"
#include "core/table/frame_batches.h"

namespace quivel::testing {

/// A batch of `columns` whose schema carries `metadata`; the first column's field has its own.
inline std::shared_ptr<arrow::RecordBatch> batch_with_metadata(std::vector<Column> columns) {
  std::shared_ptr<arrow::RecordBatch> plain = batch(std::move(columns));
  arrow::FieldVector fields = plain->schema()->fields();
  // The unit metadata goes on the last field, so for the edge batch below it lands on "weight" and
  // for the nodes on "nothing".
  fields.back() = fields.back()->WithMetadata(arrow::key_value_metadata({"unit"}, {"metres"}));
  // Two schema-level entries, so a round trip must carry both field and schema metadata.
  auto schema = arrow::schema(fields, arrow::key_value_metadata({"origin", "version"}, {"test", "3"}));
  // Only the schema changes; the columns are passed on from the plain batch.
  return arrow::RecordBatch::Make(schema, plain->num_rows(), plain->columns());
}

/// Three nodes and three edges; user columns of every family of Arrow type, nulls included.
inline Weftnet every_type_graph() {
  using arrow::field;
  // Indices 0, 1 and a null over two strings, giving a dictionary column that holds a null.
  const auto dictionary =
      arrow::json::DictArrayFromJSONString(arrow::dictionary(arrow::int32(), arrow::utf8()), "[0, 1, null]", R"(["x", "y"])")
          .ValueOrDie();
  // Three rows per column. The values mix type limits, nulls and empty values, and for floats NaN,
  // infinity and negative zero.
  NodeFrame nodes =
      NodeFrame::from_record_batch(
          batch_with_metadata({
              {"_label", labels(R"([["Person"], ["Person", "Admin"], []])")},
              {"_id", texts(R"(["a", "b\"q", "c\u00e9"])")},
              {"flag", json(arrow::boolean(), "[true, null, false]")},
              {"i8", json(arrow::int8(), "[-128, 0, 127]")},
              {"i16", json(arrow::int16(), "[1, null, -2]")},
              {"i32", json(arrow::int32(), "[1, 2, 3]")},
              {"i64", json(arrow::int64(), "[9007199254740993, null, -1]")},
              {"u8", json(arrow::uint8(), "[0, 255, null]")},
              {"u16", json(arrow::uint16(), "[0, 65535, 1]")},
              {"u32", json(arrow::uint32(), "[4294967295, 0, null]")},
              {"u64", json(arrow::uint64(), "[18446744073709551615, 0, 1]")},
              {"f32", json(arrow::float32(), "[1.5, null, -0.0]")},
              {"f64", json(arrow::float64(), "[1e300, NaN, Inf]")},
              {"text", json(arrow::utf8(), R"(["", null, "line\nbreak"])")},
              {"big_text", json(arrow::large_utf8(), R"(["x", "y", null])")},
              {"bytes", json(arrow::binary(), R"(["\u0000\u00ff", null, ""])")},
              {"fixed", json(arrow::fixed_size_binary(2), R"(["ab", null, "cd"])")},
              {"day", json(arrow::date32(), "[0, 19000, null]")},
              {"moment", json(arrow::timestamp(arrow::TimeUnit::MICRO, "UTC"), "[0, null, 1700000000000000]")},
              {"clock", json(arrow::time64(arrow::TimeUnit::NANO), "[1, 2, null]")},
              {"span", json(arrow::duration(arrow::TimeUnit::SECOND), "[60, null, -1]")},
              {"money", json(arrow::decimal128(10, 2), R"(["1.25", null, "-99999999.99"])")},
              {"scores", json(arrow::list(arrow::float64()), "[[1.0, null], null, []]")},
              {"big_list", json(arrow::large_list(arrow::int32()), "[[1], [], null]")},
              // Without a null: Arrow's Parquet reader cannot read a null fixed-size list back.
              {"pair", json(arrow::fixed_size_list(arrow::int16(), 2), "[[1, 2], [5, 6], [3, 4]]")},
              {"record", json(arrow::struct_({field("k", arrow::utf8()), field("v", arrow::int64())}),
                              R"([{"k": "a", "v": 1}, null, {"k": null, "v": 2}])")},
              {"mapping", json(arrow::map(arrow::utf8(), arrow::int32()), R"([[["a", 1]], null, []])")},
              {"category", dictionary},
              {"nothing", json(arrow::null(), "[null, null, null]")},
          }))
          .expect("every-type nodes are valid");
  // Each endpoint is one of the three node ids, and the edges form a cycle, so no edge dangles and
  // make succeeds. The ids include a quote and an escaped non-ASCII character.
  EdgeFrame edges = EdgeFrame::from_record_batch(
                        batch_with_metadata({{"_src", texts(R"(["a", "b\"q", "c\u00e9"])")},
                                             {"_dst", texts(R"(["b\"q", "c\u00e9", "a"])")},
                                             {"_type", texts(R"(["knows", "likes", "knows"])")},
                                             {"_direction", codes("[0, 2, 3]")},
                                             {"weight", json(arrow::float32(), "[0.5, null, 2]")}}))
                        .expect("every-type edges are valid");
  return Weftnet::make(std::move(nodes), std::move(edges)).expect("every-type graph is valid");
}

inline Weftnet empty_graph() { return Weftnet::make(nodes({}), edges({})).expect("empty graph"); }

// f64 holds a NaN, which never equals itself under the default options.
inline const arrow::EqualOptions kNansEqual = arrow::EqualOptions::Defaults().nans_equal(true);

/// The two tables equal, schemas with their metadata included.
inline void expect_same_tables(const Weftnet& actual, const Weftnet& expected) {
  // The second argument makes the comparison include metadata, on the schema and on each field.
  EXPECT_TRUE(actual.nodes().batch()->schema()->Equals(*expected.nodes().batch()->schema(), true))
      << actual.nodes().batch()->schema()->ToString(true);
  EXPECT_TRUE(actual.edges().batch()->schema()->Equals(*expected.edges().batch()->schema(), true))
      << actual.edges().batch()->schema()->ToString(true);
  // Metadata is already checked above, so the batch comparison skips it and compares values with
  // NaNs matching.
  EXPECT_TRUE(actual.nodes().batch()->Equals(*expected.nodes().batch(), false, kNansEqual));
  EXPECT_TRUE(actual.edges().batch()->Equals(*expected.edges().batch(), false, kNansEqual));
}

/// The batch as a consumer of the C data interface sees it (Python's `to_pyarrow` among them):
/// exported, imported and validated in full.
inline arrow::Status exports_cleanly(const arrow::RecordBatch& batch) {
  ArrowArray array;
  ArrowSchema schema;
  // The batch is exported as a struct array with its schema, then imported back into a new batch.
  ARROW_RETURN_NOT_OK(arrow::ExportRecordBatch(batch, &array, &schema));
  ARROW_ASSIGN_OR_RAISE(std::shared_ptr<arrow::RecordBatch> imported, arrow::ImportRecordBatch(&array, &schema));
  // Full validation looks at buffer contents such as offsets, not only at lengths.
  return imported->ValidateFull();
}

/// A fresh empty folder for one test, removed with it.
class TempDir {
 public:
  TempDir() {
    // The process id plus a per-process counter keeps folders apart across processes and across
    // several TempDirs in one process.
    path_ = std::filesystem::temp_directory_path() /
            ("quivel-io-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(path_);
  }
  // Removes the folder along with everything left in it.
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }
  /// The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) out.push_back(entry.path().filename());
    // directory_iterator order is unspecified, so sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static int& counter() {
    // Counts the folders made by this process; only the constructor advances it.
    static int value = 0;
    return value;
  }
  std::filesystem::path path_;
};

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads in binary mode to the end; a file that cannot be opened yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  // Opening truncates any old content, and the temporary stream closes at the end of the
  // statement, so the text is on disk before the next line runs.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace quivel::testing
