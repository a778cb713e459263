#include "import/sources/ygoprodeck.hpp"

#include <cmath>
#include <set>
#include <vector>

#include "base/http.hpp"
#include "import/catalog_writer.hpp"

namespace tcg {
namespace {

constexpr const char* kCardSql = R"(
INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords,
                   legalities, layout, reserved, edhrec_rank, power, toughness, loyalty, all_parts, game,
                   attributes, updated_at)
VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6, ?6, NULL, ?7, NULL, 0, NULL, ?8, ?9, NULL, NULL, 'yugioh', ?10, ?11)
ON CONFLICT(oracle_id) DO UPDATE SET
  name = excluded.name, cmc = excluded.cmc, type_line = excluded.type_line, oracle_text = excluded.oracle_text,
  colors = excluded.colors, color_identity = excluded.color_identity, legalities = excluded.legalities,
  power = excluded.power, toughness = excluded.toughness, game = excluded.game,
  attributes = excluded.attributes, updated_at = excluded.updated_at)";

constexpr const char* kPrintingSql = R"(
INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, lang,
                            image_small, image_normal, image_art_crop, released_at, finishes, promo, game,
                            updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'en', ?8, ?9, NULL, NULL, '["nonfoil"]', 0, 'yugioh', ?10)
ON CONFLICT(scryfall_id) DO UPDATE SET
  oracle_id = excluded.oracle_id, name = excluded.name, set_code = excluded.set_code,
  set_name = excluded.set_name, collector_number = excluded.collector_number, rarity = excluded.rarity,
  image_small = excluded.image_small, image_normal = excluded.image_normal, game = excluded.game,
  updated_at = excluded.updated_at)";

// A set code that another game already owns keeps that game's row.
constexpr const char* kSetSql = R"(
INSERT INTO sets (code, name, set_type, released_at, card_count, icon_svg_uri, game)
VALUES (?1, ?2, NULL, NULL, NULL, NULL, 'yugioh')
ON CONFLICT(code) DO UPDATE SET name = excluded.name, game = excluded.game
WHERE sets.game = 'yugioh')";

constexpr const char* kPriceSql = R"(
INSERT INTO prices (scryfall_id, usd, usd_foil, usd_etched, eur, eur_foil, tix, captured_at)
VALUES (?1, ?2, NULL, NULL, NULL, NULL, NULL, ?3)
ON CONFLICT(scryfall_id) DO UPDATE SET usd = excluded.usd, captured_at = excluded.captured_at)";

constexpr const char* kHistorySql = R"(
INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at, source)
VALUES (?1, ?2, NULL, NULL, NULL, ?3, 'ygoprodeck'))";

const Json* find(const Json& obj, const char* key) { return json_member(obj, key); }

std::optional<std::string> string_member(const Json& obj, const char* key) { return json_string(json_member(obj, key)); }

std::optional<int64_t> passcode(const Json& card) {
  const Json* id = find(card, "id");
  if (!id || !id->is_number_integer()) return std::nullopt;
  if (id->is_number_unsigned() && id->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return id->get<int64_t>();
}

std::string attributes_text(const Json& card) {
  Json attrs = Json::object();
  for (const char* key : {"archetype", "atk", "banlist_info", "def", "level", "linkval", "race", "scale", "type"}) {
    attrs[key] = json_copy_or_null(card, key);
  }
  const Json* attribute = find(card, "attribute");
  attrs["attribute"] = attribute && attribute->is_string() ? *attribute : Json(nullptr);
  return attrs.dump();
}

double ygo_cmc(const Json& card) {
  if (const Json* level = find(card, "level"); level && level->is_number()) return level->get<double>();
  if (const Json* link = find(card, "linkval"); link && link->is_number()) return link->get<double>();
  return 0;
}

std::string colours_text(const Json& card) {
  auto attribute = string_member(card, "attribute");
  if (!attribute || attribute->empty()) return "[]";
  return Json::array({*attribute}).dump();
}

}  // namespace

std::string ygo_type_line(const Json& card) {
  std::string type = string_member(card, "type").value_or("");
  auto race = string_member(card, "race");
  if (race && !race->empty()) return type + " — " + *race;
  return type;
}

std::string ygo_ban_status(const Json& card) {
  std::string advanced = "legal";
  if (const Json* info = find(card, "banlist_info")) {
    if (auto ban = string_member(*info, "ban_tcg")) {
      if (*ban == "Forbidden") advanced = "banned";
      else if (*ban == "Limited" || *ban == "Semi-Limited") advanced = "restricted";
    }
  }
  // Keys in this order are also ascending byte order.
  return R"({"advanced":")" + advanced + R"(","traditional":"legal"})";
}

std::pair<std::optional<std::string>, std::optional<std::string>> ygo_card_images(const Json& card) {
  const Json* images = find(card, "card_images");
  if (!images || !images->is_array() || images->empty()) return {};
  const Json& first = images->front();
  return {string_member(first, "image_url_small"), string_member(first, "image_url")};
}

std::optional<double> ygo_card_price(const Json& card) {
  const Json* prices = find(card, "card_prices");
  if (!prices || !prices->is_array() || prices->empty()) return std::nullopt;
  const Json* tcg = find(prices->front(), "tcgplayer_price");
  if (!tcg) return std::nullopt;
  std::optional<double> value = json_price_value(tcg);
  if (!value || !(*value > 0)) return std::nullopt;
  return value;
}

std::string slugify(std::string_view text) {
  std::string out;
  bool pending_dash = false;
  for (unsigned char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    if (keep) {
      if (pending_dash && !out.empty()) out.push_back('-');
      pending_dash = false;
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    } else {
      pending_dash = true;
    }
  }
  return out.empty() ? "unknown" : out;
}

Result<ImportSummary> import_yugioh_cards(db::Connection& conn, const Json& cards, const ProgressCallback& progress,
                                          uint64_t total, std::string_view run_time) {
  ImportSummary summary;
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn, db::Transaction::Mode::Immediate));
  {
    TCG_ASSIGN(auto stmts, CatalogStatements::prepare(conn, {kCardSql, kPrintingSql, kSetSql, kPriceSql, kHistorySql}));

    uint64_t position = 0;
    for (const Json& card : cards) {
      const uint64_t p = position++;
      auto code = passcode(card);
      if (!code) continue;
      const std::string pass = std::to_string(*code);
      const std::string card_id = "yugioh:" + pass;
      const std::string name = string_member(card, "name").value_or("");
      const std::string colours = colours_text(card);

      TCG_TRY(stmts.card.execute(card_id, name, ygo_cmc(card), ygo_type_line(card), string_member(card, "desc"),
                                 colours, ygo_ban_status(card), json_text_field(card, "atk"),
                                 json_text_field(card, "def"), attributes_text(card), run_time));
      summary.cards_upserted += 1;

      const auto [small, normal] = ygo_card_images(card);
      const auto price = ygo_card_price(card);
      std::set<std::string> seen;
      std::optional<std::string> first_printing;
      if (const Json* sets = find(card, "card_sets"); sets && sets->is_array()) {
        for (const Json& entry : *sets) {
          const std::string set_code = string_member(entry, "set_code").value_or("");
          if (set_code.empty()) continue;
          const auto set_name = string_member(entry, "set_name");
          const auto rarity_raw = string_member(entry, "set_rarity");
          const std::optional<std::string> rarity =
              rarity_raw ? std::optional<std::string>(lower_text(*rarity_raw)) : std::nullopt;
          const std::string printing_id = pass + "-" + set_code + "-" + slugify(rarity.value_or("unknown"));
          if (!seen.insert(printing_id).second) continue;
          const std::string short_code = set_code.substr(0, set_code.find('-'));

          TCG_TRY(stmts.printing.execute(printing_id, card_id, name, short_code, set_name, set_code, rarity, small,
                                         normal, run_time));
          if (set_name) {
            TCG_TRY(stmts.set.execute(short_code, *set_name));
            summary.sets_upserted += 1;
          }
          summary.printings_upserted += 1;
          TCG_TRY(stmts.price.execute(printing_id, price, run_time));
          if (!first_printing) first_printing = printing_id;
        }
      }
      // A card that gained no set printing (no sets, or only sets without a code) keeps its passcode
      // printing, so its price always has a printing to belong to.
      if (!first_printing) {
        TCG_TRY(stmts.printing.execute(pass, card_id, name, db::Null{}, db::Null{}, db::Null{}, db::Null{}, small,
                                       normal, run_time));
        summary.printings_upserted += 1;
      }
      if (price) {
        const std::string target = first_printing.value_or(pass);
        if (!first_printing) {
          TCG_TRY(stmts.price.execute(target, price, run_time));
        }
        TCG_TRY(stmts.history.execute(target, *price, run_time));
        summary.prices_recorded += 1;
      }
      if (p % 500 == 0) report_progress(progress, "import", p, total, "Importing Yu-Gi-Oh! cards…");
    }
    report_progress(progress, "import", total, total, "Importing Yu-Gi-Oh! cards…");
  }
  TCG_TRY(repoint_legacy_yugioh_ids(conn));
  TCG_TRY(refresh_default_printings(conn));
  TCG_TRY(tx.commit());
  return summary;
}

Status repoint_legacy_yugioh_ids(db::Connection& conn) {
  TCG_TRY(conn.exec(R"(
CREATE TEMP TABLE IF NOT EXISTS ygo_repoint(old TEXT PRIMARY KEY, new TEXT);
DELETE FROM ygo_repoint;
INSERT INTO ygo_repoint (old, new)
SELECT p.scryfall_id,
       (SELECT q.scryfall_id FROM card_printings q LEFT JOIN prices pr ON pr.scryfall_id = q.scryfall_id
         WHERE q.oracle_id = p.oracle_id AND q.scryfall_id <> p.scryfall_id
         ORDER BY COALESCE(pr.usd, 1e9) ASC, q.scryfall_id ASC LIMIT 1)
  FROM card_printings p
 WHERE p.game = 'yugioh' AND p.oracle_id = 'yugioh:' || p.scryfall_id;
DELETE FROM ygo_repoint WHERE new IS NULL;)"));

  // The referencing columns are read from the schema, so a table added later is repointed too. Table and
  // column names come from sqlite_master and are quoted as identifiers.
  std::vector<std::pair<std::string, std::string>> columns;
  {
    TCG_ASSIGN(auto tables, conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table'"));
    std::vector<std::string> names;
    for (;;) {
      TCG_ASSIGN(bool row, tables.step());
      if (!row) break;
      if (auto name = tables.get_opt_text(0)) names.push_back(*name);
    }
    for (const std::string& table : names) {
      TCG_ASSIGN(auto fks, conn.prepare("SELECT \"table\", \"from\" FROM pragma_foreign_key_list(?1)"));
      fks.bind(1, table);
      for (;;) {
        TCG_ASSIGN(bool row, fks.step());
        if (!row) break;
        auto target = fks.get_opt_text(0);
        auto from = fks.get_opt_text(1);
        if (target && from && *target == "card_printings") columns.emplace_back(table, *from);
      }
    }
  }
  auto quote = [](const std::string& ident) {
    std::string out = "\"";
    for (char c : ident) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    return out + "\"";
  };
  for (const auto& [table, column] : columns) {
    const std::string t = quote(table), c = quote(column);
    std::string sql = table == "prices"
                          ? "DELETE FROM " + t + " WHERE " + c + " IN (SELECT old FROM ygo_repoint)"
                          : "UPDATE " + t + " SET " + c + " = (SELECT new FROM ygo_repoint WHERE old = " + c +
                                ") WHERE " + c + " IN (SELECT old FROM ygo_repoint)";
    TCG_TRY(conn.exec(sql));
  }
  return conn.exec(R"(
DELETE FROM card_printings WHERE scryfall_id IN (SELECT old FROM ygo_repoint);
DROP TABLE IF EXISTS ygo_repoint;
DELETE FROM sets WHERE game = 'yugioh'
   AND code NOT IN (SELECT DISTINCT set_code FROM card_printings WHERE game = 'yugioh' AND set_code IS NOT NULL);)");
}

Result<ImportSummary> sync_yugioh_catalog(db::Connection& conn, const ProgressCallback& progress,
                                          std::string_view api_base, std::string_view run_time) {
  report_progress(progress, "index", 0, 0, "Contacting YGOPRODeck…");
  const std::string url = std::string(api_base) + "/api/v7/cardinfo.php";
  TCG_ASSIGN(http::Response response, fetch_catalog_document(url, std::chrono::seconds(180)));
  if (response.status >= 400) {
    return AppError::invalid_input("YGOPRODeck download failed: " + http_status_text(response, url));
  }
  report_progress(progress, "import", 0, 0, "Importing Yu-Gi-Oh! cards…");
  auto parsed = parse_json(response.body);
  if (!parsed.ok()) return AppError::invalid_input("unexpected YGOPRODeck response: " + parsed.error().detail());
  const Json& doc = *parsed;
  const Json* data = find(doc, "data");
  if (!data || !data->is_array()) return AppError::invalid_input("YGOPRODeck response had no card data");
  const uint64_t n = data->size();
  TCG_ASSIGN(ImportSummary summary, import_yugioh_cards(conn, *data, progress, n, run_time));
  report_progress(progress, "done", n, n, "Yu-Gi-Oh! sync complete");
  return summary;
}

}  // namespace tcg
