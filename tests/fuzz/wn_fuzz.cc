// libFuzzer target for the `.wn` reader and writer. Any input must end in a graph or an error,
// never a crash, a hang or unbounded memory; the text of a graph that the writer accepts must
// read back and write out unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/arrow_runtime.h"
#include "core/base/result.h"
#include "io/wn/frame_builder.h"
#include "io/wn/parser.h"
#include "io/wn/writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quivel::init_arrow_runtime().expect("arrow runtime");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quivel::Result<quivel::io::ParsedWnDocument> document = quivel::io::parse_wn(text);
  if (!document.ok()) return 0;
  quivel::Result<quivel::Weftnet> graph = quivel::io::to_weftnet(*document);
  if (!graph.ok()) return 0;
  quivel::Result<std::string> written = quivel::io::serialise_graph(*graph);
  if (!written.ok()) return 0;
  // Written text always parses. It builds a graph again unless a list column holds only empty
  // or all-null lists (their item type cannot be inferred), and then writes the same text.
  quivel::Result<quivel::io::ParsedWnDocument> reread = quivel::io::parse_wn(*written);
  if (!reread.ok()) std::abort();
  quivel::Result<quivel::Weftnet> regraph = quivel::io::to_weftnet(*reread);
  if (!regraph.ok()) return 0;
  quivel::Result<std::string> rewritten = quivel::io::serialise_graph(*regraph);
  if (!rewritten.ok() || *rewritten != *written) std::abort();
  return 0;
}
