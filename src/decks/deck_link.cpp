/*
 * Turns a pasted deck link into a text deck list. The link is reduced to a site and an id, the id
 * is put into that site's request address, and the JSON answer is sorted into five sections, which
 * are written out under their headers. Both sites share the request code and the final assembly,
 * and differ in their address, their card layout and the way they name formats. Section numbers
 * tie the parts together: the headers, the Moxfield boards and the Archidekt section choice must
 * all use the same order.
 */
#include "decks/deck_link.hpp"

#include <algorithm>
#include <array>
#include "base/guarded_job.hpp"
#include "base/text.hpp"
#include "core/config.hpp"
#include "core/user_agents.hpp"

namespace tcg {

namespace {

constexpr const char* kUnsupportedLink = "That link isn't a supported deck URL (Archidekt and Moxfield are supported).";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_moxfield_id_char(char c) { return ascii_letter_or_digit(c) || c == '-' || c == '_'; }

// Takes characters from the start while `accept` agrees and stops at the first refusal, so the
// result is empty when the very first character does not fit.
template <class Accept>
std::string leading_run(std::string_view text, Accept accept) {
  size_t n = 0;
  while (n < text.size() && accept(text[n])) ++n;
  return std::string(text.substr(0, n));
}

// A card name as the site gives it, with every control character (and line or paragraph separator)
// replaced by a space, so that a name stays on its one line and cannot start a section of its own.
std::string one_line_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  // Works on code points, not bytes, because bytes from 0x80 to 0x9F also occur inside ordinary
  // letters: "É" is C3 89 in UTF-8 and would be damaged by a test on single bytes.
  for (char32_t cp : unicode::decode(name)) {
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
    unicode::append_utf8(out, control ? U' ' : cp);
  }
  return out;
}

// A quantity of at least 1 written as an integer that fits a signed 64-bit number.
std::optional<int64_t> card_quantity(DocView entry) {
  auto quantity = entry["quantity"].int64();
  return quantity && *quantity >= 1 ? quantity : std::nullopt;
}

// A text member that is not empty.
std::optional<std::string> name_member(DocView obj) {
  auto name = obj["name"].string();
  return name && !name->empty() ? name : std::nullopt;
}

std::string card_line(int64_t quantity, std::string_view name) {
  return std::to_string(quantity) + " " + one_line_name(name);
}

std::string deck_name(const Json& doc) { return name_member(DocView(doc)).value_or("Imported deck"); }

// The position in this array is the section number used by Sections, kBoards and
// archidekt_section. Reordering it alone would put cards under the wrong header.
constexpr const char* kSectionHeaders[] = {"Commander", "Companion", "Deck", "Sideboard", "Maybeboard"};
using Sections = std::array<std::vector<std::string>, 5>;

// The list of the five sections, or the empty-or-private refusal.
Result<ImportedDeckList> finish(std::string_view site, const Json& doc, std::string format, const Sections& sections) {
  ImportedDeckList out{deck_name(doc), std::move(format), {}};
  for (size_t i = 0; i < sections.size(); ++i) append_deck_section(out.list, kSectionHeaders[i], sections[i]);
  // Headers are written only for sections with lines, so a document without a usable card leaves
  // the text empty and ends here.
  if (unicode::trim(out.list).empty())
    return AppError::invalid_input("That " + std::string(site) + " deck appears to be empty or private.");
  return out;
}

// Commander variants fold into "commander", names in the second list pass through in lower case,
// and anything else, a missing format included, becomes "casual".
std::string moxfield_format(const Json& doc) {
  static constexpr std::string_view kCommander[] = {"commander", "duel", "duelcommander", "paupercommander"};
  static constexpr std::string_view kSame[] = {"standard", "modern",   "legacy",  "vintage",
                                               "pauper",   "penny",    "brawl",   "oathbreaker",
                                               "pioneer",  "historic", "alchemy", "premodern"};
  const std::string format = lower_text(DocView(doc)["format"].string().value_or(""));
  if (std::find(std::begin(kCommander), std::end(kCommander), format) != std::end(kCommander)) return "commander";
  if (std::find(std::begin(kSame), std::end(kSame), format) != std::end(kSame)) return format;
  return "casual";
}

std::string archidekt_format(const Json& doc) {
  static constexpr const char* kFormats[] = {
      "standard",  "modern",  "commander", "legacy",    "vintage", "pauper",      "casual",  "casual",
      "casual",    "penny",   "commander", "commander", "brawl",   "oathbreaker", "pioneer", "historic",
      "commander", "alchemy", "casual",    "commander", "casual",  "premodern"};
  const auto index = DocView(doc)["deckFormat"].int64();
  // The site's number counts from 1 and the table from 0, so 3 reads entry 2, "commander", and 22
  // reads the last entry. The range test must precede the lookup, and its upper bound must follow
  // the table's length.
  if (!index || *index < 1 || *index > 22) return "casual";
  return kFormats[*index - 1];
}

// The Archidekt section of a card by its categories: Commander, Companion, Sideboard, Maybeboard, else Deck.
size_t archidekt_section(DocView entry) {
  std::vector<std::string> categories = entry["categories"].strings();
  for (std::string& c : categories) c = lower_text(c);
  auto has = [&](const char* name) {
    return std::find(categories.begin(), categories.end(), name) != categories.end();
  };
  // The order of the tests decides for a card with several categories: one tagged both "Sideboard"
  // and "Commander" goes to section 0. Names must match in full once lowered, so a user's own
  // category leaves the card in the main deck.
  if (has("commander")) return 0;
  if (has("companion")) return 1;
  if (has("sideboard")) return 3;
  if (has("maybeboard")) return 4;
  return 2;
}

// Failures are sorted by how far the request got: no answer, an answer with an error status, a
// body that is not JSON, and last whatever `convert` refuses. Each stage returns at once, so
// `convert` sees only a parsed document from a successful answer.
Result<ImportedDeckList> fetch_site(const DeckSites& sites, std::string_view site, const std::string& url,
                                    Result<ImportedDeckList> (*convert)(const Json&)) {
  http::Request req;
  req.url = url;
  req.user_agent = std::string(user_agent::kDeckSites);
  req.connect_timeout = sites.timeout;
  req.total_timeout = sites.timeout;
  req.read_timeout = sites.timeout;
  // Passed to fetch so that a timeout and a failed connection can get their own wording; Other
  // leads to the message that includes the failure's detail.
  http::FailureKind kind = http::FailureKind::Other;
  auto resp = http::fetch(req, &kind);
  if (!resp.ok()) return deck_site_transport_error(site, kind, resp.error());
  if (!resp->success()) return deck_site_status_error(site, resp->status);
  auto doc = parse_json(resp->body);
  if (!doc.ok())
    return AppError::invalid_input("unexpected " + std::string(site) + " response: " + doc.error().detail());
  return convert(*doc);
}

}  // namespace

void to_json(Json& j, const ImportedDeckList& l) {
  write_record(j, "name", l.name, "format", l.format, "list", l.list);
}

DeckSites deck_sites_from_config() {
  return {config::kMoxfieldApi, config::kArchidektApi, config::kMoxfieldDomain, config::kArchidektDomain,
          kDeckSiteTimeout};
}

std::optional<std::string> text_after_marker(std::string_view link, std::string_view marker) {
  std::string_view trimmed = unicode::trim(link);
  const size_t at = find_ignoring_ascii_case(trimmed, marker);
  if (at == std::string_view::npos) return std::nullopt;
  // Cut from the trimmed link and not from a lowered copy, because Moxfield ids may mix upper and
  // lower case.
  return std::string(trimmed.substr(at + marker.size()));
}

std::optional<DeckLink> parse_deck_link(std::string_view link, const DeckSites& sites) {
  // A marker without a usable id after it is no match, and the Moxfield test still runs. With
  // digits only, "123/my-deck" gives "123".
  if (auto rest = text_after_marker(link, sites.archidekt_domain + "/decks/")) {
    std::string id = leading_run(*rest, is_digit);
    if (!id.empty()) return DeckLink{DeckSite::Archidekt, std::move(id)};
  }
  if (auto rest = text_after_marker(link, sites.moxfield_domain + "/decks/")) {
    // The id later becomes part of a request path, and this character set keeps "/", "?" and "#"
    // out of it: "aB-9_x?tab=1" gives "aB-9_x".
    std::string id = leading_run(*rest, is_moxfield_id_char);
    if (!id.empty()) return DeckLink{DeckSite::Moxfield, std::move(id)};
  }
  return std::nullopt;
}

void append_deck_section(std::string& list, std::string_view header, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  // Each line already ends in a newline, so one more makes the blank line between sections:
  // "Deck\n4 Forest\n" is followed by "\nSideboard\n".
  if (!list.empty()) list += '\n';
  list += header;
  list += '\n';
  for (const auto& line : lines) {
    list += line;
    list += '\n';
  }
}

// The codes with a message of their own are tested first, then the whole range from 500 up. What
// remains, such as 400, gets the general text with the number in it.
AppError deck_site_status_error(std::string_view site_name, long status) {
  const std::string site(site_name);
  const std::string code = std::to_string(status);
  if (status == 401 || status == 403)
    return AppError::invalid_input("That " + site + " deck is private. Set it to public or unlisted, then try again.");
  if (status == 404)
    return AppError::invalid_input("That " + site +
                                   " deck doesn't exist — check the link, or it may have been deleted.");
  if (status == 429) return AppError::invalid_input(site + " is rate-limiting requests. Wait a moment and try again.");
  if (status >= 500)
    return AppError::invalid_input(site + " is having trouble right now (error " + code + "). Try again shortly.");
  return AppError::invalid_input("Couldn't fetch that " + site + " deck (error " + code + ").");
}

AppError deck_site_transport_error(std::string_view site_name, http::FailureKind kind, const AppError& failure) {
  const std::string site(site_name);
  switch (kind) {
    case http::FailureKind::TimedOut: return AppError::invalid_input(site + " took too long to respond. Try again.");
    case http::FailureKind::CouldNotConnect:
      return AppError::invalid_input("Couldn't reach " + site + ". Check your internet connection.");
    default: return AppError::invalid_input("Couldn't fetch that " + site + " deck: " + failure.detail());
  }
}

Result<ImportedDeckList> moxfield_deck_list(const Json& doc) {
  // The site's board names in section order, so index i here fills the section headed
  // kSectionHeaders[i].
  static constexpr const char* kBoards[] = {"commanders", "companions", "mainboard", "sideboard", "maybeboard"};
  Sections sections;
  const DocView boards = DocView(doc)["boards"];
  for (size_t i = 0; i < std::size(kBoards); ++i) {
    auto by_key = boards.at({kBoards[i], "cards"}).members();
    // Cards arrive as members of an object keyed by id. Sorting by key makes the line order
    // independent of the order in which the members are read.
    std::sort(by_key.begin(), by_key.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, entry] : by_key) {
      auto quantity = card_quantity(entry);
      auto name = name_member(entry["card"]);
      // An entry without a valid quantity or name is dropped, and the rest of the deck is still
      // imported.
      if (quantity && name) sections[i].push_back(card_line(*quantity, *name));
    }
  }
  return finish("Moxfield", doc, moxfield_format(doc), sections);
}

Result<ImportedDeckList> archidekt_deck_list(const Json& doc) {
  Sections sections;
  for (const DocView entry : DocView(doc)["cards"].elements()) {
    auto quantity = card_quantity(entry);
    const DocView card = entry["card"];
    auto name = card.at({"oracleCard", "name"}).string();
    // Used only when the oracle name is missing or not text. An empty oracle name is kept, and the
    // test below then skips the card.
    if (!name) name = card["name"].string();
    if (quantity && name && !name->empty()) sections[archidekt_section(entry)].push_back(card_line(*quantity, *name));
  }
  return finish("Archidekt", doc, archidekt_format(doc), sections);
}

Result<ImportedDeckList> fetch_moxfield_deck(const DeckSites& sites, const std::string& id) {
  return fetch_site(sites, "Moxfield", sites.moxfield_api + "/v3/decks/all/" + id, &moxfield_deck_list);
}

Result<ImportedDeckList> fetch_archidekt_deck(const DeckSites& sites, const std::string& id) {
  return fetch_site(sites, "Archidekt", sites.archidekt_api + "/api/decks/" + id + "/", &archidekt_deck_list);
}

Result<ImportedDeckList> fetch_deck_list_from_url(const DeckSites& sites, std::string_view url) {
  auto link = parse_deck_link(url, sites);
  if (!link) return AppError::invalid_input(kUnsupportedLink);
  // The link is refused before the job starts, so an unsupported one causes no request.
  return run_guarded_job("deck fetch task", [&] {
    return link->site == DeckSite::Archidekt ? fetch_archidekt_deck(sites, link->id)
                                             : fetch_moxfield_deck(sites, link->id);
  });
}

}  // namespace tcg
