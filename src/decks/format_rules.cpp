/*
 * Judges a deck's card entries against the construction rules of one card game and collects the
 * findings as sentences for display. Both check_deck_legality overloads take the same path: the
 * format is lower-cased, casual_verdict answers first for casual decks, and otherwise one rule
 * function for the game fills in a DeckLegality that is handed along by value. Rules that look at
 * card types or colours read them from an EntryFacts list parallel to the entries, so facts[i]
 * must describe entries[i]. A rule function adds its pass sentence only when no other message
 * exists.
 */
#include "decks/format_rules.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/text.hpp"

namespace tcg {

namespace {

constexpr const char* kCasualMessage = "Casual format — no legality constraints enforced.";
// Shared by magic_rules and casual_verdict. It is a warning and leaves is_legal as it was.
constexpr const char* kNoLandsMessage = "Warning: deck contains no lands.";
constexpr const char* kMagicPassMessage = "Deck passes all checked rules for this format.";
constexpr const char* kOtherPassMessage = "Deck is legal for this format.";

// Magic cards exempt from the copy limit in every format.
constexpr std::string_view kAnyNumberNames[] = {"Relentless Rats", "Shadowborn Apostle", "Persistent Petitioners",
                                                "Rat Colony",      "Dragon's Approach",  "Slime Against Humanity",
                                                "Seven Dwarves",   "Templar Knight",     "Cid, Timeless Artificer",
                                                "Nazgûl"};

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Compares the whole name exactly, case included.
bool any_number_card(std::string_view name) {
  return std::find(std::begin(kAnyNumberNames), std::end(kAnyNumberNames), name) != std::end(kAnyNumberNames);
}

// S(c): the stored quantities of one category.
int64_t category_sum(const std::vector<DeckCardEntry>& entries, std::string_view category) {
  // Quantities are added as stored, so a negative one lowers the sum; land_count clamps instead.
  int64_t sum = 0;
  for (const auto& e : entries)
    if (e.category == category) sum += e.quantity;
  return sum;
}

// Counts lands by quantity, leaving out tokens. Clamping at zero keeps a negative quantity from
// cancelling real lands: 3 and -3 give 3, not 0.
int64_t land_count(const std::vector<DeckCardEntry>& entries, const std::vector<EntryFacts>& facts) {
  int64_t n = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].category != "token" && contains(facts[i].type, "land"))
      n += std::max<int64_t>(entries[i].quantity, 0);
  return n;
}

void sort_unique(std::vector<std::string>& v) {
  // Sorting must come first, since std::unique drops only neighbouring duplicates.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The value of `format` in a card's legality object; nothing when the text is absent or unreadable, the
// key is missing or its value is not a text.
std::optional<std::string> legality_of(const std::optional<std::string>& legalities, const std::string& format) {
  if (!legalities) return std::nullopt;
  auto parsed = parse_json(*legalities);
  if (!parsed.ok()) return std::nullopt;
  return DocView(*parsed)[format.c_str()].string();
}

// Used by steps 2 and 3 of magic_rules. The size and colour identity steps pick their own
// categories.
bool counts_for_magic_rules(std::string_view category) {
  return category == "mainboard" || category == "commander" || category == "companion" || category == "sideboard";
}

// Runs the numbered steps on out, which arrives with its format set. Step 1 assigns is_legal
// outright and later steps can only lower it, so a check moved ahead of step 1 would lose its
// verdict. Step 3 also needs the restricted names gathered in step 2.
DeckLegality magic_rules(const std::vector<DeckCardEntry>& entries, const std::vector<EntryFacts>& facts,
                         DeckLegality out) {
  // Refers into out, so out.format must stay unchanged while the messages are built.
  const std::string& f = out.format;
  const bool commander_format = f == "commander";
  const int64_t main = category_sum(entries, "mainboard");
  // 1. size
  if (commander_format) {
    // Both categories count together, such as 1 + 99 = 100; companion and sideboard entries are
    // left out.
    const int64_t count = category_sum(entries, "commander") + main;
    out.is_legal = count == 100;
    if (count != 100)
      out.messages.push_back("Commander decks must be exactly 100 cards (currently " + std::to_string(count) + ").");
    // Looks for an entry, not a quantity: 100 mainboard cards without a commander pass the size
    // test and still fail here.
    if (commander_entries(entries).empty()) {
      out.messages.push_back("No commander assigned.");
      out.is_legal = false;
    }
  } else {
    // Formats other than commander have a minimum but no maximum: 59 fails, 60 and 75 pass.
    out.is_legal = main >= 60;
    if (main < 60)
      out.messages.push_back(f + " decks require at least 60 mainboard cards (currently " + std::to_string(main) +
                             ").");
    const int64_t side = category_sum(entries, "sideboard");
    if (side > 15) {
      out.messages.push_back("Sideboard may contain at most 15 cards (currently " + std::to_string(side) + ").");
      out.is_legal = false;
    }
  }
  // 2. card legality
  std::vector<std::string> not_legal;
  std::vector<std::string> restricted;
  for (const auto& e : entries) {
    if (!counts_for_magic_rules(e.category)) continue;
    auto verdict = legality_of(e.card.legalities, f);
    // A card without a readable verdict for this format is skipped like a legal one, so missing
    // data does not make the deck illegal.
    if (!verdict || *verdict == "legal") continue;
    // Restricted cards do not fail the deck here. In vintage they cut the copy limit to 1 in step
    // 3; in other formats they lead to the note in step 6.
    if (*verdict == "restricted") restricted.push_back(e.card.name);
    else if (*verdict == "banned") not_legal.push_back(e.card.name + " (banned)");
    else not_legal.push_back(e.card.name);
  }
  // A card can sit in several categories, so names are made distinct before they are counted.
  sort_unique(not_legal);
  if (!not_legal.empty()) {
    out.messages.push_back(std::to_string(not_legal.size()) + " card(s) not legal in " + f + ": " +
                           join_limited(not_legal, 8));
    out.is_legal = false;
  }
  // 3. copies, grouped by card; each group keeps the name of its first entry
  struct Group {
    std::string name;
    int64_t sum = 0;
  };
  // Sums are kept in order of first appearance, and group_of maps an oracle_id to its index here.
  // An index stays valid while the vector grows, where a pointer to an element might not.
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> group_of;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (!counts_for_magic_rules(e.category)) continue;
    // Both words must occur but need not be adjacent, so "basic snow land" is exempt as well as
    // "basic land".
    if (contains(facts[i].type, "basic") && contains(facts[i].type, "land")) continue;
    if (any_number_card(e.card.name)) continue;
    // groups.size() is the index a new group is about to take, so a fresh key must be followed by
    // the push_back below. Copies add up across categories: 3 in the mainboard and 2 in the
    // sideboard make 5, over a limit of 4.
    auto [it, fresh] = group_of.try_emplace(e.card.oracle_id, groups.size());
    if (fresh) groups.push_back({e.card.name, 0});
    groups[it->second].sum += e.quantity;
  }
  std::vector<std::string> over_texts;
  for (const auto& g : groups) {
    int64_t limit = commander_format ? 1 : 4;
    if (f == "vintage" && std::find(restricted.begin(), restricted.end(), g.name) != restricted.end()) limit = 1;
    if (g.sum <= limit) continue;
    over_texts.push_back(g.name + " ×" + std::to_string(g.sum) + " (max " + std::to_string(limit) + ")");
    out.over_limit.push_back(g.name);
  }
  std::sort(over_texts.begin(), over_texts.end());
  std::sort(out.over_limit.begin(), out.over_limit.end());
  if (!over_texts.empty()) {
    out.messages.push_back(std::to_string(over_texts.size()) + " card(s) exceed the " +
                           (commander_format ? "singleton rule" : "4-copy limit") + ": " + join_limited(over_texts, 8));
    out.is_legal = false;
  }
  // 4. colour identity against the commanders'
  auto commanders = commander_entries(entries);
  // Without a commander there is no identity to compare with, and step 1 has already failed the
  // deck.
  if (commander_format && !commanders.empty()) {
    // The union over all commanders in the order met, which is also the order of the letters in
    // the message: W, U and then U, B give WUB.
    std::vector<std::string> identity;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].category != "commander") continue;
      for (const auto& c : facts[i].color_identity)
        if (std::find(identity.begin(), identity.end(), c) == identity.end()) identity.push_back(c);
    }
    std::vector<std::string> off;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].category != "mainboard") continue;
      // One colour outside the identity is enough, hence the break. A card with an empty list
      // passes, while an empty commander identity rules out each card that has a colour.
      for (const auto& c : facts[i].color_identity) {
        if (std::find(identity.begin(), identity.end(), c) == identity.end()) {
          off.push_back(entries[i].card.name);
          break;
        }
      }
    }
    sort_unique(off);
    if (!off.empty()) {
      std::string joined;
      for (const auto& c : identity) joined += c;
      out.messages.push_back(std::to_string(off.size()) + " card(s) fall outside the commander's color identity (" +
                             (identity.empty() ? "colorless" : joined) + "): " + join_limited(off, 8));
      out.is_legal = false;
    }
    out.off_color = std::move(off);
  }
  // 5. no lands
  if (land_count(entries, facts) == 0 && main > 0) out.messages.push_back(kNoLandsMessage);
  // 6. restricted note
  if (!restricted.empty() && f != "vintage")
    out.messages.push_back("Note: " + std::to_string(restricted.size()) + " restricted card(s) present.");
  // 7.
  if (out.is_legal && out.messages.empty()) out.messages.push_back(kMagicPassMessage);
  // A legal deck may carry the no-lands warning or the restricted note here, and then has no pass
  // sentence.
  return out;
}

// Sums of quantities per card name over the entries that `keep` accepts, in name order, each with the
// index of its first entry.
struct NameGroup {
  int64_t sum = 0;
  // Lets a caller reach the facts of the group, as pokemon_rules does for the type line.
  size_t first = 0;
};
template <class Keep>
std::map<std::string, NameGroup> group_by_name(const std::vector<DeckCardEntry>& entries, Keep keep) {
  // The map iterates in name order, so callers fill over_limit ascending without sorting.
  std::map<std::string, NameGroup> groups;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!keep(entries[i])) continue;
    // A name already present keeps its first index, because try_emplace leaves an existing element
    // alone.
    auto [it, fresh] = groups.try_emplace(entries[i].card.name, NameGroup{0, i});
    it->second.sum += entries[i].quantity;
  }
  return groups;
}

std::string quoted(const std::string& name) { return "“" + name + "”"; }

bool is_main(const DeckCardEntry& e) { return e.category == "mainboard"; }

// The mainboard must hold exactly 60 cards, with separate messages for too few and too many.
// Copies are summed by name over the mainboard alone.
DeckLegality pokemon_rules(const std::vector<DeckCardEntry>& entries, const std::vector<EntryFacts>& facts,
                           DeckLegality out) {
  const int64_t main = category_sum(entries, "mainboard");
  out.is_legal = main == 60;
  if (main < 60)
    out.messages.push_back("Pokémon decks need at least 60 cards (currently " + std::to_string(main) + ").");
  if (main > 60)
    out.messages.push_back("Pokémon decks may have at most 60 cards (currently " + std::to_string(main) + ").");
  for (const auto& [name, g] : group_by_name(entries, is_main)) {
    // The first entry's type stands for the whole name group; basic energy is exempt from the
    // limit of 4.
    const std::string& type = facts[g.first].type;
    if (contains(type, "basic") && contains(type, "energy")) continue;
    if (g.sum <= 4) continue;
    out.messages.push_back("Too many copies of " + quoted(name) + " (" + std::to_string(g.sum) + "/4).");
    out.over_limit.push_back(name);
    out.is_legal = false;
  }
  if (out.is_legal && out.messages.empty()) out.messages.push_back(kOtherPassMessage);
  return out;
}

// Findings go straight into messages, and the verdict is derived at the end from whether there are
// any. This relies on out arriving without messages, and a mere hint added here would make the
// deck illegal.
DeckLegality yugioh_rules(const std::vector<DeckCardEntry>& entries, const std::vector<EntryFacts>& facts,
                          DeckLegality out) {
  const int64_t main = category_sum(entries, "mainboard");
  const int64_t extra = category_sum(entries, "extra");
  const int64_t side = category_sum(entries, "sideboard");
  if (main < 40 || main > 60)
    out.messages.push_back("The Main Deck must be 40–60 cards (currently " + std::to_string(main) + ").");
  if (extra > 15)
    out.messages.push_back("The Extra Deck may have at most 15 cards (currently " + std::to_string(extra) + ").");
  if (side > 15)
    out.messages.push_back("The Side Deck may have at most 15 cards (currently " + std::to_string(side) + ").");
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!is_main(entries[i])) continue;
    const std::string& type = facts[i].type;
    // Reported per entry, not per name, so two entries of one card give two messages.
    if (contains(type, "fusion") || contains(type, "synchro") || contains(type, "xyz") || contains(type, "link"))
      out.messages.push_back(quoted(entries[i].card.name) + " is an Extra Deck card but is in the Main Deck.");
  }
  auto not_token = [](const DeckCardEntry& e) { return e.category != "token"; };
  // Copies are summed over all categories except token: 2 in the mainboard and 2 in the sideboard
  // make 4, shown as "(4/3)".
  for (const auto& [name, g] : group_by_name(entries, not_token)) {
    if (g.sum <= 3) continue;
    out.messages.push_back("Too many copies of " + quoted(name) + " (" + std::to_string(g.sum) + "/3).");
    out.over_limit.push_back(name);
  }
  // Must be set before the pass sentence is pushed, which makes the list non-empty.
  out.is_legal = out.messages.empty();
  if (out.is_legal) out.messages.push_back(kOtherPassMessage);
  return out;
}

// Only lowers is_legal, so it depends on the default of true in DeckLegality. Size, copies and
// inks are checked independently, and one deck can collect messages for all three.
DeckLegality lorcana_rules(const std::vector<DeckCardEntry>& entries, const std::vector<std::string>& inks,
                           DeckLegality out) {
  const int64_t main = category_sum(entries, "mainboard");
  if (main < 60) {
    out.messages.push_back("Lorcana decks need at least 60 cards (currently " + std::to_string(main) + ").");
    out.is_legal = false;
  }
  for (const auto& [name, g] : group_by_name(entries, is_main)) {
    if (g.sum <= 4) continue;
    out.messages.push_back("Too many copies of " + quoted(name) + " (" + std::to_string(g.sum) + "/4).");
    out.over_limit.push_back(name);
    out.is_legal = false;
  }
  // Counts the list as given without reading the entries' colours, so callers must pass distinct
  // inks.
  if (inks.size() > 2) {
    std::vector<std::string> sorted = inks;
    std::sort(sorted.begin(), sorted.end());
    std::string joined;
    for (size_t i = 0; i < sorted.size(); ++i) joined += (i ? ", " : "") + sorted[i];
    out.messages.push_back("A Lorcana deck may use at most two inks (found " + std::to_string(sorted.size()) + ": " +
                           joined + ").");
    out.is_legal = false;
  } else if (out.is_legal && out.messages.empty()) {
    out.messages.push_back(kOtherPassMessage);
  }
  return out;
}

// The verdict of a casual deck, or nothing when the format is not casual.
std::optional<DeckLegality> casual_verdict(const std::vector<DeckCardEntry>& entries,
                                           const std::vector<EntryFacts>& facts, const DeckLegality& base,
                                           std::string_view game) {
  // An empty format counts as casual too, and the verdict keeps it empty.
  if (!base.format.empty() && base.format != kCasualFormat) return std::nullopt;
  DeckLegality out = base;
  out.is_legal = true;
  // Only Magic decks get this warning; it precedes the casual sentence and does not touch the
  // verdict.
  if (game == "mtg" && land_count(entries, facts) == 0 && category_sum(entries, "mainboard") > 0)
    out.messages.push_back(kNoLandsMessage);
  out.messages.push_back(kCasualMessage);
  return out;
}

// Takes colours from mainboard and commander entries only. Duplicates must go because
// lorcana_rules counts the list: Amber, Ruby, Amber becomes Amber, Ruby.
std::vector<std::string> deck_inks(const std::vector<DeckCardEntry>& entries, const std::vector<EntryFacts>& facts) {
  std::vector<std::string> inks;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].category == "mainboard" || entries[i].category == "commander")
      inks.insert(inks.end(), facts[i].colors.begin(), facts[i].colors.end());
  sort_unique(inks);
  return inks;
}

}  // namespace

void to_json(Json& j, const DeckLegality& l) {
  write_record(j, "format", l.format, "is_legal", l.is_legal, "messages", l.messages, "over_limit", l.over_limit,
               "off_color", l.off_color);
}

std::vector<std::string> read_text_list(const std::optional<std::string>& text) {
  if (!text) return {};
  auto parsed = parse_json(*text);
  std::vector<std::string> out;
  // Returning a new list drops whatever a failed read has left in out.
  if (!parsed.ok() || !read_json(*parsed, out).ok()) return {};  // a list of texts, or none at all
  return out;
}

// Keeps one element per entry in the same order, tokens included. Skipping an entry would shift
// the facts of those after it.
std::vector<EntryFacts> entry_facts(const std::vector<DeckCardEntry>& entries) {
  std::vector<EntryFacts> facts;
  facts.reserve(entries.size());
  for (const auto& e : entries)
    facts.push_back({e.card.type_line ? lower_text(*e.card.type_line) : std::string(), read_text_list(e.card.colors),
                     read_text_list(e.card.color_identity)});
  return facts;
}

std::string join_limited(const std::vector<std::string>& items, size_t limit) {
  std::string out;
  const size_t shown = std::min(items.size(), limit);
  for (size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + items[i];
  // With 10 items and a limit of 8 the text ends in ", …and 2 more"; with exactly 8 nothing is
  // added.
  if (items.size() > limit) out += ", …and " + std::to_string(items.size() - limit) + " more";
  return out;
}

// The pointers refer into entries and hold only while that vector is alive and not resized.
std::vector<const DeckCardEntry*> commander_entries(const std::vector<DeckCardEntry>& entries) {
  std::vector<const DeckCardEntry*> out;
  for (const auto& e : entries)
    if (e.category == "commander") out.push_back(&e);
  return out;
}

DeckLegality check_deck_legality(const std::vector<DeckCardEntry>& entries, const std::vector<EntryFacts>& facts,
                                 std::string_view format, std::string_view game, const std::vector<std::string>& inks) {
  DeckLegality base;
  base.format = lower_text(format);
  // Comes before the choice of game, so a casual deck of any game skips the rule functions. It
  // copies base, leaving it intact for the moves below.
  if (auto casual = casual_verdict(entries, facts, base, game)) return *casual;
  if (game == "mtg") return magic_rules(entries, facts, std::move(base));
  if (game == "pokemon") return pokemon_rules(entries, facts, std::move(base));
  if (game == "yugioh") return yugioh_rules(entries, facts, std::move(base));
  return lorcana_rules(entries, inks, std::move(base));
}

DeckLegality check_deck_legality(const std::vector<DeckCardEntry>& entries, std::string_view format,
                                 std::string_view game) {
  auto facts = entry_facts(entries);
  return check_deck_legality(entries, facts, format, game, deck_inks(entries, facts));
}

DeckLegality validate_lorcana_deck(const std::vector<DeckCardEntry>& entries, std::string_view format,
                                   const std::vector<std::string>& inks) {
  DeckLegality base;
  base.format = lower_text(format);
  // With "lorcana" the land test in casual_verdict stops before reading the facts, which are
  // passed only to fill the parameter.
  if (auto casual = casual_verdict(entries, entry_facts(entries), base, "lorcana")) return *casual;
  return lorcana_rules(entries, inks, std::move(base));
}

}  // namespace tcg
