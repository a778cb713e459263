#pragma once
// The cloud service's row table `sync_rows` over its REST face: the four values of every call, the rows
// as sent and as received, the download of every row stored after a point (page by page, 1000 rows a
// page, each page the rows after the last one received, within the bounds below), the upsert of one
// batch, the deletion of all
// of the user's rows, the exact row count and the account-deletion call. Every request carries "apikey"
// and "Authorization: Bearer" first; no user agent; one client per operation, 60 s per request (30 s
// for the count); nothing is retried. Failures are Message texts that name the request ("sync pull
// rejected (409 Conflict): {body}"); the token never appears in one.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "cloud/row_model.hpp"

namespace tcg::cloud {

// The bounds of a whole download beyond each request's own time-outs: a deadline over all its pages, and
// the least average rate it may fall to once the grace has passed (zero: no floor). A drip that keeps
// every page within its own time-out still ends at one of them.
struct DownloadLimits {
  std::chrono::milliseconds deadline{30 * 60 * 1000};
  uint64_t min_rate = 8 * 1024;  // bytes a second, averaged from the download's start
  std::chrono::milliseconds min_rate_grace{30000};
};

struct CloudAccess {
  std::string base;  // without trailing "/"
  std::string anon_key;
  std::string access_token;
  std::string user_id;
  DownloadLimits limits = {};
  // Set: the job's cancel flag. Every request stops within about a second of it turning true (the
  // request fails with kSyncCancelled), and so does a download between its pages.
  const std::atomic<bool>* cancel = nullptr;
};

inline constexpr std::string_view kSyncCancelled = "sync cancelled; nothing more was changed";

// The base address as used (trailing "/" removed). Refuses an empty one ("cloud sync is not configured
// for this build") and a plain-HTTP address that is not loopback: the token would cross the network
// unencrypted.
Result<std::string> checked_base_address(std::string_view base);

struct PushRow {
  std::string table_name, uid, updated_at;
  std::optional<std::string> deleted_at;
  std::optional<DataJson> data;
};

struct RemoteRow {
  std::string table_name, uid, updated_at, synced_at;
  std::optional<std::string> deleted_at;
  // The data value as its compact JSON text, "null" when absent. A download keeps text rather than parsed
  // values, so the memory of many rows stays close to the size of what was received.
  std::string data = "null";
};
// The row's data value (null when its text does not read).
Json row_data(const RemoteRow& row);
// Reads one page body: a JSON array of rows, element by element (no whole-page value is built); a member
// given twice, a missing required member or one of the wrong type makes the whole page unreadable
// (Serialization with the reader's text).
Result<std::vector<RemoteRow>> read_remote_page(std::string_view body);
// The rows as one JSON array of their remote_row_text objects, which read_remote_page reads back.
std::string remote_rows_text(const std::vector<const RemoteRow*>& rows);

// The standard reason phrase of a status, or "<unknown status code>".
std::string_view reason_phrase(long status);
// "401 Unauthorized".
std::string status_text(long status);
// The first `n` characters (not bytes) of a text.
std::string first_chars(std::string_view text, size_t n);

inline constexpr size_t kPageSize = 1000;
inline constexpr size_t kPushBatch = 500;
// The bounds of one download: twice the largest collection it has to carry, and what such rows weigh
// with room to spare; one page at most 16 MiB.
inline constexpr size_t kMaxDownloadRows = 200000;
inline constexpr uint64_t kMaxDownloadBytes = 192ull << 20;
inline constexpr uint64_t kMaxPageBytes = 16ull << 20;

// Every row stored after `since`, over all pages, in the order received. Past access.limits the
// download ends with an error that names the bound it crossed ("sync pull stopped: it took longer than
// its limit of 30 minutes; nothing was changed", "... the cloud sent less than 8 KiB a second on
// average ..."), and on a cancel with kSyncCancelled. Each page must follow the rows
// before it (its synced_at never earlier than theirs, no (synced_at, uid) received twice) and hold at
// most the rows asked for; beyond kMaxDownloadRows rows, kMaxDownloadBytes bytes or a page of
// kMaxPageBytes the download ends with an error, returning nothing.
Result<std::vector<RemoteRow>> fetch_remote_rows(const CloudAccess& access, std::string_view since);
// One upsert request of at most kPushBatch rows.
Status upsert_rows(const CloudAccess& access, const std::vector<PushRow>& rows, size_t begin, size_t end);
Status delete_cloud_rows(const CloudAccess& access);
// The exact number of the user's cloud rows.
Result<uint64_t> count_cloud_rows(const CloudAccess& access);
// The total of a "content-range" value ("0-0/42", "*/0"); nothing when it has none.
std::optional<uint64_t> content_range_total(std::string_view value);
Status call_delete_own_account(const CloudAccess& access);

// The text put into a request address for a query value: everything but unreserved characters encoded.
std::string query_value(std::string_view text);

}  // namespace tcg::cloud
