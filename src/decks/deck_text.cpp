/*
 * Writes a deck as text in two layouts, a list for import and a commented form. The entries are
 * filtered by mode, their categories are put in order, and each section is then filled by a scan
 * over the kept entries. Nothing is merged or changed; the working lists point into the caller's
 * entries.
 */
#include "decks/deck_text.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace tcg {

namespace {

// The position in this array is the rank that deck_category_rank returns, so reordering it
// reorders the sections of the text.
constexpr std::string_view kRankedCategories[] = {"commander", "companion",  "mainboard", "extra",
                                                  "sideboard", "maybeboard", "token"};

std::string_view list_header(std::string_view category) {
  if (category == "commander") return "Commander";
  if (category == "companion") return "Companion";
  if (category == "extra") return "Extra";
  if (category == "sideboard") return "Sideboard";
  if (category == "maybeboard") return "Maybeboard";
  // Covers "mainboard" and also any category without a header of its own, which therefore gets a
  // separate "Deck" section.
  return "Deck";
}

// The distinct categories of the entries, by byte order, then stably by rank.
std::vector<std::string_view> section_order(const std::vector<const DeckTextEntry*>& entries) {
  std::vector<std::string_view> order;
  for (const auto* e : entries) order.push_back(e->category);
  std::sort(order.begin(), order.end());
  // unique drops adjacent repeats, hence the sort before it. The stable sort by rank then keeps
  // unranked names in byte order: ramp, sideboard, draw, mainboard ends as mainboard, sideboard,
  // draw, ramp.
  order.erase(std::unique(order.begin(), order.end()), order.end());
  std::stable_sort(order.begin(), order.end(), [](std::string_view a, std::string_view b) {
    return deck_category_rank(a) < deck_category_rank(b);
  });
  return order;
}

bool has_text(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

uint64_t deck_category_rank(std::string_view category) {
  for (size_t i = 0; i < std::size(kRankedCategories); ++i)
    if (kRankedCategories[i] == category) return i;
  return UINT64_MAX;
}

bool is_list_mode_format(std::string_view format) {
  std::string f = lower_text(format);
  return f == "mtga" || f == "moxfield" || f == "arena";
}

std::string format_deck_text(const DeckTextDeck& deck, const std::vector<DeckTextEntry>& entries, bool list_mode) {
  std::vector<const DeckTextEntry*> kept;
  for (const auto& e : entries)
    if (!list_mode || e.category != "token") kept.push_back(&e);

  std::string out;
  if (!list_mode) {
    out += "// " + deck.name + " (" + deck.format + ")\n";
    if (has_text(deck.description)) out += "// " + *deck.description + "\n";
  }
  bool first = true;
  for (std::string_view section : section_order(kept)) {
    if (list_mode) {
      // The blank line goes between sections here, so the list starts directly with a header;
      // comment mode puts one before each section.
      if (!first) out += "\n";
      out += list_header(section);
      out += "\n";
    } else {
      out += "\n// " + upper_text(section) + "\n";
    }
    first = false;
    for (const auto* e : kept) {
      if (e->category != section) continue;
      out += std::to_string(e->quantity) + " " + e->name;
      // Both parts must be present and non-empty, otherwise the line stays quantity and name: set
      // "abc" with number "12" gives "4 Island (ABC) 12".
      if (list_mode && has_text(e->set_code) && has_text(e->collector_number))
        out += " (" + upper_text(*e->set_code) + ") " + *e->collector_number;
      out += "\n";
    }
  }
  return out;
}

}  // namespace tcg
