// Imports a generated Scryfall "default_cards"-style bulk file with the real import code and prints:
// wall time, cards/s and peak memory of the import; two floors measured in the same run (simdjson
// parsing the same file alone; the same number of prepared rows inserted in one transaction); the
// import time as a ratio to the sum of the floors; and the import's peak memory for a file twice as
// large, which should stay about the same.
//   import [size_factor]     (1.0 = 116,700 card objects, about 500 MB)
#include <simdjson.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "db/connection.hpp"
#include "import/sources/scryfall.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident memory of the process in MiB (VmHWM); reset_peak() starts a new measurement.
double peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Generator {
  std::mt19937_64 rng{42};
  uint64_t next() { return rng(); }
  std::string uuid() {
    char buf[40];
    uint64_t a = next(), b = next();
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xffff),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return buf;
  }
  std::string price() {
    if (next() % 5 == 0) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "\"%.2f\"", static_cast<double>(next() % 50000) / 100.0);
    return buf;
  }
};

const char* kFormats[] = {"standard", "future",   "historic", "timeless",  "gladiator", "pioneer",  "explorer",
                          "modern",   "legacy",   "pauper",   "vintage",   "penny",     "commander", "oathbreaker",
                          "standardbrawl", "brawl", "alchemy", "paupercommander", "duel", "oldschool", "premodern"};
const char* kText =
    "When this creature enters the battlefield, target player draws two cards, then discards a card. "
    "{T}, Sacrifice an artifact: Add {C}{C}. Activate only as a sorcery. Flying, vigilance; ward {2}.";

std::string image_uris(const std::string& id) {
  std::string base = "https://cards.scryfall.io/";
  std::string tail = "/front/" + id.substr(0, 1) + "/" + id.substr(1, 1) + "/" + id + ".jpg?1562636055";
  return "{\"small\":\"" + base + "small" + tail + "\",\"normal\":\"" + base + "normal" + tail + "\",\"large\":\"" +
         base + "large" + tail + "\",\"png\":\"" + base + "png" + tail + "\",\"art_crop\":\"" + base + "art_crop" +
         tail + "\",\"border_crop\":\"" + base + "border_crop" + tail + "\"}";
}

std::string face(Generator& g, int n, const std::string& id) {
  return "{\"object\":\"card_face\",\"name\":\"Face " + std::to_string(n) +
         "\",\"mana_cost\":\"{2}{U}\",\"type_line\":\"Creature — Human Wizard\",\"oracle_text\":\"" + kText +
         "\",\"colors\":[\"U\"],\"power\":\"2\",\"toughness\":\"3\",\"artist\":\"Someone Else\",\"image_uris\":" +
         image_uris(id) + "}";
}

std::string card_object(Generator& g, uint64_t i, const std::vector<std::string>& oracles) {
  const std::string id = g.uuid();
  const std::string& oracle = oracles[g.next() % oracles.size()];
  const std::string set = "s" + std::to_string(g.next() % 800);
  const bool faces = g.next() % 10 == 0;
  std::string o;
  o.reserve(6000);
  o += "{\"object\":\"card\",\"id\":\"" + id + "\",\"oracle_id\":\"" + oracle +
       "\",\"multiverse_ids\":[" + std::to_string(g.next() % 600000) + "],\"mtgo_id\":" +
       std::to_string(g.next() % 100000) + ",\"tcgplayer_id\":" + std::to_string(g.next() % 500000) +
       ",\"cardmarket_id\":" + std::to_string(g.next() % 700000) + ",\"name\":\"Generated Card " +
       std::to_string(i) + "\",\"lang\":\"en\",\"released_at\":\"20" + std::to_string(10 + g.next() % 15) +
       "-0" + std::to_string(1 + g.next() % 9) + "-1" + std::to_string(g.next() % 10) +
       "\",\"uri\":\"https://api.scryfall.com/cards/" + id + "\",\"scryfall_uri\":\"https://scryfall.com/card/" +
       set + "/" + std::to_string(i) + "/generated-card?utm_source=api\",\"layout\":\"" +
       (faces ? "transform" : "normal") + "\",\"highres_image\":true,\"image_status\":\"highres_scan\",";
  if (!faces) {
    o += "\"image_uris\":" + image_uris(id) + ",\"mana_cost\":\"{1}{W}{U}\",\"type_line\":\"Legendary Creature — Sphinx\",";
    o += "\"oracle_text\":\"" + std::string(kText) + "\",\"power\":\"4\",\"toughness\":\"5\",";
  }
  o += "\"cmc\":3.0,\"colors\":[\"W\",\"U\"],\"color_identity\":[\"W\",\"U\"],\"keywords\":[\"Flying\",\"Ward\"],";
  if (faces) o += "\"card_faces\":[" + face(g, 1, id) + "," + face(g, 2, id) + "],";
  if (g.next() % 7 == 0) {
    o += "\"all_parts\":[{\"object\":\"related_card\",\"id\":\"" + g.uuid() +
         "\",\"component\":\"combo_piece\",\"name\":\"Generated Card\",\"type_line\":\"Creature\",\"uri\":"
         "\"https://api.scryfall.com/cards/x\"},{\"object\":\"related_card\",\"id\":\"" +
         g.uuid() + "\",\"component\":\"token\",\"name\":\"Spirit\",\"type_line\":\"Token Creature — Spirit\","
         "\"uri\":\"https://api.scryfall.com/cards/y\"}],";
  }
  o += "\"legalities\":{";
  for (size_t k = 0; k < std::size(kFormats); ++k) {
    o += std::string(k ? "," : "") + "\"" + kFormats[k] + "\":\"" + (g.next() % 3 ? "legal" : "not_legal") + "\"";
  }
  o += "},\"games\":[\"paper\",\"mtgo\"],\"reserved\":false,\"foil\":true,\"nonfoil\":true,"
       "\"finishes\":[\"nonfoil\",\"foil\"],\"oversized\":false,\"promo\":false,\"reprint\":true,\"variation\":false,"
       "\"set_id\":\"" + g.uuid() + "\",\"set\":\"" + set + "\",\"set_name\":\"Generated Set " + set +
       "\",\"set_type\":\"expansion\",\"set_uri\":\"https://api.scryfall.com/sets/x\",\"set_search_uri\":"
       "\"https://api.scryfall.com/cards/search?order=set&q=e%3A" + set + "&unique=prints\",\"scryfall_set_uri\":"
       "\"https://scryfall.com/sets/" + set + "?utm_source=api\",\"rulings_uri\":\"https://api.scryfall.com/cards/" +
       id + "/rulings\",\"prints_search_uri\":\"https://api.scryfall.com/cards/search?order=released&q=oracleid%3A" +
       oracle + "&unique=prints\",\"collector_number\":\"" + std::to_string(i % 400) +
       "\",\"digital\":false,\"rarity\":\"rare\",\"flavor_text\":\"\\\"Braces { and } in a quote.\\\"\","
       "\"card_back_id\":\"0aeebaf5-8c7d-4636-9e82-8c27447861f7\",\"artist\":\"Generated Artist\",\"artist_ids\":[\"" +
       g.uuid() + "\"],\"illustration_id\":\"" + g.uuid() +
       "\",\"border_color\":\"black\",\"frame\":\"2015\",\"full_art\":false,\"textless\":false,\"booster\":true,"
       "\"story_spotlight\":false,\"edhrec_rank\":" + std::to_string(g.next() % 20000) +
       ",\"penny_rank\":" + std::to_string(g.next() % 9000) + ",\"prices\":{\"usd\":" + g.price() +
       ",\"usd_foil\":" + g.price() + ",\"usd_etched\":null,\"eur\":" + g.price() + ",\"eur_foil\":" + g.price() +
       ",\"tix\":" + g.price() + "},\"related_uris\":{\"gatherer\":\"https://gatherer.wizards.com/Pages/Card/"
       "Details.aspx?multiverseid=1\",\"tcgplayer_infinite_articles\":\"https://tcgplayer.pxf.io/c/4931599/1830156/"
       "21018?subId1=api&trafcat=infinite&u=https%3A%2F%2Finfinite.tcgplayer.com%2Fsearch\",\"edhrec\":"
       "\"https://edhrec.com/route/?cc=Generated+Card\"},\"purchase_uris\":{\"tcgplayer\":\"https://tcgplayer.pxf.io/"
       "c/4931599/1830156/21018?subId1=api&u=https%3A%2F%2Fwww.tcgplayer.com%2Fproduct%2F1\",\"cardmarket\":"
       "\"https://www.cardmarket.com/en/Magic/Products/Search?referrer=scryfall&searchString=Generated+Card\","
       "\"cardhoarder\":\"https://www.cardhoarder.com/cards/1?affiliate_id=scryfall&ref=card-profile\"}}";
  return o;
}

uint64_t write_bulk_file(const fs::path& path, uint64_t cards) {
  Generator g;
  std::vector<std::string> oracles;
  for (uint64_t i = 0; i < cards / 3 + 1; ++i) oracles.push_back(g.uuid());
  std::ofstream out(path, std::ios::binary);
  out << "[\n";
  for (uint64_t i = 0; i < cards; ++i) {
    out << card_object(g, i, oracles) << (i + 1 < cards ? ",\n" : "\n");
  }
  out << "]\n";
  out.close();
  return fs::file_size(path);
}

tcg::db::Connection fresh_database(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto conn = tcg::db::init_database(dir / "tallowmere.db");
  if (!conn.ok()) {
    std::fprintf(stderr, "database: %s\n", conn.error().display().c_str());
    std::exit(1);
  }
  return std::move(conn).value();
}

struct ImportRun {
  double seconds;
  double peak;
  uint64_t printings;
};

ImportRun run_import(const fs::path& file, const fs::path& db_dir) {
  auto conn = fresh_database(db_dir);
  reset_peak();
  auto start = Clock::now();
  auto summary = tcg::import_scryfall_bulk(conn, file, {}, "2025-01-01T00:00:00+00:00");
  double secs = seconds_since(start);
  if (!summary.ok()) {
    std::fprintf(stderr, "import failed: %s\n", summary.error().display().c_str());
    std::exit(1);
  }
  return {secs, peak_mib(), summary->printings_upserted};
}

// The database floor: the same number of rows through the same kind of prepared statements.
double insert_floor(const fs::path& db_dir, uint64_t rows) {
  auto conn = fresh_database(db_dir);
  auto start = Clock::now();
  auto tx = tcg::db::Transaction::begin(conn, tcg::db::Transaction::Mode::Immediate);
  auto cards = conn.prepare(
      "INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords, "
      "legalities, layout, reserved, edhrec_rank, power, toughness, loyalty, all_parts, updated_at) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18) "
      "ON CONFLICT(oracle_id) DO UPDATE SET name = excluded.name");
  auto printings = conn.prepare(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, lang, "
      "image_small, image_normal, image_art_crop, released_at, finishes, promo, updated_at) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
  auto sets = conn.prepare("INSERT INTO sets (code, name, released_at) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(code) DO UPDATE SET name = excluded.name");
  auto prices = conn.prepare("INSERT INTO prices (scryfall_id, usd, usd_foil, usd_etched, eur, eur_foil, tix, "
                             "captured_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  auto history = conn.prepare("INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at, source) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'scryfall')");
  if (!tx.ok() || !cards.ok() || !printings.ok() || !sets.ok() || !prices.ok() || !history.ok()) {
    std::fprintf(stderr, "insert floor: prepare failed\n");
    std::exit(1);
  }
  Generator g;
  const std::string legal =
      R"({"alchemy":"not_legal","brawl":"legal","commander":"legal","duel":"legal","explorer":"legal","future":"legal","gladiator":"legal","historic":"legal","legacy":"legal","modern":"legal","oathbreaker":"legal","oldschool":"not_legal","pauper":"not_legal","paupercommander":"not_legal","penny":"legal","pioneer":"legal","premodern":"not_legal","standard":"legal","standardbrawl":"legal","timeless":"legal","vintage":"legal"})";
  const std::string image = "https://cards.scryfall.io/normal/front/a/b/" + g.uuid() + ".jpg?1562636055";
  const std::string when = "2025-01-01T00:00:00+00:00";
  for (uint64_t i = 0; i < rows; ++i) {
    const std::string id = g.uuid(), oracle = "o" + std::to_string(i / 3), set = "s" + std::to_string(i % 800);
    cards->reset();
    cards->bind_all(oracle, "Generated Card", "{1}{W}{U}", 3.0, "Legendary Creature — Sphinx", kText, R"(["W","U"])",
                    R"(["W","U"])", R"(["Flying","Ward"])", legal, "normal", 0, int64_t(i), "4", "5",
                    tcg::db::Null{}, tcg::db::Null{}, when);
    printings->reset();
    printings->bind_all(id, oracle, "Generated Card", set, "Generated Set", "12", "rare", "en", image, image, image,
                        "2020-01-01", R"(["nonfoil","foil"])", 0, when);
    sets->reset();
    sets->bind_all(set, "Generated Set", "2020-01-01");
    prices->reset();
    prices->bind_all(id, 1.5, 2.5, tcg::db::Null{}, 1.25, 2.25, 0.03, when);
    history->reset();
    history->bind_all(id, 1.5, 2.5, 1.25, 0.03, when);
    if (!cards->run().ok() || !printings->run().ok() || !sets->run().ok() || !prices->run().ok() ||
        !history->run().ok()) {
      std::fprintf(stderr, "insert floor: insert failed\n");
      std::exit(1);
    }
  }
  if (!tx->commit().ok()) std::exit(1);
  return seconds_since(start);
}

// The parse floor: simdjson reading and parsing the whole file at once, touching every card object.
double parse_floor(const fs::path& file, uint64_t& objects) {
  auto start = Clock::now();
  simdjson::padded_string json;
  if (simdjson::padded_string::load(file.string()).get(json)) std::exit(1);
  simdjson::dom::parser parser;
  simdjson::dom::array cards;
  if (parser.parse(json).get_array().get(cards)) std::exit(1);
  objects = 0;
  for (simdjson::dom::element card : cards) objects += card.is_object();
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const double factor = argc > 1 ? std::strtod(argv[1], nullptr) : 1.0;
  const auto cards = static_cast<uint64_t>(116700 * factor);
  const fs::path dir = fs::temp_directory_path() / ("tallowmere-bench-import-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "default_cards.json";

  auto gen_start = Clock::now();
  const uint64_t bytes = write_bulk_file(file, cards);
  std::printf("generated %llu card objects, %.1f MB, in %.1f s\n", static_cast<unsigned long long>(cards),
              bytes / 1e6, seconds_since(gen_start));

  const ImportRun run = run_import(file, dir / "db");
  std::printf("import:        %8.2f s   %9.0f cards/s   %7.1f MB/s   peak %7.1f MiB   (%llu printings)\n",
              run.seconds, run.printings / run.seconds, bytes / 1e6 / run.seconds, run.peak,
              static_cast<unsigned long long>(run.printings));

  uint64_t parsed = 0;
  const double parse = parse_floor(file, parsed);
  std::printf("floor parse:   %8.2f s   (simdjson, load and parse of the whole file, %llu objects)\n", parse,
              static_cast<unsigned long long>(parsed));
  const double insert = insert_floor(dir / "db_floor", run.printings);
  std::printf("floor insert:  %8.2f s   (%llu rows in each of the five tables, one transaction)\n", insert,
              static_cast<unsigned long long>(run.printings));
  std::printf("import / (parse + insert) = %.2f\n", run.seconds / (parse + insert));

  fs::remove(file);
  const fs::path twice = dir / "default_cards_x2.json";
  const uint64_t twice_bytes = write_bulk_file(twice, cards * 2);
  const ImportRun run2 = run_import(twice, dir / "db2");
  std::printf("peak memory:   %7.1f MiB for %.1f MB, %7.1f MiB for %.1f MB\n", run.peak, bytes / 1e6, run2.peak,
              twice_bytes / 1e6);
  fs::remove_all(dir);
  return 0;
}
