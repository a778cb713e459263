#include "catalog/commands/images.hpp"

#include <system_error>

#include "catalog/image_cache.hpp"
#include "base/text.hpp"

namespace tcg {

namespace {
// The reply text: bytes a path may hold that are not UTF-8 become replacement characters.
std::string path_text(const std::filesystem::path& p) { return utf8_lossy(p.string()); }
}  // namespace

Result<std::string> cache_image(AppState& state, std::string scryfall_id, std::string size) {
  if (scryfall_id.empty()) return AppError::invalid_input("printing id is empty");
  if (!is_catalogue_printing_id(scryfall_id)) return AppError::invalid_input("not a printing id of the catalogue");
  ImageSize chosen = image_size_for(size);
  std::filesystem::path cache_dir;
  {
    TCG_ASSIGN(auto dir, state.cache_dir.lock());
    cache_dir = *dir;
  }
  std::filesystem::path folder = cache_dir / chosen.folder;
  std::filesystem::path target = folder / image_file_name(scryfall_id);
  std::error_code ec;
  // Any file in place counts as cached, even an empty one: no database access, no request.
  auto existing = std::filesystem::status(target, ec);
  if (!ec && std::filesystem::exists(existing)) return path_text(target);

  std::optional<std::string> url;
  {
    TCG_ASSIGN(auto db, state.db.lock());
    TCG_ASSIGN(url, stored_image_url(*db, scryfall_id, chosen));
  }
  if (!url) return AppError::not_found("image url for " + scryfall_id);

  std::filesystem::create_directories(folder, ec);
  if (ec) return AppError::io(ec.message());
  TCG_TRY(download_image(*url, target));
  return path_text(target);
}

void register_images_commands(CommandTable& table) {
  table.async("cache_image", &cache_image, arg<std::string>("scryfallId"), arg<std::string>("size")).stores_nothing();
}

}  // namespace tcg
