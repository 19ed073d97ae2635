/*
 * Reads a whole file through read_file, then rejects it with an InvalidData IoError unless its
 * bytes are valid UTF-8, otherwise returning the same buffer.
 */
#include "io/text_file.h"

#include <arrow/buffer.h>
#include <arrow/util/utf8.h>

#include "core/base/result.h"
#include "io/file_io.h"

namespace quivel::io {

Result<std::shared_ptr<arrow::Buffer>> read_utf8_file(const std::filesystem::path& path) {
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::Buffer> bytes, read_file(path));
  arrow::util::InitializeUTF8();
  // An empty file passes, since zero bytes are valid UTF-8.
  if (!arrow::util::ValidateUTF8(bytes->data(), bytes->size())) {
    return WNError(WNError::IoError{IoFailure{IoErrorKind::InvalidData, "stream did not contain valid UTF-8", 0, false}});
  }
  return bytes;
}

}  // namespace quivel::io
