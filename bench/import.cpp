// Imports a generated Scryfall "default_cards"-style bulk file with the real import code, on a
// connection set up as the import job sets up its own, and prints:
// - the import, each run into a new database: wall time, cards/s, MB/s and peak memory (with the
//   fallback-price rebuild the job runs after it on the same connection); median and spread of the runs;
// - a re-import of the same file into the populated database (what the daily automatic sync does),
//   with its fallback rebuild;
// - two floors: parsing the file the way the import does (its framing, simdjson per object, no
//   database), and writing the import's rows table by table (read back from the imported database,
//   each table's rows in one transaction through a plain insert of its stored columns, the cards first, the
//   secondary indexes dropped before and built after, then the default-printing rebuild, which fills
//   the name index) with nothing parsed, as many runs; and the import's median as a ratio to their sum;
// - the import's peak memory for a file twice as large, which should stay about the same.
//   import [size_factor] [--runs N] [--cache-mib N] [--keep]   (1.0 = 116,700 card objects, about 500 MB;
//   at least 5 runs)
// --cache-mib replaces the page cache of the import's connection (for a comparison with other sizes);
// with --keep the imported database stays in the temporary folder (its path is printed).
#include <malloc.h>
#include <simdjson.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/derived_tables.hpp"
#include "import/sources/scryfall.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int g_cache_mib = tcg::db::kImportCacheMiB;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}
void must(const tcg::Status& s, const char* what) {
  if (!s.ok()) fail(std::string(what) + ": " + s.error().display());
}
template <class T>
T must(tcg::Result<T> r, const char* what) {
  if (!r.ok()) fail(std::string(what) + ": " + r.error().display());
  return std::move(r).value();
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
// Memory freed by earlier measurements goes back to the system first, so it does not count again.
void reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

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

const char* kFormats[] = {"standard",  "future",      "historic",      "timeless", "gladiator", "pioneer",
                          "explorer",  "modern",      "legacy",        "pauper",   "vintage",   "penny",
                          "commander", "oathbreaker", "standardbrawl", "brawl",    "alchemy",   "paupercommander",
                          "duel",      "oldschool",   "premodern"};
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
  o += "{\"object\":\"card\",\"id\":\"" + id + "\",\"oracle_id\":\"" + oracle + "\",\"multiverse_ids\":[" +
       std::to_string(g.next() % 600000) + "],\"mtgo_id\":" + std::to_string(g.next() % 100000) +
       ",\"tcgplayer_id\":" + std::to_string(g.next() % 500000) +
       ",\"cardmarket_id\":" + std::to_string(g.next() % 700000) + ",\"name\":\"Generated Card " + std::to_string(i) +
       "\",\"lang\":\"en\",\"released_at\":\"20" + std::to_string(10 + g.next() % 15) + "-0" +
       std::to_string(1 + g.next() % 9) + "-1" + std::to_string(g.next() % 10) +
       "\",\"uri\":\"https://api.scryfall.com/cards/" + id + "\",\"scryfall_uri\":\"https://scryfall.com/card/" + set +
       "/" + std::to_string(i) + "/generated-card?utm_source=api\",\"layout\":\"" + (faces ? "transform" : "normal") +
       "\",\"highres_image\":true,\"image_status\":\"highres_scan\",";
  if (!faces) {
    o += "\"image_uris\":" + image_uris(id) +
         ",\"mana_cost\":\"{1}{W}{U}\",\"type_line\":\"Legendary Creature — Sphinx\",";
    o += "\"oracle_text\":\"" + std::string(kText) + "\",\"power\":\"4\",\"toughness\":\"5\",";
  }
  o += "\"cmc\":3.0,\"colors\":[\"W\",\"U\"],\"color_identity\":[\"W\",\"U\"],\"keywords\":[\"Flying\",\"Ward\"],";
  if (faces) o += "\"card_faces\":[" + face(g, 1, id) + "," + face(g, 2, id) + "],";
  if (g.next() % 7 == 0) {
    o += "\"all_parts\":[{\"object\":\"related_card\",\"id\":\"" + g.uuid() +
         "\",\"component\":\"combo_piece\",\"name\":\"Generated Card\",\"type_line\":\"Creature\",\"uri\":"
         "\"https://api.scryfall.com/cards/x\"},{\"object\":\"related_card\",\"id\":\"" +
         g.uuid() +
         "\",\"component\":\"token\",\"name\":\"Spirit\",\"type_line\":\"Token Creature — Spirit\","
         "\"uri\":\"https://api.scryfall.com/cards/y\"}],";
  }
  o += "\"legalities\":{";
  for (size_t k = 0; k < std::size(kFormats); ++k) {
    o += std::string(k ? "," : "") + "\"" + kFormats[k] + "\":\"" + (g.next() % 3 ? "legal" : "not_legal") + "\"";
  }
  o += "},\"games\":[\"paper\",\"mtgo\"],\"reserved\":false,\"foil\":true,\"nonfoil\":true,"
       "\"finishes\":[\"nonfoil\",\"foil\"],\"oversized\":false,\"promo\":false,\"reprint\":true,\"variation\":false,"
       "\"set_id\":\"" +
       g.uuid() + "\",\"set\":\"" + set + "\",\"set_name\":\"Generated Set " + set +
       "\",\"set_type\":\"expansion\",\"set_uri\":\"https://api.scryfall.com/sets/x\",\"set_search_uri\":"
       "\"https://api.scryfall.com/cards/search?order=set&q=e%3A" +
       set +
       "&unique=prints\",\"scryfall_set_uri\":"
       "\"https://scryfall.com/sets/" +
       set + "?utm_source=api\",\"rulings_uri\":\"https://api.scryfall.com/cards/" + id +
       "/rulings\",\"prints_search_uri\":\"https://api.scryfall.com/cards/search?order=released&q=oracleid%3A" +
       oracle + "&unique=prints\",\"collector_number\":\"" + std::to_string(i % 400) +
       "\",\"digital\":false,\"rarity\":\"rare\",\"flavor_text\":\"\\\"Braces { and } in a quote.\\\"\","
       "\"card_back_id\":\"0aeebaf5-8c7d-4636-9e82-8c27447861f7\",\"artist\":\"Generated Artist\",\"artist_ids\":[\"" +
       g.uuid() + "\"],\"illustration_id\":\"" + g.uuid() +
       "\",\"border_color\":\"black\",\"frame\":\"2015\",\"full_art\":false,\"textless\":false,\"booster\":true,"
       "\"story_spotlight\":false,\"edhrec_rank\":" +
       std::to_string(g.next() % 20000) + ",\"penny_rank\":" + std::to_string(g.next() % 9000) +
       ",\"prices\":{\"usd\":" + g.price() + ",\"usd_foil\":" + g.price() +
       ",\"usd_etched\":null,\"eur\":" + g.price() + ",\"eur_foil\":" + g.price() + ",\"tix\":" + g.price() +
       "},\"related_uris\":{\"gatherer\":\"https://gatherer.wizards.com/Pages/Card/"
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

// A connection as the import job opens its own; --cache-mib replaces its page cache.
tcg::db::Connection import_connection(const fs::path& db) {
  auto conn = must(tcg::db::open_import_connection(db), "database");
  if (g_cache_mib != tcg::db::kImportCacheMiB)
    must(conn.exec("PRAGMA cache_size = -" + std::to_string(g_cache_mib * 1024)), "cache size");
  return conn;
}

// A new data folder with a migrated database; returns the database's path.
fs::path fresh_database(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  (void)must(tcg::db::init_database(dir / "tallowmere.db"), "database");
  return dir / "tallowmere.db";
}

struct ImportRun {
  double seconds;
  double peak;
  uint64_t printings;
  double fallback_seconds;
};

// The import as the job runs it: the bulk import on its own connection, then the fallback rebuild on
// the same connection. The peak covers both.
ImportRun run_import(const fs::path& file, const fs::path& db) {
  ImportRun run{};
  reset_peak();
  auto start = Clock::now();
  auto conn = import_connection(db);
  auto summary = must(tcg::import_scryfall_bulk(conn, file, {}, "2025-01-01T00:00:00+00:00"), "import");
  run.printings = summary.printings_upserted;
  run.seconds = seconds_since(start);
  start = Clock::now();
  (void)must(tcg::db::rebuild_oracle_price_fallback(conn), "fallback rebuild");
  run.fallback_seconds = seconds_since(start);
  run.peak = peak_mib();
  return run;
}

struct Spread {
  double median, min, max;
};
Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// The parse floor: the import's framing (64 KiB reads; an object is collected from the brace that
// opens it at depth 0 to the brace that closes it, braces inside strings ignored) and simdjson's DOM
// parse of each object, as the import parses them. Nothing else.
double parse_floor(const fs::path& file, uint64_t& objects) {
  auto start = Clock::now();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) fail("cannot open " + file.string());
  std::setvbuf(in.get(), nullptr, _IOFBF, 1 << 20);
  simdjson::dom::parser parser;
  std::vector<char> chunk(65536);
  std::string object;
  object.reserve(8192 + simdjson::SIMDJSON_PADDING);
  int32_t depth = 0;
  bool in_string = false, escaped = false, collecting = false;
  objects = 0;
  for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), in.get())) > 0;) {
    size_t segment = 0;
    for (size_t i = 0; i < n; ++i) {
      const char b = chunk[i];
      if (in_string) {
        if (escaped) escaped = false;
        else if (b == '\\') escaped = true;
        else if (b == '"') in_string = false;
        continue;
      }
      if (b == '"') {
        in_string = true;
      } else if (b == '{') {
        if (depth++ == 0) {
          object.clear();
          collecting = true;
          segment = i;
        }
      } else if (b == '}' && depth > 0 && --depth == 0 && collecting) {
        object.reserve(object.size() + i + 1 - segment + simdjson::SIMDJSON_PADDING);
        object.append(chunk.data() + segment, i + 1 - segment);
        collecting = false;
        simdjson::dom::element root;
        if (parser.parse(object.data(), object.size(), false).get(root) != simdjson::SUCCESS) fail("parse floor");
        objects += root.is_object();
      }
    }
    if (collecting) object.append(chunk.data() + segment, n - segment);
  }
  return seconds_since(start);
}

// The table floor: every row of the imported database written again into a new one, table by table
// (cards, sets, printings, prices, price history; each table's rows in the order the import stored
// them) through a plain insert of the stored values (not the derived columns), the secondary indexes of the five
// tables dropped before and built again after, then the default-printing rebuild (which folds the names
// and so fills the name index), in one transaction on a connection set up as the import's.
// The columns the import writes are every stored column but those the rebuilds derive (and the price
// history's own row id).
bool derived_column(const std::string& column) {
  return column == "name_folded" || column.rfind("default_", 0) == 0 || column.rfind("sort_", 0) == 0 || column == "id";
}

// The table floor's rows, read before its clock starts: each value a header (its type and length) and
// its bytes, one after another in blocks mapped for them alone. Kept in the C library's heap, the
// hundreds of megabytes of a catalogue's values would leave that heap grown and its free space
// scattered, and the imports after the floor, allocating from it, would peak higher than in a process
// of their own.
class RowStore {
 public:
  RowStore() = default;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;
  ~RowStore() {
    for (char* block : blocks_) munmap(block, kBlockBytes);
  }

  void add(sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    const auto bytes = static_cast<size_t>(type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_value_bytes(v) : 8);
    char* out = take(sizeof(Header) + bytes);
    const Header h{type, bytes};
    std::memcpy(out, &h, sizeof h);
    out += sizeof h;
    if (type == SQLITE_INTEGER) {
      const sqlite3_int64 i = sqlite3_value_int64(v);
      std::memcpy(out, &i, 8);
    } else if (type == SQLITE_FLOAT) {
      const double d = sqlite3_value_double(v);
      std::memcpy(out, &d, 8);
    } else if (type == SQLITE_TEXT) {
      std::memcpy(out, sqlite3_value_text(v), bytes);
    } else if (type == SQLITE_BLOB && bytes) {
      std::memcpy(out, sqlite3_value_blob(v), bytes);
    }
  }

  // Binds the values in the order they were added, `columns` to a row, and runs `st` for each row.
  void write_rows(sqlite3* db, sqlite3_stmt* st, int columns) const {
    int column = 0;
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const char* at = blocks_[b];
      const char* end = at + (b + 1 == blocks_.size() ? used_ : filled_[b]);
      while (at < end) {
        Header h;
        std::memcpy(&h, at, sizeof h);
        at += sizeof h;
        if (column == 0) sqlite3_reset(st);
        const int i = ++column;
        if (h.type == SQLITE_INTEGER) {
          sqlite3_int64 v;
          std::memcpy(&v, at, 8);
          sqlite3_bind_int64(st, i, v);
        } else if (h.type == SQLITE_FLOAT) {
          double v;
          std::memcpy(&v, at, 8);
          sqlite3_bind_double(st, i, v);
        } else if (h.type == SQLITE_TEXT) {
          sqlite3_bind_text64(st, i, at, h.bytes, SQLITE_STATIC, SQLITE_UTF8);
        } else if (h.type == SQLITE_BLOB) {
          sqlite3_bind_blob64(st, i, at, h.bytes, SQLITE_STATIC);
        } else {
          sqlite3_bind_null(st, i);
        }
        at += padded(h.type == SQLITE_NULL ? 8 : h.bytes);
        if (column == columns) {
          column = 0;
          if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("table floor: ") + sqlite3_errmsg(db));
        }
      }
    }
  }

 private:
  struct Header {
    int type;
    size_t bytes;
  };
  static constexpr size_t kBlockBytes = size_t{64} << 20;
  static size_t padded(size_t n) { return (n + 7) & ~size_t{7}; }

  char* take(size_t n) {
    n = padded(n);
    if (n > kBlockBytes) fail("table floor: a value over 64 MiB");
    if (blocks_.empty() || used_ + n > kBlockBytes) {
      void* block = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) fail("table floor: out of memory");
      if (!blocks_.empty()) filled_.push_back(used_);
      blocks_.push_back(static_cast<char*>(block));
      used_ = 0;
    }
    char* out = blocks_.back() + used_;
    used_ += n;
    return out;
  }

  std::vector<char*> blocks_;
  std::vector<size_t> filled_;  // the bytes used of each block but the last
  size_t used_ = 0;
};

double table_floor(const fs::path& imported, const fs::path& dir) {
  auto source = must(tcg::db::open_connection(imported), "imported database");
  auto conn = import_connection(fresh_database(dir));
  const char* const tables[] = {"cards", "sets", "card_printings", "prices", "price_history"};
  struct Rows {
    tcg::db::Statement write;
    int columns = 0;
    RowStore values;
  };
  // The rows are read before the clock starts, so the floor times the writes alone.
  std::vector<std::unique_ptr<Rows>> all;
  for (const char* table : tables) {
    std::string cols, params;
    auto info = must(source.prepare(std::string("SELECT name FROM pragma_table_info('") + table + "')"), "prepare");
    int n = 0;
    while (must(info.step(), "read")) {
      const std::string column = info.get_text(0);
      if (derived_column(column)) continue;
      cols += (cols.empty() ? "" : ", ") + column;
      params += (params.empty() ? "?" : ", ?") + std::to_string(++n);
    }
    auto r = std::make_unique<Rows>();
    r->write =
        must(conn.prepare(std::string("INSERT INTO ") + table + " (" + cols + ") VALUES (" + params + ")"), "prepare");
    r->columns = n;
    auto read = must(source.prepare("SELECT " + cols + " FROM " + table + " ORDER BY rowid"), "prepare");
    while (must(read.step(), "read")) {
      for (int i = 0; i < read.column_count(); ++i) r->values.add(sqlite3_column_value(read.raw(), i));
    }
    all.push_back(std::move(r));
  }
  std::vector<std::pair<std::string, std::string>> indexes;  // name, definition
  {
    auto st = must(
        conn.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND sql NOT LIKE "
                     "'CREATE UNIQUE%' AND tbl_name IN ('cards', 'sets', 'card_printings', 'prices', "
                     "'price_history')"),
        "prepare");
    while (must(st.step(), "read")) indexes.emplace_back(st.get_text(0), st.get_text(1));
  }

  auto start = Clock::now();
  auto tx = must(tcg::db::Transaction::begin(conn), "begin");
  for (const auto& [name, sql] : indexes) must(conn.exec("DROP INDEX " + name), "drop index");
  for (const auto& r : all) r->values.write_rows(conn.raw(), r->write.raw(), r->columns);
  for (const auto& [name, sql] : indexes) must(conn.exec(sql), "build index");
  must(tcg::db::rebuild_default_printing(conn), "default printings");
  must(tx.commit(), "commit");
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  double factor = 1.0;
  bool keep = false;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cache-mib" && i + 1 < argc) g_cache_mib = std::max(1, std::atoi(argv[++i]));
    else if (a == "--runs" && i + 1 < argc) runs = std::max(5, std::atoi(argv[++i]));
    else if (a == "--keep") keep = true;
    else factor = std::strtod(argv[i], nullptr);
  }
  const auto cards = static_cast<uint64_t>(116700 * factor);
  const fs::path dir = fs::temp_directory_path() / ("tallowmere-bench-import-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "default_cards.json";

  auto gen_start = Clock::now();
  const uint64_t bytes = write_bulk_file(file, cards);
  std::printf("generated %llu card objects, %.1f MB, in %.1f s; import page cache %d MiB\n",
              static_cast<unsigned long long>(cards), bytes / 1e6, seconds_since(gen_start), g_cache_mib);

  const fs::path db = dir / "db" / "tallowmere.db";
  std::vector<double> seconds, peaks, fallbacks, floors;
  ImportRun run{};
  for (int i = 0; i < runs; ++i) {
    fs::remove_all(dir / "db");
    run = run_import(file, fresh_database(dir / "db"));
    seconds.push_back(run.seconds);
    peaks.push_back(run.peak);
    fallbacks.push_back(run.fallback_seconds);
    fs::remove_all(dir / "db_floor");
    floors.push_back(table_floor(db, dir / "db_floor"));
  }
  const Spread time = spread_of(seconds), peak = spread_of(peaks), fallback = spread_of(fallbacks),
               floor = spread_of(floors);
  std::printf(
      "import:        median %6.2f s (%.2f to %.2f over %d runs)   %8.0f cards/s   %6.1f MB/s   peak median "
      "%6.1f MiB (%.1f to %.1f)   (%llu printings)\n",
      time.median, time.min, time.max, runs, run.printings / time.median, bytes / 1e6 / time.median, peak.median,
      peak.min, peak.max, static_cast<unsigned long long>(run.printings));
  std::printf("  then the fallback-price rebuild on its connection: median %.2f s (%.2f to %.2f)\n", fallback.median,
              fallback.min, fallback.max);
  const ImportRun again = run_import(file, db);
  std::printf("re-import:     %8.2f s   %9.0f cards/s   %7.1f MB/s   peak %7.1f MiB   (into the populated database)\n",
              again.seconds, again.printings / again.seconds, bytes / 1e6 / again.seconds, again.peak);
  std::printf("  then the fallback-price rebuild: %.2f s\n", again.fallback_seconds);

  uint64_t parsed = 0;
  const double parse = parse_floor(file, parsed);
  std::printf("floor parse:   %8.2f s   (the import's framing and simdjson per object, %llu objects, no database)\n",
              parse, static_cast<unsigned long long>(parsed));
  std::printf(
      "floor tables:  median %6.2f s (%.2f to %.2f)   (the import's rows table by table, indexes built after, "
      "then the default-printing rebuild)\n",
      floor.median, floor.min, floor.max);
  std::printf("import / (parse + tables) = %.2f   (goal: import <= 12 s at <= 64 MiB peak)\n",
              time.median / (parse + floor.median));

  fs::remove(file);
  if (keep) {
    const fs::path kept = fs::temp_directory_path() / ("tallowmere-bench-import-db-" + std::to_string(::getpid()));
    fs::rename(dir / "db", kept);
    std::printf("database kept: %s\n", (kept / "tallowmere.db").c_str());
  }
  fs::remove_all(dir / "db");
  fs::remove_all(dir / "db_floor");
  const fs::path twice = dir / "default_cards_x2.json";
  const uint64_t twice_bytes = write_bulk_file(twice, cards * 2);
  const ImportRun run2 = run_import(twice, fresh_database(dir / "db2"));
  std::printf("peak memory:   %7.1f MiB for %.1f MB, %7.1f MiB for %.1f MB (import %.2f s)\n", run.peak, bytes / 1e6,
              run2.peak, twice_bytes / 1e6, run2.seconds);
  fs::remove_all(dir);
  return 0;
}
