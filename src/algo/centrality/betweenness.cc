#include "algo/centrality/betweenness.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include "algo/edge_weights.h"
#include "algo/paths/distance_heap.h"
#include "algo/result_table.h"
#include "core/graph/weftnet.h"

namespace quivel::algo {
namespace {

constexpr double kUnreached = std::numeric_limits<double>::infinity();
constexpr std::uint32_t kNoHops = UINT32_MAX;
constexpr std::uint32_t kUnsettled = UINT32_MAX;

// The working arrays of one single-source pass, reused from source to source. Between passes
// every entry is back at its start value; a pass resets only the entries it reached.
class Pass {
 public:
  Pass(std::uint32_t node_count, bool weighted)
      : sigma_(node_count, 0.0), delta_(node_count, 0.0) {
    if (weighted) {
      distance_.assign(node_count, kUnreached);
      settle_rank_.assign(node_count, kUnsettled);
    } else {
      hops_.assign(node_count, kNoHops);
    }
  }

  std::uint32_t source = 0;
  std::optional<WNError> error;

  // Runs the pass from `source`; afterwards `settled_order()` and `partial()` hold its result,
  // or `error` its failure.
  void run(const EdgeFrame& edges, const EdgeWeights& weights) {
    if (weights.weighted()) {
      error = forward_weighted(edges, weights);
    } else {
      forward_unweighted(edges);
    }
    if (!error) accumulate(edges, weights);
  }

  // The nodes the pass settled, in order; the pass's score of each (but the source) is partial.
  const std::vector<std::uint32_t>& settled_order() const { return order_; }
  double partial(std::uint32_t node) const { return delta_[node]; }

  void reset() {
    if (error) {
      // A failed pass may have reached nodes it never settled.
      std::fill(sigma_.begin(), sigma_.end(), 0.0);
      std::fill(delta_.begin(), delta_.end(), 0.0);
      std::fill(distance_.begin(), distance_.end(), kUnreached);
      std::fill(settle_rank_.begin(), settle_rank_.end(), kUnsettled);
    } else {
      for (const std::uint32_t node : order_) {
        sigma_[node] = 0.0;
        delta_[node] = 0.0;
        if (!hops_.empty()) hops_[node] = kNoHops;
        if (!distance_.empty()) {
          distance_[node] = kUnreached;
          settle_rank_[node] = kUnsettled;
        }
      }
    }
    order_.clear();
    error.reset();
  }

 private:
  // Breadth-first; the settle order doubles as the queue.
  void forward_unweighted(const EdgeFrame& edges) {
    sigma_[source] = 1.0;
    hops_[source] = 0;
    order_.push_back(source);
    for (std::size_t head = 0; head < order_.size(); ++head) {
      const std::uint32_t v = order_[head];
      const std::uint32_t next_hops = hops_[v] + 1;
      for (const std::uint32_t w : edges.out_neighbors(v)) {
        if (hops_[w] == kNoHops) {
          hops_[w] = next_hops;
          order_.push_back(w);
        }
        if (hops_[w] == next_hops) sigma_[w] = sigma_[w] + sigma_[v];
      }
    }
  }

  std::optional<WNError> forward_weighted(const EdgeFrame& edges, const EdgeWeights& weights) {
    DistanceHeap heap;
    sigma_[source] = 1.0;
    distance_[source] = 0.0;
    heap.push({0.0, source});
    while (!heap.empty()) {
      const auto [d, u] = heap.top();
      heap.pop();
      if (d > distance_[u] + kDistanceEpsilon || settle_rank_[u] != kUnsettled) continue;
      settle_rank_[u] = static_cast<std::uint32_t>(order_.size());
      order_.push_back(u);
      const auto neighbors = edges.out_neighbors(u);
      const auto rows = edges.out_edge_ids(u);
      for (std::size_t i = 0; i < neighbors.size(); ++i) {
        const std::uint32_t w = neighbors[i];
        if (w == u) continue;
        const double weight = weights.at(rows[i]);
        if (!EdgeWeights::usable(weight)) return weights.error_at(rows[i]);
        const double nd = weight + d;
        if (distance_[w] - kDistanceEpsilon > nd) {
          distance_[w] = nd;
          sigma_[w] = sigma_[u];
          heap.push({nd, w});
        } else if (settle_rank_[w] == kUnsettled && std::fabs(nd - distance_[w]) < kDistanceEpsilon) {
          // Only a node settled later takes u as predecessor: zero-weight edges back to an
          // earlier node would close a cycle of predecessors through which path counts feed
          // back into themselves.
          sigma_[w] = sigma_[u] + sigma_[w];
        }
      }
    }
    return std::nullopt;
  }

  // Whether the edge `row` from v to w lies on a shortest path of this pass. The predecessors of
  // w are exactly the sources of such edges, in incoming-index order (parallel edges once each),
  // so they need not be stored. Weighted, a predecessor is also settled before w, as in the
  // forward pass.
  bool on_shortest_path(std::uint32_t v, std::uint32_t w, std::uint32_t row, const EdgeWeights& weights) const {
    if (v == w) return false;
    if (!hops_.empty()) return hops_[v] != kNoHops && hops_[v] + 1 == hops_[w];
    return settle_rank_[v] < settle_rank_[w] &&
           std::fabs(distance_[v] + weights.at(row) - distance_[w]) < kDistanceEpsilon;
  }

  void accumulate(const EdgeFrame& edges, const EdgeWeights& weights) {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      const std::uint32_t w = *it;
      if (!(sigma_[w] > 0.0)) continue;
      const auto sources = edges.in_neighbors(w);
      const auto rows = edges.in_edge_ids(w);
      for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::uint32_t v = sources[i];
        if (!on_shortest_path(v, w, rows[i], weights)) continue;
        delta_[v] = (delta_[w] + 1.0) * (sigma_[v] / sigma_[w]) + delta_[v];
      }
    }
  }

  std::vector<std::uint32_t> hops_;
  std::vector<double> distance_;
  // Position in the settle order, kUnsettled until then.
  std::vector<std::uint32_t> settle_rank_;
  std::vector<double> sigma_;
  std::vector<double> delta_;
  std::vector<std::uint32_t> order_;
};

// What one pass hands to the reducer: its nonzero-able scores in compact form (the nodes it
// settled, the source left out, and their partial scores), or its failure.
struct PassResult {
  std::uint32_t source = 0;
  std::vector<std::uint32_t> nodes;
  std::vector<double> partial;
  std::optional<WNError> error;
};

// Raw scores by local index, or the error of the lowest-numbered failing source. Sources without
// outgoing edges contribute nothing and are skipped.
Result<std::vector<double>> brandes_parallel(const EdgeFrame& edges, const EdgeWeights& weights) {
  const std::uint32_t node_count = edges.node_count();
  edges.in_csr();  // built once here rather than raced for by the first passes

  // Each thread keeps one set of working arrays; a finished pass leaves only its compact result
  // waiting for the in-order reducer. Passes differ wildly in size on skewed graphs, so many
  // results may wait behind a long one: as many as a memory budget allows, so that no thread
  // idles while it lasts.
  oneapi::tbb::enumerable_thread_specific<Pass> workspaces([&] { return Pass(node_count, weights.weighted()); });
  constexpr std::size_t kBudgetBytes = std::size_t{1} << 29;
  const auto threads = static_cast<std::size_t>(oneapi::tbb::this_task_arena::max_concurrency());
  const std::size_t tokens = std::clamp<std::size_t>(kBudgetBytes / (std::size_t{node_count} * 12 + 1), 4 * threads, 1024);

  std::vector<double> total(node_count, 0.0);
  std::optional<WNError> failure;
  std::atomic<bool> failed{false};
  std::uint32_t next_source = 0;

  oneapi::tbb::parallel_pipeline(
      tokens,
      oneapi::tbb::make_filter<void, std::uint32_t>(
          oneapi::tbb::filter_mode::serial_in_order,
          [&](oneapi::tbb::flow_control& control) -> std::uint32_t {
            while (next_source < node_count && edges.out_degree(next_source) == 0) ++next_source;
            if (next_source == node_count || failed.load(std::memory_order_relaxed)) {
              control.stop();
              return 0;
            }
            return next_source++;
          }) &
          oneapi::tbb::make_filter<std::uint32_t, std::unique_ptr<PassResult>>(
              oneapi::tbb::filter_mode::parallel,
              [&](std::uint32_t source) {
                Pass& pass = workspaces.local();
                pass.source = source;
                pass.run(edges, weights);
                auto result = std::make_unique<PassResult>();
                result->source = source;
                result->error = pass.error;
                if (!pass.error) {
                  for (const std::uint32_t node : pass.settled_order()) {
                    if (node == source) continue;
                    result->nodes.push_back(node);
                    result->partial.push_back(pass.partial(node));
                  }
                }
                pass.reset();
                return result;
              }) &
          oneapi::tbb::make_filter<std::unique_ptr<PassResult>, void>(
              oneapi::tbb::filter_mode::serial_in_order, [&](std::unique_ptr<PassResult> result) {
                // Sources arrive here in ascending order whatever thread ran them.
                if (failure) return;
                if (result->error) {
                  failure = std::move(result->error);
                  failed.store(true, std::memory_order_relaxed);
                  return;
                }
                for (std::size_t i = 0; i < result->nodes.size(); ++i) {
                  total[result->nodes[i]] = result->partial[i] + total[result->nodes[i]];
                }
              }));
  if (failure) return *std::move(failure);
  return total;
}

}  // namespace

Result<NodeFrame> betweenness_centrality(const Weftnet& graph, const BetweennessConfig& config) {
  const std::uint64_t n = graph.node_count();
  std::vector<double> values(n, 0.0);
  if (n >= 2 && graph.edge_count() > 0) {
    QV_ASSIGN_OR_RETURN(const auto weights, EdgeWeights::open(graph.edges(), config.weight_col));
    QV_ASSIGN_OR_RETURN(const auto raw, brandes_parallel(graph.edges(), weights));
    const double divisor = n == 2 ? 1.0 : static_cast<double>((n - 1) * (n - 2));
    const auto rows = node_rows_of_locals(graph);
    for (std::uint32_t local = 0; local < rows.size(); ++local) {
      if (rows[local] != kNoRow) values[rows[local]] = raw[local] / divisor;
    }
  }
  return f64_result_table(graph.nodes(), "betweenness", std::move(values));
}

}  // namespace quivel::algo
