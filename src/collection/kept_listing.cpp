#include "collection/kept_listing.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tcg {

namespace {

struct Kept {
  ListingKey key;
  std::shared_ptr<const std::string> text;  // null until a listing is kept
  // The listing being written now, if any.
  std::optional<ListingKey> writing;
};

std::mutex kept_mutex;
std::condition_variable kept_written;  // a write of `writing` ended, kept or failed
Kept kept;                             // guarded by kept_mutex

// The kept text of `key`, waiting for a write of it under way; null when the caller is to write it, in
// which case `writer` says whether it holds the writing mark (another key's write may hold it).
std::shared_ptr<const std::string> kept_text(const ListingKey& key, bool& writer) {
  std::unique_lock lock(kept_mutex);
  kept_written.wait(lock, [&] { return !(kept.writing == key) || (kept.text && kept.key == key); });
  if (kept.text && kept.key == key) return kept.text;
  writer = !kept.writing;
  if (writer) kept.writing = key;
  return nullptr;
}

// Keeps `text` (null: the write failed) and, for the holder of the writing mark, gives the mark up.
void keep_text(ListingKey key, std::shared_ptr<const std::string> text, bool writer) {
  {
    std::lock_guard lock(kept_mutex);
    if (text) kept.key = std::move(key), kept.text = std::move(text);
    if (writer) kept.writing.reset();
  }
  if (writer) kept_written.notify_all();
}

}  // namespace

Result<JsonText> kept_listing(const ListingKey& key, const std::function<Result<JsonText>()>& write) {
  bool writer = false;
  if (auto text = kept_text(key, writer)) {
    std::string copy;
    copy.reserve(text->size() + kReplyEnvelopeRoom);
    copy.append(*text);
    return JsonText{std::move(copy)};
  }
  // The mark is given up however the write ends, a thrown allocation failure too: waiters never hang.
  struct Ending {
    ListingKey key;
    bool writer;
    std::shared_ptr<const std::string> kept;
    ~Ending() { keep_text(std::move(key), std::move(kept), writer); }
  } ending{key, writer, nullptr};
  TCG_ASSIGN(JsonText text, write());
  ending.kept = std::make_shared<const std::string>(text.text);
  return text;
}

}  // namespace tcg
