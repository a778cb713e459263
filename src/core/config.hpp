#pragma once
// Build-time settings of the application: the addresses of outside services. Never literals in code.
namespace tcg::config {

extern const char* const kScryfallApi;
extern const char* const kYgoprodeckApi;
extern const char* const kLorcastApi;
extern const char* const kPokemonDataCdn;
extern const char* const kMoxfieldApi;
extern const char* const kArchidektApi;
// Registered domain names of the deck sites, lower case, without sub-domain.
extern const char* const kMoxfieldDomain;
extern const char* const kArchidektDomain;

}  // namespace tcg::config
