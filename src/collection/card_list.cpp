/*
 * Turns pasted text into card lines, one input line at a time. Each line is trimmed, then tested
 * as a section header, then as a comment, and only what remains is read as a count and a name. The
 * current category is the one state carried between lines: it starts as "mainboard" and applies to
 * the cards that follow until a header or comment changes it.
 */
#include "collection/card_list.hpp"

#include <algorithm>
#include <optional>

#include "base/text.hpp"

namespace tcg {

namespace {

struct CategoryAlias {
  std::string_view alias;
  std::string_view category;
};

// Searched in this order: a comment is read by the first alias it contains, so "deck" comes before
// "extra" and "// Extra Deck (15)" switches to the main deck.
constexpr CategoryAlias kCategoryAliases[] = {
    {"commander", "commander"},   {"commanders", "commander"},   {"companion", "companion"},
    {"deck", "mainboard"},        {"main", "mainboard"},         {"mainboard", "mainboard"},
    {"maindeck", "mainboard"},    {"main deck", "mainboard"},    {"extra", "extra"},
    {"extradeck", "extra"},       {"extra deck", "extra"},       {"side", "sideboard"},
    {"sideboard", "sideboard"},   {"side deck", "sideboard"},    {"maybe", "maybeboard"},
    {"maybeboard", "maybeboard"}, {"considering", "maybeboard"},
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Trims on both sides of the byte-order mark, since white space may stand before or after it.
// Without this a mark would stick to the first header or count and keep it from being recognised.
std::string_view trim_line(std::string_view line) {
  std::string_view t = unicode::trim(line);
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (starts_with(t, kBom)) t.remove_prefix(kBom.size());
  return unicode::trim(t);
}

// The line as a possible section header: without leading "//" and "#", surrounding white space and
// trailing colons, lower-cased.
std::string header_key(std::string_view line) {
  while (starts_with(line, "//")) line.remove_prefix(2);
  while (starts_with(line, "#")) line.remove_prefix(1);
  line = unicode::trim(line);
  while (!line.empty() && line.back() == ':') line.remove_suffix(1);
  return lower_text(line);
}

// A quantity word: a count with any trailing "x" or "X" ("4x", "4xx"); zero and negatives read as 1.
std::optional<int64_t> quantity_word(std::string_view word) {
  while (!word.empty() && (word.back() == 'x' || word.back() == 'X')) word.remove_suffix(1);
  auto count = parse_int64(word);
  if (!count) return std::nullopt;
  return std::max<int64_t>(*count, 1);
}

// The byte offset and length of the first white-space character, or npos.
std::pair<size_t, size_t> first_white_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 1;
    unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte tells how long the UTF-8 sequence is. For "4", an ideographic space (E3 80 80)
    // and a name, the result is offset 1, length 3.
    if (b >= 0xF0) len = 4;
    else if (b >= 0xE0) len = 3;
    else if (b >= 0xC0) len = 2;
    // A sequence cut off by the end of the text must not reach past it.
    len = std::min(len, text.size() - i);
    std::u32string cp = unicode::decode(text.substr(i, len));
    if (cp.size() == 1 && unicode::is_white_space(cp[0])) return {i, len};
    i += len;
  }
  return {std::string_view::npos, 0};
}

// `what` must not be empty: an empty text is found at the same place forever and the loop would
// not end.
void erase_all(std::string& s, std::string_view what) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

}  // namespace

std::vector<ParsedCardLine> parse_card_list(std::string_view text) {
  std::vector<ParsedCardLine> out;
  std::string_view category = "mainboard";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;

    std::string_view line = trim_line(raw);
    if (line.empty()) continue;

    std::string key = header_key(line);
    auto exact = std::find_if(std::begin(kCategoryAliases), std::end(kCategoryAliases),
                              [&](const CategoryAlias& a) { return a.alias == key; });
    if (exact != std::end(kCategoryAliases)) {
      category = exact->category;
      continue;
    }
    if (starts_with(line, "//") || starts_with(line, "#")) {
      // A comment that contains no alias leaves the category as it was. Either way the line never
      // becomes a card.
      for (const auto& a : kCategoryAliases) {
        if (key.find(a.alias) != std::string::npos) {
          category = a.category;
          break;
        }
      }
      continue;
    }

    int64_t quantity = 1;
    std::string_view source = line;
    bool counted = false;
    // A comma separates the count only when a quantity word stands before it. "4, Sol Ring" gives
    // 4, while "2 Jace, Vryn's Prodigy" fails here on "2 Jace" and gets its 2 from the white-space
    // split below.
    if (size_t comma = line.find(','); comma != std::string_view::npos) {
      if (auto q = quantity_word(unicode::trim(line.substr(0, comma)))) {
        quantity = *q;
        source = line.substr(comma + 1);
        counted = true;
      }
    }
    if (!counted) {
      auto [space, space_len] = first_white_space(line);
      std::string_view word = line.substr(0, space);
      if (auto q = quantity_word(word)) {
        std::string_view rest =
            space == std::string_view::npos ? std::string_view() : unicode::trim(line.substr(space + space_len));
        // A count with no name after it is not a card line.
        if (rest.empty()) continue;
        quantity = *q;
        source = rest;
      }
    }

    // The cut at " (" also drops what follows the set code, so "Sol Ring (C21) 263 *F*" becomes
    // "Sol Ring". The marker still has to be erased for lines without a set code, such as "Sol
    // Ring *F*".
    std::string name(source.substr(0, source.find(" (")));
    erase_all(name, "*F*");
    std::string_view trimmed = unicode::trim(name);
    // Reached by a line such as "4 *F*", and keeps the promise that a name is never empty.
    if (trimmed.empty()) continue;
    out.push_back({std::string(trimmed), std::string(category), quantity});
  }
  return out;
}

}  // namespace tcg
