#pragma once
// Build-time settings of the application: the addresses of outside services. Never literals in code.
namespace tcg::config {

extern const char* const kScryfallApi;
extern const char* const kYgoprodeckApi;
extern const char* const kLorcastApi;
extern const char* const kPokemonDataCdn;
extern const char* const kCommanderSpellbookApi;

}  // namespace tcg::config
