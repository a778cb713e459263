/*
 * Compiles a search text into SQL WHERE fragments and the parameters to bind to them.
 * build_search_clauses splits the text into terms, strips a leading minus, and treats each term as
 * an exact name, a plain name or a key with an operator and a value; keyed_clause picks the column
 * and its builder. When a builder returns nothing, the term becomes a name search for its value.
 * push_term keeps the three output lists in step, and bind_search_params relies on the parameters
 * having the order of the question marks.
 */
#include "catalog/search.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/text.hpp"

namespace tcg {

namespace {

// A char before the string, not a one-letter literal: GCC 12 warns falsely (-Wrestrict, GCC PR 105651).
std::string contains_pattern(std::string_view v) { return '%' + std::string(v) + '%'; }

// The column goes through the SQL function fold and the value through fold_text, so both sides are
// compared in folded form.
Fragment name_contains(std::string_view value) {
  return {std::string(kFoldedNameSql) + " LIKE ?", {contains_pattern(fold_text(value))}};
}

// Appends a fragment of the query text with its name term (none when negated).
void push_term(SearchClauses& out, bool negate, Fragment f, std::optional<NameTerm> name = std::nullopt) {
  push_search_clause(out.fragments, out.params, negate, std::move(f.sql), std::move(f.params));
  // An entry is added for other terms too, so names[i] belongs to fragments[i]. A negated name
  // gets an empty one, since its text says what must not match.
  out.names.push_back(negate ? std::nullopt : std::move(name));
}

std::vector<std::string> split_terms(std::string_view text) {
  std::vector<std::string> terms;
  std::string current;
  bool in_quotes = false;
  for (char32_t cp : unicode::decode(text)) {
    // The quote stays in the term for unquote_term to remove later. For example, o:"draw a card"
    // t:elf gives two terms, and an unclosed quote keeps the rest of the text in one.
    if (cp == U'"') {
      in_quotes = !in_quotes;
      current.push_back('"');
    } else if (unicode::is_white_space(cp) && !in_quotes) {
      if (!current.empty()) terms.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next term is
      // collected.
      current.clear();
    } else {
      unicode::append_utf8(current, cp);
    }
  }
  if (!current.empty()) terms.push_back(std::move(current));
  return terms;
}

std::optional<Fragment> rarity_clause(std::string_view op, std::string_view value) {
  std::string v = lower_text(value);
  if (v == "c") v = "common";
  else if (v == "u") v = "uncommon";
  else if (v == "r") v = "rare";
  else if (v == "m") v = "mythic";
  // Equality accepts any word, but an order comparison needs one of the four ranks below. For
  // example, r>=rare binds 3 and keeps rare and mythic; a rarity outside the four ranks 0 and so
  // meets r<rare.
  if (op == ":" || op == "=") return Fragment{"p.rarity = ?", {v}};
  int64_t rank = 0;
  if (v == "common") rank = 1;
  else if (v == "uncommon") rank = 2;
  else if (v == "rare") rank = 3;
  else if (v == "mythic") rank = 4;
  else return std::nullopt;
  return Fragment{std::string(kRarityRankSql) + " " + std::string(op) + " ?", {rank}};
}

// The fragment of a known key other than the name keys, nothing when the key is unknown or its value
// unusable.
std::optional<Fragment> keyed_clause(const std::string& key, std::string_view op, const std::string& value) {
  if (key == "o" || key == "text" || key == "oracle")
    return Fragment{"c.oracle_text LIKE ?", {contains_pattern(value)}};
  if (key == "t" || key == "type") return Fragment{"c.type_line LIKE ?", {contains_pattern(value)}};
  if (key == "kw" || key == "keyword" || key == "keywords")
    return Fragment{"c.keywords LIKE ?", {contains_pattern(value)}};
  if (key == "s" || key == "e" || key == "set" || key == "edition")
    return Fragment{"p.set_code = ? COLLATE NOCASE", {lower_text(value)}};
  if (key == "c" || key == "color" || key == "colors") return color_clause("c.colors", op, value);
  if (key == "id" || key == "ci" || key == "identity") return color_clause("c.color_identity", op, value);
  if (key == "cmc" || key == "mv" || key == "manavalue") {
    auto v = parse_search_float(value);
    if (!v) return std::nullopt;
    return Fragment{"c.cmc " + std::string(op == ":" ? "=" : op) + " ?", {*v}};
  }
  if (key == "pow" || key == "power") return numeric_clause("c.power", op, value);
  if (key == "tou" || key == "toughness") return numeric_clause("c.toughness", op, value);
  if (key == "loy" || key == "loyalty") return numeric_clause("c.loyalty", op, value);
  if (key == "f" || key == "format" || key == "legal") return legality_clause(value, "legal");
  if (key == "banned") return legality_clause(value, "banned");
  if (key == "restricted") return legality_clause(value, "restricted");
  if (key == "r" || key == "rarity") return rarity_clause(op, value);
  return std::nullopt;
}

}  // namespace

std::string unquote_term(std::string_view text) {
  std::string_view t = unicode::trim(text);
  // A lone quote is kept: one character cannot be both the opening and the closing quote.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return std::string(t);
}

void push_search_clause(std::vector<std::string>& fragments, std::vector<SearchParam>& params, bool negate,
                        std::string fragment, std::vector<SearchParam> fragment_params) {
  // The parentheses make NOT cover the whole fragment, whatever operators it holds.
  fragments.push_back(negate ? "NOT (" + fragment + ")" : std::move(fragment));
  for (auto& p : fragment_params) params.push_back(std::move(p));
}

std::string keep_ascii_alphanumeric(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // isalnum is undefined for negative values, hence the cast; the bound 0x80 drops the bytes of
    // multi-byte characters whatever the locale.
    unsigned char u = static_cast<unsigned char>(ch);
    if (u < 0x80 && std::isalnum(u)) out.push_back(ch);
  }
  return out;
}

// Checks the whole text before calling strtod, which by itself would also take leading blanks,
// hexadecimal numbers and a mere numeric prefix. ".5", "5." and "1e3" pass; "1+", "0x10" and "1e"
// give nothing.
std::optional<double> parse_search_float(std::string_view text) {
  std::string_view s = text;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string_view rest = s.substr(i);
  if (equal_ignoring_ascii_case(rest, "inf") || equal_ignoring_ascii_case(rest, "infinity") ||
      equal_ignoring_ascii_case(rest, "nan")) {
    // strtod reads these words itself.
  } else {
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      size_t exp_digits = 0;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp_digits;
      if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
  }
  // strtod needs a terminating zero, which a string_view does not promise.
  std::string copy(s);
  return std::strtod(copy.c_str(), nullptr);
}

std::optional<Fragment> numeric_clause(std::string_view column, std::string_view op, std::string_view value) {
  auto v = parse_search_float(value);
  // For pow:big there is no number, so build_search_clauses looks for "big" in the name instead.
  if (!v) return std::nullopt;
  std::string col(column);
  std::string sql_op = op == ":" ? "=" : std::string(op);
  // Only texts that start with a digit compare; SQLite casts by the longest numeric prefix ("1+*" is 1).
  return Fragment{"(" + col + " GLOB '[0-9]*' AND CAST(" + col + " AS REAL) " + sql_op + " ?)", {*v}};
}

std::optional<Fragment> legality_clause(std::string_view value, std::string_view status) {
  // Reducing the value to letters and digits keeps quotes and LIKE wildcards out of the pattern;
  // "Pre-Modern" becomes "premodern".
  std::string format = keep_ascii_alphanumeric(lower_text(unicode::trim(value)));
  if (format.empty()) return std::nullopt;
  // Matches a key and its value in the stored JSON text: f:modern binds %"modern":"legal"%. The
  // pattern has no blank after the colon, so it depends on compact JSON.
  return Fragment{"c.legalities LIKE ?", {"%\"" + format + "\":\"" + std::string(status) + "\"%"}};
}

std::optional<Fragment> color_clause(std::string_view column, std::string_view op, std::string_view value) {
  std::string col(column);
  std::string v = lower_text(value);
  // The pattern looks for "," with its quotes, which stands between two elements: ["W","U"]
  // matches, ["W"] does not.
  if (v == "m" || v == "multi" || v == "multicolor") return Fragment{col + " LIKE ?", {std::string("%\",\"%")}};
  if (v == "c" || v == "colorless") return Fragment{"(" + col + " = '[]' OR " + col + " IS NULL)", {}};
  std::string set;
  if (v == "white") set = "W";
  else if (v == "blue") set = "U";
  else if (v == "black") set = "B";
  else if (v == "red") set = "R";
  else if (v == "green") set = "G";
  else {
    bool letters = !v.empty();
    for (char ch : v)
      if (std::string_view("wubrg").find(ch) == std::string_view::npos) letters = false;
    // A word that is not made up of colour letters alone is looked up as a quoted element of the
    // list.
    if (!letters) return Fragment{col + " LIKE ?", {"%\"" + v + "\"%"}};
    for (char ch : v) {
      char up = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // A repeated letter adds no second condition: "uu" gives the set U.
      if (set.find(up) == std::string::npos) set.push_back(up);
    }
  }
  std::vector<std::string> parts;
  std::vector<SearchParam> params;
  // Adds a condition and its parameter together, so the question marks and params stay in the same
  // order.
  auto part = [&](bool like, char colour) {
    parts.push_back(col + (like ? " LIKE ?" : " NOT LIKE ?"));
    params.push_back("%\"" + std::string(1, colour) + "\"%");
  };
  const std::string order = "WUBRG";
  if (op == "=") {
    // All five colours are tested: c=wu requires W and U and rules out B, R and G.
    for (char colour : order) part(set.find(colour) != std::string::npos, colour);
  } else if (op == "<" || op == "<=") {
    // Only colours outside the set are ruled out: c<=wu forbids B, R and G, so W alone or an empty
    // list passes.
    for (char colour : order)
      if (set.find(colour) == std::string::npos) part(false, colour);
  } else {
    // Each named colour must be present and others may be: c:wu also keeps a card that is W, U and
    // B.
    for (char colour : set) part(true, colour);
  }
  if (parts.empty()) return std::nullopt;
  std::string sql = "(";
  for (size_t i = 0; i < parts.size(); ++i) sql += (i ? " AND " : "") + parts[i];
  sql += ")";
  return Fragment{std::move(sql), std::move(params)};
}

SearchClauses build_search_clauses(std::string_view text) {
  SearchClauses out;
  for (std::string term : split_terms(text)) {
    bool negate = false;
    // At least two characters must follow the minus; "-x" stays a plain name search with its
    // minus.
    if (term.size() >= 3 && term[0] == '-') {
      negate = true;
      term.erase(0, 1);
    }
    if (term[0] == '!') {
      std::string value = unquote_term(std::string_view(term).substr(1));
      if (value.empty()) continue;
      std::string folded = fold_text(value);
      push_term(out, negate, {std::string(kFoldedNameSql) + " = ?", {folded}}, NameTerm{folded, true});
      continue;
    }
    size_t pos = term.find_first_of(":<=>");
    if (pos == std::string::npos || pos == 0) {
      std::string value = unquote_term(term);
      if (value.empty()) continue;
      push_term(out, negate, name_contains(value), NameTerm{fold_text(value), false});
      continue;
    }
    std::string key = lower_text(std::string_view(term).substr(0, pos));
    std::string op(1, term[pos]);
    size_t value_at = pos + 1;
    // The operator can only be one of : = < > <= >=, which is why the builders may write it into
    // the SQL text. For cmc>=3 the key is cmc, the operator >= and the value 3.
    if ((op == "<" || op == ">") && value_at < term.size() && term[value_at] == '=') {
      op += "=";
      ++value_at;
    }
    std::string value = unquote_term(std::string_view(term).substr(value_at));
    // A name key, an unknown key or an unusable value: a search of the value in the name.
    const bool name_key = key == "n" || key == "name";
    std::optional<Fragment> f = name_key ? std::nullopt : keyed_clause(key, op, value);
    if (f) push_term(out, negate, std::move(*f));
    else push_term(out, negate, name_contains(value), NameTerm{fold_text(value), false});
  }
  return out;
}

bool trigram_searchable(std::string_view text) {
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "aé" has three bytes but
  // two characters, too few for a trigram.
  const auto chars =
      std::count_if(text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; });
  return chars >= 3;
}

std::string trigram_phrase(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // A quote inside a phrase is doubled, or it would end the phrase early: a"b becomes "a""b".
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + '"';
}

// Positions count from 1, as in SQLite; a caller with earlier question marks of its own passes a
// higher first.
void bind_search_params(db::Statement& st, const std::vector<SearchParam>& params, int first) {
  int index = first;
  for (const auto& p : params) {
    std::visit([&](const auto& v) { st.bind(index, v); }, p);
    ++index;
  }
}

}  // namespace tcg
