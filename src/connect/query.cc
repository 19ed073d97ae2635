/*
 * Small text helpers shared by the query builders: column selection, name filters, concatenation,
 * joining, and stripping credentials from a uri.
 */
#include "connect/query.h"

#include <algorithm>


namespace quivel::connect {
std::vector<std::string_view> selected_columns(const std::optional<std::vector<std::string>>& columns,
                                               std::span<const std::string_view> reserved) {
  // The views point into the strings of `columns`, so the result must not outlive it.
  std::vector<std::string_view> selected;
  if (!columns) return selected;
  for (const std::string& name : *columns) {
    if (std::find(reserved.begin(), reserved.end(), name) == reserved.end()) selected.push_back(name);
  }
  return selected;
}

std::optional<std::string> any_of_filter(const std::optional<std::vector<std::string>>& names,
                                         std::string_view or_word, std::string_view none_text,
                                         absl::FunctionRef<std::string(const std::string&)> test) {
  if (!names) return std::nullopt;
  // An empty list must match nothing, so the dialect's false text is returned rather than no
  // filter at all.
  if (names->empty()) return std::string(none_text);
  std::string filter;
  for (const std::string& name : *names) {
    if (!filter.empty()) filter += or_word;
    filter += test(name);
  }
  return filter;
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) text += part;
  return text;
}

std::string join(std::span<const std::string> items, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) joined += separator;
    joined += items[i];
  }
  return joined;
}

std::string strip_userinfo(std::string_view uri) {
  const std::size_t scheme_end = uri.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t authority_end = std::min(uri.find_first_of("/?#", authority), uri.size());
  // Only the authority is searched, so an '@' in the path or query is left alone, and an '@'
  // before "://" falls ahead of the authority and leaves the uri unchanged.
  const std::size_t at = uri.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(uri);
  return std::string(uri.substr(0, authority)) + std::string(uri.substr(at + 1));
}

}  // namespace quivel::connect
