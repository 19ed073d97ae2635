/*
 * Forward declaration so headers can name `ComponentLabels` without its definition.
 */
#pragma once

#include "core/graph/fwd.h"

namespace quivel::algo {

struct ComponentLabels;

}  // namespace quivel::algo
