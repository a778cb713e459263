#pragma once
// The Magic catalogue from Scryfall's bulk data: the dataset index, the streamed download of one
// dataset into the data folder, and the streaming import of that file into the card tables.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "import/progress.hpp"

namespace tcg {

inline constexpr std::string_view kBulkFileName = "scryfall_bulk.json";
// One card object of the bulk file is never larger than this; a longer one fails the import.
inline constexpr size_t kMaxBulkObjectBytes = 64u << 20;

struct BulkDataset {
  std::string download_uri;
  uint64_t size = 0;  // 0 when the index gives none
};

// GET {api_base}/bulk-data and picks the first entry whose `type` equals `dataset` byte for byte.
// The status is not judged: the body is read whatever it is. Fails with Network (transport, body not
// JSON), Message "unexpected bulk-data index shape", NotFound "bulk dataset '{dataset}'" or Message
// "missing download_uri".
Result<BulkDataset> resolve_bulk_dataset(std::string_view api_base, std::string_view dataset);

// Streams `url` into {bulk_dir}/scryfall_bulk.json (created or truncated), reporting "download" with the
// bytes written after every chunk; the total is the announced length, else `expected_size`. Only http
// and https addresses, redirects included. A 4xx/5xx answer or a failed request is Network and leaves
// no file; a failure while the body streams is Io and leaves the partial file. Never holds the body.
Result<std::filesystem::path> download_bulk_file(std::string_view url, const std::filesystem::path& bulk_dir,
                                                 uint64_t expected_size, const ProgressCallback& progress);

// Imports every English card object of the file in one transaction on `conn`, one object in memory at a
// time, then rebuilds default_printing and commits. `run_time` goes into every updated_at/captured_at.
// Failures roll everything back: Io (file), Serialization (an object that is not JSON, an object over
// `max_object_bytes`, a file that ends inside an object), Database.
Result<ImportSummary> import_scryfall_bulk(db::Connection& conn, const std::filesystem::path& file,
                                           const ProgressCallback& progress, std::string_view run_time,
                                           size_t max_object_bytes = kMaxBulkObjectBytes);

}  // namespace tcg
