/*
 * Recognises the `.wn` grammar by recursive descent and builds a flat pre-order parse tree of
 * ParseNode entries, one top-level item at a time. Recogniser walks the text with a single offset.
 * Each grammar rule is a member function that goes through `rule`, which records the rule's node,
 * switches whitespace skipping and node emission on or off, and rolls both back on failure. Each
 * completed child of `file` is passed to the sink and then dropped. When the run fails, the
 * farthest offset at which a tracked rule failed, with the rules tried there, becomes a
 * SyntaxError framed by `positioned_message`.
 */
#include "io/wn/grammar.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/base/internal_fault.h"
#include "core/base/utf8.h"

namespace quivel::io {
namespace {

// Indexed by the numeric value of Rule, so the order here must follow the enum; the entry for
// `float_` reads "float".
constexpr std::array<std::string_view, 58> kRuleNames = {
    "EOI", "WHITESPACE", "file", "top_item", "bom", "comment", "newline", "meta_block", "namespace_block",
    "import_stmt", "node_schema", "edge_schema", "extends_clause", "field_def", "directive",
    "unique_directive", "index_directive", "default_directive", "type_expr", "optional_scalar_type",
    "list_type_optional", "list_type", "list_bare_optional", "list_bare", "type_expr_non_optional",
    "base_type", "node_decl", "node_label_clause", "label_list", "edge_decl", "edge_body", "out_edge",
    "in_edge", "bi_edge", "undirected_edge", "props", "object", "pair_list", "pair", "value", "list",
    "value_list", "boolean", "null", "node_id", "node_ref", "label", "edge_type", "ident", "string",
    "string_inner", "escape", "unicode_escape", "integer", "float", "exponent", "datetime", "date",
};
// Catches a count mismatch between the table and the enum, not a reordering.
static_assert(kRuleNames.size() == static_cast<std::size_t>(Rule::date) + 1);

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A recursive-descent run of the grammar. Every rule is one member function written in the
// rule's own shape; `rule` supplies what the kinds mean (nodes, implicit whitespace, failure
// tracking) and restores the offset and the produced nodes when a rule fails.
class Recogniser {
 public:
  Recogniser(std::string_view text, const TopItemSink& sink) : text_(text), sink_(sink) {}

  // Once too_deep_at_ is set, every rule fails without being tracked, so a nesting overflow is
  // reported in place of an expected list. Otherwise the note joins the names as "expected a",
  // "expected a or b", or "expected a, b, or c".
  std::optional<SyntaxError> run() {
    if (file()) return std::nullopt;
    SyntaxError error;
    if (too_deep_at_) {
      error.offset = *too_deep_at_;
      error.message = positioned_message(
          text_, error.offset, "nesting deeper than " + std::to_string(kMaxNesting) + " levels is not supported");
      return error;
    }
    error.offset = attempt_pos_;
    error.expected = attempts_;
    std::sort(error.expected.begin(), error.expected.end());
    error.expected.erase(std::unique(error.expected.begin(), error.expected.end()), error.expected.end());
    std::string note = "expected ";
    for (std::size_t i = 0; i < error.expected.size(); ++i) {
      if (i > 0) note += error.expected.size() == 2 ? " or " : (i + 1 == error.expected.size() ? ", or " : ", ");
      note += rule_name(error.expected[i]);
    }
    error.message = positioned_message(text_, error.offset, note);
    return error;
  }

 private:
  // Normal rules emit a node and allow whitespace between their elements. Atomic rules emit their
  // own node but suppress the nodes and failure tracking of every rule inside them, and skip no
  // whitespace. Compound rules skip no whitespace but still let inner rules emit.
  enum class Kind { Normal, Atomic, Compound };

  // ---- primitives -------------------------------------------------------------------------

  bool literal(std::string_view word) {
    // substr clamps at the end of the text, so a word running past the end compares unequal; pos_
    // never exceeds text_.size().
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  /// Implicit whitespace, skipped only outside atomic and compound rules; never fails.
  bool skip() {
    // A counter, not a flag, because atomic and compound rules nest inside one another.
    if (no_skip_ == 0) {
      while (pos_ < text_.size() && is_whitespace(text_[pos_])) ++pos_;
    }
    return true;
  }

  /// Runs `body`; when it fails, the offset and the produced nodes are restored.
  template <class Body>
  bool attempt(Body&& body) {
    const std::size_t pos = pos_;
    const std::size_t count = nodes_.size();
    if (body()) return true;
    pos_ = pos;
    nodes_.resize(count);
    return false;
  }

  template <class Body>
  bool optional(Body&& body) {
    // The attempt undoes any partial progress, so an optional part consumes input only when it
    // matched completely.
    attempt(body);
    return true;
  }

  /// `body*`: whitespace between two matches, none after the last one.
  template <class Body>
  bool star(Body&& body) {
    if (!attempt(body)) return true;
    // Each repetition is tried as a whole. One that fails halfway, such as a comma not followed by
    // a pair, is rolled back to before its leading whitespace.
    while (attempt([&] { return skip() && body(); })) {
    }
    return true;
  }

  // While no atomic rule is open, pushes a placeholder node before running the body, so the node
  // precedes its descendants in pre-order. On success it fills in the end offset and subtree size;
  // on failure it restores the offset and nodes and reports the rule to track.
  template <class Body>
  bool rule(Rule id, Kind kind, Body&& body) {
    // After a nesting overflow every rule fails at once, so the whole run unwinds to run() without
    // recording further attempts.
    if (too_deep_at_) return false;
    const std::size_t start = pos_;
    const std::size_t first_node = nodes_.size();
    const bool emits = atomic_ == 0;
    // How many attempts were already recorded at this rule's start, so track can tell which
    // entries the body added; zero when the farthest failure lies elsewhere.
    const std::size_t recorded_before = attempt_pos_ == start ? attempts_.size() : 0;
    // `emits` is decided before atomic_ is raised, so an atomic rule still gets its own node and
    // only its descendants do not.
    if (emits) nodes_.push_back(ParseNode{id, static_cast<std::uint32_t>(start), 0, 0});
    if (kind == Kind::Atomic) ++atomic_;
    if (kind != Kind::Normal) ++no_skip_;
    const bool matched = body();
    if (kind == Kind::Atomic) --atomic_;
    if (kind != Kind::Normal) --no_skip_;
    if (matched) {
      if (emits) {
        nodes_[first_node].end = static_cast<std::uint32_t>(pos_);
        // Counts this node plus all descendants still in nodes_. A node_decl with a node_id and an
        // empty props object gets 4: node_decl, node_id, props, object.
        nodes_[first_node].size = static_cast<std::uint32_t>(nodes_.size() - first_node);
      }
      return true;
    }
    pos_ = start;
    nodes_.resize(first_node);
    // Checked after atomic_ is lowered, so the atomic rule itself is tracked while rules inside it
    // are not. A missing identifier is therefore reported as node_id or label rather than ident.
    if (atomic_ == 0 && !too_deep_at_) track(id, start, recorded_before);
    return false;
  }

  /// Records the failed attempt of `id` that started at `start`. A rule whose own run recorded
  /// exactly one rule at its start leaves that one in its place, so the message names the most
  /// specific rule that was tried there.
  void track(Rule id, std::size_t start, std::size_t recorded_before) {
    const std::size_t recorded_now = attempt_pos_ == start ? attempts_.size() : 0;
    // Example at offset p: optional_scalar_type fails after base_type recorded one entry at p, so
    // base_type stays in its place. type_expr's body then leaves several rules at p, so they are
    // dropped and type_expr alone is recorded.
    if (recorded_now > recorded_before && recorded_now - recorded_before == 1) return;
    if (start == attempt_pos_) attempts_.resize(recorded_before);
    // A failure farther into the text replaces everything recorded so far; a failure before
    // attempt_pos_ records nothing.
    if (start > attempt_pos_) {
      attempts_.clear();
      attempt_pos_ = start;
    }
    if (start == attempt_pos_) attempts_.push_back(id);
  }

  /// One level of nesting, opened by the token that ends at the current offset and started at
  /// `opening`; past the bound the whole run stops there.
  template <class Body>
  bool nested(std::size_t opening, Body&& body) {
    // depth_ counts levels already open, so the 257th nested level is the one refused, and the
    // error points at where its bracket or List keyword starts.
    if (depth_ == kMaxNesting) {
      too_deep_at_ = opening;
      return false;
    }
    ++depth_;
    const bool matched = body();
    --depth_;
    return matched;
  }

  /// Hands the one node produced since `first_node` to the sink and forgets it.
  void hand_over(std::size_t first_node) {
    // An item that produces no node, such as a comment, which is not a rule, leaves nothing to
    // hand over.
    if (nodes_.size() == first_node) return;
    // The TreeNode points into nodes_, which is truncated right after the call.
    sink_(TreeNode(&nodes_[first_node], text_));
    // Truncating back keeps the file node at index 0 and bounds the vector by the largest item.
    nodes_.resize(first_node);
  }

  // ---- document rules ---------------------------------------------------------------------

  bool file() {
    return rule(Rule::file, Kind::Normal, [&] {
      // The file node sits before first_item and is never handed over. Because its children are
      // removed as they go, its own recorded size ends up 1.
      const std::size_t first_item = nodes_.size();
      optional([&] { return bom(); });
      hand_over(first_item);
      skip();
      const auto item = [&] {
        if (!top_item()) return false;
        hand_over(first_item);
        return true;
      };
      star(item);
      skip();
      // Any text that no top_item accepts is left here, so EOI fails and the run reports the
      // farthest failure, which need not be this one.
      if (!eoi()) return false;
      hand_over(first_item);
      return true;
    });
  }

  bool top_item() {
    // Ordered choice: the first alternative that matches wins and is never revisited. comment
    // comes last and is not a rule, so it neither produces a node nor appears among expected
    // rules.
    return meta_block() || namespace_block() || import_stmt() || node_schema() || edge_schema() ||
           node_decl() || edge_decl() || comment();
  }

  bool meta_block() {
    return rule(Rule::meta_block, Kind::Normal, [&] { return literal("@meta") && skip() && object(); });
  }

  bool namespace_block() {
    return rule(Rule::namespace_block, Kind::Normal, [&] { return literal("@namespace") && skip() && object(); });
  }

  bool import_stmt() {
    return rule(Rule::import_stmt, Kind::Normal, [&] { return literal("@import") && skip() && string(); });
  }

  bool node_schema() {
    return rule(Rule::node_schema, Kind::Normal, [&] {
      return literal("node") && skip() && label() && skip() && optional([&] { return extends_clause(); }) &&
             skip() && literal("{") && skip() && star([&] { return field_def(); }) && skip() && literal("}");
    });
  }

  bool edge_schema() {
    return rule(Rule::edge_schema, Kind::Normal, [&] {
      return literal("edge") && skip() && edge_type() && skip() && literal("{") && skip() &&
             star([&] { return field_def(); }) && skip() && literal("}");
    });
  }

  bool extends_clause() {
    return rule(Rule::extends_clause, Kind::Normal, [&] { return literal("extends") && skip() && label(); });
  }

  bool field_def() {
    return rule(Rule::field_def, Kind::Normal, [&] {
      return ident() && skip() && literal(":") && skip() && type_expr() && skip() &&
             star([&] { return unique_directive() || index_directive() || default_directive(); });
    });
  }

  bool unique_directive() {
    return rule(Rule::unique_directive, Kind::Normal, [&] { return literal("@unique"); });
  }

  bool index_directive() {
    return rule(Rule::index_directive, Kind::Normal, [&] { return literal("@index"); });
  }

  bool default_directive() {
    return rule(Rule::default_directive, Kind::Normal, [&] {
      return literal("@default") && skip() && literal("(") && skip() && value() && skip() && literal(")");
    });
  }

  bool type_expr() {
    return rule(Rule::type_expr, Kind::Normal, [&] {
      // Each longer form comes before the shorter form that is its prefix. `List<Int>?` must go to
      // list_type_optional, because list_type would match `List<Int>` and leave `?` for the
      // enclosing schema to fail on, with no return to this choice.
      return list_type_optional() || list_type() || list_bare_optional() || list_bare() ||
             optional_scalar_type() || base_type();
    });
  }

  bool optional_scalar_type() {
    return rule(Rule::optional_scalar_type, Kind::Normal, [&] { return base_type() && skip() && literal("?"); });
  }

  /// "List" "<" item type ">", the part both list forms share.
  bool list_with_item() {
    // Taken before "List", so a nesting overflow points at the keyword.
    const std::size_t opening = pos_;
    return literal("List") && skip() && literal("<") && nested(opening, [&] {
             return skip() && type_expr_non_optional() && skip() && literal(">");
           });
  }

  bool list_type_optional() {
    return rule(Rule::list_type_optional, Kind::Normal, [&] { return list_with_item() && skip() && literal("?"); });
  }

  bool list_type() { return rule(Rule::list_type, Kind::Normal, [&] { return list_with_item(); }); }

  bool list_bare_optional() {
    return rule(Rule::list_bare_optional, Kind::Normal, [&] { return literal("List") && skip() && literal("?"); });
  }

  bool list_bare() { return rule(Rule::list_bare, Kind::Normal, [&] { return literal("List"); }); }

  bool type_expr_non_optional() {
    return rule(Rule::type_expr_non_optional, Kind::Normal, [&] { return list_type() || base_type(); });
  }

  bool base_type() {
    return rule(Rule::base_type, Kind::Normal, [&] {
      // DateTime precedes Date, since literal("Date") would otherwise match the start of
      // "DateTime" and leave "Time" behind.
      return literal("String") || literal("Int") || literal("Float") || literal("Bool") || literal("DateTime") ||
             literal("Date") || literal("Duration") || literal("Any");
    });
  }

  bool node_decl() {
    return rule(Rule::node_decl, Kind::Normal, [&] {
      return literal("(") && skip() && node_id() && skip() && optional([&] { return node_label_clause(); }) &&
             skip() && optional([&] { return props(); }) && skip() && literal(")");
    });
  }

  bool node_label_clause() {
    return rule(Rule::node_label_clause, Kind::Normal, [&] { return literal(":") && skip() && label_list(); });
  }

  bool label_list() {
    return rule(Rule::label_list, Kind::Normal, [&] {
      // The separators are not rules, so a label_list's children are its labels only.
      return label() && skip() && star([&] { return literal("|") && skip() && label(); });
    });
  }

  bool edge_decl() {
    return rule(Rule::edge_decl, Kind::Normal, [&] {
      // bi_edge is tried before in_edge because both open with "<-[" and "]-" is a prefix of
      // "]->". In the other order, `a <-[T]-> b` would leave ">" where a node_ref is expected.
      return node_ref() && skip() && (bi_edge() || in_edge() || out_edge() || undirected_edge()) && skip() &&
             node_ref() && skip() && optional([&] { return props(); });
    });
  }

  bool arrow(Rule id, std::string_view open, std::string_view close) {
    return rule(id, Kind::Normal, [&] { return literal(open) && skip() && edge_type() && skip() && literal(close); });
  }
  bool out_edge() { return arrow(Rule::out_edge, "-[", "]->"); }
  bool in_edge() { return arrow(Rule::in_edge, "<-[", "]-"); }
  bool bi_edge() { return arrow(Rule::bi_edge, "<-[", "]->"); }
  bool undirected_edge() { return arrow(Rule::undirected_edge, "--[", "]--"); }

  bool props() { return rule(Rule::props, Kind::Normal, [&] { return object(); }); }

  // These four wrap ident atomically, so each yields one node whose text is the identifier and
  // which has no ident child.
  bool node_id() { return rule(Rule::node_id, Kind::Atomic, [&] { return ident(); }); }
  bool node_ref() { return rule(Rule::node_ref, Kind::Atomic, [&] { return ident(); }); }
  bool label() { return rule(Rule::label, Kind::Atomic, [&] { return ident(); }); }
  bool edge_type() { return rule(Rule::edge_type, Kind::Atomic, [&] { return ident(); }); }

  // ---- lexical and value rules ------------------------------------------------------------

  bool eoi() {
    // Matches zero bytes at the end of the text, emitting an EOI node there; anywhere else it
    // fails and can be recorded as expected.
    return rule(Rule::EOI, Kind::Normal, [&] { return pos_ == text_.size(); });
  }

  bool bom() { return rule(Rule::bom, Kind::Normal, [&] { return literal("\xEF\xBB\xBF"); }); }

  /// "#" up to and including the line break; a lone carriage return stays inside the comment.
  bool comment() {
    // Not a rule, so a comment yields no node and no expected entry. Once "#" is seen it always
    // succeeds, including at the end of text with no line break.
    if (!literal("#")) return false;
    while (pos_ < text_.size()) {
      if (text_[pos_] == '\n') {
        ++pos_;
        return true;
      }
      if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
        pos_ += 2;
        return true;
      }
      ++pos_;
    }
    return true;
  }

  bool ident() {
    return rule(Rule::ident, Kind::Atomic, [&] {
      // An identifier is a letter followed by letters, digits and underscores: `_x` and `1x` are
      // refused, while `x_1` is taken whole.
      if (pos_ >= text_.size() || !is_letter(text_[pos_])) return false;
      ++pos_;
      while (pos_ < text_.size() && (is_letter(text_[pos_]) || is_digit(text_[pos_]) || text_[pos_] == '_')) ++pos_;
      return true;
    });
  }

  bool object() {
    return rule(Rule::object, Kind::Normal, [&] {
      const std::size_t opening = pos_;
      // What follows "{" counts as one nesting level. `{ }` is accepted because pair_list is
      // optional.
      return literal("{") && nested(opening, [&] {
               return skip() && optional([&] { return pair_list(); }) && skip() && literal("}");
             });
    });
  }

  bool pair_list() {
    return rule(Rule::pair_list, Kind::Normal, [&] {
      // A trailing comma is accepted. For `a: 1, }` the repetition ", pair" fails at "}" and is
      // rolled back to before the comma, which the final optional then consumes.
      return pair() && skip() && star([&] { return literal(",") && skip() && pair(); }) && skip() &&
             optional([&] { return literal(","); });
    });
  }

  bool pair() {
    return rule(Rule::pair, Kind::Normal,
                [&] { return ident() && skip() && literal(":") && skip() && value(); });
  }

  bool value() {
    // Not a rule, so no value node appears and the matched alternative stands in its place. Order
    // matters where one form starts another: datetime before date, float_ before integer (integer
    // would stop at the "." of `1.5`), and date before integer, which would take a date's leading
    // digits.
    return string() || datetime() || date() || float_() || integer() || boolean() || null() || list() || object();
  }

  bool list() {
    return rule(Rule::list, Kind::Normal, [&] {
      const std::size_t opening = pos_;
      return literal("[") && nested(opening, [&] {
               return skip() && optional([&] { return value_list(); }) && skip() && literal("]");
             });
    });
  }

  bool value_list() {
    return rule(Rule::value_list, Kind::Normal, [&] {
      return value() && skip() && star([&] { return literal(",") && skip() && value(); }) && skip() &&
             optional([&] { return literal(","); });
    });
  }

  bool boolean() { return rule(Rule::boolean, Kind::Normal, [&] { return literal("true") || literal("false"); }); }
  bool null() { return rule(Rule::null, Kind::Normal, [&] { return literal("null"); }); }

  /// A quotation mark, characters other than a quotation mark or a backslash and the admitted
  /// escapes, a quotation mark. Control characters pass here; decoding refuses them.
  bool string() {
    return rule(Rule::string, Kind::Compound, [&] {
      // Compound keeps whitespace inside the quotation marks from being skipped; the node spans
      // both marks.
      if (!literal("\"")) return false;
      while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '"') {
          ++pos_;
          return true;
        }
        if (c != '\\') {
          ++pos_;  // continuation bytes of a longer character are never a quote or a backslash
          continue;
        }
        // A backslash as the last byte leaves the string unterminated, so the rule fails.
        if (pos_ + 1 >= text_.size()) return false;
        const char escaped = text_[pos_ + 1];
        if (escaped == '"' || escaped == '\\' || escaped == 'n' || escaped == 'r' || escaped == 't') {
          pos_ += 2;
        } else if (escaped == 'u' && pos_ + 5 < text_.size() && is_hex(text_[pos_ + 2]) && is_hex(text_[pos_ + 3]) &&
                   is_hex(text_[pos_ + 4]) && is_hex(text_[pos_ + 5])) {
          pos_ += 6;
        } else {
          return false;
        }
      }
      // Reaching the end of the text without a closing quotation mark fails.
      return false;
    });
  }

  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    // Requires at least one digit and consumes every digit that follows.
    return pos_ > start;
  }

  bool integer() {
    return rule(Rule::integer, Kind::Atomic, [&] {
      // A leading "-" is consumed if present, and no "+" is accepted. A "-" without digits fails
      // the rule, which restores the offset.
      literal("-");
      return digits();
    });
  }

  bool float_() {
    return rule(Rule::float_, Kind::Atomic, [&] {
      literal("-");
      if (!digits()) return false;
      // Either a fraction with an optional exponent, or an exponent alone: `1.5`, `1.5e3` and
      // `1e3` are floats. For `1.` the attempt rolls back past the ".", the exponent fails, and
      // integer then takes the `1`.
      return attempt([&] { return literal(".") && digits() && optional([&] { return exponent(); }); }) || exponent();
    });
  }

  bool exponent() {
    return rule(Rule::exponent, Kind::Normal, [&] {
      if (!literal("e") && !literal("E")) return false;
      // At most one sign, "+" or "-".
      if (!literal("+")) literal("-");
      return digits();
    });
  }

  /// `n` digits in a row.
  bool fixed_digits(int n) {
    // Checks shape only, with no range on the numbers. A further digit is left for the next
    // element, so fixed_digits(2) on "123" takes "12".
    for (int i = 0; i < n; ++i) {
      if (!peek_digit()) return false;
      ++pos_;
    }
    return true;
  }
  bool peek_digit() const { return pos_ < text_.size() && is_digit(text_[pos_]); }

  bool date_shape() {
    return fixed_digits(4) && literal("-") && fixed_digits(2) && literal("-") && fixed_digits(2);
  }

  bool datetime() {
    return rule(Rule::datetime, Kind::Atomic, [&] {
      // A date, "T", then three two-digit groups separated by ":". Any fraction or zone is not
      // part of the rule and remains for the enclosing rule.
      return date_shape() && literal("T") && fixed_digits(2) && literal(":") && fixed_digits(2) && literal(":") &&
             fixed_digits(2);
    });
  }

  bool date() { return rule(Rule::date, Kind::Atomic, [&] { return date_shape(); }); }

  // A view, so the text must outlive the Recogniser; pos_ is the single current offset.
  std::string_view text_;
  const TopItemSink& sink_;
  std::size_t pos_ = 0;
  // The pre-order tree of the item being recognised, behind the file node at index 0.
  std::vector<ParseNode> nodes_;
  // Nodes are emitted only while atomic_ is 0; whitespace is skipped only while no_skip_ is 0.
  int atomic_ = 0;
  int no_skip_ = 0;
  int depth_ = 0;
  // Once set, it stays set and makes every rule fail.
  std::optional<std::size_t> too_deep_at_;
  // The farthest offset at which a tracked rule failed, and the rules recorded there, possibly
  // repeated; run() sorts them and removes the repeats.
  std::size_t attempt_pos_ = 0;
  std::vector<Rule> attempts_;
};

}  // namespace

// In range for every Rule value, since the table has one entry per enumerator.
std::string_view rule_name(Rule rule) { return kRuleNames[static_cast<std::size_t>(rule)]; }

TreeNode TreeNode::first_child() const {
  // In pre-order the first child is the very next entry; a size of 1 means a leaf.
  QV_CHECK(node_->size > 1, "parse-tree node without children");
  return TreeNode(node_ + 1, text_);
}

std::optional<TreeNode> TreeNode::child(Rule rule) const {
  // Visits direct children only: the iterator jumps over each child's subtree by its size.
  for (TreeNode node : *this) {
    if (node.rule() == rule) return node;
  }
  return std::nullopt;
}

std::optional<SyntaxError> recognise_file(std::string_view text, const TopItemSink& sink) {
  // ParseNode stores 32-bit offsets; the maximum value itself is excluded.
  QV_CHECK(text.size() < std::numeric_limits<std::uint32_t>::max(), "text past the 32-bit offsets of a parse tree");
  // A fresh Recogniser per call, so no state survives between calls.
  return Recogniser(text, sink).run();
}

std::string positioned_message(std::string_view text, std::size_t offset, std::string_view note) {
  // Line and column count characters; a carriage return before a line feed is part of the break.
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t pos = 0; pos < offset;) {
    if (text[pos] == '\r' && pos + 1 < offset && text[pos + 1] == '\n') {
      ++line;
      column = 1;
      pos += 2;
    } else if (text[pos] == '\n') {
      ++line;
      column = 1;
      ++pos;
    } else {
      decode_utf8(text, pos);
      // Each character advances the column by one, however many bytes decode_utf8 steps over.
      ++column;
    }
  }

  // The line runs from just after the previous line feed up to and including the next one, so an
  // offset on a line feed belongs to the line it ends.
  const std::size_t newline_before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  const std::size_t line_start = newline_before == std::string_view::npos ? 0 : newline_before + 1;
  const std::size_t newline_after = text.find('\n', offset);
  const std::size_t line_end = newline_after == std::string_view::npos ? text.size() : newline_after + 1;
  const std::string_view raw_line = text.substr(line_start, line_end - line_start);
  // Break bytes are dropped unless the caret points at one; then they are shown as the Unicode
  // control pictures for carriage return and line feed, so the caret has a character to sit under.
  const bool at_break = offset < text.size() && (text[offset] == '\n' || text[offset] == '\r');
  std::string shown;
  for (const char c : raw_line) {
    if (c == '\r' || c == '\n') {
      if (at_break) shown += c == '\r' ? "\u240D" : "\u240A";
    } else {
      shown += c;
    }
  }

  std::string marker;
  std::size_t chars = 0;
  // One pad per character before the column, and a tab is copied as a tab, so the caret lines up
  // under tab-indented text.
  for (std::size_t pos = 0; pos < shown.size() && chars + 1 < column; ++chars) {
    marker += shown[pos] == '\t' ? '\t' : ' ';
    decode_utf8(shown, pos);
  }
  marker += "^---";

  const std::string line_number = std::to_string(line);
  const std::string indent(line_number.size(), ' ');
  std::string message;
  message += indent + "--> " + line_number + ":" + std::to_string(column) + "\n";
  message += indent + " |\n";
  message += line_number + " | " + shown + "\n";
  message += indent + " | " + marker + "\n";
  message += indent + " |\n";
  message += indent + " = ";
  message += note;
  // The note closes the message with no trailing newline.
  return message;
}

}  // namespace quivel::io
