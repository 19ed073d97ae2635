// libFuzzer target for the `.wn` reader and writer. Any input must end in a graph or an error,
// never a crash, a hang or unbounded memory; the text of a graph that the writer accepts must
// read back and write out unchanged, up to the order of its columns.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/arrow_runtime.h"
#include "core/base/result.h"
#include "core/graph/weftnet.h"
#include "io/wn/frame_builder.h"
#include "io/wn/parser.h"
#include "io/wn/writer.h"

namespace {

/// The names of `present` in the order of `model`'s columns.
template <class Frame>
std::vector<std::string> in_order_of(const Frame& model, const Frame& present) {
  std::vector<std::string> names;
  for (const std::string_view name : model.column_names()) {
    if (present.column(name)) names.emplace_back(name);
  }
  return names;
}

/// `reread` with its columns in the order of `graph`'s. The reader orders columns by their first
/// key in the text, and a null value is not written, so a column whose first values were null
/// comes back later; a column null in every row does not come back at all.
quivel::Result<quivel::Weftnet> ordered_like(const quivel::Weftnet& graph, const quivel::Weftnet& reread) {
  QV_ASSIGN_OR_RETURN(quivel::NodeFrame nodes, reread.nodes().select(in_order_of(graph.nodes(), reread.nodes())));
  QV_ASSIGN_OR_RETURN(quivel::EdgeFrame edges, reread.edges().select(in_order_of(graph.edges(), reread.edges())));
  return quivel::Weftnet::make(std::move(nodes), std::move(edges));
}

}  // namespace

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
  quivel::Result<quivel::Weftnet> ordered = ordered_like(*graph, *regraph);
  if (!ordered.ok()) std::abort();
  quivel::Result<std::string> rewritten = quivel::io::serialise_graph(*ordered);
  if (!rewritten.ok() || *rewritten != *written) std::abort();
  return 0;
}
