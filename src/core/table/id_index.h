#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

namespace quivel {

/// Finds the 32-bit position of a text among positions whose texts live elsewhere (an Arrow
/// string column, a list of views into one). The set stores only the positions, four bytes a
/// slot; `KeyAt` (callable as `std::string_view(std::uint32_t)`) reads a position's text, which
/// must stay valid and unchanged while the index lives. Hashing is keyed per process, so no
/// order can be read from it. Building is single-threaded; a built index may be read from any
/// number of threads.
template <class KeyAt>
class IdIndex {
 public:
  /// An empty index with room for `expected` positions before it grows.
  IdIndex(KeyAt key_at, std::size_t expected) : positions_(0, Hash{key_at}, Eq{key_at}) {
    positions_.reserve(expected);
  }

  /// The position stored for `key`, or nothing.
  std::optional<std::uint32_t> find(std::string_view key) const {
    const auto it = positions_.find(key);
    if (it == positions_.end()) return std::nullopt;
    return *it;
  }

  /// Adds `position` unless its text is present already; true when it was added.
  bool insert(std::uint32_t position) { return positions_.insert(position).second; }

  /// Stores `position` for its text, replacing the position stored earlier for the same text.
  void assign(std::uint32_t position) {
    const auto [it, added] = positions_.insert(position);
    if (added) return;
    positions_.erase(it);
    positions_.insert(position);
  }

  /// The position of `key`; when the text is absent, calls `add()`, which must make
  /// `key_at(next)` read `key`, stores `next` and returns it. One hash of `key` either way.
  template <class Add>
  std::uint32_t find_or_add(std::string_view key, std::uint32_t next, Add&& add) {
    return *positions_.lazy_emplace(key, [&](const auto& construct) {
      add();
      construct(next);
    });
  }

  /// Starts loading the memory a later lookup of `key` will probe; no effect on the contents.
  void prefetch(std::string_view key) const { positions_.prefetch(key); }

  std::size_t size() const { return positions_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    KeyAt key_at;
    std::size_t operator()(std::string_view key) const { return absl::Hash<std::string_view>{}(key); }
    std::size_t operator()(std::uint32_t position) const { return (*this)(key_at(position)); }
  };
  struct Eq {
    using is_transparent = void;
    KeyAt key_at;
    bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b || key_at(a) == key_at(b); }
    bool operator()(std::uint32_t a, std::string_view b) const { return key_at(a) == b; }
    bool operator()(std::string_view a, std::uint32_t b) const { return a == key_at(b); }
  };

  absl::flat_hash_set<std::uint32_t, Hash, Eq> positions_;
};

}  // namespace quivel
