#include "io/file_batch.h"

#include <cstdint>
#include <string>

#include <arrow/array/data.h>
#include <arrow/buffer.h>
#include <arrow/extension_type.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <arrow/util/utf8.h>

namespace quivel::io {
namespace {

bool is_utf8(std::string_view text) {
  arrow::util::InitializeUTF8();
  return arrow::util::ValidateUTF8(reinterpret_cast<const std::uint8_t*>(text.data()),
                                   static_cast<std::int64_t>(text.size()));
}

/// Whether every field nested in `type`, at any depth, has a UTF-8 name. A dictionary's values
/// and an extension type's storage are types read from the file too.
bool nested_names_are_utf8(const arrow::DataType& type) {
  if (type.id() == arrow::Type::DICTIONARY) {
    return nested_names_are_utf8(*static_cast<const arrow::DictionaryType&>(type).value_type());
  }
  if (type.id() == arrow::Type::EXTENSION) {
    return nested_names_are_utf8(*static_cast<const arrow::ExtensionType&>(type).storage_type());
  }
  for (const std::shared_ptr<arrow::Field>& field : type.fields()) {
    if (!is_utf8(field->name()) || !nested_names_are_utf8(*field->type())) return false;
  }
  return true;
}

Result<void> check_names(const arrow::Schema& schema, std::string_view table) {
  for (int column = 0; column < schema.num_fields(); ++column) {
    const arrow::Field& field = *schema.field(column);
    const char* what = !is_utf8(field.name())                ? "a name"
                       : !nested_names_are_utf8(*field.type()) ? "a nested field name"
                                                                : nullptr;
    if (what != nullptr) {
      return WNError(WNError::ParseError{std::string(table) + " column " + std::to_string(column) + " has " + what +
                                         " that is not valid UTF-8"});
    }
  }
  return {};
}

/// Bytes per offset of the types whose buffer 1 holds `length + 1` offsets; 0 for other types.
int offset_width(arrow::Type::type id) {
  switch (id) {
    case arrow::Type::STRING:
    case arrow::Type::BINARY:
    case arrow::Type::LIST:
    case arrow::Type::MAP: return 4;
    case arrow::Type::LARGE_STRING:
    case arrow::Type::LARGE_BINARY:
    case arrow::Type::LARGE_LIST: return 8;
    default: return 0;
  }
}

/// `data` with the first offset of every array of no rows present, nested arrays and dictionaries
/// included; `data` itself when nothing was missing. The offsets put in place are zeros, so
/// the array still refers to none of its values or children.
std::shared_ptr<arrow::ArrayData> with_first_offsets(const std::shared_ptr<arrow::ArrayData>& data) {
  std::shared_ptr<arrow::ArrayData> out = data;
  const auto own_copy = [&] {
    if (out == data) out = data->Copy();
  };
  const std::int64_t needed = (data->offset + 1) * offset_width(data->type->storage_id());
  if (needed > 0 && data->length == 0 && (data->buffers[1] == nullptr || data->buffers[1]->size() < needed)) {
    own_copy();
    out->buffers[1] = arrow::Buffer::FromString(std::string(static_cast<std::size_t>(needed), '\0'));
  }
  for (std::size_t child = 0; child < data->child_data.size(); ++child) {
    std::shared_ptr<arrow::ArrayData> filled = with_first_offsets(data->child_data[child]);
    if (filled == data->child_data[child]) continue;
    own_copy();
    out->child_data[child] = std::move(filled);
  }
  if (data->dictionary != nullptr) {
    std::shared_ptr<arrow::ArrayData> filled = with_first_offsets(data->dictionary);
    if (filled != data->dictionary) {
      own_copy();
      out->dictionary = std::move(filled);
    }
  }
  return out;
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> checked_file_batch(std::shared_ptr<arrow::RecordBatch> batch,
                                                               std::string_view table) {
  QV_TRY(check_names(*batch->schema(), table));
  arrow::ArrayDataVector columns = batch->column_data();
  bool changed = false;
  for (std::shared_ptr<arrow::ArrayData>& column : columns) {
    std::shared_ptr<arrow::ArrayData> filled = with_first_offsets(column);
    changed |= filled != column;
    column = std::move(filled);
  }
  if (!changed) return batch;
  return arrow::RecordBatch::Make(batch->schema(), batch->num_rows(), std::move(columns));
}

}  // namespace quivel::io
