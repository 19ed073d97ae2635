/*
 * Keeps one 64-bit Mersenne Twister per thread, filled with eight 32-bit words from the system
 * random source on first use. sample_distinct draws positions by swapping into a full index vector
 * and then cutting it to the first k entries.
 */
#include "algo/sampling/thread_random.h"

#include <array>
#include <numeric>
#include <utility>

#include "core/base/internal_fault.h"

namespace quivel::algo {

std::mt19937_64& thread_generator() {
  thread_local std::mt19937_64 generator = [] {
    // The whole state comes from the system source, so threads started together never draw the
    // same sequence.
    std::random_device source;
    std::array<std::uint32_t, 8> words;
    for (auto& word : words) word = source();
    std::seed_seq seed(words.begin(), words.end());
    return std::mt19937_64(seed);
  }();
  return generator;
}

std::vector<std::size_t> sample_distinct(std::mt19937_64& generator, std::size_t n, std::size_t k) {
  QV_CHECK(k < n, "distinct sample as large as its range");
  std::vector<std::size_t> positions(n);
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  for (std::size_t i = 0; i < k; ++i) {
    // Position i takes a random entry from the untouched tail i .. n-1. For example, with n=5 and
    // k=2, the first pick is in 0..4 and the second in 1..4, so no position can be taken twice.
    const std::size_t pick = i + uniform_below(generator, n - i);
    std::swap(positions[i], positions[pick]);
  }
  // Only the first k slots hold drawn positions. The rest are the leftover, partly shuffled tail.
  positions.resize(k);
  return positions;
}

}  // namespace quivel::algo
