#include "import/catalog_writer.hpp"

#include <utf8proc.h>

#include <cmath>

#include "base/text.hpp"
#include "db/derived_tables.hpp"

namespace tcg {

std::optional<double> parse_price_text(std::string_view text) { return parse_decimal(text); }

const Json* json_member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const Json* json_path(const Json& obj, std::initializer_list<const char*> keys) {
  const Json* at = &obj;
  for (const char* key : keys) {
    at = json_member(*at, key);
    if (!at) return nullptr;
  }
  return at;
}

std::optional<std::string> json_string(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::vector<std::string> json_string_list(const Json& obj, const char* key) {
  std::vector<std::string> out;
  const Json* v = json_member(obj, key);
  if (!v || !v->is_array()) return out;
  for (const Json& item : *v) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

Json json_copy_or_null(const Json& obj, const char* key) {
  const Json* v = json_member(obj, key);
  return v ? *v : Json(nullptr);
}

std::optional<std::string> json_text_field(const Json& obj, const char* key) {
  const Json* v = json_member(obj, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return v->dump();
  return std::nullopt;
}

std::optional<double> json_price_value(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) return parse_price_text(value->get_ref<const std::string&>());
  if (value->is_number()) {
    double d = value->get<double>();
    if (std::isfinite(d)) return d;
  }
  return std::nullopt;
}

std::string join_texts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string lower_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
    p += n;
    left -= n;
  }
  return out;
}

Status refresh_default_printings(db::Connection& conn) { return db::rebuild_default_printing(conn); }

Result<CatalogStatements> CatalogStatements::prepare(db::Connection& conn, const CatalogSql& sql) {
  CatalogStatements out;
  TCG_ASSIGN(out.card, conn.prepare(sql.card));
  TCG_ASSIGN(out.printing, conn.prepare(sql.printing));
  TCG_ASSIGN(out.set, conn.prepare(sql.set));
  TCG_ASSIGN(out.price, conn.prepare(sql.price));
  TCG_ASSIGN(out.history, conn.prepare(sql.history));
  return out;
}

Result<http::Response> fetch_catalog_document(std::string url, std::chrono::seconds limit) {
  http::Request request;
  request.url = std::move(url);
  request.user_agent = std::string(kCatalogUserAgent);
  request.total_timeout = limit;
  request.read_timeout = limit;
  request.max_body = kMaxCatalogBody;
  return http::fetch(request);
}

}  // namespace tcg
