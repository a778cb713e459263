#pragma once
// Build-time settings of the application: the addresses of outside services and the updater's feed and
// key. Never literals in code.
#include <string_view>
#include <vector>

namespace tcg::config {

extern const char* const kScryfallApi;
extern const char* const kYgoprodeckApi;
extern const char* const kLorcastApi;
extern const char* const kPokemonDataCdn;
extern const char* const kCommanderSpellbookApi;
// The built-in remote-play relay (a wss:// address ending in "/relay").
extern const char* const kDefaultRelay;
// The access token of the built-in relay; empty when the build has none. Sent to no other relay and
// never logged.
extern const char* const kRelayToken;
// The IPv4 address a LAN host's UDP probe "connects" to, to learn its outgoing LAN address (nothing is
// sent).
extern const char* const kLanProbeAddress;

// Update feed addresses, asked in this order.
const std::vector<std::string_view>& update_endpoints();
// Whether feeds and packages may come over plain HTTP (a local test feed); otherwise HTTPS only.
extern const bool kUpdateAllowHttp;
// Base64 of the minisign public-key file that signs update packages; empty when the build has none.
extern const char* const kUpdaterPublicKey;
extern const char* const kTcgcsvApi;
extern const char* const kMoxfieldApi;
extern const char* const kArchidektApi;
// Registered domain names of the deck sites, lower case, without sub-domain.
extern const char* const kMoxfieldDomain;
extern const char* const kArchidektDomain;
// The cloud service (a hosted Postgres REST service): its base address and public anonymous key. Both
// empty in a build without cloud sync, whose cloud commands then refuse to run. The key is
// public: it names the project; the user's own access token is what grants anything.
extern const char* const kCloudApi;
extern const char* const kCloudAnonKey;
// True in `tallowmere-fixture` only (every service on the loopback origin of the tests): the window
// then honours TALLOWMERE_START_PAGE, the page it opens on, for pictures of each page.
extern const bool kTestBuild;

}  // namespace tcg::config
