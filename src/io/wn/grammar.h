#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/fwd.h"

namespace quivel::io {

/// The rules of the `.wn` grammar, numbered in their fixed order: the number is a rule's
/// identity in the parse tree and in syntax errors, the name is how messages show it.
enum class Rule : std::uint8_t {
  EOI, WHITESPACE, file, top_item, bom, comment, newline, meta_block, namespace_block, import_stmt,
  node_schema, edge_schema, extends_clause, field_def, directive, unique_directive, index_directive,
  default_directive, type_expr, optional_scalar_type, list_type_optional, list_type,
  list_bare_optional, list_bare, type_expr_non_optional, base_type, node_decl, node_label_clause,
  label_list, edge_decl, edge_body, out_edge, in_edge, bi_edge, undirected_edge, props, object,
  pair_list, pair, value, list, value_list, boolean, null, node_id, node_ref, label, edge_type, ident,
  string, string_inner, escape, unicode_escape, integer, float_, exponent, datetime, date,
};

/// "EOI", "file", ..., "float", "date".
std::string_view rule_name(Rule rule);

/// Lists, objects and list types nest at most this deep; deeper text is a syntax error rather
/// than a walk down the call stack.
inline constexpr int kMaxNesting = 256;

/// One node of a parse tree, stored in pre-order: the node's subtree is the `size` entries
/// starting at its own.
struct ParseNode {
  Rule rule;
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t size;
};

/// A view of one parse-tree node: its rule, its byte span and text, its children in input
/// order. Valid while the tree and the text it was recognised from live.
class TreeNode {
 public:
  TreeNode(const ParseNode* node, std::string_view text) : node_(node), text_(text) {}

  Rule rule() const { return node_->rule; }
  std::uint32_t start_offset() const { return node_->start; }
  std::uint32_t end_offset() const { return node_->end; }
  /// The input from the node's first byte to its last, skipped whitespace between its
  /// elements included.
  std::string_view text() const { return text_.substr(node_->start, node_->end - node_->start); }

  class Iterator {
   public:
    Iterator(const ParseNode* node, std::string_view text) : node_(node), text_(text) {}
    TreeNode operator*() const { return TreeNode(node_, text_); }
    Iterator& operator++() {
      node_ += node_->size;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return node_ != other.node_; }

   private:
    const ParseNode* node_;
    std::string_view text_;
  };
  Iterator begin() const { return Iterator(node_ + 1, text_); }
  Iterator end() const { return Iterator(node_ + node_->size, text_); }

  /// The first child, which must exist (the grammar's shapes guarantee the callers' uses).
  TreeNode first_child() const;
  /// The first child of `rule`, if any.
  std::optional<TreeNode> child(Rule rule) const;

 private:
  const ParseNode* node_;
  std::string_view text_;
};

/// A text that the grammar refuses: where, what was expected there, and the six-line message.
struct SyntaxError {
  std::size_t offset = 0;
  std::vector<Rule> expected;  // sorted by rule number, each once
  std::string message;
};

/// Receives each child of the `file` node as soon as it is recognised (`bom`, every top-level
/// item, `EOI`); the view is valid only during the call.
using TopItemSink = std::function<void(const TreeNode&)>;

/// Runs the rule `file` over `text`. Children of `file` go to `sink` one by one, so memory
/// follows the largest item, not the document; an item already handed over stays valid even
/// when a later part of the text fails. Returns the syntax error of a text that does not match
/// as a whole, nothing on success. Linear in the text; keeps no state between calls.
std::optional<SyntaxError> recognise_file(std::string_view text, const TopItemSink& sink);

/// The positioned message frame: a locator line, the source line with a caret marker under
/// `offset`, and `note` as the last line ("expected a or b").
std::string positioned_message(std::string_view text, std::size_t offset, std::string_view note);

}  // namespace quivel::io
