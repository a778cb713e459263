/*
 * Loads the Pokémon catalogue set by set. import_pokemon_catalog reads the set list, fetches the
 * card files of the listed sets and passes each parsed array to import_pokemon_cards, which writes
 * cards, printings, the set and prices through a CatalogWriter prepared from kPokemon. The
 * pokemon_ functions and the local helpers shape the text and price values for those rows. Counts
 * gather in one ImportSummary across the sets, and the default printings are rebuilt once at the
 * end, so an error on the way returns before that step.
 */
#include "import/sources/pokemon.hpp"

#include <algorithm>

#include "base/http.hpp"
#include "base/text.hpp"
#include "import/catalog_writer.hpp"
#include "import/stored_json.hpp"

namespace tcg {
namespace {

constexpr std::string_view kDataPath = "/gh/PokemonTCG/pokemon-tcg-data@master";

// Values are passed to the writer in the order of these bound lists, so list and call change
// together. The finishes column is not bound: it is the same fixed text for every printing.
const GameCatalog kPokemon = {
    .game = "pokemon",
    .price_source = "pokemontcg",
    .cards = {.bound = {"oracle_id", "name", "type_line", "oracle_text", "colors", "color_identity", "legalities",
                        "attributes", "updated_at"}},
    .printings = {.bound = {"scryfall_id", "oracle_id", "name", "set_code", "set_name", "collector_number", "rarity",
                            "image_small", "image_normal", "released_at", "updated_at"},
                  .fixed = {{"finishes", R"('["nonfoil"]')"}}},
    .sets = {.bound = {"code", "name", "released_at"}},
    // The data set carries no prices for most cards; without a market price the stored row (perhaps
    // from the tcgcsv refresh) stays as it is.
    .prices = {.bound = {"scryfall_id", "usd", "usd_foil", "captured_at"}, .update_when = "excluded.usd IS NOT NULL"},
    .history = {.bound = {"scryfall_id", "usd", "captured_at"}},
};

// The values are lowered, not the keys: {"unlimited": "Legal"} is stored as {"unlimited":
// "legal"}. A value that is not text becomes an empty text, and a card without a legalities object
// gets no value.
std::optional<std::string> legalities_text(DocView card) {
  const DocView l = card["legalities"];
  if (!l.is_object()) return std::nullopt;
  Json out = Json::object();
  for (const auto& [key, value] : l.members()) out[std::string(key)] = lower_text(value.string().value_or(""));
  return stored_json_text(out);
}

std::string attributes_text(DocView card) {
  Json attrs = Json::object();
  attrs["attacks"] = card["attacks"].copy_or_null();
  attrs["evolves_from"] = card["evolvesFrom"].copy_or_null();
  attrs["hp"] = card["hp"].copy_or_null();
  attrs["pokedex"] = card["nationalPokedexNumbers"].copy_or_null();
  attrs["retreat_cost"] = card["retreatCost"].copy_or_null();
  attrs["subtypes"] = card["subtypes"].copy_or_null();
  attrs["supertype"] = card["supertype"].copy_or_null();
  // Unlike the members copied as they are, types goes through strings(), so it is stored as a list
  // of texts even when the card has none.
  attrs["types"] = card["types"].strings();
  attrs["weaknesses"] = card["weaknesses"].copy_or_null();
  return stored_json_text(attrs);
}

std::string field_or(DocView obj, const char* key, const char* fallback) {
  return obj[key].string().value_or(fallback);
}

Result<http::Response> get(std::string url) { return fetch_catalog_document(std::move(url), std::chrono::seconds(60)); }

}  // namespace

std::string pokemon_type_line(const Json& card) {
  const DocView c(card);
  const std::string supertype = field_or(c, "supertype", "");
  const std::vector<std::string> subtypes = c["subtypes"].strings();
  if (subtypes.empty()) return supertype;
  return supertype + " — " + join_texts(subtypes, ", ");
}

// One line per ability, then per attack, then per rule. An attack "Thunder Shock" with damage "30"
// and text "Flip a coin." becomes "Thunder Shock (30): Flip a coin."; empty damage or text drops
// its brackets or colon. A card with no lines yields no text instead of an empty one.
std::optional<std::string> pokemon_card_text(const Json& card) {
  const DocView c(card);
  std::vector<std::string> lines;
  for (const DocView a : c["abilities"].elements()) {
    lines.push_back(field_or(a, "type", "Ability") + ": " + field_or(a, "name", "") + " — " + field_or(a, "text", ""));
  }
  for (const DocView a : c["attacks"].elements()) {
    std::string line = field_or(a, "name", "");
    const std::string damage = field_or(a, "damage", "");
    if (!damage.empty()) line += " (" + damage + ")";
    const std::string text = field_or(a, "text", "");
    if (!text.empty()) line += ": " + text;
    lines.push_back(std::move(line));
  }
  for (std::string& rule : c["rules"].strings()) lines.push_back(std::move(rule));
  if (lines.empty()) return std::nullopt;
  return join_texts(lines, "\n");
}

// The first finish with a usable market number wins, tried in the fixed order below and then over
// whatever finishes the object holds. If normal has a null market and holofoil has 4.5, the
// holofoil figure is taken.
std::optional<double> pokemon_market_price(const Json& card) {
  const DocView prices = DocView(card).at({"tcgplayer", "prices"});
  if (!prices.is_object()) return std::nullopt;
  auto market = [&](const char* finish) -> std::optional<double> {
    const DocView m = prices.at({finish, "market"});
    return m.is_number() ? price_value(m) : std::nullopt;
  };
  for (const char* finish : {"normal", "holofoil", "reverseHolofoil", "1stEditionHolofoil"}) {
    if (auto m = market(finish)) return m;
  }
  // Sorting makes the fallback choice independent of the order of the members in the file.
  std::vector<std::string> finishes;
  for (const auto& [finish, value] : prices.members()) finishes.emplace_back(finish);
  std::sort(finishes.begin(), finishes.end());  // then every finish in ascending byte order of its key
  for (const std::string& finish : finishes) {
    if (auto m = market(finish.c_str())) return m;
  }
  return std::nullopt;
}

Status import_pokemon_cards(db::Connection& conn, const Json& cards, const PokemonSet& set, ImportSummary& summary,
                            std::string_view run_time) {
  // An empty or non-array input opens no transaction and leaves summary alone.
  if (!cards.is_array() || cards.empty()) return ok();
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
  ImportSummary counted;
  {
    TCG_ASSIGN(CatalogWriter write, CatalogWriter::prepare(conn, kPokemon));
    for (const DocView card : DocView(cards).elements()) {
      auto id = card["id"].string();
      if (!id) continue;
      const Json& raw = *card.json();
      const std::string card_id = "pokemon:" + *id;
      const std::string name = field_or(card, "name", "");
      const std::string colours = stored_json_text(Json(card["types"].strings()));
      TCG_TRY(write.card(card_id, name, pokemon_type_line(raw), pokemon_card_text(raw), colours, colours,
                         legalities_text(card), attributes_text(card), run_time));

      auto rarity = card["rarity"].string();
      if (rarity) *rarity = lower_text(*rarity);
      const DocView images = card["images"];
      const auto small = images["small"].string();
      // The small image stands in only when large is missing; a large member that is not text
      // gives no normal image.
      const auto normal = images["large"].exists() ? images["large"].string() : small;
      TCG_TRY(write.printing(*id, card_id, name, set.id, set.name, card["number"].string(), rarity, small, normal,
                             set.release_date, run_time));
      if (set.name) TCG_TRY(write.set(set.id, *set.name, set.release_date));

      const auto market = pokemon_market_price(raw);
      // Written even without a market price: a new printing still gets its price row, while
      // update_when shields the values of a stored one.
      TCG_TRY(write.price(*id, market, db::Null{}, run_time));
      if (market) TCG_TRY(write.history(*id, *market, run_time));
    }
    counted = write.counts();
  }
  TCG_TRY(tx.commit());
  // Added only after the commit, so summary holds no counts of a set whose rows were not kept.
  summary += counted;
  return ok();
}

Result<ImportSummary> import_pokemon_catalog(db::Connection& conn, const ProgressCallback& progress,
                                             std::string_view cdn_base, std::string_view run_time) {
  report_progress(progress, "index", 0, 0, "Fetching Pokémon set list…");
  const std::string base = std::string(cdn_base) + std::string(kDataPath);
  const std::string list_url = base + "/sets/en.json";
  TCG_ASSIGN(http::Response list, get(list_url));
  // Without the list there is nothing to import, so a 4xx ends the sync here, whereas a card
  // file's 4xx only skips its set.
  if (list.status >= 400 && list.status <= 599) {
    return AppError::invalid_input("Pokémon set list failed: " + http_status_text(list, list_url));
  }
  auto sets = parse_json(list.body);
  if (!sets.ok() || !sets->is_array()) {
    return AppError::network("error decoding response body: the Pokémon set list is not a JSON array");
  }

  ImportSummary summary;
  uint64_t reported = 0;
  const uint64_t n = sets->size();
  uint64_t k = 0;
  for (const DocView entry : DocView(*sets).elements()) {
    // k counts listed entries, including those skipped, so the set number in the message can jump,
    // for instance from 3/10 to 5/10.
    ++k;
    auto id = entry["id"].string();
    if (!id) continue;
    PokemonSet set{*id, entry["name"].string(), entry["releaseDate"].string()};
    // The id is one path segment whatever it holds.
    const std::string url = base + "/cards/en/" + http::encode_path_segment(*id) + ".json";
    TCG_ASSIGN(http::Response file, get(url));
    if (file.status >= 500) {
      return AppError::network("card file of set '" + *id + "' failed: " + http_status_text(file, url));
    }
    if (!file.success()) continue;  // a set without a card file (404 and the like) is skipped
    auto cards = parse_json(file.body);
    if (!cards.ok() || !cards->is_array()) {
      return AppError::network("error decoding response body: the card file of set '" + *id + "' is not a JSON array");
    }
    TCG_TRY(import_pokemon_cards(conn, *cards, set, summary, run_time));
    report_progress(progress, "import", summary.printings_upserted, 0,
                    "Importing Pokémon cards… (set " + std::to_string(k) + "/" + std::to_string(n) + ")");
    reported = summary.printings_upserted;
  }
  TCG_TRY(refresh_default_printings(conn));
  report_progress(progress, "done", reported, reported, "Pokémon sync complete");
  return summary;
}

}  // namespace tcg
