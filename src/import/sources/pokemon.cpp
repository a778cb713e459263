#include "import/sources/pokemon.hpp"

#include <cmath>

#include "base/http.hpp"
#include "import/catalog_writer.hpp"

namespace tcg {
namespace {

constexpr std::string_view kDataPath = "/gh/PokemonTCG/pokemon-tcg-data@master";

constexpr const char* kCardSql = R"(
INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords,
                   legalities, layout, reserved, edhrec_rank, power, toughness, loyalty, all_parts, game,
                   attributes, updated_at)
VALUES (?1, ?2, NULL, 0, ?3, ?4, ?5, ?5, NULL, ?6, NULL, 0, NULL, NULL, NULL, NULL, NULL, 'pokemon', ?7, ?8)
ON CONFLICT(oracle_id) DO UPDATE SET
  name = excluded.name, type_line = excluded.type_line, oracle_text = excluded.oracle_text,
  colors = excluded.colors, color_identity = excluded.color_identity, legalities = excluded.legalities,
  game = excluded.game, attributes = excluded.attributes, updated_at = excluded.updated_at)";

constexpr const char* kPrintingSql = R"(
INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, lang,
                            image_small, image_normal, image_art_crop, released_at, finishes, promo, game,
                            updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'en', ?8, ?9, NULL, ?10, '["nonfoil"]', 0, 'pokemon', ?11)
ON CONFLICT(scryfall_id) DO UPDATE SET
  oracle_id = excluded.oracle_id, name = excluded.name, set_code = excluded.set_code,
  set_name = excluded.set_name, collector_number = excluded.collector_number, rarity = excluded.rarity,
  image_small = excluded.image_small, image_normal = excluded.image_normal, released_at = excluded.released_at,
  game = excluded.game, updated_at = excluded.updated_at)";

// A set code that another game already owns keeps that game's row.
constexpr const char* kSetSql = R"(
INSERT INTO sets (code, name, set_type, released_at, card_count, icon_svg_uri, game)
VALUES (?1, ?2, NULL, ?3, NULL, NULL, 'pokemon')
ON CONFLICT(code) DO UPDATE SET name = excluded.name, released_at = excluded.released_at, game = excluded.game
WHERE sets.game = 'pokemon')";

// The data set carries no prices for most cards; without a market price the stored row (perhaps from
// the tcgcsv refresh) stays as it is.
constexpr const char* kPriceSql = R"(
INSERT INTO prices (scryfall_id, usd, usd_foil, usd_etched, eur, eur_foil, tix, captured_at)
VALUES (?1, ?2, ?3, NULL, NULL, NULL, NULL, ?4)
ON CONFLICT(scryfall_id) DO UPDATE SET
  usd = excluded.usd, usd_foil = excluded.usd_foil, captured_at = excluded.captured_at
WHERE excluded.usd IS NOT NULL)";

constexpr const char* kHistorySql = R"(
INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at, source)
VALUES (?1, ?2, NULL, NULL, NULL, ?3, 'pokemontcg'))";

std::optional<std::string> legalities_text(const Json& card) {
  const Json* l = json_member(card, "legalities");
  if (!l || !l->is_object()) return std::nullopt;
  Json out = Json::object();
  for (const auto& [key, value] : l->items()) {
    out[key] = value.is_string() ? lower_text(value.get_ref<const std::string&>()) : std::string();
  }
  return out.dump();
}

std::string attributes_text(const Json& card) {
  Json attrs = Json::object();
  attrs["attacks"] = json_copy_or_null(card, "attacks");
  attrs["evolves_from"] = json_copy_or_null(card, "evolvesFrom");
  attrs["hp"] = json_copy_or_null(card, "hp");
  attrs["pokedex"] = json_copy_or_null(card, "nationalPokedexNumbers");
  attrs["retreat_cost"] = json_copy_or_null(card, "retreatCost");
  attrs["subtypes"] = json_copy_or_null(card, "subtypes");
  attrs["supertype"] = json_copy_or_null(card, "supertype");
  attrs["types"] = json_string_list(card, "types");
  attrs["weaknesses"] = json_copy_or_null(card, "weaknesses");
  return attrs.dump();
}

std::string field_or(const Json& obj, const char* key, const char* fallback) {
  return json_string(json_member(obj, key)).value_or(fallback);
}

Result<http::Response> get(std::string url) {
  return fetch_catalog_document(std::move(url), std::chrono::seconds(60));
}

}  // namespace

std::string pokemon_type_line(const Json& card) {
  const std::string supertype = field_or(card, "supertype", "");
  const std::vector<std::string> subtypes = json_string_list(card, "subtypes");
  if (subtypes.empty()) return supertype;
  return supertype + " — " + join_texts(subtypes, ", ");
}

std::optional<std::string> pokemon_card_text(const Json& card) {
  std::vector<std::string> lines;
  if (const Json* abilities = json_member(card, "abilities"); abilities && abilities->is_array()) {
    for (const Json& a : *abilities) {
      lines.push_back(field_or(a, "type", "Ability") + ": " + field_or(a, "name", "") + " — " + field_or(a, "text", ""));
    }
  }
  if (const Json* attacks = json_member(card, "attacks"); attacks && attacks->is_array()) {
    for (const Json& a : *attacks) {
      std::string line = field_or(a, "name", "");
      const std::string damage = field_or(a, "damage", "");
      if (!damage.empty()) line += " (" + damage + ")";
      const std::string text = field_or(a, "text", "");
      if (!text.empty()) line += ": " + text;
      lines.push_back(std::move(line));
    }
  }
  for (std::string& rule : json_string_list(card, "rules")) lines.push_back(std::move(rule));
  if (lines.empty()) return std::nullopt;
  return join_texts(lines, "\n");
}

std::optional<double> pokemon_market_price(const Json& card) {
  const Json* prices = json_path(card, {"tcgplayer", "prices"});
  if (!prices || !prices->is_object()) return std::nullopt;
  auto market = [&](const std::string& finish) -> std::optional<double> {
    const Json* m = json_path(*prices, {finish.c_str(), "market"});
    if (!m || !m->is_number()) return std::nullopt;
    double d = m->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  };
  for (const char* finish : {"normal", "holofoil", "reverseHolofoil", "1stEditionHolofoil"}) {
    if (auto m = market(finish)) return m;
  }
  for (const auto& [finish, value] : prices->items()) {  // ascending byte order of the keys
    if (auto m = market(finish)) return m;
  }
  return std::nullopt;
}

Status import_pokemon_cards(db::Connection& conn, const Json& cards, const PokemonSet& set, ImportSummary& summary,
                            std::string_view run_time) {
  if (!cards.is_array() || cards.empty()) return ok();
  ImportSummary counted = summary;
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn, db::Transaction::Mode::Immediate));
  {
    TCG_ASSIGN(auto stmts, CatalogStatements::prepare(conn, {kCardSql, kPrintingSql, kSetSql, kPriceSql, kHistorySql}));
    for (const Json& card : cards) {
      auto id = json_string(json_member(card, "id"));
      if (!id) continue;
      const std::string card_id = "pokemon:" + *id;
      const std::string name = field_or(card, "name", "");
      TCG_TRY(stmts.card.execute(card_id, name, pokemon_type_line(card), pokemon_card_text(card),
                                 Json(json_string_list(card, "types")).dump(), legalities_text(card),
                                 attributes_text(card), run_time));
      counted.cards_upserted += 1;

      const auto rarity_raw = json_string(json_member(card, "rarity"));
      const std::optional<std::string> rarity =
          rarity_raw ? std::optional<std::string>(lower_text(*rarity_raw)) : std::nullopt;
      const Json* images = json_member(card, "images");
      const auto small = images ? json_string(json_member(*images, "small")) : std::nullopt;
      std::optional<std::string> normal = small;
      if (images && json_member(*images, "large")) normal = json_string(json_member(*images, "large"));
      TCG_TRY(stmts.printing.execute(*id, card_id, name, set.id, set.name, json_string(json_member(card, "number")),
                                     rarity, small, normal, set.release_date, run_time));
      counted.printings_upserted += 1;

      if (set.name) {
        TCG_TRY(stmts.set.execute(set.id, *set.name, set.release_date));
        counted.sets_upserted += 1;
      }
      const auto market = pokemon_market_price(card);
      TCG_TRY(stmts.price.execute(*id, market, db::Null{}, run_time));
      if (market) {
        TCG_TRY(stmts.history.execute(*id, *market, run_time));
        counted.prices_recorded += 1;
      }
    }
  }
  TCG_TRY(tx.commit());
  summary = counted;
  return ok();
}

Result<ImportSummary> sync_pokemon_catalog(db::Connection& conn, const ProgressCallback& progress,
                                           std::string_view cdn_base, std::string_view run_time) {
  report_progress(progress, "index", 0, 0, "Fetching Pokémon set list…");
  const std::string base = std::string(cdn_base) + std::string(kDataPath);
  const std::string list_url = base + "/sets/en.json";
  TCG_ASSIGN(http::Response list, get(list_url));
  if (list.status >= 400 && list.status <= 599) {
    return AppError::invalid_input("Pokémon set list failed: " + http_status_text(list, list_url));
  }
  Json sets = Json::parse(list.body, nullptr, false);
  if (sets.is_discarded() || !sets.is_array()) {
    return AppError::network("error decoding response body: the Pokémon set list is not a JSON array");
  }

  ImportSummary summary;
  uint64_t reported = 0;
  const uint64_t n = sets.size();
  uint64_t k = 0;
  for (const Json& entry : sets) {
    ++k;
    auto id = json_string(json_member(entry, "id"));
    if (!id) continue;
    PokemonSet set{*id, json_string(json_member(entry, "name")), json_string(json_member(entry, "releaseDate"))};
    // The id is one path segment whatever it holds.
    const std::string url = base + "/cards/en/" + http::encode_path_segment(*id) + ".json";
    TCG_ASSIGN(http::Response file, get(url));
    if (file.status >= 500) {
      return AppError::network("card file of set '" + *id + "' failed: " + http_status_text(file, url));
    }
    if (!file.success()) continue;  // a set without a card file (404 and the like) is skipped
    Json cards = Json::parse(file.body, nullptr, false);
    if (cards.is_discarded() || !cards.is_array()) {
      return AppError::network("error decoding response body: the card file of set '" + *id +
                               "' is not a JSON array");
    }
    TCG_TRY(import_pokemon_cards(conn, cards, set, summary, run_time));
    report_progress(progress, "import", summary.printings_upserted, 0,
                    "Importing Pokémon cards… (set " + std::to_string(k) + "/" + std::to_string(n) + ")");
    reported = summary.printings_upserted;
  }
  TCG_TRY(refresh_default_printings(conn));
  report_progress(progress, "done", reported, reported, "Pokémon sync complete");
  return summary;
}

}  // namespace tcg
