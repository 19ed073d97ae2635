#pragma once

#include "core/base/fwd.h"

namespace quivel {

class NodeFrame;
class CsrIndex;
class EdgeFrame;
class Weftnet;  // the frames' with_nodes / with_edges shorthands return one

}  // namespace quivel
