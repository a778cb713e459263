#pragma once
// The collection listing's whole text as last written, kept for the process between the writes it
// shows. One for the process, whichever connection wrote it: its key holds the database's listing stamp
// (db/listing_stamp.hpp), which names the database's state, so any connection to the same file (the
// reader threads, the command thread) finds it, and one to another file does not.
#include <cstdint>
#include <functional>
#include <string>

#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace tcg {

// What a listing was written under: the listing stamp, the currency and the active game.
struct ListingKey {
  int64_t stamp = 0;
  std::string currency;
  std::string game;
  bool operator==(const ListingKey&) const = default;
};

// The text kept under `key` (a copy, with room for the reply's envelope), or else the one `write`
// gives, kept under `key` when it succeeds. Callers that need the same key at once share one write: the
// others wait for it rather than writing a second copy beside it (the start-up's early read and the
// page's first load meet so). A failed or thrown write keeps nothing and never leaves a waiter hanging.
// Thread rule: safe from any thread; `write` runs on the caller's.
Result<JsonText> kept_listing(const ListingKey& key, const std::function<Result<JsonText>()>& write);

}  // namespace tcg
