/*
 * Tests the JSON layer of the wnb format: header, index and footer records are parsed into structs
 * and written back as compact text. Written metadata has its keys byte-sorted at every depth, and
 * strings are escaped as standard JSON. Footer faults come back as parse errors whose messages
 * carry a line and column. Those columns count bytes from 1, as the worked cases below show. Every
 * record kind refuses nesting past kMaxJsonNesting at the same point, however deep the text goes.
 */
#include "io/wnb/wnb_json.h"

#include <functional>

#include <gtest/gtest.h>

namespace quivel::io {
namespace {

// A complete header whose metadata keys are deliberately out of order at two depths, so a written
// copy differs from the input only in that sorting.
const std::string kHeader =
    R"({"wnb_version_major":1,"wnb_version_minor":0,"created_at":"2026-01-02T03:04:05Z","node_count":2,)"
    R"("edge_count":1,"has_schema":false,"compression":"zstd","node_columns":["_id","_label"],)"
    R"("edge_columns":["_src"],"node_labels":["A"],"edge_types":["t"],"metadata":{"b":[1,{"y":2,"x":1}],"a":null}})";

TEST(WnbJson, HeaderWritesWhatItReads) {
  const WnbHeader header = parse_header(kHeader).expect("parsed");
  EXPECT_EQ(header.node_count, 2u);
  EXPECT_EQ(header.node_columns, (std::vector<std::string>{"_id", "_label"}));
  // Sorting reaches inside arrays: the object inside "b" comes back as x before y, and "a" moves
  // ahead of "b".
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

// The duplicate "b" counts once, so three entries give a size of 2.
TEST(WnbJson, IndexCountsDistinctIdsLastValueKept) {
  EXPECT_EQ(parse_index(R"({"node_id_to_row":{"b":0,"a":1,"b":2},"node_labels":[],"edge_types":[]})")
                .expect("parsed")
                .node_id_to_row_size,
            2u);
  // Key order in the index record is free: edge_types is found though it comes first.
  EXPECT_EQ(parse_index(R"({"edge_types":["x"],"node_labels":["L"],"node_id_to_row":{}})").expect("parsed").edge_types,
            std::vector<std::string>{"x"});
}

struct ParseCase {
  std::string name, text, message;
};

class WnbJsonFaults : public ::testing::TestWithParam<ParseCase> {};

// Each case must fail, and the whole message, position included, must match after the "parse
// error: " prefix.
TEST_P(WnbJsonFaults, AreParseErrorsWithPositions) {
  const Result<WnbFooter> footer = parse_footer(GetParam().text);
  ASSERT_FALSE(footer.ok());
  EXPECT_EQ(footer.error().message(), "parse error: " + GetParam().message);
}

// The five offsets other than footer_offset take 89 bytes. Wrapped in braces they make 91, so a
// missing footer_offset is reported at column 91, the closing brace.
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
                  "trailing characters at line 1 column 112"},
        ParseCase{"NotAnObject", "5", "invalid type: integer `5`, expected a JSON object at line 1 column 1"},
        // The JSON library ends its input at a NUL byte; after the value it is as wrong as any other
        // byte but whitespace.
        ParseCase{"TrailingNul", "{" + kOffsets + R"(,"footer_offset":60})" + std::string(1, '\0'),
                  "trailing characters at line 1 column 111"},
        ParseCase{"TrailingNulAndText", "{" + kOffsets + R"(,"footer_offset":60} )" + std::string("\0{}", 3),
                  "trailing characters at line 1 column 112"},
        ParseCase{"NulAfterNewline", "{" + kOffsets + "\n,\"footer_offset\":60}\r\n" + std::string(1, '\0'),
                  "trailing characters at line 3 column 1"},
        // Bytes that are not UTF-8 show escaped, so the message is valid UTF-8.
        ParseCase{"NotUtf8InString", "{" + kOffsets + ",\"x\":\"\xC3\xA9\x80\"}",
                  "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: "
                  "'\"\xC3\xA9\\x80' at line 1 column 99"},
        ParseCase{"NotUtf8OutsideString", "{" + kOffsets + ",\x80}",
                  "syntax error while parsing object key - invalid literal; last read: '50,\\x80'; expected string "
                  "literal at line 1 column 92"}),
    [](const auto& info) { return info.param.name; });

// Unknown keys and duplicates nested inside them are skipped. Only duplicates among the known
// top-level keys are errors, and the unknown keys are dropped from the rewritten footer.
TEST(WnbJson, UnknownKeysAndNestedDuplicatesAreIgnored) {
  const WnbFooter footer =
      parse_footer("{" + kOffsets + R"(,"x":{"a":1,"a":[{"b":2}]},"x":3,"footer_offset":60})").expect("parsed");
  EXPECT_EQ(footer.footer_offset, 60u);
  EXPECT_EQ(footer_json(footer), "{" + kOffsets + R"(,"footer_offset":60})");
}

// For example, arrays(3) is "[[[]]]", three levels.
std::string arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// objects(3) gives {"a":{"a":{}}}, three objects ending in an empty one. It needs levels >= 1,
// since levels - 1 is used as a count.
std::string objects(int levels) {
  std::string text;
  for (int level = 1; level < levels; ++level) text += R"({"a":)";
  return text + "{}" + std::string(levels - 1, '}');
}

/// The text of a failed parse, "" for one that succeeded.
template <class T>
std::string fault(const Result<T>& result) {
  // The empty string stands for success, so a test can compare one string whether or not parsing
  // failed.
  return result.ok() ? "" : result.error().message();
}

struct NestingCase {
  std::string name;
  /// Parses a record whose deepest value nests `levels` levels, the record's own object included.
  std::function<std::string(int levels)> fault_at;
};

class WnbJsonNesting : public ::testing::TestWithParam<NestingCase> {};

// Exactly kMaxJsonNesting levels must parse, and one more must fail with the message naming 256
// levels.
TEST_P(WnbJsonNesting, IsBoundedInEveryRecord) {
  const auto& fault_at = GetParam().fault_at;
  EXPECT_EQ(fault_at(kMaxJsonNesting), "");
  // The column varies with the record's prefix, so only the start of the message is checked here.
  // The 20000-level case must then match it in full.
  const std::string refused = fault_at(kMaxJsonNesting + 1);
  EXPECT_TRUE(refused.starts_with("parse error: nesting deeper than 256 levels is not supported at line 1 column "))
      << refused;
  // Far deeper text is refused at the same level, without walking it down the call stack.
  EXPECT_EQ(fault_at(20000), refused);
}

// Each case adds the record's own object as one level, hence the levels - 1 passed to arrays or
// objects.
INSTANTIATE_TEST_SUITE_P(
    Io, WnbJsonNesting,
    ::testing::Values(
        NestingCase{"HeaderMetadata",
                    [](int levels) {
                      // The header is cut just before "metadata" and reopened with a deep value,
                      // so all earlier fields stay valid.
                      const std::string start = kHeader.substr(0, kHeader.find(R"("metadata")"));
                      return fault(parse_header(start + R"("metadata":)" + objects(levels - 1) + "}"));
                    }},
        NestingCase{"FooterUnknownKey",
                    [](int levels) {
                      return fault(
                          parse_footer("{" + kOffsets + R"(,"x":)" + arrays(levels - 1) + R"(,"footer_offset":60})"));
                    }},
        NestingCase{"IndexUnknownKey",
                    [](int levels) {
                      return fault(parse_index(R"({"node_id_to_row":{},"node_labels":[],"edge_types":[],"x":)" +
                                               arrays(levels - 1) + "}"));
                    }}),
    [](const auto& info) { return info.param.name; });

TEST(WnbJson, WrittenMetadataStaysWithinTheLimit) {
  // A metadata value sits two levels down in the header.
  WnbHeader header = parse_header(kHeader).expect("parsed");
  // Header object, metadata object and the value's kMaxJsonNesting - 2 arrays add up to exactly
  // kMaxJsonNesting, the most a header can hold.
  header.metadata = metadata_json({{"k", arrays(kMaxJsonNesting - 2)}}).expect("deepest value the header holds");
  EXPECT_EQ(parse_header(header_json(header).expect("written")).expect("read back").metadata, header.metadata);
  // One level deeper, or far deeper, metadata_json refuses with a limit of 254, two below the
  // header's, before any header is built.
  for (const int levels : {kMaxJsonNesting - 1, 20000}) {
    EXPECT_EQ(fault(metadata_json({{"k", arrays(levels)}})),
              "nesting deeper than 254 levels is not supported") << levels;
  }
  // compact_json alone accepts the full kMaxJsonNesting depth and refuses deeper text with the
  // 256-level message.
  EXPECT_TRUE(compact_json(arrays(kMaxJsonNesting)).ok());
  EXPECT_EQ(fault(compact_json(objects(20000))), "nesting deeper than 256 levels is not supported");
}

}  // namespace
}  // namespace quivel::io
