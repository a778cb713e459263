/*
 * Maps a printing id and a size to a cache file name and a stored address, and fetches that
 * address to disk. One `ImageSize` supplies both the folder and the database column, so the file's
 * place and its source stay in step. The download does not create the target's folder, so the
 * caller must do that first. The only shared state is the counter that keeps temporary names
 * apart.
 */
#include "catalog/image_cache.hpp"

#include <atomic>
#include <chrono>
#include <system_error>

#include "base/http.hpp"
#include "base/text.hpp"
#include "core/user_agents.hpp"

namespace tcg {

namespace {

// Atomic because downloads may run at once: two for the same target still write to different
// temporary files.
std::atomic<uint64_t> temp_counter{0};

// "%" is not kept, which is what keeps names distinct: "a/" becomes "a%2F", while a literal "a%2F"
// becomes "a%252F".
bool keeps(unsigned char c) { return ascii_letter_or_digit(c) || c == '-'; }

}  // namespace

bool is_catalogue_printing_id(std::string_view printing_id) {
  if (printing_id.empty() || printing_id.find("..") != std::string_view::npos) return false;
  for (const char c : printing_id) {
    // Without the cast, bytes from 0x80 up would be negative where `char` is signed, and every
    // non-ASCII id would be refused as a control character.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string image_file_name(std::string_view printing_id) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : printing_id) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (keeps(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High half first: "." is 0x2E, giving "%2E". `c` must be unsigned, or a byte above 0x7F
      // could index before the table.
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out + ".jpg";
}

ImageSize image_size_for(std::string_view size) {
  if (size == "small") return {"small", "image_small"};
  return {"normal", "image_normal"};
}

Result<std::optional<std::string>> stored_image_url(db::Connection& conn, std::string_view printing_id,
                                                    const ImageSize& size) {
  // The column comes from image_size_for, never from the caller's text.
  TCG_ASSIGN(db::Statement st,
             conn.prepare(std::string("SELECT ") + size.column + " FROM card_printings WHERE scryfall_id = ?1"));
  st.bind(1, printing_id);
  TCG_ASSIGN(bool row, st.step());
  // An address that is not text (NULL, or a number written by hand) is no address.
  if (!row || st.column_type(0) != db::ValueType::Text) return std::optional<std::string>();
  return std::optional<std::string>(st.get_text(0));
}

Status download_image(const std::string& url, const std::filesystem::path& target, const ImageFetchLimits& limits) {
  // Encoded names hold no ".", so this name can never be another printing's cached file.
  std::filesystem::path temp = target;
  temp += ".part" + std::to_string(++temp_counter);
  http::Request req;
  req.url = url;
  req.user_agent = std::string(user_agent::kScryfall);
  req.connect_timeout = limits.connect_timeout;
  req.total_timeout = limits.total_timeout;
  req.max_body = limits.max_bytes;
  auto resp = http::download_to_file(req, temp);
  if (!resp.ok()) return std::move(resp).error();
  // The transfer succeeded, so the body of an error answer already sits in `temp` and is removed
  // here. A failing removal is ignored so that the HTTP status is what gets reported.
  if (!resp->success()) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return AppError::network("image download answered HTTP " + std::to_string(resp->status) + " for " + url);
  }
  std::error_code ec;
  // Replaces a target that another download put there in the meantime.
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return AppError::io(ec.message());
  }
  return ok();
}

}  // namespace tcg
