#pragma once

namespace quivel {

/// Builds a std::visit visitor from lambdas: `std::visit(Overloaded{[](int) {}, [](auto&) {}}, v)`.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

}  // namespace quivel
