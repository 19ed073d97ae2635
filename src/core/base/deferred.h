#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "core/base/internal_fault.h"
#include "core/base/result.h"

namespace quivel {

/// A result computed only when it is run: the pending outcome of a lazy source operation. It owns
/// its body and everything the body captured, so it may outlive the arguments of the call that
/// made it. Move-only; run at most once (running a spent value is an internal fault). Checks and
/// failures surface from `run`, never from the call that made it.
template <class T>
class Deferred {
 public:
  template <class F>
    requires std::is_invocable_r_v<Result<T>, F&>
  explicit Deferred(F body) : body_(std::make_unique<Holder<F>>(std::move(body))) {}

  /// Runs the body and yields its result, leaving this value spent.
  Result<T> run() && {
    QV_CHECK(body_ != nullptr, "deferred result run twice");
    const auto body = std::move(body_);
    return body->run();
  }

 private:
  struct Body {
    virtual ~Body() = default;
    virtual Result<T> run() = 0;
  };
  template <class F>
  struct Holder final : Body {
    explicit Holder(F body) : body(std::move(body)) {}
    Result<T> run() override { return body(); }
    F body;
  };

  std::unique_ptr<Body> body_;
};

}  // namespace quivel
