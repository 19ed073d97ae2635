#include "algo/centrality/pagerank.h"

#include <cmath>
#include <utility>
#include <vector>

#include <oneapi/tbb/parallel_for.h>

#include "algo/edge_weights.h"
#include "algo/result_table.h"
#include "core/base/debug_text.h"
#include "core/graph/weftnet.h"

namespace quivel::algo {
namespace {

Result<void> validate_config(const PageRankConfig& config) {
  // Written as negations of the valid ranges so that NaN is refused too.
  if (!(config.damping > 0.0 && config.damping < 1.0)) {
    return WNError(WNError::InvalidConfig{"damping must be in (0.0, 1.0), got " + message_float(config.damping)});
  }
  if (config.max_iter == 0) return WNError(WNError::InvalidConfig{"max_iter must be > 0"});
  if (!(config.epsilon > 0.0)) {
    return WNError(WNError::InvalidConfig{"epsilon must be > 0.0, got " + message_float(config.epsilon)});
  }
  return {};
}

// The links of the graph by node row: each node's incoming links in edge row order (source row
// and, when weighted, weight), and every node's out-weight sum.
struct Links {
  std::vector<std::uint32_t> offsets;  // node rows + 1
  std::vector<std::uint32_t> sources;  // per link, grouped by destination
  std::vector<double> weights;         // per link, parallel to `sources`; empty when unweighted
  std::vector<double> out_weight;      // per node row
};

Result<Links> build_links(const Weftnet& graph, const EdgeWeights& weights) {
  const std::uint32_t n = graph.node_count();
  const auto rows_of_locals = node_rows_of_locals(graph);
  const auto& endpoints = graph.edges().endpoint_locals();
  const std::uint32_t edge_count = graph.edge_count();

  Links links;
  links.out_weight.assign(n, 0.0);
  links.offsets.assign(std::size_t{n} + 1, 0);
  std::vector<double> weight_of_row(weights.weighted() ? edge_count : 0);
  for (std::uint32_t row = 0; row < edge_count; ++row) {
    const std::uint32_t s = rows_of_locals[endpoints.src[row]];
    const std::uint32_t d = rows_of_locals[endpoints.dst[row]];
    // An endpoint without a node row is possible only in a graph joined without its check.
    if (s == kNoRow || d == kNoRow) continue;
    const double w = weights.at(row);
    if (!EdgeWeights::usable(w)) return weights.error_at(row);
    if (weights.weighted()) weight_of_row[row] = w;
    links.out_weight[s] += w;
    ++links.offsets[d + 1];
  }
  for (std::uint32_t row = 0; row < n; ++row) links.offsets[row + 1] += links.offsets[row];

  // A counting sort by destination, stable in edge row order.
  std::vector<std::uint32_t> fill(links.offsets.begin(), links.offsets.end() - 1);
  links.sources.resize(links.offsets.back());
  if (weights.weighted()) links.weights.resize(links.offsets.back());
  for (std::uint32_t row = 0; row < edge_count; ++row) {
    const std::uint32_t s = rows_of_locals[endpoints.src[row]];
    const std::uint32_t d = rows_of_locals[endpoints.dst[row]];
    if (s == kNoRow || d == kNoRow) continue;
    const std::uint32_t slot = fill[d]++;
    links.sources[slot] = s;
    if (weights.weighted()) links.weights[slot] = weight_of_row[row];
  }
  return links;
}

std::vector<double> power_iteration(const Links& links, const PageRankConfig& config) {
  const std::size_t n = links.out_weight.size();
  const double d = config.damping;
  const double count = static_cast<double>(n);
  const double teleport = (1.0 - d) / count;
  std::vector<std::uint32_t> dangling;
  for (std::uint32_t row = 0; row < n; ++row) {
    if (links.out_weight[row] == 0.0) dangling.push_back(row);
  }
  const bool weighted = !links.weights.empty();

  std::vector<double> score(n, 1.0 / count);
  std::vector<double> next(n);
  // Per source and iteration: (score × d) / outsum unweighted (the weight 1.0 drops out exactly),
  // score × d weighted; the rest of each term is formed per link in the written order.
  std::vector<double> share(n);
  for (std::uint64_t iteration = 1;; ++iteration) {
    double dangling_sum = 0.0;
    for (const std::uint32_t row : dangling) dangling_sum += score[row];
    const double base = (dangling_sum * d) / count + teleport;

    oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, n, 4096), [&](const auto& range) {
      for (std::size_t s = range.begin(); s < range.end(); ++s) {
        share[s] = weighted ? score[s] * d : (score[s] * d) / links.out_weight[s];
      }
    });
    oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, n, 1024), [&](const auto& range) {
      for (std::size_t j = range.begin(); j < range.end(); ++j) {
        double value = base;
        for (std::uint32_t link = links.offsets[j]; link < links.offsets[j + 1]; ++link) {
          const std::uint32_t s = links.sources[link];
          if (!weighted) {
            value += share[s];
          } else if (links.out_weight[s] > 0.0) {
            value += (share[s] * links.weights[link]) / links.out_weight[s];
          }
        }
        next[j] = value;
      }
    });

    double change = 0.0;
    for (std::size_t row = 0; row < n; ++row) change += std::fabs(next[row] - score[row]);
    std::swap(score, next);
    if (change < config.epsilon || iteration == config.max_iter) return score;
  }
}

}  // namespace

Result<NodeFrame> pagerank(const Weftnet& graph, const PageRankConfig& config) {
  QV_TRY(validate_config(config));
  QV_ASSIGN_OR_RETURN(const auto weights,
                      EdgeWeights::open(graph.edges(), config.weight_col, NonFiniteWording::PageRank));
  if (graph.node_count() == 0) return f64_result_table(graph.nodes(), "pagerank", {});
  QV_ASSIGN_OR_RETURN(const auto links, build_links(graph, weights));
  return f64_result_table(graph.nodes(), "pagerank", power_iteration(links, config));
}

}  // namespace quivel::algo
