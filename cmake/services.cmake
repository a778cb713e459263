# Addresses of the outside services. Each is a cache setting with the real default; a test build sets
# them to loopback fixture servers (-DTALLOWMERE_SCRYFALL_API=http://127.0.0.1:PORT ...). Clients take
# their base address as a parameter, so unit tests do not need a special build.
set(TALLOWMERE_SCRYFALL_API "https://api.scryfall.com" CACHE STRING "Scryfall API base address")
set(TALLOWMERE_YGOPRODECK_API "https://db.ygoprodeck.com" CACHE STRING "YGOPRODeck API base address")
set(TALLOWMERE_LORCAST_API "https://api.lorcast.com" CACHE STRING "Lorcast API base address")
set(TALLOWMERE_POKEMON_DATA_CDN "https://cdn.jsdelivr.net" CACHE STRING "Content-delivery network serving the Pokemon TCG data set")
set(TALLOWMERE_COMMANDER_SPELLBOOK_API "https://backend.commanderspellbook.com" CACHE STRING "Commander Spellbook backend base address")
set(TALLOWMERE_DEFAULT_RELAY "wss://relay.tallowmere.app/relay" CACHE STRING "Built-in remote-play relay (wss://HOST/relay)")
# The built-in relay's access token (48 lower-case hexadecimal characters), given at configure time:
# -DTALLOWMERE_RELAY_TOKEN=... A build without one sends an empty token.
set(TALLOWMERE_RELAY_TOKEN "" CACHE STRING "Access token of the built-in remote-play relay")
# A LAN host learns its own address by "connecting" a UDP socket here (no packet is sent); any routable
# IPv4 address serves.
set(TALLOWMERE_LAN_PROBE_ADDRESS "1.1.1.1" CACHE STRING "IPv4 address that picks the outgoing LAN interface")

# The self-updater. The feed addresses are asked in order; plain-HTTP ones are refused unless
# TALLOWMERE_UPDATE_ALLOW_HTTP opts in (meant for a local test feed). The public key is the Base64 text
# of a minisign public-key file; a build without one finds updates but never accepts a package.
set(TALLOWMERE_UPDATE_ENDPOINTS "https://download.tallowmere.app/latest.json"
  CACHE STRING "Update feed addresses, separated by ';'")
option(TALLOWMERE_UPDATE_ALLOW_HTTP "Accept update feeds and packages over plain HTTP" OFF)
set(TALLOWMERE_UPDATER_PUBKEY "" CACHE STRING "Base64 of the minisign public-key file that signs update packages")
set(TALLOWMERE_TCGCSV_API "https://tcgcsv.com/tcgplayer" CACHE STRING "tcgcsv mirror of TCGplayer's catalogue and prices")
set(TALLOWMERE_MOXFIELD_API "https://api2.moxfield.com" CACHE STRING "Moxfield API base address")
set(TALLOWMERE_ARCHIDEKT_API "https://archidekt.com" CACHE STRING "Archidekt API base address")
# The deck sites' registered domains: a link is recognised by "{domain}/decks/" in it.
set(TALLOWMERE_MOXFIELD_DOMAIN "moxfield.com" CACHE STRING "Moxfield's domain name, used to recognise its deck links")
set(TALLOWMERE_ARCHIDEKT_DOMAIN "archidekt.com" CACHE STRING "Archidekt's domain name, used to recognise its deck links")

# The cloud sync service (see docs/ACCOUNTS.md): its base address (https://PROJECT.supabase.co) and the
# project's anonymous key. Empty: a build without cloud sync.
set(TALLOWMERE_CLOUD_API "" CACHE STRING "Cloud sync service base address (empty: no cloud sync)")
set(TALLOWMERE_CLOUD_ANON_KEY "" CACHE STRING "Cloud sync service anonymous key")

# The test program `tallowmere-fixture` is the same program with every address on one loopback origin, where
# the end-to-end tests run their fixture services: Scryfall at the origin itself, the others below it.
set(TALLOWMERE_FIXTURE_ORIGIN "http://127.0.0.1:47811" CACHE STRING "Origin of the loopback fixture services of tallowmere-fixture")
macro(tallowmere_use_fixture_addresses)
  set(TALLOWMERE_SCRYFALL_API "${TALLOWMERE_FIXTURE_ORIGIN}")
  set(TALLOWMERE_YGOPRODECK_API "${TALLOWMERE_FIXTURE_ORIGIN}/ygoprodeck")
  set(TALLOWMERE_LORCAST_API "${TALLOWMERE_FIXTURE_ORIGIN}/lorcast")
  set(TALLOWMERE_POKEMON_DATA_CDN "${TALLOWMERE_FIXTURE_ORIGIN}/pokemon")
  set(TALLOWMERE_COMMANDER_SPELLBOOK_API "${TALLOWMERE_FIXTURE_ORIGIN}/commanderspellbook")
  set(TALLOWMERE_MOXFIELD_API "${TALLOWMERE_FIXTURE_ORIGIN}/moxfield")
  set(TALLOWMERE_ARCHIDEKT_API "${TALLOWMERE_FIXTURE_ORIGIN}/archidekt")
  set(TALLOWMERE_TCGCSV_API "${TALLOWMERE_FIXTURE_ORIGIN}/tcgcsv/tcgplayer")
  string(REGEX REPLACE "^http" "ws" TALLOWMERE_DEFAULT_RELAY "${TALLOWMERE_FIXTURE_ORIGIN}/relay")
  # Its hosts advertise 127.0.0.1:PORT and encode that in their room codes.
  set(TALLOWMERE_LAN_PROBE_ADDRESS "127.0.0.1")
  set(TALLOWMERE_UPDATE_ENDPOINTS "${TALLOWMERE_FIXTURE_ORIGIN}/updates/latest.json")
  set(TALLOWMERE_UPDATE_ALLOW_HTTP ON)
  set(TALLOWMERE_CLOUD_API "${TALLOWMERE_FIXTURE_ORIGIN}/cloud")
  set(TALLOWMERE_CLOUD_ANON_KEY "tallowmere-test-anon-key")
endmacro()

# The settings above as the C++ values of config.cpp.in.
macro(tallowmere_config_values)
  string(REPLACE ";" "\", \"" TALLOWMERE_UPDATE_ENDPOINT_LIST "${TALLOWMERE_UPDATE_ENDPOINTS}")
  if(TALLOWMERE_UPDATE_ALLOW_HTTP)
    set(TALLOWMERE_UPDATE_ALLOW_HTTP_VALUE true)
  else()
    set(TALLOWMERE_UPDATE_ALLOW_HTTP_VALUE false)
  endif()
endmacro()
