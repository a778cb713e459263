/*
 * Finds, downloads and imports Scryfall's bulk card file. resolve_bulk_dataset looks up the
 * address and size in the index, download_bulk_file streams the body to disk, and
 * import_scryfall_bulk reads that file back in chunks, cutting out one top-level JSON object at a
 * time. Each object goes to BulkImporter, which parses it and stages rows in a CatalogWriter; the
 * staged rows are flushed and committed after the last object. The file is never held whole in
 * memory, and the import runs in a single transaction.
 */
#include "import/sources/scryfall.hpp"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "core/user_agents.hpp"
#include "import/catalog_writer.hpp"
#include "import/stored_json.hpp"

namespace tcg {
namespace {

namespace dom = simdjson::dom;
using std::chrono::seconds;

// Sets no total limit itself; the index lookup adds one of 30 seconds, the bulk download does not.
http::Request scryfall_request(std::string url) {
  http::Request r;
  r.url = std::move(url);
  r.user_agent = std::string(user_agent::kScryfall);
  r.connect_timeout = seconds(30);
  r.read_timeout = seconds(30);
  return r;
}

// ---- member reads: a missing member or one of another type counts as absent ----

std::optional<dom::element> member(std::optional<dom::object> o, std::string_view key) {
  // An absent object passes through as absent, so lookups can be chained, as in text(face, key)
  // for a card without faces.
  if (!o) return std::nullopt;
  dom::element e;
  if (o->at_key(key).get(e) != simdjson::SUCCESS) return std::nullopt;
  return e;
}

std::optional<dom::object> as_object(std::optional<dom::element> e) {
  dom::object o;
  if (!e || e->get(o) != simdjson::SUCCESS) return std::nullopt;
  return o;
}

// The view points into the parser's own buffers and is good only until the next parse.
std::optional<std::string_view> text(std::optional<dom::object> o, std::string_view key) {
  auto e = member(o, key);
  std::string_view s;
  if (!e || e->get(s) != simdjson::SUCCESS) return std::nullopt;
  return s;
}

// The object's own text member, else the first face's.
std::optional<std::string_view> text_or_face(dom::object o, std::optional<dom::object> face, std::string_view key) {
  if (auto v = text(o, key)) return v;
  return text(face, key);
}

// The shared scratch buffer is cleared first and its text copied out, so one buffer serves several
// members in turn. An empty array still counts as present, unlike a missing member or one of
// another type.
std::optional<std::string> compact_if_array(dom::object o, std::string_view key, std::string& scratch) {
  auto e = member(o, key);
  if (!e || !e->is_array()) return std::nullopt;
  scratch.clear();
  append_stored_json(*e, scratch);
  return scratch;
}

bool is_true(dom::object o, std::string_view key) {
  auto e = member(o, key);
  bool b = false;
  return e && e->get(b) == simdjson::SUCCESS && b;
}

double number_or_zero(dom::object o, std::string_view key) {
  auto e = member(o, key);
  if (!e) return 0;
  switch (e->type()) {
    case dom::element_type::INT64: return static_cast<double>(int64_t(*e));
    case dom::element_type::UINT64: return static_cast<double>(uint64_t(*e));
    case dom::element_type::DOUBLE: return double(*e);
    default: return 0;
  }
}

std::optional<int64_t> int64_member(dom::object o, std::string_view key) {
  auto e = member(o, key);
  if (!e || e->type() != dom::element_type::INT64) return std::nullopt;
  return int64_t(*e);
}

std::optional<double> price(std::optional<dom::object> prices, std::string_view key) {
  auto s = text(prices, key);
  // Prices are read from text members, such as "1.25"; a null or a bare number counts as no price.
  if (!s) return std::nullopt;
  return parse_decimal(*s);
}

// ---- the import ----

// Magic's rows keep the game column's default; a set code another game owns keeps that game's row.
const GameCatalog kMagic = {
    .game = "mtg",
    .price_source = "scryfall",
    .game_column = false,
    .cards = {.bound = {"oracle_id", "name", "mana_cost", "cmc", "type_line", "oracle_text", "colors", "color_identity",
                        "keywords", "legalities", "layout", "reserved", "edhrec_rank", "power", "toughness", "loyalty",
                        "all_parts", "updated_at"},
              .repeats = true},
    .printings = {.bound = {"scryfall_id", "oracle_id", "name", "set_code", "set_name", "collector_number", "rarity",
                            "lang", "image_small", "image_normal", "image_art_crop", "released_at", "finishes", "promo",
                            "updated_at", "name_folded"},
                  .insert_only = {"name_folded"}},
    // set_type is bound as NULL so that an update clears it; card_count and icon_svg_uri are kept.
    .sets = {.bound = {"code", "name", "set_type", "released_at"}, .repeats = true},
    .prices = {.bound = {"scryfall_id", "usd", "usd_foil", "usd_etched", "eur", "eur_foil", "tix", "captured_at"}},
    .history = {.bound = {"scryfall_id", "usd", "usd_foil", "eur", "tix", "captured_at"}},
};

// Turns single card objects into staged rows. Call prepare() once, then handle() for each object,
// then flush(); handle() uses write_ unchecked and so relies on prepare() having succeeded. The
// connection and the progress callback are held by reference and must outlive the importer.
class BulkImporter {
 public:
  BulkImporter(db::Connection& conn, const ProgressCallback& progress, std::string_view run_time)
      : conn_(conn), progress_(progress), run_time_(run_time) {}

  Status prepare() {
    // The bulk file's rows are staged and written table by table at the end (see flush()).
    TCG_ASSIGN(auto writer, CatalogWriter::prepare(conn_, kMagic, CatalogWriter::Writes::Staged));
    write_.emplace(std::move(writer));
    return ok();
  }

  // `bytes` must have SIMDJSON_PADDING readable bytes past its end.
  Status handle(const char* bytes, size_t size) {
    dom::element root;
    // The false tells simdjson not to copy the input into a padded buffer of its own, which is why
    // the caller must supply the padding.
    if (auto err = parser_.parse(bytes, size, false).get(root); err != simdjson::SUCCESS) {
      return AppError::serialization(std::string(simdjson::error_message(err)));
    }
    dom::object card;
    if (root.get(card) != simdjson::SUCCESS) return ok();
    auto id = text(card, "id");
    if (!id) return ok();
    // A missing lang, or one that is not text, counts as English.
    if (member(card, "lang")) {
      if (auto lang = text(card, "lang"); lang && *lang != "en") return ok();
    }

    // The first face fills in for text and images that the card itself lacks, as with two-sided
    // cards; colors and the other lists come from the card alone.
    std::optional<dom::object> face;
    if (auto faces = member(card, "card_faces"); faces && faces->is_array()) {
      dom::array arr(*faces);
      if (arr.size() > 0) face = as_object(arr.at(0).value_unsafe());
    }
    std::string oracle_id;
    if (auto o = text(card, "oracle_id")) {
      oracle_id = *o;
    } else {
      // Without an oracle_id the printing becomes a card of its own: id "ab12" gives "card:ab12".
      oracle_id = "card:" + std::string(*id);
    }
    const std::string_view name = text(card, "name").value_or("");
    // The test is for presence, not type: an image_uris that is there but is no object gives no
    // images, and the face is not asked.
    std::optional<dom::object> images =
        member(card, "image_uris") ? as_object(member(card, "image_uris")) : as_object(member(face, "image_uris"));

    std::optional<std::string> colors = compact_if_array(card, "colors", scratch_);
    std::optional<std::string> identity = compact_if_array(card, "color_identity", scratch_);
    std::optional<std::string> keywords = compact_if_array(card, "keywords", scratch_);
    std::optional<std::string> all_parts = compact_if_array(card, "all_parts", scratch_);
    std::optional<std::string> finishes = compact_if_array(card, "finishes", scratch_);
    std::optional<std::string> legalities;
    if (auto l = member(card, "legalities")) {
      scratch_.clear();
      append_stored_json(*l, scratch_);
      legalities = scratch_;
    }
    const auto set_code = text(card, "set");
    const auto set_name = text(card, "set_name");
    const auto released = text(card, "released_at");

    // Arguments follow the order of kMagic's bound lists, here and in the calls below, so a column
    // and its argument must move together.
    TCG_TRY(write_->card(oracle_id, name, text_or_face(card, face, "mana_cost"), number_or_zero(card, "cmc"),
                         text_or_face(card, face, "type_line"), text_or_face(card, face, "oracle_text"), colors,
                         identity, keywords, legalities, text(card, "layout"), is_true(card, "reserved") ? 1 : 0,
                         int64_member(card, "edhrec_rank"), text_or_face(card, face, "power"),
                         text_or_face(card, face, "toughness"), text_or_face(card, face, "loyalty"), all_parts,
                         run_time_));

    // A new printing's name is folded as the rebuild after the import would fold it: written with its
    // row, it costs no second pass that rewrites every printing. A stored printing keeps its fold, which
    // a rename clears for that rebuild.
    fold_text_into(name, name_folded_);
    TCG_TRY(write_->printing(*id, oracle_id, name, set_code, set_name, text(card, "collector_number"),
                             text(card, "rarity"), std::string_view("en"), text(images, "small"),
                             text(images, "normal"), text(images, "art_crop"), released, finishes,
                             is_true(card, "promo") ? 1 : 0, run_time_, name_folded_));

    if (set_code && set_name) TCG_TRY(write_->set(*set_code, *set_name, db::Null{}, released));

    const auto prices = as_object(member(card, "prices"));
    const auto usd = price(prices, "usd"), usd_foil = price(prices, "usd_foil"),
               usd_etched = price(prices, "usd_etched"), eur = price(prices, "eur"),
               eur_foil = price(prices, "eur_foil"), tix = price(prices, "tix");
    TCG_TRY(write_->price(*id, usd, usd_foil, usd_etched, eur, eur_foil, tix, run_time_));
    // The condition names exactly the prices that history stores; a card with only usd_etched or
    // eur_foil gets a price row but no history row.
    if (usd || usd_foil || eur || tix) TCG_TRY(write_->history(*id, usd, usd_foil, eur, tix, run_time_));

    if (summary().printings_upserted % 500 == 0) report();
    return ok();
  }

  void report() const { report_progress(progress_, "import", summary().printings_upserted, 0, "Importing cards…"); }
  ImportSummary summary() const { return write_ ? write_->counts() : ImportSummary{}; }
  // Writes the staged rows, then the default printings.
  Status flush() { return write_ ? write_->flush() : refresh_default_printings(conn_); }

 private:
  db::Connection& conn_;
  const ProgressCallback& progress_;
  std::string run_time_;
  std::optional<CatalogWriter> write_;
  // Kept across objects so that its buffers are reused instead of allocated for each card.
  dom::parser parser_;
  std::string scratch_, name_folded_;
};

// Lets unique_ptr close the file on every return path; the result of fclose is dropped, so a
// writer must flush and check beforehand.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Result<BulkDataset> resolve_bulk_dataset(std::string_view api_base, std::string_view dataset) {
  http::Request request = scryfall_request(std::string(api_base) + "/bulk-data");
  request.total_timeout = seconds(30);
  TCG_ASSIGN(http::Response response, http::fetch(request));
  auto index = parse_json(response.body);
  if (!index.ok()) return AppError::network("error decoding response body: the bulk-data index is not JSON");
  const DocView data = DocView(*index)["data"];
  if (!data.is_array()) return AppError::message("unexpected bulk-data index shape");
  for (const DocView entry : data.elements()) {
    // The first entry of the wanted type decides; an entry without a type text never equals the
    // dataset name.
    if (entry["type"].string() != dataset) continue;
    auto uri = entry["download_uri"].string();
    if (!uri) return AppError::message("missing download_uri");
    BulkDataset found;
    found.download_uri = std::move(*uri);
    found.size = entry["size"].uint64().value_or(0);
    return found;
  }
  return AppError::not_found("bulk dataset '" + std::string(dataset) + "'");
}

Result<std::filesystem::path> download_bulk_file(std::string_view url, const std::filesystem::path& bulk_dir,
                                                 uint64_t expected_size, const ProgressCallback& progress) {
  std::error_code ec;
  std::filesystem::create_directories(bulk_dir, ec);
  if (ec) return AppError::io(ec.message());
  const std::filesystem::path target = bulk_dir / std::string(kBulkFileName);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(target.c_str(), "wb"));
  if (!file) return AppError::io("cannot create " + target.string());

  http::Request request = scryfall_request(std::string(url));
  request.max_body = 0;  // a bulk file goes to disk, never to memory; an error answer is capped all the same
  // Tells a failure before the first byte from a break in the middle of the body; the cleanup and
  // the error kind below depend on it.
  bool body_started = false;
  uint64_t written = 0;
  http::BodySink sink = [&](std::string_view chunk) -> Status {
    body_started = true;
    if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
      return AppError::io("cannot write " + target.string());
    }
    written += chunk.size();
    return ok();
  };
  http::Progress on_bytes = [&](uint64_t received, std::optional<uint64_t> announced) {
    if (progress) progress("download", received, announced.value_or(expected_size), "Downloading card data…");
  };
  auto response = http::fetch_streamed(request, sink, on_bytes);
  if (!response.ok() || !response->success()) {
    // The file is removed when an answer came back with a bad status or when nothing had arrived
    // yet. After a break in the body the partial file stays, and a network error is passed on as
    // an Io error.
    if (response.ok() || !body_started) {
      file.reset();
      std::filesystem::remove(target, ec);
    }
    if (!response.ok()) {
      if (body_started && response.error().kind() == AppError::Kind::Network) {
        return AppError::io(response.error().detail());
      }
      return std::move(response).error();
    }
    return AppError::network("HTTP status " + std::to_string(response->status) + " for " + std::string(url));
  }
  // Buffered bytes may still fail to be written, and the closer drops that result, so the flush is
  // checked before the path is returned.
  if (std::fflush(file.get()) != 0) return AppError::io("cannot write " + target.string());
  file.reset();
  return target;
}

Result<ImportSummary> import_scryfall_bulk(db::Connection& conn, const std::filesystem::path& path,
                                           const ProgressCallback& progress, std::string_view run_time,
                                           size_t max_object_bytes) {
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
  BulkImporter importer(conn, progress, run_time);
  TCG_TRY(importer.prepare());

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return AppError::io("cannot open " + path.string());
  // Must come before the first read. The buffer of 1 << 20 bytes serves sixteen chunk reads of
  // 65536 bytes.
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);

  std::vector<char> chunk(65536);
  // The scanner's state lives outside the read loop, because an object, a string or an escape pair
  // can straddle two chunks.
  std::string object;
  object.reserve(8192 + simdjson::SIMDJSON_PADDING);
  int32_t depth = 0;
  bool in_string = false, escaped = false, collecting = false;
  const auto too_large = [&] {
    return AppError::serialization("a card object of the bulk file exceeds " + std::to_string(max_object_bytes) +
                                   " bytes");
  };

  for (;;) {
    size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (n == 0) break;
    const char* bytes = chunk.data();
    size_t segment = 0;  // start of the part of this chunk that belongs to the object being collected
    for (size_t i = 0; i < n; ++i) {
      const char b = bytes[i];
      // Braces inside strings must not change the depth. In the JSON text "a\"}" the backslash
      // sets escaped, the quote after it is passed over, and the brace is ignored because the
      // string is still open.
      if (in_string) {
        if (escaped) {
          escaped = false;
        } else if (b == '\\') {
          escaped = true;
        } else if (b == '"') {
          in_string = false;
        }
        continue;
      }
      if (b == '"') {
        in_string = true;
      } else if (b == '{') {
        if (depth == 0) {
          object.clear();
          collecting = true;
          segment = i;
        }
        ++depth;
      } else if (b == '}') {
        // A brace that closes nothing is ignored, so the depth never goes below zero.
        if (depth == 0) continue;
        --depth;
        if (depth == 0 && collecting) {
          // Length within this chunk. If a card starts at byte 65000 of a 65536-byte chunk, 536
          // bytes were appended at that chunk's end; segment is 0 in the next one, and a closing
          // brace at i = 1199 adds 1200, making 1736.
          const size_t length = i + 1 - segment;
          if (object.size() + length > max_object_bytes) return too_large();
          // Reserved before the append, so the string keeps SIMDJSON_PADDING bytes of room past
          // its end, which handle() needs for parsing in place.
          object.reserve(object.size() + length + simdjson::SIMDJSON_PADDING);
          object.append(bytes + segment, length);
          collecting = false;
          TCG_TRY(importer.handle(object.data(), object.size()));
        }
      }
    }
    // Saves the tail of an unfinished object before the chunk is overwritten; the size check comes
    // first, so object never grows past the limit.
    if (collecting) {
      if (object.size() + (n - segment) > max_object_bytes) return too_large();
      object.append(bytes + segment, n - segment);
    }
  }
  // fread returns 0 both at the end and on an error; ferror tells them apart.
  if (std::ferror(file.get())) return AppError::io("cannot read " + path.string());
  if (collecting || in_string) {
    return AppError::serialization("the bulk file ends inside a card object");
  }
  // Reports during the import come at multiples of 500; with 1234 printings this one brings the
  // figure from 1000 to 1234.
  importer.report();
  // The staged rows must be written before the commit, inside the same transaction, or they would
  // be left out of it.
  TCG_TRY(importer.flush());
  TCG_TRY(tx.commit());
  return importer.summary();
}

}  // namespace tcg
