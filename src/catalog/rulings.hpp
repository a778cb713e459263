#pragma once
// A card's official rulings, fetched once from the card-data service and kept in card_rulings for
// good. A card counts as fetched once any row with its oracle id exists; an empty comment is the
// marker of a card the service knows no rulings for.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "db/sqlite.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace tcg {

struct Ruling {
  std::optional<std::string> published_at;
  std::string comment;
};
void to_json(Json& j, const Ruling& ruling);

inline constexpr std::chrono::milliseconds kRulingsTimeout{15000};

// The rulings of the card of any printing, oldest first (undated first). The first call for a card
// asks `api_base` + "/cards/{id}/rulings" and stores the answer in one transaction: the rulings, or
// the marker when the service answers 404 or gives none. A time-out, a transport failure, any other
// status or an unreadable body stores nothing, so a later call asks again; the reply is then the
// (empty) cached list. The shared connection is never held across the request: it is locked to read
// the card, released while the service is asked (bounded by `timeout`), and locked again to store and
// read the answer; a card stored by another call meanwhile is not stored twice.
// Fails with NotFound (the id) for a printing not in the catalogue, Database for a failed read.
Result<std::vector<Ruling>> cached_card_rulings(Guarded<db::Connection>& db, std::string_view printing_id,
                                                std::string_view api_base,
                                                std::chrono::milliseconds timeout = kRulingsTimeout,
                                                const Clock& clock = system_clock());

}  // namespace tcg
