#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace quivel::algo {

/// The random generator of the calling thread, seeded from the operating system's random source
/// the first time the thread asks. Threads never share one, so pool tasks may draw freely; the
/// reference is valid for the life of the thread and must not be handed to another thread.
std::mt19937_64& thread_generator();

/// A uniform draw from 0 .. `n` - 1; `n` must be above 0. Inline: walks call it once a step.
inline std::size_t uniform_below(std::mt19937_64& generator, std::size_t n) {
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(generator);
}

/// `k` distinct positions below `n` (`k` < `n`), every `k`-element subset equally likely, in the
/// order a partial Fisher-Yates shuffle draws them. O(n) time and memory.
std::vector<std::size_t> sample_distinct(std::mt19937_64& generator, std::size_t n, std::size_t k);

}  // namespace quivel::algo
