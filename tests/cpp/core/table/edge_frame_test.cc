/*
 * Checks EdgeFrame, an Arrow record batch of edges with reserved _src, _dst, _type and _direction
 * columns, together with indexes derived from those columns. Endpoint ids get local numbers in
 * order of first appearance, the outgoing CSR and the per-type row lists come with the frame, and
 * the incoming CSR is built on first use, once, and shared by every clone. from_record_batch
 * reports the first validation failure as an error, while from_valid_batch raises InternalFault on
 * a bad batch. Derived frames made by filter, keep_rows, select, concat and with_out_csr must
 * index exactly as a frame built afresh from their batch would. Thread tests race the first use of
 * the lazily built indexes.
 */
#include "core/table/edge_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <random>
#include <thread>

#include <arrow/array/array_binary.h>
#include <arrow/array/array_dict.h>
#include <arrow/array/array_primitive.h>
#include <arrow/record_batch.h>
#include <arrow/util/key_value_metadata.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/table/frame_batches.h"
#include "core/table/node_frame.h"
#include "core/base/result.h"

namespace quivel {
namespace {

using testing::batch;
using testing::codes;
using testing::edge_batch;
using testing::json;
using testing::texts;
using Lists = std::vector<std::uint32_t>;

// Copies a span into a vector for comparison and printing.
Lists list(std::span<const std::uint32_t> view) { return Lists(view.begin(), view.end()); }

struct ValidationCase {
  std::string name;
  std::shared_ptr<arrow::RecordBatch> batch;
  std::string message;
};

// Each failing batch starts from a valid two-row base and changes only the named columns.
std::vector<ValidationCase> validation_cases() {
  using testing::Column;
  const auto src = texts(R"(["a", "b"])");
  const auto dst = texts(R"(["b", "c"])");
  const auto type = texts(R"(["t", "t"])");
  const auto direction = codes("[0, 1]");
  const auto nulls = texts(R"(["a", null])");
  // A change without an array removes that column. A change to an existing name replaces it in
  // place, keeping the column position. A new name is appended at the end.
  const auto edges = [&](std::vector<Column> changed) {
    std::vector<Column> columns{{"_src", src}, {"_dst", dst}, {"_type", type}, {"_direction", direction}};
    for (auto& column : changed) {
      const auto same_name = [&](const Column& c) { return c.name == column.name; };
      const auto it = std::find_if(columns.begin(), columns.end(), same_name);
      if (it == columns.end()) {
        columns.push_back(std::move(column));
      } else if (!column.array) {
        columns.erase(it);
      } else {
        *it = std::move(column);
      }
    }
    return batch(std::move(columns));
  };
  // Builds the wrong-type message in the exact wording the frame reports.
  const auto wrong = [](std::string column, std::string expected, std::string actual) {
    return "reserved column has wrong type: " + column + ", expected " + expected + ", got " + actual;
  };
  // The cases fix the check order. First comes presence, in the order _src, _dst, _type,
  // _direction. Next, the exact type of every reserved column: LargeUtf8 and dictionary-encoded
  // text are refused, and this stage runs before any null check, so _direction's type beats _src's
  // nulls. Then null checks, then direction values in row order, where only 0 to 3 is allowed and
  // the first bad row wins. Last, user names beginning with an underscore, which include "_" alone
  // and names reserved for nodes. "weight_" and "" are accepted.
  return {
      {"MissingSrc", edges({{"_src", nullptr}}), "missing reserved column: _src"},
      {"MissingDstBeforeType", edges({{"_dst", nullptr}, {"_type", nullptr}}), "missing reserved column: _dst"},
      {"MissingDirection", edges({{"_direction", nullptr}}), "missing reserved column: _direction"},
      {"MissingBeforeWrongType", edges({{"_src", json(arrow::int64(), "[1, 2]")}, {"_direction", nullptr}}),
       "missing reserved column: _direction"},
      {"SrcLargeUtf8", edges({{"_src", json(arrow::large_utf8(), R"(["a", "b"])")}}),
       wrong("_src", "Utf8", "LargeUtf8")},
      {"TypeDictionary",
       edges({{"_type", arrow::DictionaryArray::FromArrays(json(arrow::int32(), "[0, 0]"), texts(R"(["t"])"))
                            .ValueOrDie()}}),
       wrong("_type", "Utf8", "Dictionary(Int32, Utf8)")},
      {"DirectionTypeBeforeSrcNulls", edges({{"_src", nulls}, {"_direction", json(arrow::int16(), "[0, 1]")}}),
       wrong("_direction", "Int8", "Int16")},
      {"SrcArrayDisagreesWithField", edges({{"_src", json(arrow::int64(), "[1, 2]"), arrow::utf8()}}),
       wrong("_src", "Utf8", "non-Utf8")},
      {"SrcNulls", edges({{"_src", nulls}}), wrong("_src", "non-null Utf8", "Utf8 with nulls")},
      {"ColumnByColumn", edges({{"_type", nulls}, {"_dst", json(arrow::int64(), "[1, 2]"), arrow::utf8()}}),
       wrong("_dst", "Utf8", "non-Utf8")},
      {"TypeNullsBeforeDirectionValues", edges({{"_type", nulls}, {"_direction", codes("[9, 0]")}}),
       wrong("_type", "non-null Utf8", "Utf8 with nulls")},
      {"DirectionArrayDisagreesWithField", edges({{"_direction", json(arrow::int16(), "[0, 1]"), arrow::int8()}}),
       wrong("_direction", "Int8", "non-Int8")},
      {"DirectionNullBeforeValue", edges({{"_direction", codes("[null, 7]")}}),
       wrong("_direction", "non-null Int8", "Int8 with nulls")},
      {"DirectionMinusOne", edges({{"_direction", codes("[3, -1]")}}), "invalid direction value: -1"},
      {"DirectionFour", edges({{"_direction", codes("[4, 0]")}}), "invalid direction value: 4"},
      {"FirstBadDirectionInRowOrder", edges({{"_direction", codes("[127, -128]")}}), "invalid direction value: 127"},
      {"UnderscoreWeight", edges({{"weight", src}, {"_weight", src}}),
       "reserved column name is not allowed for user data: _weight"},
      {"NodeReservedName", edges({{"_id", src}}), "reserved column name is not allowed for user data: _id"},
      {"LoneUnderscore", edges({{"_", src}, {"_label", src}}), "reserved column name is not allowed for user data: _"},
      {"ContentsBeforeNames", edges({{"_x", src}, {"_dst", nulls}}), wrong("_dst", "non-null Utf8", "Utf8 with nulls")},
  };
}

class EdgeFrameValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(EdgeFrameValidation, ReportsFirstFailure) {
  // Validation fails through the returned result, not through an exception.
  const auto frame = EdgeFrame::from_record_batch(GetParam().batch);
  ASSERT_FALSE(frame.ok());
  EXPECT_EQ(frame.error().message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Core, EdgeFrameValidation, ::testing::ValuesIn(validation_cases()),
                         [](const auto& info) { return info.param.name; });

// Reserved columns may appear anywhere in any order, and column_names keeps the batch order.
// column returns the batch's own array object, and lookups are case-sensitive.
TEST(EdgeFrame, AcceptsEveryDirectionAndUserNames) {
  const auto texts4 = texts(R"(["a", "b", "c", "d"])");
  const auto frame = EdgeFrame::from_record_batch(batch({{"weight", texts4},
                                                         {"_direction", codes("[0, 1, 2, 3]")},
                                                         {"_dst", texts4},
                                                         {"weight_", texts4},
                                                         {"_type", texts4},
                                                         {"", texts4},
                                                         {"_src", texts4}}));
  ASSERT_TRUE(frame.ok()) << frame.error().message();
  EXPECT_EQ(frame->column_names(),
            (std::vector<std::string_view>{"weight", "_direction", "_dst", "weight_", "_type", "", "_src"}));
  EXPECT_EQ(frame->column("weight"), frame->batch()->column(0));
  EXPECT_EQ(frame->column("Weight"), nullptr);
}

// A batch with no rows still yields a one-entry offsets array, and incoming queries on it return
// zero.
TEST(EdgeFrame, ZeroRowsIndexNothing) {
  const auto frame = EdgeFrame::from_record_batch(edge_batch({}));
  ASSERT_TRUE(frame.ok()) << frame.error().message();
  EXPECT_EQ(frame->node_count(), 0u);
  EXPECT_EQ(list(frame->out_csr().offsets()), (Lists{0}));
  EXPECT_TRUE(frame->edge_types().empty());
  EXPECT_EQ(frame->in_degree(0), 0u);
}

// Rows are read in order, source before target: a=0 and b=1 from row 0, c=2 from row 1, with a
// already seen, and d=3 from row 2. An unknown id gives nullopt, but an out-of-range local number
// faults.
TEST(EdgeFrame, NumbersEndpointsByFirstAppearanceSourceFirst) {
  const EdgeFrame frame = EdgeFrame::from_valid_batch(edge_batch({{"a", "b"}, {"c", "a"}, {"b", "d"}}));
  EXPECT_EQ(frame.node_count(), 4u);
  const std::vector<std::string> ids = {"a", "b", "c", "d"};
  for (std::uint32_t local = 0; local < ids.size(); ++local) {
    EXPECT_EQ(frame.node_row_idx(ids[local]), local);
    EXPECT_EQ(frame.node_id_at(local), ids[local]);
  }
  EXPECT_EQ(frame.node_row_idx("z"), std::nullopt);
  EXPECT_THROW((void)frame.node_id_at(4), InternalFault);
}

TEST(EdgeFrame, AdjacencyInCsrOrder) {
  // x = 0, y = 1; rows: x->y, x->y, y->x, x->x.
  const EdgeFrame frame = EdgeFrame::from_valid_batch(edge_batch({{"x", "y"}, {"x", "y"}, {"y", "x"}, {"x", "x"}}));
  // Outgoing spans follow the CsrIndex layout: node 0 lists neighbours 0, 1, 1 with edge ids 3, 0,
  // 1.
  EXPECT_EQ(frame.out_degree(0), 3u);
  EXPECT_EQ(list(frame.out_neighbors(0)), (Lists{0, 1, 1}));
  EXPECT_EQ(list(frame.out_edge_ids(0)), (Lists{3, 0, 1}));
  EXPECT_EQ(list(frame.out_neighbors(1)), (Lists{0}));
  EXPECT_EQ(list(frame.out_edge_ids(1)), (Lists{2}));

  // The incoming index does not exist until the first incoming query, which builds it.
  EXPECT_FALSE(frame.in_csr_built());
  EXPECT_EQ(frame.in_degree(0), 2u);
  EXPECT_TRUE(frame.in_csr_built());
  EXPECT_EQ(list(frame.in_neighbors(0)), (Lists{0, 1}));
  EXPECT_EQ(list(frame.in_edge_ids(0)), (Lists{3, 2}));
  EXPECT_EQ(list(frame.in_neighbors(1)), (Lists{0, 0}));
  EXPECT_EQ(list(frame.in_edge_ids(1)), (Lists{0, 1}));

  EXPECT_EQ(frame.out_degree(2), 0u);
  EXPECT_TRUE(frame.out_neighbors(2).empty());
  EXPECT_TRUE(frame.out_edge_ids(2).empty());
  EXPECT_EQ(frame.in_degree(2), 0u);
  EXPECT_TRUE(frame.in_neighbors(2).empty());
  EXPECT_TRUE(frame.in_edge_ids(2).empty());
}

// Even a query for a node that does not exist builds the incoming index.
TEST(EdgeFrame, IncomingQueryOutOfRangeStillBuildsIndex) {
  const EdgeFrame frame = EdgeFrame::from_valid_batch(edge_batch({{"a", "b"}}));
  EXPECT_TRUE(frame.in_neighbors(99).empty());
  EXPECT_TRUE(frame.in_csr_built());
}

// Rows per type are in ascending row order, and unknown types give an empty span. edge_types has
// no fixed order, so it is sorted before comparing. edge_type_at faults past the last row.
TEST(EdgeFrame, TypeIndexListsRowsAscending) {
  const EdgeFrame frame = EdgeFrame::from_valid_batch(batch({{"_src", texts(R"(["a", "b", "c"])")},
                                                              {"_dst", texts(R"(["b", "c", "a"])")},
                                                              {"_type", texts(R"(["x", "y", "x"])")},
                                                              {"_direction", codes("[0, 0, 0]")}}));
  EXPECT_EQ(list(frame.rows_of_type("x")), (Lists{0, 2}));
  EXPECT_EQ(list(frame.rows_of_type("y")), (Lists{1}));
  EXPECT_TRUE(frame.rows_of_type("z").empty());
  auto types = frame.edge_types();
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string_view>{"x", "y"}));
  EXPECT_EQ(frame.edge_type_at(1), "y");
  EXPECT_THROW((void)frame.edge_type_at(3), InternalFault);
}

// empty keeps the given schema exactly, metadata included, and builds empty indexes. A schema
// without reserved columns is still accepted, and id lookups on it answer nullopt.
TEST(EdgeFrame, EmptyKeepsSchemaExactly) {
  const auto schema = arrow::schema({arrow::field("_src", arrow::utf8()), arrow::field("_dst", arrow::utf8()),
                                     arrow::field("_type", arrow::utf8()), arrow::field("_direction", arrow::int8()),
                                     arrow::field("weight", arrow::float64())},
                                    arrow::key_value_metadata({"origin"}, {"test"}));
  const auto frame = EdgeFrame::empty(schema);
  ASSERT_TRUE(frame.ok()) << frame.error().message();
  EXPECT_TRUE(frame->schema()->Equals(*schema, /*check_metadata=*/true));
  EXPECT_EQ(frame->column_names(), (std::vector<std::string_view>{"_src", "_dst", "_type", "_direction", "weight"}));
  EXPECT_EQ(frame->num_rows(), 0u);
  EXPECT_EQ(frame->node_count(), 0u);
  EXPECT_EQ(list(frame->out_csr().offsets()), (Lists{0}));
  EXPECT_TRUE(frame->edge_types().empty());
  EXPECT_FALSE(frame->in_csr_built());
  EXPECT_EQ(frame->in_degree(0), 0u);

  // This schema lacks every reserved column, yet the call succeeds.
  const auto unvalidated = EdgeFrame::empty(arrow::schema({arrow::field("n", arrow::int64())}));
  ASSERT_TRUE(unvalidated.ok());
  EXPECT_EQ(unvalidated->node_row_idx("a"), std::nullopt);
}

TEST(EdgeFrame, CloneSharesTablesAndTheIncomingIndex) {
  const EdgeFrame frame = EdgeFrame::from_valid_batch(edge_batch({{"a", "b"}, {"b", "a"}}));
  // Cloned before the incoming index exists, so the checks below show a later build reaching this
  // earlier clone too.
  const EdgeFrame early_copy = frame.clone();
  EXPECT_EQ(frame.in_degree(0), 1u);
  const EdgeFrame copy = frame.clone();
  // Clones share the batch and the outgoing index by pointer, not by copy.
  EXPECT_EQ(copy.batch(), frame.batch());
  EXPECT_EQ(copy.shared_out_csr(), frame.shared_out_csr());
  EXPECT_EQ(copy.node_row_idx("b"), 1u);
  // The incoming index depends on the endpoints alone, so one build serves every copy, made
  // before it or after.
  EXPECT_TRUE(copy.in_csr_built());
  EXPECT_TRUE(early_copy.in_csr_built());
  EXPECT_EQ(copy.in_degree(0), 1u);
  EXPECT_EQ(&copy.in_csr(), &frame.in_csr());
  EXPECT_EQ(&early_copy.in_csr(), &frame.in_csr());
  // A frame from select({}) reuses the same incoming index object as well.
  EXPECT_EQ(&frame.select({}).expect("no columns requested").in_csr(), &frame.in_csr());
}

TEST(EdgeFrame, TrustedBatchWithoutTextColumnIsInternalFault) {
  // A trusted batch skips validation, so a missing _type shows up as an InternalFault with exactly
  // this text, not as an error result.
  try {
    (void)EdgeFrame::from_valid_batch(batch({{"_src", texts(R"(["a"])")}, {"_dst", texts(R"(["b"])")}}));
    FAIL() << "expected an internal fault";
  } catch (const InternalFault& fault) {
    EXPECT_STREQ(fault.what(), "validated edge table has a Utf8 _type column");
  }
}

// A random multigraph with self-loops, its ids numbered by the frame.
EdgeFrame random_frame(std::uint32_t id_count, std::size_t edge_count) {
  // Fixed seed. Ids are decimal strings, so local numbers follow first appearance, not numeric
  // value.
  std::mt19937 random(11);
  std::uniform_int_distribution<std::uint32_t> id(0, id_count - 1);
  std::vector<std::pair<std::string, std::string>> edges(edge_count);
  for (auto& [src, dst] : edges) {
    src = std::to_string(id(random));
    dst = std::to_string(id(random));
  }
  return EdgeFrame::from_valid_batch(edge_batch(edges));
}

// The incoming lists of every node by definition: rows whose `_dst` is the node, as (local
// source, row) pairs in ascending order.
std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> incoming_by_rows(const EdgeFrame& frame) {
  // The casts rely on the endpoint columns being Utf8, which every frame in these tests has.
  const auto src = std::static_pointer_cast<arrow::StringArray>(frame.column("_src"));
  const auto dst = std::static_pointer_cast<arrow::StringArray>(frame.column("_dst"));
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> incoming(frame.node_count());
  for (std::uint32_t row = 0; row < frame.num_rows(); ++row) {
    incoming[*frame.node_row_idx(dst->GetView(row))].emplace_back(*frame.node_row_idx(src->GetView(row)), row);
  }
  // Sorting (source, row) pairs gives the order the incoming index uses: neighbour first, then
  // edge id.
  for (auto& pairs : incoming) std::sort(pairs.begin(), pairs.end());
  return incoming;
}

// Returns a bool rather than asserting, so worker threads only count mismatches and the main
// thread makes the assertions.
bool incoming_matches(const EdgeFrame& frame, std::uint32_t node,
                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& expected) {
  const auto neighbors = frame.in_neighbors(node);
  const auto edge_ids = frame.in_edge_ids(node);
  if (neighbors.size() != expected.size() || edge_ids.size() != expected.size()) return false;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (neighbors[k] != expected[k].first || edge_ids[k] != expected[k].second) return false;
  }
  return true;
}

// Large enough that the incoming sort runs as pool tasks while other pool tasks wait for it.
TEST(EdgeFrame, IncomingIndexBuiltOnceUnderConcurrentFirstUseFromPoolTasks) {
  // 200000 rows, so the incoming index is still being built while other parallel_for tasks ask for
  // it.
  const EdgeFrame frame = random_frame(3000, 200000);
  const auto expected = incoming_by_rows(frame);
  std::atomic<int> mismatches{0};
  std::atomic<const CsrIndex*> seen{nullptr};
  std::atomic<int> distinct_indexes{0};
  tbb::parallel_for(std::uint32_t{0}, frame.node_count(), [&](std::uint32_t node) {
    const CsrIndex* index = &frame.in_csr();
    const CsrIndex* none = nullptr;
    // On failure, compare_exchange_strong loads the stored pointer into none. none differing from
    // index therefore means another task received a different index object.
    if (!seen.compare_exchange_strong(none, index) && none != index) ++distinct_indexes;
    if (!incoming_matches(frame, node, expected[node])) ++mismatches;
  });
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(distinct_indexes.load(), 0);
}

TEST(EdgeFrame, IncomingIndexBuiltOnceUnderConcurrentFirstUseFromThreads) {
  const EdgeFrame frame = random_frame(500, 100000);
  const auto expected = incoming_by_rows(frame);
  constexpr int kThreads = 16;
  // The barrier releases all threads together, so they race the first in_csr call.
  std::barrier start(kThreads);
  std::vector<const CsrIndex*> indexes(kThreads);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      start.arrive_and_wait();
      indexes[thread] = &frame.in_csr();
      // Threads take strided nodes, so together they check every node exactly once.
      for (std::uint32_t node = thread; node < frame.node_count(); node += kThreads) {
        if (!incoming_matches(frame, node, expected[node])) ++mismatches[thread];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int thread = 0; thread < kThreads; ++thread) {
    EXPECT_EQ(indexes[thread], indexes[0]);
    EXPECT_EQ(mismatches[thread], 0);
  }
}

// A filtered table indexes its ids by text on the first lookup; threads racing to that first
// lookup must all see one complete index.
TEST(EdgeFrame, DerivedIdIndexBuiltOnceUnderConcurrentFirstLookup) {
  const EdgeFrame frame = random_frame(3000, 20000);
  std::vector<std::uint32_t> odd_rows;
  for (std::uint32_t row = 1; row < frame.num_rows(); row += 2) odd_rows.push_back(row);
  // keep_rows needs ascending in-range rows; odd rows satisfy that by construction.
  const EdgeFrame kept = frame.keep_rows(odd_rows).expect("rows lie within the table");
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      start.arrive_and_wait();
      for (std::uint32_t local = thread; local < kept.node_count(); local += kThreads) {
        // Every local number must round-trip through its id text while other threads are still
        // building or reading the id index.
        if (kept.node_row_idx(kept.node_id_at(local)) != local) ++mismatches[thread];
      }
      if (kept.node_row_idx("absent").has_value()) ++mismatches[thread];
    });
  }
  for (auto& thread : threads) thread.join();
  for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(mismatches[thread], 0);
}

// Derived tables.

using Names = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Parses a JSON boolean array; null entries are allowed.
std::shared_ptr<arrow::BooleanArray> mask(const std::string& text) {
  return std::static_pointer_cast<arrow::BooleanArray>(json(arrow::boolean(), text));
}

Names names_of(const arrow::Schema& schema) {
  Names names;
  for (const auto& field : schema.fields()) names.push_back(field->name());
  return names;
}

// Lists ids by local number, so comparing two of these compares both the ids and their numbering.
std::vector<std::string> ids_by_local(const EdgeFrame& frame) {
  std::vector<std::string> ids;
  for (std::uint32_t local = 0; local < frame.node_count(); ++local) ids.emplace_back(frame.node_id_at(local));
  return ids;
}

Pairs pairs_of(const EdgeFrame& frame) {
  const auto src = std::static_pointer_cast<arrow::StringArray>(frame.column("_src"));
  const auto dst = std::static_pointer_cast<arrow::StringArray>(frame.column("_dst"));
  Pairs pairs;
  for (std::uint32_t row = 0; row < frame.num_rows(); ++row) pairs.emplace_back(src->GetView(row), dst->GetView(row));
  return pairs;
}

// A derived table must index its rows exactly as indexing its batch afresh would.
void expect_fresh_indexes(const EdgeFrame& derived) {
  // The fresh frame gives the reference for numbering, both CSRs and the per-type rows. Type names
  // are sorted because edge_types has no fixed order.
  const EdgeFrame fresh = EdgeFrame::from_valid_batch(derived.batch());
  EXPECT_EQ(ids_by_local(derived), ids_by_local(fresh));
  for (const auto& id : ids_by_local(fresh)) EXPECT_EQ(derived.node_row_idx(id), fresh.node_row_idx(id)) << id;
  EXPECT_EQ(derived.out_csr(), fresh.out_csr());
  // Must be checked before the next line, since in_csr builds the index. A derived frame must
  // start without an incoming index.
  EXPECT_FALSE(derived.in_csr_built());
  EXPECT_EQ(derived.in_csr(), fresh.in_csr());
  auto types = derived.edge_types();
  auto fresh_types = fresh.edge_types();
  std::sort(types.begin(), types.end());
  std::sort(fresh_types.begin(), fresh_types.end());
  EXPECT_EQ(types, fresh_types);
  for (const auto type : fresh_types) EXPECT_EQ(list(derived.rows_of_type(type)), list(fresh.rows_of_type(type)));
}

// Rows a->b (x), b->c (y), a->c (x), c->c (z), with a weight column and schema metadata.
EdgeFrame typed_edges() {
  // weight comes first, so reserved columns are not at the front. The metadata lets tests see
  // whether an operation keeps it or drops it. Directions run 0 to 3 so every code is exercised.
  return EdgeFrame::from_record_batch(
             batch({{"weight", json(arrow::float64(), "[1.5, 2.5, 3.5, 4.5]")},
                    {"_src", texts(R"(["a", "b", "a", "c"])")},
                    {"_dst", texts(R"(["b", "c", "c", "c"])")},
                    {"_type", texts(R"(["x", "y", "x", "z"])")},
                    {"_direction", codes("[0, 1, 2, 3]")}})
                 ->ReplaceSchemaMetadata(arrow::key_value_metadata({"origin"}, {"test"})))
      .expect("typed edges are valid");
}

struct RowFilterCase {
  std::string name;
  // The derivation under test, applied to a fresh typed_edges frame.
  std::function<Result<EdgeFrame>(const EdgeFrame&)> apply;
  Pairs rows;
  // Expected ids by local number after renumbering from the kept rows.
  std::vector<std::string> numbering;
};

class EdgeFrameRowFilter : public ::testing::TestWithParam<RowFilterCase> {};

// Filters keep the schema with its metadata and leave the source frame's four rows untouched.
TEST_P(EdgeFrameRowFilter, KeepsRowsInOrderAndRenumbers) {
  const auto& c = GetParam();
  const EdgeFrame source = typed_edges();
  const auto kept = c.apply(source);
  ASSERT_TRUE(kept.ok()) << kept.error().message();
  EXPECT_EQ(pairs_of(*kept), c.rows);
  EXPECT_EQ(ids_by_local(*kept), c.numbering);
  EXPECT_TRUE(kept->schema()->Equals(*source.schema(), /*check_metadata=*/true));
  expect_fresh_indexes(*kept);
  EXPECT_EQ(source.num_rows(), 4u);
}

// MaskMixed keeps rows 1 and 3 (b->c, c->c), so b becomes 0 and c becomes 1. A null mask entry
// drops its row. filter_by_types keeps rows in table order whatever order the types are listed in,
// ignores repeated and unknown names, and keeps nothing for an empty list.
std::vector<RowFilterCase> row_filter_cases() {
  const auto by_mask = [](std::string text) {
    return [text](const EdgeFrame& frame) { return frame.filter(*mask(text)); };
  };
  const auto by_types = [](std::vector<std::string> types) {
    return [types](const EdgeFrame& frame) { return frame.filter_by_types(types); };
  };
  const auto by_type = [](std::string type) {
    return [type](const EdgeFrame& frame) { return frame.filter_by_type(type); };
  };
  return {
      {"MaskMixed", by_mask("[false, true, false, true]"), {{"b", "c"}, {"c", "c"}}, {"b", "c"}},
      {"MaskNullDrops", by_mask("[null, false, true, null]"), {{"a", "c"}}, {"a", "c"}},
      {"MaskAllTrue", by_mask("[true, true, true, true]"), {{"a", "b"}, {"b", "c"}, {"a", "c"}, {"c", "c"}},
       {"a", "b", "c"}},
      {"MaskAllFalse", by_mask("[false, false, false, false]"), {}, {}},
      {"OneType", by_type("x"), {{"a", "b"}, {"a", "c"}}, {"a", "b", "c"}},
      {"SelfLoopType", by_type("z"), {{"c", "c"}}, {"c"}},
      {"AbsentType", by_type("nope"), {}, {}},
      {"TypesInRowOrder", by_types({"z", "y"}), {{"b", "c"}, {"c", "c"}}, {"b", "c"}},
      {"TypesRepeatedAndAbsent", by_types({"y", "q", "y"}), {{"b", "c"}}, {"b", "c"}},
      {"NoTypes", by_types({}), {}, {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Core, EdgeFrameRowFilter, ::testing::ValuesIn(row_filter_cases()),
                         [](const auto& info) { return info.param.name; });

// A mask must have exactly one entry per row, even on an empty frame, and an empty mask on an
// empty frame succeeds.
TEST(EdgeFrame, FilterRefusesMaskOfOtherLength) {
  EXPECT_EQ(typed_edges().filter(*mask("[true]")).error().message(), "length mismatch: expected 4, got 1");
  const EdgeFrame none = EdgeFrame::from_valid_batch(edge_batch({}));
  EXPECT_EQ(none.filter(*mask("[true]")).error().message(), "length mismatch: expected 0, got 1");
  EXPECT_EQ(none.filter(*mask("[]"))->num_rows(), 0u);
}

// Numbering restarts from the kept rows alone, so c and d become 0 and 1, and a is unknown.
TEST(EdgeFrame, FilterOfTwoRowsRenumbersFromKeptRows) {
  const EdgeFrame frame = EdgeFrame::from_valid_batch(edge_batch({{"a", "b"}, {"c", "d"}}));
  const auto kept = frame.filter(*mask("[false, true]")).expect("mask fits");
  EXPECT_EQ(kept.node_row_idx("c"), 0u);
  EXPECT_EQ(kept.node_row_idx("d"), 1u);
  EXPECT_EQ(kept.node_row_idx("a"), std::nullopt);
}

// Random multigraphs with self-loops and skewed types: renumbering from the table's own numbering
// must agree with indexing the filtered batch afresh.
TEST(EdgeFrame, FilteredIndexesMatchFreshIndexesOnRandomGraphs) {
  // Rounds span 1 to 9 nodes and 0 to 57 rows, round 0 having none. Roughly a third of the mask
  // entries are false, and some of the rest are null.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const int nodes = 1 + round % 9;
    const int rows = round * 3;
    std::string src = "[", dst = "[", types = "[", directions = "[", keep = "[";
    for (int row = 0; row < rows; ++row) {
      const std::string sep = row ? ", " : "";
      src += sep + "\"n" + std::to_string(random() % nodes) + "\"";
      dst += sep + "\"n" + std::to_string(random() % nodes) + "\"";
      types += sep + "\"t" + std::to_string(random() % 3) + "\"";
      directions += sep + "0";
      keep += sep + (random() % 3 == 0 ? "false" : random() % 5 == 0 ? "null" : "true");
    }
    const EdgeFrame frame = EdgeFrame::from_valid_batch(batch({{"_src", texts(src + "]")},
                                                                {"_dst", texts(dst + "]")},
                                                                {"_type", texts(types + "]")},
                                                                {"_direction", codes(directions + "]")}}));
    (void)frame.in_csr();
    const auto kept = frame.filter(*mask(keep + "]")).expect("mask fits");
    expect_fresh_indexes(kept);
    expect_fresh_indexes(frame.filter_by_type("t1").expect("types filter"));
  }
}

// Rows must be strictly ascending and below the row count. Descending, repeated, and out-of-range
// lists (row 4 of 4) all fault.
TEST(EdgeFrame, KeepRowsRefusesUnorderedRows) {
  const EdgeFrame frame = typed_edges();
  EXPECT_THROW((void)frame.keep_rows(Lists{2, 1}), InternalFault);
  EXPECT_THROW((void)frame.keep_rows(Lists{1, 1}), InternalFault);
  EXPECT_THROW((void)frame.keep_rows(Lists{4}), InternalFault);
}

struct EdgeSelectCase {
  std::string name;
  Names request;
  Names columns;
  std::string message;
};

class EdgeFrameSelect : public ::testing::TestWithParam<EdgeSelectCase> {};

// select always puts the four reserved columns first, in reserved order, then the requested user
// columns, each once, in request order. It drops the metadata, shares the column arrays and every
// index, and fails on the first unknown name.
TEST_P(EdgeFrameSelect, ReservedFirstKeepingIndexes) {
  const auto& c = GetParam();
  const EdgeFrame frame = typed_edges();
  const auto selected = frame.select(c.request);
  if (!c.message.empty()) {
    EXPECT_EQ(selected.error().message(), c.message);
    return;
  }
  ASSERT_TRUE(selected.ok()) << selected.error().message();
  EXPECT_EQ(names_of(*selected->schema()), c.columns);
  EXPECT_EQ(selected->schema()->metadata(), nullptr);
  for (const auto& name : c.columns) EXPECT_EQ(selected->column(name), frame.column(name)) << name;
  EXPECT_EQ(selected->shared_out_csr(), frame.shared_out_csr());
  EXPECT_EQ(ids_by_local(*selected), ids_by_local(frame));
  EXPECT_EQ(list(selected->rows_of_type("x")), (Lists{0, 2}));
  EXPECT_EQ(selected->in_csr(), frame.in_csr());
}

// Repeated and reserved names in a request are ignored rather than duplicated.
INSTANTIATE_TEST_SUITE_P(
    Core, EdgeFrameSelect,
    ::testing::Values(EdgeSelectCase{"Nothing", {}, {"_src", "_dst", "_type", "_direction"}, ""},
                      EdgeSelectCase{"RepeatsAndReserved", {"weight", "_src", "weight"},
                                     {"_src", "_dst", "_type", "_direction", "weight"}, ""},
                      EdgeSelectCase{"Missing", {"weight", "nope"}, {}, "column not found: nope"}),
    [](const auto& info) { return info.param.name; });

struct EdgeConcatFailure {
  std::string name;
  std::vector<std::shared_ptr<arrow::RecordBatch>> tables;
  std::string message;
};

class EdgeFrameConcatFailure : public ::testing::TestWithParam<EdgeConcatFailure> {};

TEST_P(EdgeFrameConcatFailure, ReportsFirstProblem) {
  std::vector<EdgeFrame> frames;
  // All frames are pushed before any pointer is taken, so growing the vector cannot invalidate
  // them.
  for (const auto& table : GetParam().tables) frames.push_back(EdgeFrame::from_valid_batch(table));
  std::vector<const EdgeFrame*> pointers;
  for (const auto& frame : frames) pointers.push_back(&frame);
  EXPECT_EQ(EdgeFrame::concat(pointers).error().message(), GetParam().message);
}

std::vector<EdgeConcatFailure> edge_concat_failures() {
  // Inserts weight at index 4, right after the four reserved columns edge_batch provides.
  const auto weighted = [](std::shared_ptr<arrow::Array> weight) {
    return edge_batch({{"a", "b"}})->AddColumn(4, "weight", std::move(weight)).ValueOrDie();
  };
  // An empty frame list is a config error. A column with different types in two frames is refused,
  // Int64 is not widened to Float64, and the message names the later type first. The middle frame,
  // which has no weight column, does not stop the check.
  return {
      {"NoTables", {}, "invalid config: concat requires at least one frame"},
      {"LaterTypeNamedFirst",
       {weighted(json(arrow::int64(), "[1]")), edge_batch({}), weighted(json(arrow::float64(), "[1.0]"))},
       "type mismatch: column 'weight': type Float64 is incompatible with Int64"},
  };
}

INSTANTIATE_TEST_SUITE_P(Core, EdgeFrameConcatFailure, ::testing::ValuesIn(edge_concat_failures()),
                         [](const auto& info) { return info.param.name; });

// Frames stack in argument order. User columns follow the reserved ones in order of first
// appearance across the frames, so note comes before weight. Absent values become nulls, the field
// is nullable, metadata is dropped, and ids are renumbered from the stacked rows: c, d, a, b.
TEST(EdgeFrame, ConcatStacksWithReservedColumnsFirst) {
  const EdgeFrame first = typed_edges();
  const EdgeFrame second = EdgeFrame::from_valid_batch(batch({{"_direction", codes("[0]")},
                                                               {"_type", texts(R"(["y"])")},
                                                               {"_dst", texts(R"(["d"])")},
                                                               {"_src", texts(R"(["c"])")},
                                                               {"note", texts(R"(["n"])")}}));
  const std::vector<const EdgeFrame*> frames{&second, &first};
  const auto stacked = EdgeFrame::concat(frames);
  ASSERT_TRUE(stacked.ok()) << stacked.error().message();
  EXPECT_EQ(names_of(*stacked->schema()), (Names{"_src", "_dst", "_type", "_direction", "note", "weight"}));
  EXPECT_EQ(pairs_of(*stacked), (Pairs{{"c", "d"}, {"a", "b"}, {"b", "c"}, {"a", "c"}, {"c", "c"}}));
  EXPECT_EQ(ids_by_local(*stacked), (std::vector<std::string>{"c", "d", "a", "b"}));
  EXPECT_TRUE(stacked->column("weight")->Equals(*json(arrow::float64(), "[null, 1.5, 2.5, 3.5, 4.5]")));
  EXPECT_TRUE(stacked->column("note")->Equals(*texts(R"(["n", null, null, null, null])")));
  EXPECT_TRUE(stacked->column("_direction")->Equals(*codes("[0, 0, 1, 2, 3]")));
  EXPECT_TRUE(stacked->schema()->GetFieldByName("weight")->nullable());
  EXPECT_EQ(stacked->schema()->metadata(), nullptr);
  expect_fresh_indexes(*stacked);
}

// A single frame comes back sharing its batch and outgoing index, without moving the reserved
// columns to the front.
TEST(EdgeFrame, ConcatOfOneKeepsColumnOrderAndIndexes) {
  const EdgeFrame only = typed_edges();
  const std::vector<const EdgeFrame*> frames{&only};
  const auto copy = EdgeFrame::concat(frames).expect("one table stacks");
  EXPECT_EQ(copy.batch(), only.batch());
  EXPECT_EQ(copy.shared_out_csr(), only.shared_out_csr());
  EXPECT_EQ(copy.column_names().front(), "weight");
}

// The new index holds one edge, from local 2 (c) to local 0 (a). The batch, the id numbering and
// the type rows stay as they were, and the incoming index is left unbuilt.
TEST(EdgeFrame, WithOutCsrReplacesOnlyTheOutgoingIndex) {
  const EdgeFrame frame = typed_edges();
  const auto index = std::make_shared<const CsrIndex>(CsrIndex::build(Lists{2}, Lists{0}, 3));
  const EdgeFrame replaced = frame.with_out_csr(index);
  EXPECT_EQ(replaced.shared_out_csr(), index);
  EXPECT_EQ(replaced.batch(), frame.batch());
  EXPECT_EQ(replaced.node_row_idx("c"), 2u);
  EXPECT_EQ(list(replaced.out_neighbors(2)), (Lists{0}));
  EXPECT_EQ(list(replaced.rows_of_type("x")), (Lists{0, 2}));
  EXPECT_FALSE(replaced.in_csr_built());
}

}  // namespace
}  // namespace quivel
