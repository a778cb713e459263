# Addresses of the outside services. Each is a cache setting with the real default; a test build sets
# them to loopback fixture servers (-DTALLOWMERE_SCRYFALL_API=http://127.0.0.1:PORT ...). Clients take
# their base address as a parameter, so unit tests do not need a special build.
set(TALLOWMERE_SCRYFALL_API "https://api.scryfall.com" CACHE STRING "Scryfall API base address")
