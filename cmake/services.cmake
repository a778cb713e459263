# Addresses of the outside services. Each is a cache setting with the real default; a test build sets
# them to loopback fixture servers (-DTALLOWMERE_SCRYFALL_API=http://127.0.0.1:PORT ...). Clients take
# their base address as a parameter, so unit tests do not need a special build.
set(TALLOWMERE_SCRYFALL_API "https://api.scryfall.com" CACHE STRING "Scryfall API base address")
set(TALLOWMERE_YGOPRODECK_API "https://db.ygoprodeck.com" CACHE STRING "YGOPRODeck API base address")
set(TALLOWMERE_LORCAST_API "https://api.lorcast.com" CACHE STRING "Lorcast API base address")
set(TALLOWMERE_POKEMON_DATA_CDN "https://cdn.jsdelivr.net" CACHE STRING "Content-delivery network serving the Pokemon TCG data set")
