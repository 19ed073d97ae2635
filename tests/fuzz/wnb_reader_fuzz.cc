// Mutation fuzzer of the .wnb reader. Images written from a few small graphs in every mode are
// first cut at every offset, then mutated at random (bit flips, interesting integers over length
// fields and offsets, inserted, removed and repeated ranges, edited JSON numbers) until the time
// budget is spent. Every read must return a value or a WNError: an exception, a crash, a read
// slower than the hang limit or Arrow memory beyond a small multiple of the largest image is a
// finding, saved to the findings folder. Run by `make fuzz-wnb` (sanitizers on).
//
//   wnb_reader_fuzz SECONDS FINDINGS_DIR [SEED]

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <arrow/memory_pool.h>

#include "core/base/arrow_runtime.h"
#include "core/graph/weftnet.h"
#include "core/table/frame_batches.h"
#include "io/wnb/block_codec.h"
#include "io/wnb/wnb_reader.h"
#include "io/wnb/wnb_writer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using namespace quivel;
using namespace quivel::testing;

// A read still running after this many seconds raises SIGALRM, and the handler saves the input as
// a hang.
constexpr unsigned kHangSeconds = 10;

// main sets this from the command line before any run, so every save goes into that folder.
std::string g_findings;
// run copies each image here before reading it, so the signal handlers can write out the input
// that was being read.
std::string g_current;  // the input being read, saved when the process dies on it

// The file name holds the reason and the process id. A later finding with the same reason in the
// same process truncates and replaces the earlier file. If the open fails, nothing is saved and no
// error is reported.
void save_input(const char* reason) {
  const std::string path = g_findings + "/" + reason + "-" + std::to_string(::getpid()) + ".wnb";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, g_current.data(), g_current.size());
    (void)ignored;
    ::close(fd);
  }
}

// Registered as the AddressSanitizer death callback, so an input that trips a sanitizer report is
// saved before the process exits.
extern "C" void on_death() { save_input("crash"); }
// After saving, the handler restores the default action and raises the signal again, so the
// process still ends with that signal.
extern "C" void on_signal(int signal) {
  save_input(signal == SIGALRM ? "hang" : "crash");
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The columns cover Int64, Float64, a list of Int32, Boolean and Float32, each with a null. The
// graph also has a non-ASCII id, an empty label list and the direction codes 0, 2 and 3.
Weftnet sample_graph() {
  NodeFrame nodes =
      NodeFrame::from_record_batch(batch({{"_id", texts(R"(["a", "b", "c\u00e9"])")},
                                          {"_label", labels(R"([["P"], ["P", "Q"], []])")},
                                          {"age", json(arrow::int64(), "[30, null, 41]")},
                                          {"score", json(arrow::float64(), "[1.5, -0.25, null]")},
                                          {"tags", json(arrow::list(arrow::int32()), "[[1, 2], null, []]")},
                                          {"flag", json(arrow::boolean(), "[true, false, null]")}}))
          .expect("fuzz nodes");
  EdgeFrame edges = EdgeFrame::from_record_batch(batch({{"_src", texts(R"(["a", "b", "c\u00e9"])")},
                                                        {"_dst", texts(R"(["b", "c\u00e9", "a"])")},
                                                        {"_type", texts(R"(["knows", "likes", "knows"])")},
                                                        {"_direction", codes("[0, 2, 3]")},
                                                        {"weight", json(arrow::float32(), "[0.5, null, 2]")}}))
                        .expect("fuzz edges");
  return Weftnet::make(std::move(nodes), std::move(edges)).expect("fuzz graph");
}

// The empty graph gives the smallest images, which keeps the cuts cheap.
Weftnet empty_graph() { return Weftnet::make(nodes({}), edges({})).expect("empty graph"); }

// Two graphs, three compression modes, and each written both plain and with schema and metadata,
// give 12 seed images.
std::vector<std::string> seed_images() {
  std::vector<std::string> images;
  const Weftnet graphs[] = {sample_graph(), empty_graph()};
  for (const Weftnet& graph : graphs) {
    for (io::WnbCompression mode : {io::WnbCompression::None, io::WnbCompression::Zstd, io::WnbCompression::Lz4}) {
      io::WnbWriteOptions options;
      options.compression = mode;
      images.push_back(io::wnb_image(graph, options).expect("seed image"));
      // The second image of each mode carries schema and metadata JSON texts, so the reader's JSON
      // parsing is seeded too.
      options.schema = R"({"labels": ["P"], "n": null})";
      options.metadata = {{"source", R"("fuzz")"}, {"nested", R"({"b": [1, 2.5], "a": {}})"}};
      images.push_back(io::wnb_image(graph, options).expect("seed image"));
    }
  }
  return images;
}

// Errors are grouped by the first 48 characters of their message, so messages that differ only
// later share a count.
struct Stats {
  std::uint64_t runs = 0, graphs = 0, findings = 0;
  std::map<std::string, std::uint64_t> errors;  // message start -> count
};

/// Reads `image` once under the hang alarm; records the outcome.
void run(const std::string& image, const io::WnbReadOptions& options, Stats& stats) {
  g_current = image;
  ::alarm(kHangSeconds);
  try {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
    Result<Weftnet> graph = io::read_wnb_bytes_with_options(bytes, options);
    if (graph.ok()) {
      ++stats.graphs;
    } else {
      // A returned error is an expected outcome; only exceptions, signals, hangs and memory
      // overruns count as findings.
      ++stats.errors[graph.error().message().substr(0, 48)];
    }
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "finding: exception %s\n", fault.what());
    save_input("exception");
    ++stats.findings;
  }
  ::alarm(0);
  ++stats.runs;
}

// Some values depend on size. size - 8 wraps to a huge unsigned value when the image is shorter
// than 8 bytes, which still serves as an extreme length.
std::uint64_t interesting(std::mt19937_64& random, std::uint64_t size) {
  const std::uint64_t values[] = {0, 1, 2, 7, 8, 12, 19, 20, 255, 256, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                  0x100000000ULL, size, size - 1, size + 1, size - 8, size / 2, ~0ULL, ~0ULL - 7,
                                  1ULL << 63};
  return values[random() % std::size(values)];
}

// Applies one to four random edits and stops early if the image becomes empty. Each of the eight
// edit kinds has the same chance.
std::string mutate(std::string image, std::mt19937_64& random) {
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int step = 0; step < steps && !image.empty(); ++step) {
    const std::size_t at = random() % image.size();
    switch (random() % 8) {
      case 0: image[at] = static_cast<char>(image[at] ^ (1 << (random() % 8))); break;
      case 1: image[at] = static_cast<char>(random()); break;
      // The value is written little-endian from byte at, and is cut short where the image ends.
      case 2: {  // an interesting integer over 1, 2, 4 or 8 bytes
        const std::size_t width = std::size_t{1} << (random() % 4);
        const std::uint64_t value = interesting(random, image.size());
        for (std::size_t byte = 0; byte < width && at + byte < image.size(); ++byte) {
          image[at + byte] = static_cast<char>(value >> (8 * byte));
        }
        break;
      }
      // std::string::erase stops at the end, so an overlong count simply removes the tail.
      case 3: image.erase(at, 1 + random() % 16); break;
      // Inserts a run of 1 to 16 copies of one random byte.
      case 4: image.insert(at, std::string(1 + random() % 16, static_cast<char>(random()))); break;
      case 5: {  // repeat a range
        // The copied range is clamped to the bytes left after at. It is then inserted at an
        // independent random position.
        const std::size_t length = std::min<std::size_t>(1 + random() % 64, image.size() - at);
        image.insert(random() % image.size(), image.substr(at, length));
        break;
      }
      // Replaces the first run of digits at or after at with the decimal text of an interesting
      // value. If no digit follows, this step changes nothing.
      case 6: {  // a decimal number in the JSON texts
        std::size_t digit = image.find_first_of("0123456789", at);
        if (digit == std::string::npos) break;
        std::size_t end = image.find_first_not_of("0123456789", digit);
        if (end == std::string::npos) end = image.size();
        image.replace(digit, end - digit, std::to_string(interesting(random, image.size())));
        break;
      }
      // Covers case 7: the image is truncated at at.
      default: image.resize(at); break;
    }
  }
  return image;
}

// One read in four limits the node columns to zero, one or two names, which may repeat. One in
// four limits the edge columns to one name. The names include one absent from every graph and
// edge-only or node-only names on the wrong side.
io::WnbReadOptions random_options(std::mt19937_64& random) {
  io::WnbReadOptions options;
  const std::vector<std::string> names = {"_id", "age", "tags", "weight", "missing", "_src"};
  if (random() % 4 == 0) {
    options.node_columns = std::vector<std::string>{};
    for (int i = static_cast<int>(random() % 3); i > 0; --i) options.node_columns->push_back(names[random() % names.size()]);
  }
  if (random() % 4 == 0) options.edge_columns = std::vector<std::string>{names[random() % names.size()]};
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS FINDINGS_DIR [SEED]\n", argv[0]);
    return 2;
  }
  // std::stod throws on a non-numeric first argument, which ends the program before any fuzzing.
  const double seconds = std::stod(argv[1]);
  g_findings = argv[2];
  std::filesystem::create_directories(g_findings);
  // Without a third argument the seed is random. It is printed at the end so that the run can be
  // repeated.
  const std::uint64_t seed = argc > 3 ? std::stoull(argv[3]) : std::random_device{}();
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(on_death);
#endif
  // Installed before any read, so a crash or hang during seeding or fuzzing is saved as well.
  for (int signal : {SIGALRM, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) std::signal(signal, on_signal);
  init_arrow_runtime().expect("arrow runtime");

  const std::vector<std::string> seeds = seed_images();
  // The memory bound scales with the largest seed image.
  std::size_t largest = 0;
  for (const std::string& image : seeds) largest = std::max(largest, image.size());
  // A zstd block's buffer grows by doubling to at most its share of the expansion limit; the
  // allowance covers the rest of a read.
  const std::int64_t memory_bound = static_cast<std::int64_t>(2 * io::kMaxZstdExpansion * largest + (16 << 20));

  Stats stats;
  const auto start = std::chrono::steady_clock::now();
  // Every cut of the smallest image of each mode, then of the sample graph's.
  for (const std::string& image : seeds) {
    // Only images up to 4096 bytes are cut; each prefix from 0 to size - 1 bytes is read with
    // default options.
    if (image.size() > 4096) continue;
    for (std::size_t cut = 0; cut < image.size(); ++cut) run(image.substr(0, cut), {}, stats);
  }
  // Every run so far was a cut, so this records their count for the report.
  const std::uint64_t truncations = stats.runs;

  std::mt19937_64 random(seed);
  std::int64_t peak = 0;
  // The clock is checked only once per 256 runs, so a run can overshoot the requested seconds by
  // up to one batch.
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    for (int batch_runs = 0; batch_runs < 256; ++batch_runs) {
      run(mutate(seeds[random() % seeds.size()], random), random_options(random), stats);
      // max_memory is the pool's high-water mark, so once it passes the bound it stays above it.
      // The findings check then reports it once, and only if no earlier finding was recorded.
      peak = arrow::default_memory_pool()->max_memory();
      if (peak > memory_bound && stats.findings == 0) {
        std::fprintf(stderr, "finding: Arrow memory peak %lld bytes over the bound %lld\n",
                     static_cast<long long>(peak), static_cast<long long>(memory_bound));
        save_input("memory");
        ++stats.findings;
      }
    }
  }

  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seed %llu: %llu runs (%llu truncations) in %.0f s, %llu graphs read, %llu findings, Arrow peak %lld bytes "
              "(bound %lld)\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(stats.runs),
              static_cast<unsigned long long>(truncations), elapsed, static_cast<unsigned long long>(stats.graphs),
              static_cast<unsigned long long>(stats.findings), static_cast<long long>(peak),
              static_cast<long long>(memory_bound));
  // The error histogram prints in the map's key order, so identical runs print identically.
  for (const auto& [message, count] : stats.errors) std::printf("%10llu  %s\n", static_cast<unsigned long long>(count), message.c_str());
  // Exits with 1 if any finding was recorded, so a script can treat the run as failed.
  return stats.findings == 0 ? 0 : 1;
}
