#include "db/listing_stamp.hpp"

#include <string_view>

namespace tcg::db {

namespace {

constexpr std::string_view kNewStamp = "UPDATE listing_stamp SET stamp = random();";

// What the listing reads: every entry; of an owned printing its row of owned_printings (game and
// prices) and its listed columns of card_printings; of an owned printing's card its listed columns of
// cards. Writes of printings and cards no entry owns leave the stamp alone: a catalogue import
// rewrites a hundred thousand of them.
constexpr std::string_view kPrintingColumns =
    "scryfall_id, oracle_id, name, rarity, set_code, set_name, collector_number, image_small, image_normal, "
    "finishes, game";
constexpr std::string_view kCardColumns =
    "oracle_id, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords, legalities";
constexpr std::string_view kPrintingOwned =
    "EXISTS (SELECT 1 FROM owned_printings WHERE scryfall_id = {R}.scryfall_id)";
constexpr std::string_view kCardOwned = "EXISTS (SELECT 1 FROM owned_printings WHERE oracle_id = {R}.oracle_id)";

std::string with_row(std::string_view text, std::string_view row) {
  std::string out(text);
  for (size_t at = out.find("{R}"); at != std::string::npos; at = out.find("{R}", at)) out.replace(at, 3, row);
  return out;
}

std::string trigger(const std::string& name, const std::string& when_on, const std::string& condition) {
  return "CREATE TRIGGER IF NOT EXISTS " + name + " AFTER " + when_on + (condition.empty() ? "" : " WHEN " + condition) +
         "\nBEGIN\n  " + std::string(kNewStamp) + "\nEND;\n";
}

}  // namespace

std::string listing_stamp_schema() {
  std::string sql =
      "CREATE TABLE IF NOT EXISTS listing_stamp (id INTEGER PRIMARY KEY CHECK (id = 1), stamp INTEGER NOT NULL);\n"
      "INSERT OR REPLACE INTO listing_stamp (id, stamp) VALUES (1, random());\n";
  for (const char* when : {"INSERT", "DELETE", "UPDATE"}) {
    const std::string suffix = std::string(when) == "INSERT" ? "ins" : std::string(when) == "DELETE" ? "del" : "upd";
    sql += trigger("trg_listing_stamp_collection_" + suffix, std::string(when) + " ON collection_items", "");
    sql += trigger("trg_listing_stamp_owned_" + suffix, std::string(when) + " ON owned_printings", "");
  }
  // An owned printing's row written in any way, whether or not owned_printings changes with it.
  sql += trigger("trg_listing_stamp_printings_ins", "INSERT ON card_printings", with_row(kPrintingOwned, "new"));
  sql += trigger("trg_listing_stamp_printings_del", "DELETE ON card_printings", with_row(kPrintingOwned, "old"));
  sql += trigger("trg_listing_stamp_printings_upd", "UPDATE OF " + std::string(kPrintingColumns) + " ON card_printings",
                 with_row(kPrintingOwned, "old") + " OR " + with_row(kPrintingOwned, "new"));
  // A card that comes or goes adds or takes away its owned printings' rows (the listing joins cards).
  sql += trigger("trg_listing_stamp_cards_ins", "INSERT ON cards", with_row(kCardOwned, "new"));
  sql += trigger("trg_listing_stamp_cards_del", "DELETE ON cards", with_row(kCardOwned, "old"));
  sql += trigger("trg_listing_stamp_cards_upd", "UPDATE OF " + std::string(kCardColumns) + " ON cards",
                 with_row(kCardOwned, "old") + " OR " + with_row(kCardOwned, "new"));
  return sql;
}

Result<int64_t> read_listing_stamp(Connection& conn) { return query_int(conn, "SELECT stamp FROM listing_stamp"); }

}  // namespace tcg::db
