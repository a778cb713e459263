#pragma once
// The demo seller: the account "demo_seller" ("Demo Seller") with the seller profile and store "The
// Kilnworth Emporium", made once and kept (an existing profile or store is not updated), and a fresh set
// of up to 12 active listings of randomly chosen printings of any game whose effective US-dollar price is
// above 1, at that price, 1 to 3 copies each. Each run replaces the demo seller's listings of every
// status, in one transaction with the account: a run that fails keeps the listings of the last one.
#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

inline constexpr int kDemoListings = 12;

// Returns the number of listings inserted (0 when no printing has a price above 1).
Result<int64_t> seed_demo_listings(db::Connection& conn, const std::string& now);

}  // namespace tcg
