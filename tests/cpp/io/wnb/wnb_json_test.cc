#include "io/wnb/wnb_json.h"

#include <gtest/gtest.h>

namespace quivel::io {
namespace {

const std::string kHeader =
    R"({"wnb_version_major":1,"wnb_version_minor":0,"created_at":"2026-01-02T03:04:05Z","node_count":2,)"
    R"("edge_count":1,"has_schema":false,"compression":"zstd","node_columns":["_id","_label"],)"
    R"("edge_columns":["_src"],"node_labels":["A"],"edge_types":["t"],"metadata":{"b":[1,{"y":2,"x":1}],"a":null}})";

TEST(WnbJson, HeaderWritesWhatItReads) {
  const WnbHeader header = parse_header(kHeader).expect("parsed");
  EXPECT_EQ(header.node_count, 2u);
  EXPECT_EQ(header.node_columns, (std::vector<std::string>{"_id", "_label"}));
  EXPECT_EQ(header.metadata, R"({"a":null,"b":[1,{"x":1,"y":2}]})") << "keys byte-sorted";
  EXPECT_EQ(header_json(header).expect("written"),
            R"({"wnb_version_major":1,"wnb_version_minor":0,"created_at":"2026-01-02T03:04:05Z","node_count":2,)"
            R"("edge_count":1,"has_schema":false,"compression":"zstd","node_columns":["_id","_label"],)"
            R"("edge_columns":["_src"],"node_labels":["A"],"edge_types":["t"],)"
            R"("metadata":{"a":null,"b":[1,{"x":1,"y":2}]}})");
}

TEST(WnbJson, EscapesStringsAsStandardJson) {
  const std::pair<std::string_view, std::uint32_t> ids[] = {{"a\"b\\c\n\x01", 0}, {"\xc3\xa9\xe2\x82\xac", 1}};
  EXPECT_EQ(index_json(ids, {}, {}).expect("written"),
            "{\"node_id_to_row\":{\"a\\\"b\\\\c\\n\\u0001\":0,\"\xc3\xa9\xe2\x82\xac\":1},\"node_labels\":[],"
            "\"edge_types\":[]}");
}

TEST(WnbJson, IndexCountsDistinctIdsLastValueKept) {
  EXPECT_EQ(parse_index(R"({"node_id_to_row":{"b":0,"a":1,"b":2},"node_labels":[],"edge_types":[]})")
                .expect("parsed")
                .node_id_to_row_size,
            2u);
  EXPECT_EQ(parse_index(R"({"edge_types":["x"],"node_labels":["L"],"node_id_to_row":{}})").expect("parsed").edge_types,
            std::vector<std::string>{"x"});
}

struct ParseCase {
  std::string name, text, message;
};

class WnbJsonFaults : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WnbJsonFaults, AreParseErrorsWithPositions) {
  const Result<WnbFooter> footer = parse_footer(GetParam().text);
  ASSERT_FALSE(footer.ok());
  EXPECT_EQ(footer.error().message(), "parse error: " + GetParam().message);
}

const std::string kOffsets =
    R"("header_offset":12,"schema_offset":20,"node_offset":30,"edge_offset":40,"index_offset":50)";

INSTANTIATE_TEST_SUITE_P(
    Io, WnbJsonFaults,
    ::testing::Values(
        ParseCase{"Missing", "{" + kOffsets + "}", "missing field `footer_offset` at line 1 column 91"},
        ParseCase{"Duplicate", "{" + kOffsets + R"(,"node_offset":3,"footer_offset":60})",
                  "duplicate field `node_offset` at line 1 column 104"},
        ParseCase{"WrongType", "{\n" + kOffsets + R"(,"footer_offset":"60"})",
                  "invalid type: string \"60\", expected u64 at line 2 column 110"},
        ParseCase{"Negative", "{" + kOffsets + R"(,"footer_offset":-1})",
                  "invalid type: integer `-1`, expected u64 at line 1 column 110"},
        ParseCase{"TrailingText", "{" + kOffsets + R"(,"footer_offset":60} x)",
                  "syntax error while parsing value - invalid literal; last read: '60} x'; expected end of input at "
                  "line 1 column 112"},
        ParseCase{"NotAnObject", "5", "invalid type: integer `5`, expected a JSON object at line 1 column 1"}),
    [](const auto& info) { return info.param.name; });

TEST(WnbJson, UnknownKeysAndNestedDuplicatesAreIgnored) {
  const WnbFooter footer =
      parse_footer("{" + kOffsets + R"(,"x":{"a":1,"a":[{"b":2}]},"x":3,"footer_offset":60})").expect("parsed");
  EXPECT_EQ(footer.footer_offset, 60u);
  EXPECT_EQ(footer_json(footer), "{" + kOffsets + R"(,"footer_offset":60})");
}

}  // namespace
}  // namespace quivel::io
