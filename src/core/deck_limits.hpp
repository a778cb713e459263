#pragma once
// The bound on one deck entry that every way a deck card row is written keeps: deck text, a shared
// deck code, a deck fetched from a link, the editing commands, a cloud row and a deck received over
// remote play. The largest real deck holds a few hundred cards; the bound keeps the per-copy views of
// the page (a playtest hand, a proxy sheet) and every sum over a deck far inside 64 bits.
#include <cstdint>

namespace tcg {

inline constexpr int64_t kMaxDeckEntryCopies = 999;

}  // namespace tcg
