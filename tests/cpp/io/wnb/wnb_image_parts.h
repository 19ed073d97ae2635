#pragma once

// An independent reading of a .wnb image into its parts, and the image of parts again, so tests
// can check a written layout and build images with exactly one thing wrong.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quivel::testing {

inline std::uint64_t le_at(const std::string& image, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int byte = 0; byte < bytes; ++byte) value |= std::uint64_t{static_cast<std::uint8_t>(image[at + byte])} << (8 * byte);
  return value;
}

inline std::string le_bytes(std::uint64_t value, int bytes) {
  std::string out;
  for (int byte = 0; byte < bytes; ++byte) out.push_back(static_cast<char>(value >> (8 * byte)));
  return out;
}

/// The parts of an image, found by walking the length prefixes from the start (the reader uses
/// the footer instead, so the two agree only for a well-formed image).
struct WnbParts {
  std::string envelope;  // magic and versions, 12 bytes
  std::string header, schema, node_block, edge_block, index_block, footer;
  std::uint64_t header_offset, schema_offset, node_offset, edge_offset, index_offset, footer_offset;

  static WnbParts parse(const std::string& image) {
    WnbParts parts;
    parts.envelope = image.substr(0, 12);
    std::size_t at = 12;
    parts.header_offset = at;
    const std::uint64_t header_length = le_at(image, at, 4);
    parts.header = image.substr(at + 4, header_length);
    at += 4 + header_length;
    const auto block = [&](std::uint64_t& offset, std::string& bytes) {
      offset = at;
      const std::uint64_t length = le_at(image, at, 8);
      bytes = image.substr(at + 8, length);
      at += 8 + length;
    };
    block(parts.schema_offset, parts.schema);
    block(parts.node_offset, parts.node_block);
    block(parts.edge_offset, parts.edge_block);
    block(parts.index_offset, parts.index_block);
    parts.footer_offset = at;
    parts.footer = image.substr(at, image.size() - 8 - at);
    return parts;
  }

  /// The image of these parts with a footer computed from them, unless `footer_text` is given.
  std::string image(std::optional<std::string> footer_text = std::nullopt) const {
    std::string out = envelope + le_bytes(header.size(), 4) + header;
    nlohmann::ordered_json offsets;
    offsets["header_offset"] = 12;
    const auto block = [&](const char* key, const std::string& bytes) {
      offsets[key] = out.size();
      out += le_bytes(bytes.size(), 8) + bytes;
    };
    block("schema_offset", schema);
    block("node_offset", node_block);
    block("edge_offset", edge_block);
    block("index_offset", index_block);
    offsets["footer_offset"] = out.size();
    const std::string text = footer_text ? *footer_text : offsets.dump();
    return out + text + le_bytes(text.size(), 8);
  }

  nlohmann::ordered_json header_json() const { return nlohmann::ordered_json::parse(header); }
  void set_header(const nlohmann::ordered_json& value) { header = value.dump(); }
};

}  // namespace quivel::testing
