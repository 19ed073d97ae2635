/*
 * Decides whether an edge type is followed under an edge type spec, and prints the spec; both
 * dispatch on which of its three alternatives the spec holds.
 */
#include "core/query/edge_type_spec.h"

#include <algorithm>

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"

namespace quivel {

bool edge_type_accepts(const EdgeTypeSpec& spec, std::string_view type) {
  return std::visit(Overloaded{
                        [](const EdgeTypeSpec::Any&) { return true; },
                        [&](const EdgeTypeSpec::Single& single) { return single.edge_type == type; },
                        [&](const EdgeTypeSpec::Multiple& multiple) {
                          // A linear scan, so repeated entries are harmless and an empty list
                          // matches no type.
                          return std::find(multiple.edge_types.begin(), multiple.edge_types.end(), type) !=
                                 multiple.edge_types.end();
                        },
                    },
                    spec.spec);
}

void debug_append(std::string& out, const EdgeTypeSpec& spec) {
  if (const auto* single = std::get_if<EdgeTypeSpec::Single>(&spec.spec)) {
    debug_tuple(out, "Single", single->edge_type);
  } else if (const auto* multiple = std::get_if<EdgeTypeSpec::Multiple>(&spec.spec)) {
    debug_tuple(out, "Multiple", multiple->edge_types);
  } else {
    // Only `Any` remains, which is also the variant's default.
    out += "Any";
  }
}

}  // namespace quivel
