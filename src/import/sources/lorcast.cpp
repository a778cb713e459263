#include "import/sources/lorcast.hpp"

#include <cmath>

#include "base/http.hpp"
#include "import/catalog_writer.hpp"

namespace tcg {
namespace {

constexpr const char* kCardSql = R"(
INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords,
                   legalities, layout, reserved, edhrec_rank, power, toughness, loyalty, all_parts, game,
                   attributes, updated_at)
VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6, ?6, ?7, ?8, ?9, 0, NULL, ?10, ?11, NULL, NULL, 'lorcana', ?12, ?13)
ON CONFLICT(oracle_id) DO UPDATE SET
  name = excluded.name, cmc = excluded.cmc, type_line = excluded.type_line, oracle_text = excluded.oracle_text,
  colors = excluded.colors, color_identity = excluded.color_identity, keywords = excluded.keywords,
  legalities = excluded.legalities, layout = excluded.layout, power = excluded.power,
  toughness = excluded.toughness, game = excluded.game, attributes = excluded.attributes,
  updated_at = excluded.updated_at)";

constexpr const char* kPrintingSql = R"(
INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, lang,
                            image_small, image_normal, image_art_crop, released_at, finishes, promo, game,
                            updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'en', ?8, ?9, NULL, ?10, ?11, 0, 'lorcana', ?12)
ON CONFLICT(scryfall_id) DO UPDATE SET
  oracle_id = excluded.oracle_id, name = excluded.name, set_code = excluded.set_code,
  set_name = excluded.set_name, collector_number = excluded.collector_number, rarity = excluded.rarity,
  image_small = excluded.image_small, image_normal = excluded.image_normal, released_at = excluded.released_at,
  finishes = excluded.finishes, game = excluded.game, updated_at = excluded.updated_at)";

// A set code that another game already owns keeps that game's row.
constexpr const char* kSetSql = R"(
INSERT INTO sets (code, name, set_type, released_at, card_count, icon_svg_uri, game)
VALUES (?1, ?2, NULL, ?3, NULL, NULL, 'lorcana')
ON CONFLICT(code) DO UPDATE SET name = excluded.name, released_at = excluded.released_at, game = excluded.game
WHERE sets.game = 'lorcana')";

constexpr const char* kPriceSql = R"(
INSERT INTO prices (scryfall_id, usd, usd_foil, usd_etched, eur, eur_foil, tix, captured_at)
VALUES (?1, ?2, ?3, NULL, NULL, NULL, NULL, ?4)
ON CONFLICT(scryfall_id) DO UPDATE SET
  usd = excluded.usd, usd_foil = excluded.usd_foil, captured_at = excluded.captured_at)";

constexpr const char* kHistorySql = R"(
INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at, source)
VALUES (?1, ?2, ?3, NULL, NULL, ?4, 'lorcast'))";

}  // namespace

std::vector<std::string> lorcast_inks(const Json& card) {
  std::vector<std::string> inks = json_string_list(card, "inks");
  if (!inks.empty()) return inks;
  if (auto ink = json_string(json_member(card, "ink"))) return {*ink};
  return {};
}

std::string lorcast_type_line(const Json& card) {
  std::string line = join_texts(json_string_list(card, "type"), " ");
  std::vector<std::string> classes = json_string_list(card, "classifications");
  if (!classes.empty()) line += " — " + join_texts(classes, ", ");
  return line;
}

Result<ImportSummary> import_lorcast_cards(db::Connection& conn, const Json& cards, const ProgressCallback& progress,
                                           uint64_t total, std::string_view run_time) {
  ImportSummary summary;
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn, db::Transaction::Mode::Immediate));
  {
    TCG_ASSIGN(auto stmts, CatalogStatements::prepare(conn, {kCardSql, kPrintingSql, kSetSql, kPriceSql, kHistorySql}));
    const std::string finishes = R"(["nonfoil","foil"])";

    uint64_t position = 0;
    for (const Json& card : cards) {
      const uint64_t i = position++;
      auto id = json_string(json_member(card, "id"));
      if (!id) continue;
      if (const Json* lang = json_member(card, "lang"); lang && lang->is_string() && *lang != "en") continue;

      const std::string name = json_string(json_member(card, "name")).value_or("");
      const auto version = json_string(json_member(card, "version"));
      const std::string display = version && !version->empty() ? name + " - " + *version : name;
      const std::string card_id = "lorcana:" + lower_text(display);
      double cmc = 0;
      if (const Json* cost = json_member(card, "cost"); cost && cost->is_number()) cmc = cost->get<double>();
      const std::vector<std::string> inks = lorcast_inks(card);
      const std::string colours = Json(inks).dump();
      std::optional<std::string> keywords;
      if (const Json* k = json_member(card, "keywords"); k && k->is_array()) keywords = k->dump();
      std::optional<std::string> legalities;
      if (const Json* l = json_member(card, "legalities")) legalities = l->dump();

      Json attrs = Json::object();
      for (const char* key : {"classifications", "flavor_text", "ink", "inkwell", "lore", "move_cost", "strength",
                              "willpower"}) {
        attrs[key] = json_copy_or_null(card, key);
      }
      attrs["inks"] = inks;
      attrs["version"] = version ? Json(*version) : Json(nullptr);

      TCG_TRY(stmts.card.execute(card_id, display, cmc, lorcast_type_line(card), json_string(json_member(card, "text")),
                                 colours, keywords, legalities, json_string(json_member(card, "layout")),
                                 json_text_field(card, "strength"), json_text_field(card, "willpower"), attrs.dump(),
                                 run_time));

      const auto set_code_raw = json_string(json_path(card, {"set", "code"}));
      const std::optional<std::string> set_code =
          set_code_raw ? std::optional<std::string>(lower_text(*set_code_raw)) : std::nullopt;
      const auto set_name = json_string(json_path(card, {"set", "name"}));
      const auto released = json_string(json_member(card, "released_at"));
      const auto rarity_raw = json_string(json_member(card, "rarity"));
      const std::optional<std::string> rarity =
          rarity_raw ? std::optional<std::string>(lower_text(*rarity_raw)) : std::nullopt;
      summary.cards_upserted += 1;
      TCG_TRY(stmts.printing.execute(
          *id, card_id, display, set_code, set_name, json_string(json_member(card, "collector_number")), rarity,
          json_string(json_path(card, {"image_uris", "digital", "small"})),
          json_string(json_path(card, {"image_uris", "digital", "normal"})), released, finishes, run_time));
      if (set_code && set_name) {
        TCG_TRY(stmts.set.execute(*set_code, *set_name, released));
        summary.sets_upserted += 1;
      }

      const auto usd = json_price_value(json_path(card, {"prices", "usd"}));
      const auto usd_foil = json_price_value(json_path(card, {"prices", "usd_foil"}));
      summary.printings_upserted += 1;
      TCG_TRY(stmts.price.execute(*id, usd, usd_foil, run_time));
      if (usd || usd_foil) {
        TCG_TRY(stmts.history.execute(*id, usd, usd_foil, run_time));
        summary.prices_recorded += 1;
      }
      if (i % 250 == 0) report_progress(progress, "import", i, total, "Importing Lorcana cards…");
    }
  }
  report_progress(progress, "import", total, total, "Importing Lorcana cards…");
  TCG_TRY(refresh_default_printings(conn));
  TCG_TRY(tx.commit());
  return summary;
}

Result<ImportSummary> sync_lorcast_catalog(db::Connection& conn, const ProgressCallback& progress,
                                           std::string_view api_base, std::string_view run_time) {
  report_progress(progress, "index", 0, 0, "Contacting Lorcast…");
  const std::string url = std::string(api_base) + "/v0/bulk/cards";
  TCG_ASSIGN(http::Response response, fetch_catalog_document(url, std::chrono::seconds(120)));
  if (response.status >= 400 && response.status <= 599) {
    return AppError::invalid_input("Lorcast bulk download failed: " + http_status_text(response, url));
  }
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
