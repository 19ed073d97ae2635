#pragma once

#include <optional>
#include <string>

#include "core/schema/wn_type.h"
#include "core/schema/wn_value.h"

namespace quivel {

/// One declared field of a node label or edge type; `name` is also the column it describes.
/// Built directly, nothing checked. `index` is carried for the text format and not acted on.
struct FieldDef {
  std::string name;
  WNType field_type;
  std::optional<WNValue> default_value;
  bool unique = false;
  bool index = false;

  /// A field is required when its type is not `Optional` at the top and it has no default.
  bool required() const {
    return field_type.kind() != WNType::Kind::Optional && !default_value.has_value();
  }
};

}  // namespace quivel
