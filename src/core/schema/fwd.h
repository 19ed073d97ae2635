/*
 * Forward declarations of the schema types, for headers that only name them.
 */
#pragma once

#include "core/base/fwd.h"

namespace quivel {

class WNType;
struct WNValue;
struct FieldDef;
struct NodeSchema;
struct EdgeSchema;
struct Schema;

}  // namespace quivel
