/*
 * Imports the YGOPRODeck card array into the shared catalogue tables. import_yugioh_catalog
 * downloads and parses the document before any transaction is open, then hands its array to
 * import_yugioh_cards, which writes through one CatalogWriter and takes column values from the
 * small pure functions above it. A card's id is "yugioh:" plus its passcode, and its printings'
 * ids start with the bare passcode; the repoint relies on that link to recognise legacy printings.
 * The repoint and the rebuild of default printings run after the last card and before the commit,
 * so they see the new rows and are kept or dropped with them.
 */
#include "import/sources/ygoprodeck.hpp"

#include <set>
#include <vector>

#include "base/http.hpp"
#include "base/text.hpp"
#include "import/catalog_writer.hpp"
#include "import/stored_json.hpp"

namespace tcg {
namespace {

// The bound columns stand in the order in which the write calls below pass their values, so a
// column added or moved here needs the same change in the matching call.
const GameCatalog kYugioh = {
    .game = "yugioh",
    .price_source = "ygoprodeck",
    .cards = {.bound = {"oracle_id", "name", "cmc", "type_line", "oracle_text", "colors", "color_identity",
                        "legalities", "power", "toughness", "attributes", "updated_at"}},
    .printings = {.bound = {"scryfall_id", "oracle_id", "name", "set_code", "set_name", "collector_number", "rarity",
                            "image_small", "image_normal", "updated_at"},
                  .fixed = {{"finishes", R"('["nonfoil"]')"}}},
    .sets = {.bound = {"code", "name"}},
    .prices = {.bound = {"scryfall_id", "usd", "captured_at"}},
    .history = {.bound = {"scryfall_id", "usd", "captured_at"}},
};

// A key the card lacks is still stored, as null, so every card's text has the same ten keys.
std::string attributes_text(const Json& card) {
  const DocView c(card);
  Json attrs = Json::object();
  for (const char* key : {"archetype", "atk", "banlist_info", "def", "level", "linkval", "race", "scale", "type"}) {
    attrs[key] = c[key].copy_or_null();
  }
  // Unlike the keys above, which are copied whatever their type, this one is kept only when it is
  // a string.
  attrs["attribute"] = c["attribute"].is_string() ? c["attribute"].copy_or_null() : Json(nullptr);
  return stored_json_text(attrs);
}

// The level wins whenever it is a number, even 0; only without one does the link value count. A
// card with no level and a linkval of 3 gives 3, and one with neither gives 0.
double ygo_cmc(const Json& card) {
  const DocView c(card);
  return c["level"].number().value_or(c["linkval"].number().value_or(0));
}

// The card's attribute stands in for its colour: "DARK" becomes ["DARK"], and a missing or empty
// attribute gives an empty list.
std::string colours_text(const Json& card) {
  auto attribute = DocView(card)["attribute"].string();
  if (!attribute || attribute->empty()) return "[]";
  return stored_json_text(Json::array({*attribute}));
}

}  // namespace

std::string ygo_type_line(const Json& card) {
  const DocView c(card);
  std::string type = c["type"].string().value_or("");
  auto race = c["race"].string();
  if (race && !race->empty()) return type + " — " + *race;
  return type;
}

// Only the TCG list counts. A card without an entry, or with a word not tested here, is legal;
// traditional is legal for every card.
std::string ygo_ban_status(const Json& card) {
  std::string advanced = "legal";
  if (auto ban = DocView(card).at({"banlist_info", "ban_tcg"}).string()) {
    if (*ban == "Forbidden") advanced = "banned";
    else if (*ban == "Limited" || *ban == "Semi-Limited") advanced = "restricted";
  }
  return stored_json_text(Json{{"advanced", advanced}, {"traditional", "legal"}});
}

// Only the first artwork is used, and the import gives that one pair to all the card's printings.
// Without images both halves are empty.
std::pair<std::optional<std::string>, std::optional<std::string>> ygo_card_images(const Json& card) {
  const std::vector<DocView> images = DocView(card)["card_images"].elements();
  if (images.empty()) return {};
  return {images.front()["image_url_small"].string(), images.front()["image_url"].string()};
}

std::optional<double> ygo_card_price(const Json& card) {
  const std::vector<DocView> prices = DocView(card)["card_prices"].elements();
  if (prices.empty()) return std::nullopt;
  std::optional<double> value = price_value(prices.front()["tcgplayer_price"]);
  // Written as a negated comparison so that NaN is refused along with zero and negative prices;
  // such a card counts as unpriced.
  if (!value || !(*value > 0)) return std::nullopt;
  return value;
}

// Lowercases letters and turns each run of other characters into one dash, so "Ultra Rare (Blue)"
// becomes "ultra-rare-blue". Text with nothing to keep gives "unknown", so the result is never
// empty.
std::string slugify(std::string_view text) {
  std::string out;
  // A dash is only noted here and written ahead of the next kept character, which is why none can
  // lead, trail or double.
  bool pending_dash = false;
  for (unsigned char c : text) {
    bool keep = ascii_letter_or_digit(c);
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
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
  ImportSummary summary;
  {
    // The writer lives only inside this block, so it is gone before the repoint, the rebuild and
    // the commit run on the same connection.
    TCG_ASSIGN(CatalogWriter write, CatalogWriter::prepare(conn, kYugioh));
    uint64_t position = 0;
    for (const DocView card : DocView(cards).elements()) {
      // Counted before the skip below, so progress follows the place in the array rather than the
      // number of cards written.
      const uint64_t p = position++;
      auto code = card["id"].int64();
      // Both the card id and the printing ids are built from the passcode, so an entry without an
      // integer id cannot be stored.
      if (!code) continue;
      const Json& raw = *card.json();
      const std::string pass = std::to_string(*code);
      const std::string card_id = "yugioh:" + pass;
      const std::string name = card["name"].string().value_or("");
      const std::string colours = colours_text(raw);

      TCG_TRY(write.card(card_id, name, ygo_cmc(raw), ygo_type_line(raw), card["desc"].string(), colours, colours,
                         ygo_ban_status(raw), card["atk"].scalar_text(), card["def"].scalar_text(),
                         attributes_text(raw), run_time));

      const auto [small, normal] = ygo_card_images(raw);
      const auto price = ygo_card_price(raw);
      // Entries of one card that share set code and rarity slug would get the same printing id;
      // the first is written and the later ones are skipped.
      std::set<std::string> seen;
      std::optional<std::string> first_printing;
      for (const DocView entry : card["card_sets"].elements()) {
        const std::string set_code = entry["set_code"].string().value_or("");
        if (set_code.empty()) continue;
        const auto set_name = entry["set_name"].string();
        const auto rarity_raw = entry["set_rarity"].string();
        const std::optional<std::string> rarity =
            rarity_raw ? std::optional<std::string>(lower_text(*rarity_raw)) : std::nullopt;
        // Passcode 123, set code "LOB-005" and rarity "Ultra Rare" give "123-LOB-005-ultra-rare".
        // A missing rarity puts "unknown" in the id while the rarity column stays empty.
        const std::string printing_id = pass + "-" + set_code + "-" + slugify(rarity.value_or("unknown"));
        if (!seen.insert(printing_id).second) continue;
        // The part before the first dash names the set: "LOB-005" gives "LOB". A code without a
        // dash is taken whole. The full code goes into collector_number.
        const std::string short_code = set_code.substr(0, set_code.find('-'));

        TCG_TRY(write.printing(printing_id, card_id, name, short_code, set_name, set_code, rarity, small, normal,
                               run_time));
        if (set_name) TCG_TRY(write.set(short_code, *set_name));
        // The source price belongs to the card, so each of its printings gets the same one.
        TCG_TRY(write.price(printing_id, price, run_time));
        if (!first_printing) first_printing = printing_id;
      }
      // A card that gained no set printing (no sets, or only sets without a code) keeps its passcode
      // printing, so its price always has a printing to belong to.
      if (!first_printing) {
        TCG_TRY(write.printing(pass, card_id, name, db::Null{}, db::Null{}, db::Null{}, db::Null{}, small, normal,
                               run_time));
      }
      // One history row per card, on its first printing. The passcode printing also needs its
      // price written here, because the loop above wrote none for it.
      if (price) {
        const std::string target = first_printing.value_or(pass);
        if (!first_printing) TCG_TRY(write.price(target, price, run_time));
        TCG_TRY(write.history(target, *price, run_time));
      }
      if (p % 500 == 0) report_progress(progress, "import", p, total, "Importing Yu-Gi-Oh! cards…");
    }
    report_progress(progress, "import", total, total, "Importing Yu-Gi-Oh! cards…");
    summary = write.counts();
  }
  // The repoint deletes printings, so the default printings are rebuilt after it and cannot pick
  // one that is about to go.
  TCG_TRY(repoint_legacy_yugioh_ids(conn));
  TCG_TRY(refresh_default_printings(conn));
  TCG_TRY(tx.commit());
  return summary;
}

Status repoint_legacy_yugioh_ids(db::Connection& conn) {
  // A legacy printing is one whose card id is "yugioh:" plus its own id. With other printings at
  // 3.00, 1.50 and no price, it maps to the one at 1.50. A card with no other printing maps to
  // NULL and is taken off the list, so its passcode printing stays. Emptying the table first
  // clears rows left from an earlier run on this connection.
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
    TCG_TRY(db::each_row(tables, [&](const db::Statement& row) -> Status {
      if (auto name = row.get_opt_text(0)) names.push_back(*name);
      return ok();
    }));
    for (const std::string& table : names) {
      TCG_ASSIGN(auto fks, conn.prepare("SELECT \"table\", \"from\" FROM pragma_foreign_key_list(?1)"));
      fks.bind(1, table);
      TCG_TRY(db::each_row(fks, [&](const db::Statement& row) -> Status {
        auto target = row.get_opt_text(0);
        auto from = row.get_opt_text(1);
        if (target && from && *target == "card_printings") columns.emplace_back(table, *from);
        return ok();
      }));
    }
  }
  // Doubles embedded quotes as SQL identifiers require: a"b becomes "a""b".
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
    // The legacy price row is deleted rather than moved, so the target printing keeps its own. In
    // other tables each reference is looked up in the mapping and rewritten.
    std::string sql = table == "prices"
                          ? "DELETE FROM " + t + " WHERE " + c + " IN (SELECT old FROM ygo_repoint)"
                          : "UPDATE " + t + " SET " + c + " = (SELECT new FROM ygo_repoint WHERE old = " + c +
                                ") WHERE " + c + " IN (SELECT old FROM ygo_repoint)";
    TCG_TRY(conn.exec(sql));
  }
  // The printings go only after their references have moved, and the sets are checked last,
  // against the printings that remain. The IS NOT NULL matters: passcode printings have no set
  // code, and NOT IN against a list holding a NULL is never true, so no set would be removed.
  return conn.exec(R"(
DELETE FROM card_printings WHERE scryfall_id IN (SELECT old FROM ygo_repoint);
DROP TABLE IF EXISTS ygo_repoint;
DELETE FROM sets WHERE game = 'yugioh'
   AND code NOT IN (SELECT DISTINCT set_code FROM card_printings WHERE game = 'yugioh' AND set_code IS NOT NULL);)");
}

Result<ImportSummary> import_yugioh_catalog(db::Connection& conn, const ProgressCallback& progress,
                                            std::string_view api_base, std::string_view run_time) {
  report_progress(progress, "index", 0, 0, "Contacting YGOPRODeck…");
  const std::string url = std::string(api_base) + "/api/v7/cardinfo.php";
  TCG_ASSIGN(http::Response response, fetch_catalog_document(url, std::chrono::seconds(180)));
  // Checked before parsing, so an HTTP error is reported as a failed download and not as malformed
  // JSON.
  if (response.status >= 400) {
    return AppError::invalid_input("YGOPRODeck download failed: " + http_status_text(response, url));
  }
  report_progress(progress, "import", 0, 0, "Importing Yu-Gi-Oh! cards…");
  auto parsed = parse_json(response.body);
  if (!parsed.ok()) return AppError::invalid_input("unexpected YGOPRODeck response: " + parsed.error().detail());
  // A view into the parsed document, which must therefore outlive the import below.
  const DocView data = DocView(*parsed)["data"];
  if (!data.is_array()) return AppError::invalid_input("YGOPRODeck response had no card data");
  const uint64_t n = data.size();
  TCG_ASSIGN(ImportSummary summary, import_yugioh_cards(conn, *data.json(), progress, n, run_time));
  report_progress(progress, "done", n, n, "Yu-Gi-Oh! sync complete");
  return summary;
}

}  // namespace tcg
