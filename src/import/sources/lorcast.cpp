/*
 * Loads the Lorcana card list from one bulk document into the catalogue tables.
 * import_lorcast_catalog fetches and parses the document, rejects a body that is not an array, and
 * hands the array to import_lorcast_cards, which maps its elements to card, printing, set and
 * price rows inside one transaction. The rows go through a CatalogWriter prepared from kLorcana,
 * and the default printings are rebuilt before the commit. One run_time stamps the whole import.
 */
#include "import/sources/lorcast.hpp"

#include "base/http.hpp"
#include "base/text.hpp"
#include "import/catalog_writer.hpp"
#include "import/stored_json.hpp"

namespace tcg {
namespace {

// The bound lists fix the order of the arguments in the write calls below: the third card value is
// cmc, so the card's cost goes there, and strength and willpower land in power and toughness.
// Changing a list means changing the matching call.
const GameCatalog kLorcana = {
    .game = "lorcana",
    .price_source = "lorcast",
    .cards = {.bound = {"oracle_id", "name", "cmc", "type_line", "oracle_text", "colors", "color_identity", "keywords",
                        "legalities", "layout", "power", "toughness", "attributes", "updated_at"}},
    .printings = {.bound = {"scryfall_id", "oracle_id", "name", "set_code", "set_name", "collector_number", "rarity",
                            "image_small", "image_normal", "released_at", "finishes", "updated_at"}},
    .sets = {.bound = {"code", "name", "released_at"}},
    .prices = {.bound = {"scryfall_id", "usd", "usd_foil", "captured_at"}},
    .history = {.bound = {"scryfall_id", "usd", "usd_foil", "captured_at"}},
};

std::optional<std::string> lowered(std::optional<std::string> text) {
  if (text) *text = lower_text(*text);
  return text;
}

}  // namespace

// The inks array wins when it holds any text; otherwise a single ink text becomes a list of one,
// and a card with neither gets an empty list.
std::vector<std::string> lorcast_inks(const Json& card) {
  const DocView c(card);
  std::vector<std::string> inks = c["inks"].strings();
  if (!inks.empty()) return inks;
  if (auto ink = c["ink"].string()) return {*ink};
  return {};
}

// A type of ["Character"] with classifications ["Hero", "Princess"] gives "Character — Hero,
// Princess"; without classifications the dash is left out too.
std::string lorcast_type_line(const Json& card) {
  const DocView c(card);
  std::string line = join_texts(c["type"].strings(), " ");
  std::vector<std::string> classes = c["classifications"].strings();
  if (!classes.empty()) line += " — " + join_texts(classes, ", ");
  return line;
}

Result<ImportSummary> import_lorcast_cards(db::Connection& conn, const Json& cards, const ProgressCallback& progress,
                                           uint64_t total, std::string_view run_time) {
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
  ImportSummary summary;
  {
    TCG_ASSIGN(CatalogWriter write, CatalogWriter::prepare(conn, kLorcana));
    const std::string finishes = stored_json_text(Json::array({"nonfoil", "foil"}));

    uint64_t position = 0;
    for (const DocView card : DocView(cards).elements()) {
      // Counts skipped elements as well, so i is the place in the array that is measured against
      // total.
      const uint64_t i = position++;
      auto id = card["id"].string();
      if (!id) continue;
      // An element without a lang text counts as English.
      if (auto lang = card["lang"].string(); lang && *lang != "en") continue;

      const Json& raw = *card.json();
      const std::string name = card["name"].string().value_or("");
      const auto version = card["version"].string();
      // Name and version together identify the card: "Elsa" with version "Snow Queen" gives "Elsa
      // - Snow Queen" and the id "lorcana:elsa - snow queen". Printings that agree on both, apart
      // from case, share one card id.
      const std::string display = version && !version->empty() ? name + " - " + *version : name;
      const std::string card_id = "lorcana:" + lower_text(display);
      const std::vector<std::string> inks = lorcast_inks(raw);
      const std::string colours = stored_json_text(Json(inks));
      std::optional<std::string> keywords;
      if (card["keywords"].is_array()) keywords = stored_json_text(*card["keywords"].json());
      std::optional<std::string> legalities;
      if (card["legalities"].exists()) legalities = stored_json_text(*card["legalities"].json());

      Json attrs = Json::object();
      for (const char* key :
           {"classifications", "flavor_text", "ink", "inkwell", "lore", "move_cost", "strength", "willpower"}) {
        attrs[key] = card[key].copy_or_null();
      }
      attrs["inks"] = inks;
      attrs["version"] = version ? Json(*version) : Json(nullptr);

      TCG_TRY(write.card(card_id, display, card["cost"].number().value_or(0), lorcast_type_line(raw),
                         card["text"].string(), colours, colours, keywords, legalities, card["layout"].string(),
                         card["strength"].scalar_text(), card["willpower"].scalar_text(), stored_json_text(attrs),
                         run_time));

      const auto set_code = lowered(card.at({"set", "code"}).string());
      const auto set_name = card.at({"set", "name"}).string();
      const auto released = card["released_at"].string();
      TCG_TRY(write.printing(*id, card_id, display, set_code, set_name, card["collector_number"].string(),
                             lowered(card["rarity"].string()), card.at({"image_uris", "digital", "small"}).string(),
                             card.at({"image_uris", "digital", "normal"}).string(), released, finishes, run_time));
      // A set row needs both code and name; the printing above keeps whichever of them is present.
      if (set_code && set_name) TCG_TRY(write.set(*set_code, *set_name, released));

      const auto usd = price_value(card.at({"prices", "usd"}));
      const auto usd_foil = price_value(card.at({"prices", "usd_foil"}));
      // The price row is written even when both prices are absent, but history gets a row only
      // when there is a price to record.
      TCG_TRY(write.price(*id, usd, usd_foil, run_time));
      if (usd || usd_foil) TCG_TRY(write.history(*id, usd, usd_foil, run_time));
      if (i % 250 == 0) report_progress(progress, "import", i, total, "Importing Lorcana cards…");
    }
    summary = write.counts();
  }
  report_progress(progress, "import", total, total, "Importing Lorcana cards…");
  // The rebuild runs inside the transaction, so an error in it returns before the commit and the
  // new rows are not kept.
  TCG_TRY(refresh_default_printings(conn));
  TCG_TRY(tx.commit());
  return summary;
}

Result<ImportSummary> import_lorcast_catalog(db::Connection& conn, const ProgressCallback& progress,
                                             std::string_view api_base, std::string_view run_time) {
  report_progress(progress, "index", 0, 0, "Contacting Lorcast…");
  const std::string url = std::string(api_base) + "/v0/bulk/cards";
  TCG_ASSIGN(http::Response response, fetch_catalog_document(url, std::chrono::seconds(120)));
  if (response.status >= 400 && response.status <= 599) {
    return AppError::invalid_input("Lorcast bulk download failed: " + http_status_text(response, url));
  }
  // The size is not known until the body is parsed, so total is 0 here.
  report_progress(progress, "import", 0, 0, "Importing Lorcana cards…");
  auto parsed = parse_json(response.body);
  if (!parsed.ok()) return AppError::invalid_input("unexpected Lorcast response: " + parsed.error().detail());
  const Json& cards = *parsed;
  if (!cards.is_array()) {
    return AppError::invalid_input("unexpected Lorcast response: invalid type: " + std::string(cards.type_name()) +
                                   ", expected a sequence");
  }
  const uint64_t total = cards.size();
  TCG_ASSIGN(ImportSummary summary, import_lorcast_cards(conn, cards, progress, total, run_time));
  report_progress(progress, "done", total, total, "Lorcana sync complete");
  return summary;
}

}  // namespace tcg
