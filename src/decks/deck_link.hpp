#pragma once
// Deck import from a link to a deck-building site (Archidekt, Moxfield): recognising the link, one
// request to the site's interface, and the conversion of its answer into a text deck list with section
// headers the card-list reader knows ("Commander", "Companion", "Deck", "Sideboard", "Maybeboard").
// Nothing is stored: the interface shows the list and creates the deck through the text import.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace tcg {

struct ImportedDeckList {
  std::string name;
  std::string format;
  std::string list;
};
void to_json(Json& j, const ImportedDeckList& list);

inline constexpr std::chrono::milliseconds kDeckSiteTimeout{30000};

// Where the two sites are reached and how their links are recognised.
struct DeckSites {
  std::string moxfield_api;
  std::string archidekt_api;
  std::string moxfield_domain;  // registered domain, lower case ("moxfield.com")
  std::string archidekt_domain;
  std::chrono::milliseconds timeout = kDeckSiteTimeout;
};
// The build's addresses.
DeckSites deck_sites_from_config();

enum class DeckSite { Archidekt, Moxfield };
struct DeckLink {
  DeckSite site;
  std::string id;
};

// What follows the first occurrence of `marker` in the trimmed link (ASCII case ignored in the search,
// kept in the result), or nothing when the marker does not occur.
std::optional<std::string> text_after_marker(std::string_view link, std::string_view marker);
// The site and deck id of a link: Archidekt "{domain}/decks/" and digits first, then Moxfield
// "{domain}/decks/" and letters, digits, "-" and "_". Anything after the id is ignored.
std::optional<DeckLink> parse_deck_link(std::string_view link, const DeckSites& sites);

// Appends a header line and the card lines, preceded by an empty line when the list is not empty;
// nothing without lines.
void append_deck_section(std::string& list, std::string_view header, const std::vector<std::string>& lines);

// The refusals of a site's answer and of a request that got none.
AppError deck_site_status_error(std::string_view site, long status);
AppError deck_site_transport_error(std::string_view site, http::FailureKind kind, const AppError& failure);

// The conversions of the sites' documents (already read as JSON).
Result<ImportedDeckList> moxfield_deck_list(const Json& doc);
Result<ImportedDeckList> archidekt_deck_list(const Json& doc);

// One request to the site and the conversion of its answer.
Result<ImportedDeckList> fetch_moxfield_deck(const DeckSites& sites, const std::string& id);
Result<ImportedDeckList> fetch_archidekt_deck(const DeckSites& sites, const std::string& id);

// The whole import of a link: recognise, fetch, convert.
Result<ImportedDeckList> fetch_deck_list_from_url(const DeckSites& sites, std::string_view url);

}  // namespace tcg
