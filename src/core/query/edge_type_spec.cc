#include "core/query/edge_type_spec.h"

#include "core/base/debug_text.h"

namespace quivel {

void debug_append(std::string& out, const EdgeTypeSpec& spec) {
  if (const auto* single = std::get_if<EdgeTypeSpec::Single>(&spec.spec)) {
    debug_tuple(out, "Single", single->edge_type);
  } else if (const auto* multiple = std::get_if<EdgeTypeSpec::Multiple>(&spec.spec)) {
    debug_tuple(out, "Multiple", multiple->edge_types);
  } else {
    out += "Any";
  }
}

}  // namespace quivel
