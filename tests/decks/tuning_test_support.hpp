/*
 * Adds two helpers to the catalogue test app that insert decks and their cards by SQL, without
 * going through the app's commands. add_deck returns the row id that add_card needs.
 */
#pragma once
// Decks written straight into the test catalogue for the combo and suggestion tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/catalog_test_support.hpp"

namespace tcg::test {

class DeckApp : public CatalogApp {
 public:
  // A new deck; a null format is stored as NULL.
  int64_t add_deck(const std::string& name, std::optional<std::string> format = "casual",
                   const std::string& game = "mtg", std::optional<std::string> identity = std::nullopt) {
    auto db = state().db.lock();
    // ASSERT macros return without a value, so a function that returns an id can only use EXPECT.
    EXPECT_TRUE(db.ok());
    auto st = (*db)->prepare(
        "INSERT INTO decks (name, format, game, color_identity, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'x', "
        "'x')");
    EXPECT_TRUE(st.ok());
    auto done = st->execute(name, format, game, identity);
    EXPECT_TRUE(done.ok()) << done.error().display();
    // Read while the lock is still held, so another insert through it cannot change the id.
    return (*db)->last_insert_rowid();
  }
  // The printing is a scryfall_id, not an oracle_id.
  void add_card(int64_t deck, const std::string& printing, const std::string& category = "mainboard",
                int64_t quantity = 1) {
    auto db = state().db.lock();
    ASSERT_TRUE(db.ok());
    auto st =
        (*db)->prepare("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (?1, ?2, ?3, ?4)");
    ASSERT_TRUE(st.ok());
    auto done = st->execute(deck, printing, category, quantity);
    ASSERT_TRUE(done.ok()) << done.error().display();
  }
};

}  // namespace tcg::test
