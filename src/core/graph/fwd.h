/*
 * Declares the graph types and brings in the schema and table forward declarations.
 */
#pragma once

#include "core/schema/fwd.h"
#include "core/table/fwd.h"

namespace quivel {

enum class Direction : unsigned char;
class Weftnet;
class MutableWeftnet;

}  // namespace quivel
