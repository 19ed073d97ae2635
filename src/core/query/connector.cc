/*
 * Supplies the fallback behaviour of a plan source. Each data operation returns a deferred result
 * that does nothing until run. When run, it first validates its numeric argument and only then
 * refuses with UnsupportedOperation, so a zero batch size or hop count still surfaces as a
 * configuration error. The validators and the refusal error are free functions that other code can
 * call directly.
 */
#include "core/query/connector.h"

#include "core/base/debug_text.h"
#include "core/table/edge_frame.h"
#include "core/base/error.h"
#include "core/table/node_frame.h"

namespace quivel {
namespace {

// The default bodies: `check` inspects the captured numeric argument when the result is run, and
// only then is the operation refused, so a bad argument reports InvalidConfig rather than
// UnsupportedOperation.
template <class T, class Check>
Deferred<T> refuse(std::string_view method, Check check) {
  // The lambda captures `method` as a view; every name passed in this file is a string literal, so
  // the view is still valid whenever the result is run.
  return Deferred<T>([method, check]() -> Result<T> {
    // A failed check ends the run here with its InvalidConfig error, so the refusal below is
    // reached only for a valid argument.
    QV_TRY(check());
    return unsupported_operation(method);
  });
}

}  // namespace

std::optional<std::string> Connector::cache_source_key() const { return std::nullopt; }

Deferred<NodeFrame> Connector::load_nodes(std::optional<std::vector<std::string>>,
                                          std::optional<std::vector<std::string>>, std::optional<Expr>,
                                          std::uint64_t batch_size) const {
  return refuse<NodeFrame>("load_nodes", [batch_size] { return validate_batch_size(batch_size); });
}

Deferred<EdgeFrame> Connector::load_edges(std::optional<std::vector<std::string>>,
                                          std::optional<std::vector<std::string>>, std::optional<Expr>,
                                          std::uint64_t batch_size) const {
  return refuse<EdgeFrame>("load_edges", [batch_size] { return validate_batch_size(batch_size); });
}

Deferred<std::pair<NodeFrame, EdgeFrame>> Connector::expand(std::vector<std::string>, EdgeTypeSpec,
                                                            std::uint32_t hops, Direction,
                                                            std::optional<Expr>) const {
  return refuse<std::pair<NodeFrame, EdgeFrame>>("expand", [hops] { return validate_hops(hops); });
}

Deferred<void> Connector::write(std::shared_ptr<const Weftnet>) const {
  // `write` has no numeric argument, so its check always succeeds and running the result always
  // reports UnsupportedOperation.
  return refuse<void>("write", [] { return Result<void>(); });
}

void debug_append(std::string& out, const Connector& connector) { connector.append_debug_text(out); }

Result<void> validate_batch_size(std::uint64_t batch_size) {
  // Zero is the only rejected value; every positive size passes.
  if (batch_size == 0) return WNError(WNError::InvalidConfig{"batch_size must be greater than zero"});
  return {};
}

Result<void> validate_hops(std::uint32_t hops) {
  if (hops == 0) return WNError(WNError::InvalidConfig{"hops must be greater than zero"});
  return {};
}

WNError unsupported_operation(std::string_view method) {
  // For "expand" the message reads "connector method expand is not implemented".
  return WNError::UnsupportedOperation{"connector method " + std::string(method) + " is not implemented"};
}

}  // namespace quivel
