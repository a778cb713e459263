#pragma once
// Build-time settings of the application: the addresses of outside services. Never literals in code.
namespace tcg::config {

extern const char* const kScryfallApi;

}  // namespace tcg::config
