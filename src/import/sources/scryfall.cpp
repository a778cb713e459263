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
#include "import/catalog_writer.hpp"

namespace tcg {
namespace {

namespace dom = simdjson::dom;
using std::chrono::seconds;

http::Request scryfall_request(std::string url) {
  http::Request r;
  r.url = std::move(url);
  r.user_agent = std::string(kScryfallUserAgent);
  r.connect_timeout = seconds(30);
  r.read_timeout = seconds(30);
  return r;
}

// ---- compact JSON text of a parsed value: no white space, object keys in ascending byte order ----

void append_escaped(std::string_view s, std::string& out) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void append_double(double v, std::string& out) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view text(buf, static_cast<size_t>(end - buf));
  out += text;
  if (text.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

void write_compact(dom::element e, std::string& out) {
  switch (e.type()) {
    case dom::element_type::ARRAY: {
      out.push_back('[');
      bool first = true;
      for (dom::element item : dom::array(e)) {
        if (!first) out.push_back(',');
        first = false;
        write_compact(item, out);
      }
      out.push_back(']');
      break;
    }
    case dom::element_type::OBJECT: {
      std::vector<std::pair<std::string_view, dom::element>> members;
      for (dom::key_value_pair kv : dom::object(e)) members.emplace_back(kv.key, kv.value);
      std::stable_sort(members.begin(), members.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      out.push_back('{');
      for (size_t i = 0; i < members.size(); ++i) {
        if (i) out.push_back(',');
        append_escaped(members[i].first, out);
        out.push_back(':');
        write_compact(members[i].second, out);
      }
      out.push_back('}');
      break;
    }
    case dom::element_type::STRING: append_escaped(std::string_view(e), out); break;
    case dom::element_type::INT64: out += std::to_string(int64_t(e)); break;
    case dom::element_type::UINT64: out += std::to_string(uint64_t(e)); break;
    case dom::element_type::DOUBLE: append_double(double(e), out); break;
    case dom::element_type::BOOL: out += bool(e) ? "true" : "false"; break;
    case dom::element_type::NULL_VALUE: out += "null"; break;
  }
}

// ---- member reads: a missing member or one of another type counts as absent ----

std::optional<dom::element> member(std::optional<dom::object> o, std::string_view key) {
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

std::optional<std::string> compact_if_array(dom::object o, std::string_view key, std::string& scratch) {
  auto e = member(o, key);
  if (!e || !e->is_array()) return std::nullopt;
  scratch.clear();
  write_compact(*e, scratch);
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
  if (!s) return std::nullopt;
  return parse_price_text(*s);
}

// ---- the import ----

constexpr const char* kCardSql = R"(
INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords,
                   legalities, layout, reserved, edhrec_rank, power, toughness, loyalty, all_parts, updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)
ON CONFLICT(oracle_id) DO UPDATE SET
  name = excluded.name, mana_cost = excluded.mana_cost, cmc = excluded.cmc, type_line = excluded.type_line,
  oracle_text = excluded.oracle_text, colors = excluded.colors, color_identity = excluded.color_identity,
  keywords = excluded.keywords, legalities = excluded.legalities, layout = excluded.layout,
  reserved = excluded.reserved, edhrec_rank = excluded.edhrec_rank, power = excluded.power,
  toughness = excluded.toughness, loyalty = excluded.loyalty, all_parts = excluded.all_parts,
  updated_at = excluded.updated_at)";

constexpr const char* kPrintingSql = R"(
INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, lang,
                            image_small, image_normal, image_art_crop, released_at, finishes, promo, updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)
ON CONFLICT(scryfall_id) DO UPDATE SET
  oracle_id = excluded.oracle_id, name = excluded.name, set_code = excluded.set_code,
  set_name = excluded.set_name, collector_number = excluded.collector_number, rarity = excluded.rarity,
  lang = excluded.lang, image_small = excluded.image_small, image_normal = excluded.image_normal,
  image_art_crop = excluded.image_art_crop, released_at = excluded.released_at, finishes = excluded.finishes,
  promo = excluded.promo, updated_at = excluded.updated_at)";

// A set code that another game already owns keeps that game's row.
constexpr const char* kSetSql = R"(
INSERT INTO sets (code, name, set_type, released_at, card_count, icon_svg_uri)
VALUES (?1, ?2, NULL, ?3, NULL, NULL)
ON CONFLICT(code) DO UPDATE SET
  name = excluded.name, set_type = excluded.set_type, released_at = excluded.released_at
WHERE sets.game = 'mtg')";

constexpr const char* kPriceSql = R"(
INSERT INTO prices (scryfall_id, usd, usd_foil, usd_etched, eur, eur_foil, tix, captured_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)
ON CONFLICT(scryfall_id) DO UPDATE SET
  usd = excluded.usd, usd_foil = excluded.usd_foil, usd_etched = excluded.usd_etched, eur = excluded.eur,
  eur_foil = excluded.eur_foil, tix = excluded.tix, captured_at = excluded.captured_at)";

constexpr const char* kHistorySql = R"(
INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at, source)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'scryfall'))";

class BulkImporter {
 public:
  BulkImporter(db::Connection& conn, const ProgressCallback& progress, std::string_view run_time)
      : conn_(conn), progress_(progress), run_time_(run_time) {}

  Status prepare() {
    TCG_ASSIGN(card_, conn_.prepare(kCardSql));
    TCG_ASSIGN(printing_, conn_.prepare(kPrintingSql));
    TCG_ASSIGN(set_, conn_.prepare(kSetSql));
    TCG_ASSIGN(price_, conn_.prepare(kPriceSql));
    TCG_ASSIGN(history_, conn_.prepare(kHistorySql));
    return ok();
  }

  // `bytes` must have SIMDJSON_PADDING readable bytes past its end.
  Status handle(const char* bytes, size_t size) {
    dom::element root;
    if (auto err = parser_.parse(bytes, size, false).get(root); err != simdjson::SUCCESS) {
      return AppError::serialization(std::string(simdjson::error_message(err)));
    }
    dom::object card;
    if (root.get(card) != simdjson::SUCCESS) return ok();
    auto id = text(card, "id");
    if (!id) return ok();
    if (member(card, "lang")) {
      if (auto lang = text(card, "lang"); lang && *lang != "en") return ok();
    }

    std::optional<dom::object> face;
    if (auto faces = member(card, "card_faces"); faces && faces->is_array()) {
      dom::array arr(*faces);
      if (arr.size() > 0) face = as_object(arr.at(0).value_unsafe());
    }
    std::string oracle_id;
    if (auto o = text(card, "oracle_id")) {
      oracle_id = *o;
    } else {
      oracle_id = "card:" + std::string(*id);
    }
    const std::string_view name = text(card, "name").value_or("");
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
      write_compact(*l, scratch_);
      legalities = scratch_;
    }
    const auto set_code = text(card, "set");
    const auto set_name = text(card, "set_name");
    const auto released = text(card, "released_at");

    TCG_TRY(card_.execute(oracle_id, name, text_or_face(card, face, "mana_cost"), number_or_zero(card, "cmc"),
                          text_or_face(card, face, "type_line"), text_or_face(card, face, "oracle_text"), colors,
                          identity, keywords, legalities, text(card, "layout"), is_true(card, "reserved") ? 1 : 0,
                          int64_member(card, "edhrec_rank"), text_or_face(card, face, "power"),
                          text_or_face(card, face, "toughness"), text_or_face(card, face, "loyalty"), all_parts,
                          run_time_));

    TCG_TRY(printing_.execute(*id, oracle_id, name, set_code, set_name, text(card, "collector_number"),
                              text(card, "rarity"), std::string_view("en"), text(images, "small"),
                              text(images, "normal"), text(images, "art_crop"), released, finishes,
                              is_true(card, "promo") ? 1 : 0, run_time_));

    if (set_code && set_name) {
      TCG_TRY(set_.execute(*set_code, *set_name, released));
      summary_.sets_upserted += 1;
    }

    const auto prices = as_object(member(card, "prices"));
    const auto usd = price(prices, "usd"), usd_foil = price(prices, "usd_foil"),
               usd_etched = price(prices, "usd_etched"), eur = price(prices, "eur"),
               eur_foil = price(prices, "eur_foil"), tix = price(prices, "tix");
    TCG_TRY(price_.execute(*id, usd, usd_foil, usd_etched, eur, eur_foil, tix, run_time_));
    if (usd || usd_foil || eur || tix) {
      TCG_TRY(history_.execute(*id, usd, usd_foil, eur, tix, run_time_));
      summary_.prices_recorded += 1;
    }

    summary_.printings_upserted += 1;
    summary_.cards_upserted += 1;
    if (summary_.printings_upserted % 500 == 0) report();
    return ok();
  }

  void report() const {
    if (progress_) progress_("import", summary_.printings_upserted, 0, "Importing cards…");
  }
  const ImportSummary& summary() const { return summary_; }

 private:
  db::Connection& conn_;
  const ProgressCallback& progress_;
  std::string run_time_;
  db::Statement card_, printing_, set_, price_, history_;
  dom::parser parser_;
  std::string scratch_;
  ImportSummary summary_;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Result<BulkDataset> resolve_bulk_dataset(std::string_view api_base, std::string_view dataset) {
  http::Request request = scryfall_request(std::string(api_base) + "/bulk-data");
  request.total_timeout = seconds(30);
  TCG_ASSIGN(http::Response response, http::fetch(request));
  Json index = Json::parse(response.body, nullptr, false);
  if (index.is_discarded()) return AppError::network("error decoding response body: the bulk-data index is not JSON");
  auto data = index.is_object() ? index.find("data") : index.end();
  if (!index.is_object() || data == index.end() || !data->is_array()) {
    return AppError::message("unexpected bulk-data index shape");
  }
  for (const Json& entry : *data) {
    if (!entry.is_object()) continue;
    auto type = entry.find("type");
    if (type == entry.end() || !type->is_string() || type->get_ref<const std::string&>() != dataset) continue;
    auto uri = entry.find("download_uri");
    if (uri == entry.end() || !uri->is_string()) return AppError::message("missing download_uri");
    BulkDataset found;
    found.download_uri = uri->get<std::string>();
    auto size = entry.find("size");
    if (size != entry.end() && size->is_number_integer() &&
        (size->is_number_unsigned() || size->get<int64_t>() >= 0)) {
      found.size = size->get<uint64_t>();
    }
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
  request.max_body = 0;  // a bulk file goes to disk, never to memory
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
  if (std::fflush(file.get()) != 0) return AppError::io("cannot write " + target.string());
  file.reset();
  return target;
}

Result<ImportSummary> import_scryfall_bulk(db::Connection& conn, const std::filesystem::path& path,
                                           const ProgressCallback& progress, std::string_view run_time,
                                           size_t max_object_bytes) {
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn, db::Transaction::Mode::Immediate));
  BulkImporter importer(conn, progress, run_time);
  TCG_TRY(importer.prepare());

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return AppError::io("cannot open " + path.string());
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);

  std::vector<char> chunk(65536);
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
          const size_t length = i + 1 - segment;
          if (object.size() + length > max_object_bytes) return too_large();
          object.reserve(object.size() + length + simdjson::SIMDJSON_PADDING);
          object.append(bytes + segment, length);
          collecting = false;
          TCG_TRY(importer.handle(object.data(), object.size()));
        }
      }
    }
    if (collecting) {
      if (object.size() + (n - segment) > max_object_bytes) return too_large();
      object.append(bytes + segment, n - segment);
    }
  }
  if (std::ferror(file.get())) return AppError::io("cannot read " + path.string());
  if (collecting || in_string) {
    return AppError::serialization("the bulk file ends inside a card object");
  }
  importer.report();
  TCG_TRY(refresh_default_printings(conn));
  TCG_TRY(tx.commit());
  return importer.summary();
}

}  // namespace tcg
