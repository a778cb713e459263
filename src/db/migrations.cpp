#include "db/migrations.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <iterator>
#include <string>
#include <utility>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "db/connection.hpp"
#include "db/derived_tables.hpp"
#include "db/stored_sums.hpp"

namespace tcg::db {

namespace {

// ---- SQL of the items that more than one step creates ----
// A new database gets them from the base script, an older one from the step that introduced them;
// both use the same text.

constexpr const char* kCardRulings = R"sql(
CREATE TABLE IF NOT EXISTS card_rulings (
  oracle_id TEXT NOT NULL,
  published_at TEXT,
  comment TEXT NOT NULL,
  fetched_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_rulings_oracle ON card_rulings(oracle_id);
)sql";

constexpr const char* kDefaultPrinting = R"sql(
CREATE INDEX IF NOT EXISTS idx_printings_oracle_released ON card_printings(oracle_id, released_at);
CREATE TABLE IF NOT EXISTS default_printing (
  oracle_id TEXT PRIMARY KEY,
  scryfall_id TEXT NOT NULL
);
)sql";

constexpr const char* kGameIndexesOfBase = R"sql(
CREATE INDEX IF NOT EXISTS idx_cards_game ON cards(game);
CREATE INDEX IF NOT EXISTS idx_decks_game ON decks(game);
)sql";

// ---- step 1: the base script ----
// It already declares the columns of steps 6 and 8 and the items of steps 6 and 7, so those steps find
// nothing to do on a new database. The columns of steps 3, 4, 9, 10 and 11 are left to those steps.
constexpr const char* kBaseTables = R"sql(
CREATE TABLE IF NOT EXISTS cards (
  oracle_id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  mana_cost TEXT,
  cmc REAL DEFAULT 0,
  type_line TEXT,
  oracle_text TEXT,
  colors TEXT,
  color_identity TEXT,
  keywords TEXT,
  legalities TEXT,
  layout TEXT,
  reserved INTEGER DEFAULT 0,
  edhrec_rank INTEGER,
  power TEXT,
  toughness TEXT,
  loyalty TEXT,
  all_parts TEXT,
  game TEXT NOT NULL DEFAULT 'mtg',
  attributes TEXT,
  updated_at TEXT
);

CREATE TABLE IF NOT EXISTS sets (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  set_type TEXT,
  released_at TEXT,
  card_count INTEGER,
  icon_svg_uri TEXT,
  game TEXT NOT NULL DEFAULT 'mtg'
);

CREATE TABLE IF NOT EXISTS card_printings (
  scryfall_id TEXT PRIMARY KEY,
  oracle_id TEXT NOT NULL REFERENCES cards(oracle_id),
  name TEXT NOT NULL,
  set_code TEXT,
  set_name TEXT,
  collector_number TEXT,
  rarity TEXT,
  lang TEXT DEFAULT 'en',
  image_small TEXT,
  image_normal TEXT,
  image_art_crop TEXT,
  released_at TEXT,
  finishes TEXT,
  promo INTEGER DEFAULT 0,
  game TEXT NOT NULL DEFAULT 'mtg',
  updated_at TEXT
);

CREATE TABLE IF NOT EXISTS prices (
  scryfall_id TEXT PRIMARY KEY REFERENCES card_printings(scryfall_id),
  usd REAL,
  usd_foil REAL,
  usd_etched REAL,
  eur REAL,
  eur_foil REAL,
  tix REAL,
  captured_at TEXT
);

CREATE TABLE IF NOT EXISTS price_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  scryfall_id TEXT NOT NULL REFERENCES card_printings(scryfall_id),
  usd REAL,
  usd_foil REAL,
  eur REAL,
  tix REAL,
  captured_at TEXT NOT NULL,
  source TEXT DEFAULT 'scryfall'
);

CREATE TABLE IF NOT EXISTS decks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  format TEXT DEFAULT 'casual',
  description TEXT,
  color_identity TEXT,
  game TEXT NOT NULL DEFAULT 'mtg',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS deck_categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  deck_id INTEGER NOT NULL REFERENCES decks(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  sort_order INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS deck_cards (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  deck_id INTEGER NOT NULL REFERENCES decks(id) ON DELETE CASCADE,
  scryfall_id TEXT NOT NULL REFERENCES card_printings(scryfall_id),
  category TEXT NOT NULL DEFAULT 'mainboard',
  quantity INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS collection_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  scryfall_id TEXT NOT NULL REFERENCES card_printings(scryfall_id),
  quantity INTEGER NOT NULL DEFAULT 1,
  condition TEXT DEFAULT 'NM',
  foil INTEGER DEFAULT 0,
  language TEXT DEFAULT 'en',
  purchase_price REAL,
  notes TEXT,
  location TEXT,
  added_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS wishlist_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  scryfall_id TEXT NOT NULL REFERENCES card_printings(scryfall_id),
  quantity INTEGER NOT NULL DEFAULT 1,
  foil INTEGER DEFAULT 0,
  priority INTEGER DEFAULT 0,
  notes TEXT,
  added_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS app_settings (
  key TEXT PRIMARY KEY,
  value TEXT
);

CREATE TABLE IF NOT EXISTS marketplace_users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT UNIQUE NOT NULL,
  email TEXT,
  display_name TEXT,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS seller_profiles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES marketplace_users(id),
  business_name TEXT,
  rating REAL DEFAULT 0,
  verified INTEGER DEFAULT 0,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS stores (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  seller_id INTEGER NOT NULL REFERENCES seller_profiles(id),
  name TEXT NOT NULL,
  slug TEXT UNIQUE,
  description TEXT,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS marketplace_listings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  store_id INTEGER,
  seller_id INTEGER,
  scryfall_id TEXT NOT NULL REFERENCES card_printings(scryfall_id),
  condition TEXT DEFAULT 'NM',
  foil INTEGER DEFAULT 0,
  language TEXT DEFAULT 'en',
  price REAL NOT NULL,
  quantity INTEGER NOT NULL DEFAULT 1,
  status TEXT DEFAULT 'draft',
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  buyer_id INTEGER,
  seller_id INTEGER,
  status TEXT DEFAULT 'pending',
  total REAL DEFAULT 0,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS order_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  listing_id INTEGER,
  scryfall_id TEXT,
  quantity INTEGER NOT NULL DEFAULT 1,
  unit_price REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS cart_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER,
  listing_id INTEGER,
  quantity INTEGER NOT NULL DEFAULT 1,
  added_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sender_id INTEGER,
  recipient_id INTEGER,
  order_id INTEGER,
  body TEXT,
  read INTEGER DEFAULT 0,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS transactions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER,
  amount REAL NOT NULL,
  kind TEXT DEFAULT 'sale',
  status TEXT DEFAULT 'recorded',
  created_at TEXT NOT NULL
);
)sql";

constexpr const char* kBaseIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_cards_name ON cards(name);
CREATE INDEX IF NOT EXISTS idx_cards_cmc ON cards(cmc);
CREATE INDEX IF NOT EXISTS idx_printings_name ON card_printings(name);
CREATE INDEX IF NOT EXISTS idx_printings_oracle ON card_printings(oracle_id);
CREATE INDEX IF NOT EXISTS idx_printings_set ON card_printings(set_code);
CREATE INDEX IF NOT EXISTS idx_price_history_card ON price_history(scryfall_id);
CREATE INDEX IF NOT EXISTS idx_price_history_time ON price_history(captured_at);
CREATE INDEX IF NOT EXISTS idx_deck_cards_deck ON deck_cards(deck_id);
CREATE INDEX IF NOT EXISTS idx_collection_card ON collection_items(scryfall_id);
CREATE INDEX IF NOT EXISTS idx_wishlist_card ON wishlist_items(scryfall_id);
)sql";

constexpr const char* kBaseSeeds[] = {
    "INSERT OR IGNORE INTO app_settings (key, value) VALUES ('dark_mode', 'true')",
    "INSERT OR IGNORE INTO app_settings (key, value) VALUES ('schema_initialized', 'true')",
    "INSERT OR IGNORE INTO app_settings (key, value) VALUES ('auto_sync', 'false')",
};

// ---- later steps ----

constexpr const char* kDeckVersions = R"sql(
CREATE TABLE IF NOT EXISTS deck_versions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  deck_id INTEGER NOT NULL REFERENCES decks(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  snapshot TEXT NOT NULL,
  card_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_deck_versions_deck ON deck_versions(deck_id);
)sql";

constexpr const char* kGames = R"sql(
CREATE TABLE IF NOT EXISTS games (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  deck_id INTEGER NOT NULL REFERENCES decks(id) ON DELETE CASCADE,
  result TEXT NOT NULL,
  opponents TEXT,
  pod_size INTEGER DEFAULT 2,
  notes TEXT,
  played_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_games_deck ON games(deck_id);
)sql";

constexpr const char* kGameIndexesAndSeed = R"sql(
CREATE INDEX IF NOT EXISTS idx_cards_game ON cards(game);
CREATE INDEX IF NOT EXISTS idx_printings_game ON card_printings(game);
CREATE INDEX IF NOT EXISTS idx_decks_game ON decks(game);
INSERT OR IGNORE INTO app_settings (key, value) VALUES ('active_game', 'mtg');
)sql";

constexpr const char* kSealed = R"sql(
CREATE TABLE IF NOT EXISTS sealed_products (
  product_id INTEGER PRIMARY KEY,
  game TEXT NOT NULL,
  group_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  group_name TEXT,
  market_price REAL,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_sealed_products_game ON sealed_products(game);
CREATE TABLE IF NOT EXISTS sealed_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  game TEXT NOT NULL,
  product_id INTEGER,
  name TEXT NOT NULL,
  set_name TEXT,
  quantity INTEGER NOT NULL DEFAULT 1,
  purchase_price REAL,
  acquired_at TEXT,
  notes TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_sealed_items_game ON sealed_items(game);
)sql";

// A printing's own price, else (usd, usd_foil, eur only) its card's cheapest; an estimate when the
// printing has neither an own usd nor an own eur price but the card has one of them.
constexpr const char* kPriceFallbackAndView = R"sql(
CREATE TABLE IF NOT EXISTS oracle_price_fallback (
  oracle_id TEXT PRIMARY KEY,
  usd REAL,
  usd_foil REAL,
  eur REAL
);
DROP VIEW IF EXISTS effective_prices;
CREATE VIEW effective_prices AS
SELECT
  cp.scryfall_id AS scryfall_id,
  COALESCE(own.usd, fb.usd) AS usd,
  COALESCE(own.usd_foil, fb.usd_foil) AS usd_foil,
  own.usd_etched AS usd_etched,
  COALESCE(own.eur, fb.eur) AS eur,
  own.eur_foil AS eur_foil,
  own.tix AS tix,
  own.captured_at AS captured_at,
  CASE WHEN own.usd IS NULL AND own.eur IS NULL AND (fb.usd IS NOT NULL OR fb.eur IS NOT NULL)
       THEN 1 ELSE 0 END AS is_estimate
FROM card_printings cp
LEFT JOIN prices own ON own.scryfall_id = cp.scryfall_id
LEFT JOIN oracle_price_fallback fb ON fb.oracle_id = cp.oracle_id;
)sql";

// The sync engine's bookkeeping; it describes this installation and is never synced itself. {NOW}: SQLite's
// current time in the sync's form.
constexpr const char* kSyncBookkeeping = R"sql(
CREATE TABLE IF NOT EXISTS sync_tombstones (
  table_name TEXT NOT NULL,
  uid TEXT NOT NULL,
  deleted_at TEXT NOT NULL DEFAULT ({NOW}),
  PRIMARY KEY (table_name, uid)
);
CREATE INDEX IF NOT EXISTS idx_tombstones_deleted ON sync_tombstones(deleted_at);
CREATE TABLE IF NOT EXISTS sync_state (
  key TEXT PRIMARY KEY,
  value TEXT
);
INSERT OR IGNORE INTO sync_state (key, value) VALUES ('device_id', lower(hex(randomblob(16))));
)sql";

// Applied to each synced table; {T} is the table's name and {NOW} SQLite's current time in the sync's
// form. The touch trigger stamps every edit unless the writer set updated_at itself, so a row applied from
// another device keeps that device's time. Recursive triggers are off on every connection, so the touch
// trigger's own update does not fire it again.
constexpr const char* kSyncedTableBatch = R"sql(
UPDATE {T} SET uid = lower(hex(randomblob(16))) WHERE uid IS NULL;
UPDATE {T} SET updated_at = {NOW} WHERE updated_at IS NULL;
CREATE UNIQUE INDEX IF NOT EXISTS idx_{T}_uid ON {T}(uid);
CREATE INDEX IF NOT EXISTS idx_{T}_updated ON {T}(updated_at);
DROP TRIGGER IF EXISTS trg_{T}_uid_ins;
CREATE TRIGGER trg_{T}_uid_ins AFTER INSERT ON {T}
FOR EACH ROW WHEN new.uid IS NULL OR new.updated_at IS NULL
BEGIN
  UPDATE {T} SET
    uid = COALESCE(new.uid, lower(hex(randomblob(16)))),
    updated_at = COALESCE(new.updated_at, {NOW})
  WHERE rowid = new.rowid;
END;
DROP TRIGGER IF EXISTS trg_{T}_touch;
CREATE TRIGGER trg_{T}_touch AFTER UPDATE ON {T}
FOR EACH ROW WHEN new.updated_at IS old.updated_at
BEGIN
  UPDATE {T} SET updated_at = {NOW} WHERE rowid = new.rowid;
END;
DROP TRIGGER IF EXISTS trg_{T}_tombstone;
CREATE TRIGGER trg_{T}_tombstone AFTER DELETE ON {T}
FOR EACH ROW WHEN old.uid IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO sync_tombstones (table_name, uid, deleted_at)
  VALUES ('{T}', old.uid, {NOW});
END;
)sql";

// Applied to each deck child; {T} is the child's name. Children of a missing deck keep a NULL link.
constexpr const char* kDeckChildBatch = R"sql(
UPDATE {T} SET deck_uid = (SELECT p.uid FROM decks p WHERE p.id = {T}.deck_id) WHERE deck_uid IS NULL;
CREATE INDEX IF NOT EXISTS idx_{T}_deck_uid ON {T}(deck_uid);
DROP TRIGGER IF EXISTS trg_{T}_deck_uid;
CREATE TRIGGER trg_{T}_deck_uid AFTER INSERT ON {T}
FOR EACH ROW WHEN new.deck_uid IS NULL AND new.deck_id IS NOT NULL
BEGIN
  UPDATE {T} SET deck_uid = (SELECT p.uid FROM decks p WHERE p.id = new.deck_id) WHERE rowid = new.rowid;
END;
)sql";

constexpr const char* kSyncApplied = R"sql(
CREATE TABLE IF NOT EXISTS sync_applied (
  table_name TEXT NOT NULL,
  uid TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (table_name, uid)
);
)sql";

// The search's derived data:
// - folded printing names (card_printings.name_folded) with a trigram index over them;
// - each card's listing: its default printing with that printing's rarity, set code, release date and
//   folded name, and the printing's effective price in each currency as the card's sort prices (all NULL when the
//   card has no default printing, or that printing does not exist); printing_listing says what is
//   copied;
// - the indexes of the per-card listing, one that takes a found printing to its card's game, listing
//   and name without reading the card, and one for the case-blind lookup by set code and number.
// The triggers keep the name index and the listing with their sources whoever writes (no SQL function
// of ours in them, so any SQLite client can write the catalogue; they are declared in db/stored_sums
// and stand at {TRIGGERS}); the rebuilds of derived_tables fold new names and bring the sort prices up
// to date after prices change.
constexpr const char* kSearchSchema = R"sql(
DROP VIEW IF EXISTS printing_listing;
CREATE VIEW printing_listing AS
SELECT cp.scryfall_id AS scryfall_id, cp.rarity AS rarity, cp.set_code AS set_code, cp.released_at AS released_at,
       pr.usd AS usd, pr.eur AS eur, pr.tix AS tix{VIEW NAME}
FROM card_printings cp JOIN effective_prices pr ON pr.scryfall_id = cp.scryfall_id;
CREATE VIRTUAL TABLE IF NOT EXISTS printing_names USING fts5(
  name_folded, content='card_printings', content_rowid='rowid', columnsize=0,
  tokenize='trigram case_sensitive 1');
{TRIGGERS}
CREATE INDEX IF NOT EXISTS idx_printings_unfolded ON card_printings(oracle_id) WHERE name_folded IS NULL;
CREATE INDEX IF NOT EXISTS idx_printings_set_number
  ON card_printings(set_code COLLATE NOCASE, collector_number COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_cards_listed ON cards(game) WHERE default_scryfall_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_cards_of_printing ON cards(oracle_id, game, default_scryfall_id, name);
CREATE INDEX IF NOT EXISTS idx_cards_listed_name ON cards(game, name) WHERE default_scryfall_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_cards_listed_usd
  ON cards(game, COALESCE(sort_usd, 0) DESC, name) WHERE default_scryfall_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_cards_listed_eur
  ON cards(game, COALESCE(sort_eur, 0) DESC, name) WHERE default_scryfall_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_cards_listed_tix
  ON cards(game, COALESCE(sort_tix, 0) DESC, name) WHERE default_scryfall_id IS NOT NULL;
UPDATE cards SET {LISTING} = ({LISTING OF} (SELECT scryfall_id FROM default_printing WHERE oracle_id = cards.oracle_id));
)sql";

// A step's form of the search's schema: the cards' listing (db::CardListing), and the column of the
// folded name that the view printing_listing copies for it (none before version 19).
struct SearchSchemaForm {
  CardListing listing;
  std::string_view view_name;
};
constexpr SearchSchemaForm kSearchSchemaV16 = {kCardListingV16, ""};
constexpr SearchSchemaForm kSearchSchemaWithCardName = {kCardListing, ", cp.name_folded AS name_folded"};

// ---- helpers ----

std::string with_table(std::string_view templ, std::string_view table) {
  std::string out;
  out.reserve(templ.size() + 16 * table.size());
  size_t pos = 0;
  for (size_t hit; (hit = templ.find("{T}", pos)) != std::string_view::npos; pos = hit + 3) {
    out.append(templ.substr(pos, hit - pos));
    out.append(table);
  }
  out.append(templ.substr(pos));
  return out;
}

Result<bool> table_exists(Connection& conn, std::string_view table) {
  TCG_ASSIGN(Statement st, conn.prepare("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1)"));
  st.bind(1, table);
  TCG_ASSIGN(bool row, st.step());
  return row && st.get_int(0) != 0;
}

struct ColumnAddition {
  std::string_view table;
  std::string_view column;
  std::string_view definition;  // the column's declaration after its name
};

// Adds each missing column. The column is checked first, so a repeated step (after a later step
// failed) or a base script that already declared the column passes, while any real failure of the
// ALTER is reported.
Status add_missing_columns(Connection& conn, std::initializer_list<ColumnAddition> columns) {
  for (const ColumnAddition& c : columns) {
    TCG_ASSIGN(bool present, column_exists(conn, c.table, c.column));
    if (present) continue;
    std::string sql = "ALTER TABLE ";
    sql.append(c.table).append(" ADD COLUMN ").append(c.column).append(" ").append(c.definition);
    TCG_TRY(conn.exec(sql));
  }
  return ok();
}

// ---- the steps ----

Status step_base_script(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec(std::string(kBaseTables) + kBaseIndexes + kGameIndexesOfBase + kCardRulings + kDefaultPrinting));
  for (const char* seed : kBaseSeeds) TCG_TRY(conn.exec(seed));
  return tx.commit();
}

Status step_deck_versions(Connection& conn) { return conn.exec(kDeckVersions); }

Status step_wishlist_target_price(Connection& conn) {
  return add_missing_columns(conn, {{"wishlist_items", "target_price", "REAL"}});
}

Status step_collection_for_trade(Connection& conn) {
  return add_missing_columns(conn, {{"collection_items", "for_trade", "INTEGER NOT NULL DEFAULT 0"}});
}

Status step_games(Connection& conn) { return conn.exec(kGames); }

Status step_card_faces_and_rulings(Connection& conn) {
  TCG_TRY(add_missing_columns(conn, {{"cards", "power", "TEXT"},
                                     {"cards", "toughness", "TEXT"},
                                     {"cards", "loyalty", "TEXT"},
                                     {"cards", "all_parts", "TEXT"}}));
  return conn.exec(kCardRulings);
}

Status step_default_printing(Connection& conn) {
  TCG_TRY(conn.exec(kDefaultPrinting));
  return rebuild_default_printing_table(conn);
}

Status step_games_of_catalogue(Connection& conn) {
  TCG_TRY(add_missing_columns(conn, {{"cards", "game", "TEXT NOT NULL DEFAULT 'mtg'"},
                                     {"cards", "attributes", "TEXT"},
                                     {"card_printings", "game", "TEXT NOT NULL DEFAULT 'mtg'"},
                                     {"sets", "game", "TEXT NOT NULL DEFAULT 'mtg'"},
                                     {"decks", "game", "TEXT NOT NULL DEFAULT 'mtg'"}}));
  return conn.exec(kGameIndexesAndSeed);
}

Status step_deck_card_custom_category(Connection& conn) {
  return add_missing_columns(conn, {{"deck_cards", "custom_category", "TEXT"}});
}

Status step_deck_card_tags(Connection& conn) { return add_missing_columns(conn, {{"deck_cards", "tags", "TEXT"}}); }

Status step_deck_cover_image(Connection& conn) { return add_missing_columns(conn, {{"decks", "cover_image", "TEXT"}}); }

Status step_sealed(Connection& conn) { return conn.exec(kSealed); }

Status step_price_fallback(Connection& conn) {
  TCG_TRY(conn.exec(kPriceFallbackAndView));
  return rebuild_oracle_price_fallback_table(conn);
}

// The bookkeeping tables stay even when the rest fails; columns, backfills, indexes and triggers of
// every table come or go together. Synced tables come before the deck children so that the decks'
// uids exist before the children copy them.
Status add_sync_columns(Connection& conn) {
  TCG_TRY(conn.exec(replace_all(kSyncBookkeeping, "{NOW}", kSyncStampNow)));
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  for (std::string_view table : kSyncedTables) {
    TCG_ASSIGN(bool exists, table_exists(conn, table));
    if (!exists) continue;
    TCG_TRY(add_missing_columns(conn, {{table, "uid", "TEXT"}, {table, "updated_at", "TEXT"}}));
    TCG_TRY(conn.exec(with_table(replace_all(kSyncedTableBatch, "{NOW}", kSyncStampNow), table)));
  }
  for (std::string_view child : kDeckChildTables) {
    TCG_ASSIGN(Statement st,
               conn.prepare("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1)"
                            " + (SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?2) = 2"));
    st.bind(1, child).bind(2, "decks");
    TCG_ASSIGN(bool row, st.step());
    if (!row || st.get_int(0) == 0) continue;
    TCG_TRY(add_missing_columns(conn, {{child, "deck_uid", "TEXT"}}));
    TCG_TRY(conn.exec(with_table(kDeckChildBatch, child)));
  }
  return tx.commit();
}

Status step_sync_applied(Connection& conn) { return conn.exec(kSyncApplied); }

Status apply_search_schema(Connection& conn, const SearchSchemaForm& form) {
  TCG_TRY(add_missing_columns(conn, {{"card_printings", "name_folded", "TEXT"},
                                     {"cards", "default_scryfall_id", "TEXT"},
                                     {"cards", "default_rarity", "TEXT"},
                                     {"cards", "default_set_code", "TEXT"},
                                     {"cards", "default_released_at", "TEXT"},
                                     {"cards", "sort_usd", "REAL"},
                                     {"cards", "sort_eur", "REAL"},
                                     {"cards", "sort_tix", "REAL"}}));
  if (form.listing.folded_name) TCG_TRY(add_missing_columns(conn, {{"cards", "default_name_folded", "TEXT"}}));
  std::string sql = replace_all(kSearchSchema, "{TRIGGERS}", search_triggers(form.listing));
  sql = replace_all(std::move(sql), "{LISTING OF}", form.listing.of);
  sql = replace_all(std::move(sql), "{LISTING}", form.listing.columns);
  sql = replace_all(std::move(sql), "{VIEW NAME}", form.view_name);
  TCG_TRY(conn.exec(sql));
  return fold_missing_printing_names(conn);
}

// One transaction: columns, index, triggers and their first fill come or go together.
Status step_search_indexes(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(apply_search_schema(conn, kSearchSchemaV16));
  return tx.commit();
}

// The card's listing also keeps its default printing's folded name, so a name search the trigram
// index cannot answer (a term under three characters) reads the cards alone: the column, the triggers
// that keep it and its first fill.
Status step_card_folded_name(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(apply_search_schema(conn, kSearchSchemaWithCardName));
  return tx.commit();
}

// Owned quantities are summed over the whole collection by printing: an index holding both columns is
// read in printing order without touching the rows. It also serves every lookup by printing, so the
// index of the printing alone goes.
Status step_collection_quantity_index(Connection& conn) {
  return conn.exec(
      "CREATE INDEX IF NOT EXISTS idx_collection_card_quantity ON collection_items(scryfall_id, quantity);"
      "CREATE INDEX IF NOT EXISTS idx_printings_card_of ON card_printings(scryfall_id, oracle_id);"
      "DROP INDEX IF EXISTS idx_collection_card;");
}

// The pages' reads at a collector's size, answered from indexes alone. A printing's price history is
// read by printing and time (the day-to-day movers, the portfolio over time); a game's rarities are
// counted in rarity order; a set's printings of one game are counted. Each wider index serves every
// lookup of the one it starts with, so the index of the printing alone and that of the game alone go.
Status step_collector_indexes(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(
      conn.exec("CREATE INDEX IF NOT EXISTS idx_price_history_card_time "
                "ON price_history(scryfall_id, captured_at, usd, usd_foil, eur, tix);"
                "DROP INDEX IF EXISTS idx_price_history_card;"
                "CREATE INDEX IF NOT EXISTS idx_printings_game_rarity ON card_printings(game, rarity);"
                "DROP INDEX IF EXISTS idx_printings_game;"
                "CREATE INDEX IF NOT EXISTS idx_printings_set_game ON card_printings(set_code, game);"));
  return tx.commit();
}

// The marketplace's lookups: a user's cart line of a listing, a conversation's messages, an order's lines,
// a seller's listings, profile and store, and the storefront's active listings newest first.
Status step_marketplace_indexes(Connection& conn) {
  return conn.exec(R"sql(
CREATE INDEX IF NOT EXISTS idx_cart_items_user_listing ON cart_items(user_id, listing_id);
CREATE INDEX IF NOT EXISTS idx_messages_recipient ON messages(recipient_id, sender_id, read);
CREATE INDEX IF NOT EXISTS idx_messages_sender ON messages(sender_id, recipient_id);
CREATE INDEX IF NOT EXISTS idx_order_items_order ON order_items(order_id);
CREATE INDEX IF NOT EXISTS idx_orders_created ON orders(created_at);
CREATE INDEX IF NOT EXISTS idx_listings_seller ON marketplace_listings(seller_id);
CREATE INDEX IF NOT EXISTS idx_listings_status_created ON marketplace_listings(status, created_at);
CREATE INDEX IF NOT EXISTS idx_listings_created ON marketplace_listings(created_at);
CREATE INDEX IF NOT EXISTS idx_seller_profiles_user ON seller_profiles(user_id);
CREATE INDEX IF NOT EXISTS idx_stores_seller ON stores(seller_id);
)sql");
}

// The collection's valuations at a collector's size. The portfolio's value over time is read from its
// per-snapshot sums (the table, its triggers and its first fill come or go together); the valuations of
// the entries read every column they need from one index in printing order, so each printing's price
// is looked up in key order without reading the entries' rows.
Status step_collection_valuation(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec(portfolio_schema()));
  TCG_TRY(
      conn.exec("CREATE INDEX IF NOT EXISTS idx_collection_valued "
                "ON collection_items(scryfall_id, quantity, foil, condition, purchase_price)"));
  return tx.commit();
}

// ---- step 22: the collection's reads from its own side ----

// The collection's reads at a collector's size, from its own side: the catalogue's facts and effective
// prices of the owned printings and the two newest prices of every printing, kept by triggers whoever
// writes (each table, its triggers and its first fill come or go together); the cards' type lines and
// colours that the insights' groups read, from an index without the cards' long rows.
Status step_collection_reads(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec(collection_reads_schema()));
  return tx.commit();
}

// Writes of many entries fix the portfolio's sums once, at the end of their transaction.
Status step_portfolio_batch(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec(portfolio_batch_schema()));
  return tx.commit();
}

// A search of the listed cards by their short columns (name, mana value, colours, type, keywords, stats
// and the default printing's copies) counts and ranks its matches from one index holding those columns,
// in name order, without reading the cards' rows with their rules text and legalities. It serves every
// lookup of the listing's name index, which goes. A printing is found to be its card's default printing
// through an index of the default printings by printing (without it SQLite builds one for every
// statement that joins them that way).
Status step_card_search_index(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec("CREATE INDEX IF NOT EXISTS idx_default_printing_printing ON default_printing(scryfall_id);"));
  TCG_TRY(conn.exec(
      "CREATE INDEX IF NOT EXISTS idx_cards_listed_search ON cards(game, name, cmc, colors, color_identity, type_line, "
      "keywords, power, toughness, loyalty, default_rarity, default_set_code, default_released_at, "
      "default_name_folded, "
      "default_scryfall_id) WHERE default_scryfall_id IS NOT NULL;"
      "DROP INDEX IF EXISTS idx_cards_listed_name;"));
  return tx.commit();
}

// ---- step 25: the insights' groups kept with the owned printings ----

// The insights group every owned copy by its card's colour and type: reckoning both for each entry at
// every call was most of their time at a collector's size. The owned printings keep them, kept by
// triggers whoever writes (each fill of an owned row, every write of the cards' type lines and
// colours); the columns, triggers and first fill come or go together. The index of the cards' labels
// the insights read before has no reader left.
Status step_owned_labels(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  std::string sql;
  for (const char* column : {"color_label", "type_label"}) {
    TCG_ASSIGN(bool there, column_exists(conn, "owned_printings", column));
    if (!there) sql += "ALTER TABLE owned_printings ADD COLUMN " + std::string(column) + " TEXT;\n";
  }
  TCG_TRY(conn.exec(sql + owned_labels_schema()));
  return tx.commit();
}

// ---- step 26: the cards' names folded, with their trigram index ----

// The cards' names for the searches that look for a part of a name: the trigram index card_names over
// each card's default printing's folded name (the per-card name search) and the card's own name folded
// both ways (scan matching), so neither folds every name of the game per query. The folds are NULL
// until folded (a rename sets them back to NULL); the searches fold such cards themselves and find
// them through the partial indexes. The triggers keep the index whoever writes (no SQL function of
// ours in them); the folds are filled here and by the rebuild after every catalogue import.
// With them, two kinds of search that sorted or scanned every match: a printing's folded name has an
// index with its card id (a search of printings by a name term the trigrams cannot answer passes over
// it, not over every printing's row), and the cards' ascending price sort in dollars has its listing
// index (every index on the sort prices is kept again by each price refresh, so the other currencies,
// rarely chosen, sort their matches instead).
constexpr const char* kCardNameIndex = R"sql(
CREATE INDEX IF NOT EXISTS idx_printings_name_folded ON card_printings(name_folded, oracle_id);
CREATE INDEX IF NOT EXISTS idx_cards_listed_usd_asc
  ON cards(game, COALESCE(sort_usd, 1e9), name) WHERE default_scryfall_id IS NOT NULL;
CREATE VIRTUAL TABLE IF NOT EXISTS card_names USING fts5(
  default_name_folded, name_folded, name_ocr_folded, content='cards', content_rowid='rowid', columnsize=0,
  tokenize='trigram case_sensitive 1');
CREATE INDEX IF NOT EXISTS idx_cards_unfolded ON cards(game) WHERE name_folded IS NULL OR name_ocr_folded IS NULL;
CREATE INDEX IF NOT EXISTS idx_cards_listed_unfolded ON cards(game)
  WHERE default_name_folded IS NULL AND default_scryfall_id IS NOT NULL;
INSERT INTO card_names (card_names) VALUES ('rebuild');
{NAME TRIGGERS})sql";

// One transaction. The names are folded before the index is built and its triggers made, so the
// index is built once from the rows (a repeated step drops the triggers first).
Status step_card_name_index(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(add_missing_columns(conn, {{"cards", "name_folded", "TEXT"}, {"cards", "name_ocr_folded", "TEXT"}}));
  TCG_TRY(
      conn.exec("DROP TRIGGER IF EXISTS trg_cards_names_ins; DROP TRIGGER IF EXISTS trg_cards_names_del; "
                "DROP TRIGGER IF EXISTS trg_cards_names_upd; DROP TRIGGER IF EXISTS trg_cards_renamed;"));
  TCG_TRY(fold_missing_card_names(conn));
  TCG_TRY(conn.exec(replace_all(kCardNameIndex, "{NAME TRIGGERS}", card_names_triggers())));
  return tx.commit();
}

// ---- step 27: what the searches count and test per card, kept on the card ----

// Three searches passed over every card's row or every printing: a format term read the legalities text
// of every card, a listing of printings counted each matching card's printings in the index of
// printings by card, and a listing of printings by a name term the trigrams cannot answer tested every
// printing's folded name. The card keeps what they need: legal_formats, the members of its legalities
// that a format term can match (legal_format_pieces), printing_count, the number of its printings, and
// printings_name_folded, the folded name all of its printings share (NULL when they differ or it has
// none). The first two sit in the index of the listed cards' short columns, which the searches pass
// over; the shared name has an index with the game, so that search tests each card once and reads the
// printings of the cards whose shared name matches or who have none (not the name: the import writes
// every card's name once per printing, and each such write would rewrite the index). legal_formats is NULL until filled,
// the printings' two while printing_count is NULL (the rebuild after every catalogue import fills them,
// fill_missing_card_facts); the triggers set them back to NULL when their source changes, whoever writes
// (no SQL function of ours in them), and the searches read the sources themselves for such a card. A
// card without printings is never listed, so the cards that are not listed have an index of their own
// for the printings' count. The index of the printings' folded names, which that last search passed
// over, has no reader left.
constexpr const char* kCardFacts = R"sql(
DROP INDEX IF EXISTS idx_cards_listed_search;
CREATE INDEX idx_cards_listed_search ON cards(game, name, cmc, colors, color_identity, type_line, keywords, power,
  toughness, loyalty, default_rarity, default_set_code, default_released_at, default_name_folded, default_scryfall_id,
  legal_formats, printing_count) WHERE default_scryfall_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_cards_unlisted ON cards(game) WHERE default_scryfall_id IS NULL;
CREATE INDEX IF NOT EXISTS idx_cards_printings_name ON cards(game, printings_name_folded, oracle_id);
DROP INDEX IF EXISTS idx_printings_name_folded;
CREATE INDEX IF NOT EXISTS idx_cards_facts_pending ON cards(game)
  WHERE name_folded IS NULL OR name_ocr_folded IS NULL OR printing_count IS NULL
     OR (legal_formats IS NULL AND legalities IS NOT NULL);
)sql";

// One transaction. The columns are filled before the triggers are made (a repeated step drops them
// first); the index of the short columns is built once, from the filled rows.
Status step_card_facts(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(add_missing_columns(conn, {{"cards", "legal_formats", "TEXT"},
                                     {"cards", "printing_count", "INTEGER"},
                                     {"cards", "printings_name_folded", "TEXT"}}));
  TCG_TRY(conn.exec(card_facts_triggers_dropped() + "DROP INDEX IF EXISTS idx_cards_listed_search;"));
  TCG_TRY(fill_missing_card_facts(conn));
  TCG_TRY(conn.exec(kCardFacts));
  TCG_TRY(conn.exec(card_facts_triggers()));
  return tx.commit();
}

// ---- step 28: the price history's row count ----

Status step_row_counts(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec(row_counts_schema()));
  return tx.commit();
}

// ---- step 29: the collection listing's stamp ----

Status step_listing_stamp(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec(listing_stamp_schema()));
  return tx.commit();
}

using Step = Status (*)(Connection&);

// Step N is kSteps[N - 1]; it runs when the stored version is below N.
constexpr Step kSteps[] = {
    step_base_script,                // 1
    step_deck_versions,              // 2
    step_wishlist_target_price,      // 3
    step_collection_for_trade,       // 4
    step_games,                      // 5
    step_card_faces_and_rulings,     // 6
    step_default_printing,           // 7
    step_games_of_catalogue,         // 8
    step_deck_card_custom_category,  // 9
    step_deck_card_tags,             // 10
    step_deck_cover_image,           // 11
    step_sealed,                     // 12
    step_price_fallback,             // 13
    add_sync_columns,                // 14
    step_sync_applied,               // 15
    step_search_indexes,             // 16
    step_collection_quantity_index,  // 17
    step_collector_indexes,          // 18
    step_card_folded_name,           // 19
    step_marketplace_indexes,        // 20
    step_collection_valuation,       // 21
    step_collection_reads,           // 22
    step_portfolio_batch,            // 23
    step_card_search_index,          // 24
    step_owned_labels,               // 25
    step_card_name_index,            // 26
    step_card_facts,                 // 27
    step_row_counts,                 // 28
    step_listing_stamp,              // 29
};
static_assert(std::size(kSteps) == kSchemaVersion);

}  // namespace

namespace {

struct SchemaObject {
  std::string type;
  std::string table;
  std::string sql;  // empty for an object without SQL text
};

Result<std::map<std::string, SchemaObject>> schema_objects(Connection& conn) {
  TCG_ASSIGN(Statement st, conn.prepare("SELECT type, name, tbl_name, sql FROM main.sqlite_master "
                                        "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
  std::map<std::string, SchemaObject> out;
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    out[row.get_opt_text(1).value_or("")] = SchemaObject{
        row.get_opt_text(0).value_or(""), row.get_opt_text(2).value_or(""), row.get_opt_text(3).value_or("")};
    return ok();
  }));
  return out;
}

}  // namespace

Result<std::optional<std::string>> schema_difference(Connection& conn, int64_t version) {
  if (version < 1 || version > kSchemaVersion)
    return std::optional<std::string>("schema version " + std::to_string(version));
  TCG_ASSIGN(Connection fresh, Connection::open(":memory:"));
  TCG_TRY(register_sql_functions(fresh));
  TCG_TRY(run_migrations_to(fresh, version));
  TCG_ASSIGN(auto expected, schema_objects(fresh));
  TCG_ASSIGN(auto found, schema_objects(conn));
  using Found = std::optional<std::string>;
  for (const auto& [name, object] : found) {
    auto it = expected.find(name);
    if (it == expected.end()) return Found("unknown " + object.type + " `" + name + "`");
    if (it->second.type != object.type)
      return Found("`" + name + "` is a " + object.type + ", not a " + it->second.type);
    if (it->second.table != object.table || it->second.sql != object.sql)
      return Found(object.type + " `" + name + "` differs");
  }
  for (const auto& [name, object] : expected)
    if (!found.count(name)) return Found(object.type + " `" + name + "` is missing");
  return Found();
}

Result<bool> column_exists(Connection& conn, std::string_view table, std::string_view column) {
  TCG_ASSIGN(Statement st, conn.prepare("PRAGMA table_info(" + std::string(table) + ")"));
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return false;
    if (st.get_text_view(1) == column) return true;
  }
}

Status run_migrations_to(Connection& conn, int64_t target) {
  if (target < 1 || target > kSchemaVersion) return AppError::database("no schema version " + std::to_string(target));
  TCG_TRY(conn.exec("PRAGMA foreign_keys = ON;"));
  TCG_ASSIGN(int64_t stored, query_int(conn, "PRAGMA user_version"));
  for (int64_t step = stored < 0 ? 1 : stored + 1; step <= target; ++step) TCG_TRY(kSteps[step - 1](conn));
  // A database already at the version is not written to: a start on it writes nothing.
  return stored == target ? ok() : conn.set_user_version(target);
}

Status run_migrations(Connection& conn) { return run_migrations_to(conn, kSchemaVersion); }

}  // namespace tcg::db
