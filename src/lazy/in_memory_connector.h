#pragma once

#include <string>

#include "core/query/connector.h"

namespace quivel::lazy {

/// The source named by the plan of a lazy graph over an in-memory graph. It has no data of its
/// own: the executor evaluates against the graph the lazy graph holds and never asks the source.
/// Every source operation keeps the interface's default (no cache key; the data operations check
/// their argument, then report that they are not implemented). Debug text "InMemoryConnector".
class InMemoryConnector final : public Connector {
 public:
  void append_debug_text(std::string& out) const override;
};

}  // namespace quivel::lazy
