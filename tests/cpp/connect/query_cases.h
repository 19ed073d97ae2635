#pragma once

// Table rows for the golden query texts of the three dialects: a name, the query (or its
// failure) and the expected text and parameters.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "connect/query.h"
#include "core/base/debug_text.h"
#include "core/base/error.h"
#include "core/base/result.h"

namespace quivel::connect::testing {

template <class Query>
struct QueryCase {
  std::string name;
  std::function<Result<Query>()> build;
  std::string text;    // or "error: " and the message
  std::string params;  // debug text of the parameter map
};

template <class Query>
void expect_query(const QueryCase<Query>& c) {
  const Result<Query> query = c.build();
  if (!query.ok()) {
    EXPECT_EQ("error: " + query.error().message(), c.text);
    return;
  }
  EXPECT_EQ(query->text, c.text);
  EXPECT_EQ(debug_string(query->params), c.params);
}

inline LoadRequest load(std::optional<std::vector<std::string>> names, std::optional<std::vector<std::string>> columns,
                        std::optional<Expr> predicate, std::uint64_t batch_size = 10) {
  return LoadRequest{std::move(names), std::move(columns), std::move(predicate), batch_size};
}

inline ExpandRequest expansion(EdgeTypeSpec edge_type, std::uint32_t hops, Direction direction,
                               std::optional<Expr> predicate = std::nullopt) {
  return ExpandRequest{{"a", "b"}, std::move(edge_type), hops, direction, std::move(predicate)};
}

using Names = std::vector<std::string>;

}  // namespace quivel::connect::testing
