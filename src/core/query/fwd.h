#pragma once

#include "core/graph/fwd.h"

namespace quivel {

class Connector;

}  // namespace quivel
