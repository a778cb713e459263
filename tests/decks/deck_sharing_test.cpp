/*
 * Drives the deck commands for sharing codes, saved versions, text export and import, and cover
 * images, from the command name and JSON arguments through to the stored rows and files. A test
 * builds a deck through the app held by the fixture, runs a command that should succeed or fail,
 * then compares the reply, the error text, the database or the data directory. GoogleTest builds a
 * new fixture for each test, so decks and files made in one test are not meant to reach another.
 * The cover tests extend the same fixture with helpers that write source pictures and list what
 * ended up in the cover directory. Many cases follow a refused command with a check that nothing
 * was stored or lost.
 */
#include <gtest/gtest.h>

#include "decks/deck_covers.hpp"
#include "decks/deck_import.hpp"

#include <filesystem>
#include <fstream>
#include <regex>

#include "base/base64.hpp"
#include "decks/deck_app.hpp"

namespace tcg {
namespace {

namespace fs = std::filesystem;
using test::Reply;
using test::strings;

// Holds the app under test and the two halves of the deck code format, so that a test can look
// inside an exported code or build one by hand with contents the exporter would not write.
class DeckSharing : public ::testing::Test {
 protected:
  test::DeckApp app;

  // Cuts off the eight characters of "TMDECK1:" and decodes the rest as base64 holding JSON.
  // EXPECT_TRUE does not stop the function, so the second check of ok() keeps a failed decode from
  // being dereferenced and hands back a null document instead.
  Json decoded(const std::string& code) {
    auto bytes = base64_decode(code.substr(8));
    EXPECT_TRUE(bytes.ok()) << bytes.error().display();
    return bytes.ok() ? Json::parse(std::string(bytes->begin(), bytes->end())) : Json();
  }
  // The inverse of decoded(): the prefix here must stay eight characters long, or the substr there
  // cuts in the wrong place.
  std::string code_of(const Json& doc) { return "TMDECK1:" + base64_encode(doc.dump()); }
};

TEST_F(DeckSharing, CodeRoundTripThroughAnotherDeck) {
  const int64_t d = app.new_deck("Burn", "modern");
  app.set(d, "bolt-lea", "mainboard", 4);
  app.set(d, "goblin-tm13", "token", 1);
  app.set(d, "helix-rav", "sideboard", 2);
  // The tag is set only so that the import can be shown to drop it; without it the empty tags on
  // the copy would prove nothing.
  app.ok("set_deck_card_tags",
         Json{{"deckId", d}, {"scryfallId", "bolt-lea"}, {"category", "mainboard"}, {"tags", {"x"}}});
  const std::string code = app.ok("export_deck_code", Json{{"deckId", d}});
  const Json doc = decoded(code);
  EXPECT_EQ(doc["name"], "Burn");
  EXPECT_EQ(doc["cards"].size(), 3u);
  bool token = false;
  // Tokens have to travel in the code as well, unlike in the arena style text export, which leaves
  // them out.
  for (const auto& c : doc["cards"]) token = token || c["c"] == "token";
  EXPECT_TRUE(token);

  // Spaces before the code and a newline after it, as left by a careless paste, must not make it
  // invalid.
  const Json imported = app.ok("import_deck_code", Json{{"code", "  " + code + "\n"}});
  // The count is of entries, not copies: 4 + 1 + 2 cards in three entries give 3.
  EXPECT_EQ(imported["imported"], 3);
  EXPECT_EQ(imported["unmatched"], Json::array());
  const int64_t copy = imported["deck_id"];
  // Each name gets its newest printing; labels do not travel.
  EXPECT_EQ(app.rows(copy),
            (std::vector<std::string>{"mainboard bolt-2x2 4", "sideboard helix-rav 2", "token goblin-tm13 1"}));
  const Json copied = app.deck(copy);
  EXPECT_EQ(copied["deck"]["format"], "modern");
  EXPECT_EQ(copied["deck"]["description"], "");
  // The new deck's identity is worked out from the imported cards, including the sideboard, as the
  // code was built from a deck whose white card sits only there.
  EXPECT_EQ(copied["deck"]["color_identity"], R"(["R","W"])");
  for (const auto& e : copied["entries"]) EXPECT_TRUE(e["tags"].empty());
  // The three category rows belong to a new deck as such; the empty import in the next test gets
  // three as well.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM deck_categories WHERE deck_id = " + std::to_string(copy)), 3);
  EXPECT_EQ(app.fails("export_deck_code", Json{{"deckId", 999}}), "database error: Query returned no rows");
}

TEST_F(DeckSharing, CodeImportMatchesNamesInTheActiveGame) {
  // One list covers the different fates of an entry. The two Opt entries and "aether vial",
  // matched despite its lower case, make the 3 imported. Pikachu is not found in the active game
  // and is reported once per entry, so twice. The entries with quantities 0 and -3 appear in
  // neither result, even though one of them names a real card.
  const Json doc = {{"name", "  "},
                    {"format", "whatever"},
                    {"cards", Json::array({{{"n", "Pikachu"}, {"q", 1}, {"c", "mainboard"}},
                                           {{"n", "Opt"}, {"q", 2}, {"c", "mainboard"}},
                                           {{"n", "Opt"}, {"q", 1}, {"c", "mainboard"}},
                                           {{"n", "Zero"}, {"q", 0}, {"c", "mainboard"}},
                                           {{"n", "Lightning Bolt"}, {"q", -3}, {"c", "mainboard"}},
                                           {{"n", "aether vial"}, {"q", 1}, {"c", "my pile"}},
                                           {{"n", "Pikachu"}, {"q", 1}, {"c", "mainboard"}}})}};
  const Json r = app.ok("import_deck_code", Json{{"code", code_of(doc)}});
  EXPECT_EQ(r["imported"], 3);  // quantities below 1 are skipped, not stored
  EXPECT_EQ(r["unmatched"], Json({"Pikachu", "Pikachu"}));
  const int64_t d = r["deck_id"];
  // Repeated names are not merged: quantities 2 and 1 of Opt stay two rows rather than becoming
  // one row of 3. The unknown category "my pile" is kept as written.
  EXPECT_EQ(app.rows(d),
            (std::vector<std::string>{"mainboard opt-xln 1", "mainboard opt-xln 2", "my pile vial-dst 1"}));
  // A name of blanks is trimmed to an empty one and accepted, not refused.
  EXPECT_EQ(app.deck(d)["deck"]["name"], "");

  // An empty card array is a valid deck, while a document that lacks the format and the cards
  // altogether is reported as corrupt.
  const Json empty = app.ok("import_deck_code",
                            Json{{"code", code_of({{"name", "E"}, {"format", "casual"}, {"cards", Json::array()}})}});
  EXPECT_EQ(empty["imported"], 0);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM deck_categories WHERE deck_id = " + empty["deck_id"].dump()), 3);
  EXPECT_EQ(app.fails("import_deck_code", Json{{"code", code_of({{"name", "E"}})}}),
            "invalid input: deck code is corrupt");
}

// Deck imports far beyond any real deck are refused at once, storing nothing; up to the bounds a list
// is matched in one pass.
TEST_F(DeckSharing, ImportsBeyondTheBoundsAreRefusedAtOnce) {
  // Gives every card a different name, so the bound is tested on distinct entries and no merging
  // of equal names could bring the number down.
  auto code_with = [&](size_t cards) {
    Json list = Json::array();
    for (size_t i = 0; i < cards; ++i)
      list.push_back({{"n", "Card " + std::to_string(i)}, {"q", 1}, {"c", "mainboard"}});
    return code_of({{"name", "Big"}, {"format", "casual"}, {"cards", std::move(list)}});
  };
  const std::string too_many = "invalid input: a deck can be imported with at most 5000 cards";
  EXPECT_EQ(app.fails("import_deck_code", {{"code", code_with(5001)}}), too_many);
  // The text is not a valid code either, so getting the length message shows that the size is
  // checked before the content is judged.
  EXPECT_EQ(app.fails("import_deck_code", {{"code", std::string(kMaxDeckCodeBytes + 1, 'A')}}),
            "invalid input: that deck code is too long to be a deck");
  std::string lines;
  // The loop runs to and including the bound, which makes one line too many. These lines also hold
  // more than 5000 cards, so the expected message fixes the order: the line bound is applied
  // before the card bound.
  for (size_t i = 0; i <= kMaxDeckListLines; ++i) lines += "1 Opt\n";
  EXPECT_EQ(app.fails("import_deck", {{"name", "x"}, {"format", "casual"}, {"text", lines}}),
            "invalid input: a deck list can be imported with at most 20000 lines");
  std::string entries;
  // 5001 lines are well under the line bound, so here only the card bound can refuse the list.
  for (size_t i = 0; i < 5001; ++i) entries += "1 Card " + std::to_string(i) + "\n";
  EXPECT_EQ(app.fails("import_deck", {{"name", "x"}, {"format", "casual"}, {"text", entries}}), too_many);
  // Covers all four refusals above: none of them may leave a deck row behind.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM decks"), 0);

  // Exactly 5000 is still allowed. None of the made-up names matches, and a code import with no
  // match at all still succeeds and reports them, whereas a text list without any card lines is an
  // error.
  const Json most = app.ok("import_deck_code", {{"code", code_with(5000)}});
  EXPECT_EQ(most["imported"], 0);
  EXPECT_EQ(most["unmatched"].size(), 5000u);
}

TEST_F(DeckSharing, VersionsSaveListRestoreDelete) {
  const int64_t d = app.new_deck();
  app.set(d, "bolt-m10", "mainboard", 60);
  app.set(d, "opt-xln", "sideboard", 15);
  app.set(d, "goblin-tm13", "token", 2);
  app.ok("set_deck_card_tags",
         Json{{"deckId", d}, {"scryfallId", "bolt-m10"}, {"category", "mainboard"}, {"tags", {"x"}}});
  const int64_t first = app.ok("save_deck_version", Json{{"deckId", d}, {"name", "  Second try  "}});
  const int64_t blank = app.ok("save_deck_version", Json{{"deckId", d}, {"name", "   "}});
  // Both versions are saved within moments of each other, so their times could be equal. Moving
  // the first one back to 2020 makes the newest-first order of the list certain.
  app.exec("UPDATE deck_versions SET created_at = '2020-01-01T00:00:00+00:00' WHERE id = " + std::to_string(first));
  const Json list = app.ok("list_deck_versions", Json{{"deckId", d}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], blank);
  // A name of blanks is replaced by a dated default. The pattern checks only the shape of the
  // date, so the test does not depend on the day it runs.
  EXPECT_TRUE(std::regex_match(list[0]["name"].get<std::string>(), std::regex(R"(Snapshot \d{4}-\d\d-\d\d)")));
  EXPECT_EQ(list[1]["name"], "Second try");
  // Tokens and sideboard are part of the count: 60 + 15 + 2 = 77.
  EXPECT_EQ(list[1]["card_count"], 77);

  // Replaces the whole deck with one other card, so that the restore has both something to remove
  // and something to bring back.
  app.ok("replace_deck_cards",
         Json{{"deckId", d},
              {"cards", Json::array({{{"scryfall_id", "goyf-fut"}, {"category", "mainboard"}, {"quantity", 1}}})}});
  EXPECT_EQ(app.ok("restore_deck_version", Json{{"versionId", first}}), nullptr);
  EXPECT_EQ(app.rows(d),
            (std::vector<std::string>{"mainboard bolt-m10 60", "sideboard opt-xln 15", "token goblin-tm13 2"}));
  // The mainboard card had a tag when the version was saved, yet the restored entries have none: a
  // restore brings back printings, categories and quantities, not tags.
  for (const auto& e : app.entries(d)) EXPECT_TRUE(e["tags"].empty());
  // The identity must follow the restored cards and not stay at that of the card that had replaced
  // them.
  EXPECT_EQ(app.text("SELECT color_identity FROM decks WHERE id = " + std::to_string(d)), R"(["R","U"])");

  EXPECT_EQ(app.fails("restore_deck_version", Json{{"versionId", 99}}), "not found: version 99");
  // A snapshot naming a printing no longer in the catalogue leaves the deck as it was.
  app.exec(
      "UPDATE deck_versions SET snapshot = '[{\"scryfall_id\":\"opt-xln\",\"category\":\"mainboard\",\"quantity\":1},"
      "{\"scryfall_id\":\"gone\",\"category\":\"mainboard\",\"quantity\":1}]' WHERE id = " +
      std::to_string(blank));
  // The first card in this snapshot is valid and only the second breaks the foreign key. The deck
  // must still hold its three old rows afterwards, so clearing and refilling have to be undone
  // together when any insert fails.
  EXPECT_EQ(app.fails("restore_deck_version", Json{{"versionId", blank}}),
            "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(app.rows(d).size(), 3u);
  // Valid JSON of the wrong shape: an array element that is a string, not an object, is reported
  // as a serialization error before any card is restored.
  app.exec("UPDATE deck_versions SET snapshot = '[\"x\"]' WHERE id = " + std::to_string(blank));
  EXPECT_EQ(app.fails("restore_deck_version", Json{{"versionId", blank}}),
            "serialization error: invalid type: string \"x\", expected struct SnapCard");
  // Many JSON parsers silently let the last of two equal keys win. Here a repeated key must be an
  // error, so a snapshot cannot be read in two ways.
  app.exec(
      "UPDATE deck_versions SET snapshot = "
      "'[{\"scryfall_id\":\"opt-xln\",\"scryfall_id\":\"x\",\"category\":\"m\",\"quantity\":1}]' WHERE id = " +
      std::to_string(blank));
  EXPECT_EQ(app.fails("restore_deck_version", Json{{"versionId", blank}}),
            "serialization error: duplicate field `scryfall_id`");

  // A version of an empty deck is a proper version: its count is 0, and restoring it removes the
  // card added since.
  const int64_t empty = app.new_deck("Empty");
  const int64_t none = app.ok("save_deck_version", Json{{"deckId", empty}, {"name", "nothing"}});
  EXPECT_EQ(app.ok("list_deck_versions", Json{{"deckId", empty}})[0]["card_count"], 0);
  app.set(empty, "opt-xln", "mainboard", 1);
  app.ok("restore_deck_version", Json{{"versionId", none}});
  EXPECT_TRUE(app.rows(empty).empty());

  // Deleting an unknown version succeeds quietly, in contrast to restoring one, which reports that
  // it was not found.
  EXPECT_EQ(app.ok("delete_deck_version", Json{{"versionId", 12345}}), nullptr);
  EXPECT_EQ(app.ok("delete_deck_version", Json{{"versionId", first}}), nullptr);
  EXPECT_EQ(app.ok("list_deck_versions", Json{{"deckId", d}}).size(), 1u);
  // Versions go with their deck. Listing the versions of a deck that no longer exists gives an
  // empty list, but saving a version for one fails on the foreign key.
  app.ok("delete_deck", Json{{"deckId", d}});
  EXPECT_TRUE(app.ok("list_deck_versions", Json{{"deckId", d}}).empty());
  EXPECT_EQ(app.fails("save_deck_version", Json{{"deckId", 999}, {"name", "x"}}),
            "database error: FOREIGN KEY constraint failed");
}

TEST_F(DeckSharing, TextExportModesAndFiles) {
  const int64_t d = app.ok(
      "create_deck", Json{{"deck", {{"name", "Goblins"}, {"format", "commander"}, {"description", "go wide"}}}})["id"];
  app.set(d, "krenko-m13", "commander", 1);
  app.set(d, "bolt-m10", "mainboard", 4);
  app.set(d, "goblin-tm13", "token", 3);
  app.set(d, "chain-lgn", "sideboard", 1);
  const fs::path target = app.data_dir() / "out.txt";
  // Exports to the same target each time and returns the file's bytes, so each call also replaces
  // the result of the one before. A discarded Json value stands for leaving the "format" key out,
  // which is a different case from sending an explicit null.
  auto exported = [&](Json format) {
    Json args{{"deckId", d}, {"path", target.string()}};
    if (!format.is_discarded()) args["format"] = format;
    app.ok("export_deck", args);
    std::ifstream in(target, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The list form carries set and number after each name and has no token section, while the
  // commented form below has tokens but plain names and a header with the deck's name, format and
  // description.
  const std::string list =
      "Commander\n1 Krenko, Mob Boss (M13) 139\n\nDeck\n4 Lightning Bolt (M10) 146\n\nSideboard\n1 Chain Lightning "
      "(LEG) 137\n";
  const std::string comments =
      "// Goblins (commander)\n// go wide\n\n// COMMANDER\n1 Krenko, Mob Boss\n\n// MAINBOARD\n4 Lightning Bolt\n"
      "\n// SIDEBOARD\n1 Chain Lightning\n\n// TOKEN\n3 Goblin\n";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // export starts. At 5000 bytes it is longer than either export, and any remainder of it would
  // show in the comparison.
  std::ofstream(target) << std::string(5000, 'x');  // an existing file is replaced whole
  // Replaced by a rename, never written over in place: a second name of the old file keeps its text.
  const fs::path old_name = app.data_dir() / "old.txt";
  fs::create_hard_link(target, old_name);
  // The format name is compared without regard to case. In the next loop " arena" with a leading
  // space falls back to the commented form, so names are not trimmed, and unknown, null and absent
  // formats end there too.
  for (const char* f : {"MTGA", "Moxfield", "arena"}) EXPECT_EQ(exported(f), list) << f;
  for (Json f : {Json(" arena"), Json("mtgo"), Json(nullptr), Json(Json::value_t::discarded)})
    EXPECT_EQ(exported(f), comments) << f.dump();
  // The temporary file used for the replacement must be gone after each export.
  for (const auto& e : fs::directory_iterator(app.data_dir()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  // Both names shared one file at first. A rename gives the target name a new file and leaves the
  // old one whole; truncating in place would have changed the size seen here.
  EXPECT_EQ(fs::file_size(old_name), 5000u);

  // Missing parent directories are not created. Only the start of the message is compared, because
  // the rest depends on the operating system.
  EXPECT_EQ(app.fails("export_deck", Json{{"deckId", d}, {"path", (app.data_dir() / "no" / "such.txt").string()}})
                .rfind("io error: ", 0),
            0u);
  // The deck has to be found before the target is opened, or a failed export would leave an empty
  // file.
  const fs::path never = app.data_dir() / "never.txt";
  EXPECT_EQ(app.fails("export_deck", Json{{"deckId", 999}, {"path", never.string()}}),
            "database error: Query returned no rows");
  EXPECT_FALSE(fs::exists(never));
  // The export replaces its target, so naming the database file would destroy all the data. The
  // query after it shows that the database still answers and still has its decks.
  const std::string over_db =
      app.fails("export_deck", Json{{"deckId", d}, {"path", (app.data_dir() / "tallowmere.db").string()}});
  EXPECT_NE(over_db.find("live database"), std::string::npos) << over_db;
  EXPECT_GT(app.count("SELECT COUNT(*) FROM decks"), 0);
}

TEST_F(DeckSharing, TextImportRoundTrips) {
  // One card per category, with "hand" as a category the writer has no heading for and the
  // Yu-Gi-Oh card as one that cannot match in the active game.
  const int64_t d = app.new_deck("Everything", "legacy");
  app.set(d, "krenko-m13", "commander", 1);
  app.set(d, "atarka-dtk", "companion", 1);
  app.set(d, "bolt-lea", "mainboard", 4);
  app.set(d, "yugioh:MRD-143", "extra", 1);
  app.set(d, "chain-lgn", "sideboard", 2);
  app.set(d, "opt-xln", "maybeboard", 3);
  app.set(d, "helix-rav", "hand", 1);
  app.set(d, "goblin-tm13", "token", 1);
  const fs::path file = app.data_dir() / "list.txt";
  auto text_of = [&](const char* format) {
    app.ok("export_deck", Json{{"deckId", d}, {"path", file.string()}, {"format", format}});
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The arena form loses some detail on the way. The token is not written at all, and "hand" is
  // written under a "Deck" heading, so its card comes back in the mainboard. The bolt returns as
  // the newest printing although the text names the older set.
  const Json listed =
      app.ok("import_deck", Json{{"name", " Again "}, {"format", "legacy"}, {"text", text_of("arena")}});
  EXPECT_EQ(listed["unmatched"], Json({"Thousand Dragon"}));  // another game's card
  EXPECT_EQ(app.rows(listed["deck_id"]),
            (std::vector<std::string>{"commander krenko-m13 1", "companion atarka-dtk 1", "mainboard bolt-2x2 4",
                                      "mainboard helix-rav 1", "maybeboard opt-xln 3", "sideboard chain-lgn 2"}));
  const Json again = app.deck(listed["deck_id"]);
  EXPECT_EQ(again["deck"]["name"], "Again");
  // Blue is there because of the card in the maybeboard, so that category counts towards the
  // identity too.
  EXPECT_EQ(again["deck"]["color_identity"], R"(["G","R","U","W"])");

  // The commented form: a group without a section word stays in the category before it (the token and
  // hand groups follow the maybeboard).
  const Json commented = app.ok("import_deck", Json{{"name", "C"}, {"format", "legacy"}, {"text", text_of("text")}});
  EXPECT_EQ(app.rows(commented["deck_id"]),
            (std::vector<std::string>{"commander krenko-m13 1", "companion atarka-dtk 1", "mainboard bolt-2x2 4",
                                      "maybeboard goblin-tm13 1", "maybeboard helix-rav 1", "maybeboard opt-xln 3",
                                      "sideboard chain-lgn 2"}));
}

TEST_F(DeckSharing, TextImportRefusalsAndRepeats) {
  const int64_t before = app.count("SELECT COUNT(*) FROM decks");
  // Blank lines, comments, a section heading and a "#" line contain no card. The list is refused
  // and the deck count stays as it was, so no empty deck is made before the text is checked.
  EXPECT_EQ(app.fails("import_deck",
                      Json{{"name", "x"}, {"format", "casual"}, {"text", "\n  \n// notes\nSideboard\n# 60 cards\n"}}),
            "invalid input: no cards found in decklist");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM decks"), before);
  // The set, number and "*F*" after the bolt are taken off before the name is matched, and the
  // newest printing is chosen in place of the M10 one. The two Opt lines stay apart, so 3 counts
  // matched lines, and the unmatched name does not stop the rest.
  const Json r =
      app.ok("import_deck", Json{{"name", "   "},
                                 {"format", "casual"},
                                 {"text", "2 Opt\n1 Opt\n4 Nonexistent Card\n1 Lightning Bolt (M10) 146 *F*"}});
  EXPECT_EQ(r["imported"], 3);
  EXPECT_EQ(r["unmatched"], Json({"Nonexistent Card"}));
  EXPECT_EQ(app.rows(r["deck_id"]),
            (std::vector<std::string>{"mainboard bolt-2x2 1", "mainboard opt-xln 1", "mainboard opt-xln 2"}));
  EXPECT_EQ(app.deck(r["deck_id"])["deck"]["name"], "");
}

// Adds source pictures and a view of the cover directory. Sources are written under "chosen",
// apart from the covers, so cover_files() shows only what the commands left there.
class DeckCovers : public DeckSharing {
 protected:
  fs::path covers() const { return app.data_dir() / "deck_covers"; }
  // A picture file: a PNG signature, then `bytes`.
  fs::path image(const std::string& name, const std::string& bytes = "picture") {
    return file(name, kPngSignature + bytes);
  }
  fs::path file(const std::string& name, const std::string& bytes) {
    fs::path p = app.data_dir() / "chosen" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // The signature contains no zero byte, so building the string from a plain literal keeps all
  // eight bytes.
  static inline const std::string kPngSignature = "\x89PNG\r\n\x1a\n";
  // A directory that was never created counts as empty, since iterating over it would throw. The
  // names are sorted because directory order is unspecified.
  std::vector<std::string> cover_files() const {
    std::vector<std::string> out;
    if (fs::exists(covers()))
      for (const auto& e : fs::directory_iterator(covers())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Returns the raw reply and does not assert success, so that tests can inspect refusals as well.
  Reply set_cover(int64_t deck, const fs::path& source) {
    return app.call("set_deck_cover", Json{{"deckId", deck}, {"sourcePath", source.string()}});
  }
};

TEST_F(DeckCovers, ExtensionsAndMissingFiles) {
  const int64_t d = app.new_deck();
  const std::string extension = "invalid input: Choose a PNG, JPG, WEBP or GIF image.";
  const std::string missing = "invalid input: That image file could not be found.";
  // The order of the checks shows in the two absent files: the .bmp one gets the extension message
  // and only the .png one is reported missing. The files that do exist hold PNG bytes, so the name
  // alone refuses them. ".png" counts as a file name without an extension.
  const std::pair<fs::path, std::string> refused[] = {
      {image("photo.bmp"), extension},
      {image("photo"), extension},
      {image(".png"), extension},
      {app.data_dir() / "chosen" / "absent.bmp", extension},
      {app.data_dir() / "chosen" / "absent.png", missing},
      {[&] {
         // A directory with a picture's name exists but is not a regular file, and is treated as
         // missing.
         fs::create_directories(app.data_dir() / "chosen" / "folder.png");
         return app.data_dir() / "chosen" / "folder.png";
       }(),
       missing},
  };
  for (const auto& [path, text] : refused) {
    Reply r = set_cover(d, path);
    EXPECT_FALSE(r.ok) << path;
    EXPECT_EQ(r.value, text) << path;
  }
  EXPECT_TRUE(cover_files().empty());

  // The extension is accepted in capitals and stored in lower case; the jpeg further down keeps
  // its longer form and is not turned into ".jpg".
  Reply png = set_cover(d, image("photo.PNG"));
  ASSERT_TRUE(png.ok) << png.value;
  const std::string stored = png.value;
  EXPECT_TRUE(
      std::regex_match(fs::path(stored).filename().string(), std::regex("deck_" + std::to_string(d) + R"(_\d+\.png)")));
  EXPECT_EQ(fs::path(stored).parent_path(), covers());
  EXPECT_EQ(app.deck(d)["deck"]["cover_image"], stored);
  Reply jpeg = set_cover(d, image("photo.jpeg", "second"));
  ASSERT_TRUE(jpeg.ok) << jpeg.value;
  EXPECT_EQ(fs::path(jpeg.value.get<std::string>()).extension(), ".jpeg");
  // The first cover is gone; only the second stays.
  EXPECT_EQ(cover_files(), (std::vector<std::string>{fs::path(jpeg.value.get<std::string>()).filename().string()}));
  // The stored file must be a byte for byte copy, with nothing re-encoded.
  std::ifstream in(jpeg.value.get<std::string>());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kPngSignature + "second");

  EXPECT_EQ(app.ok("clear_deck_cover", Json{{"deckId", d}}), nullptr);
  EXPECT_EQ(app.deck(d)["deck"]["cover_image"], nullptr);
  EXPECT_TRUE(cover_files().empty());
  // There is no cover left to clear at this point, yet the command still succeeds and still
  // updates the deck's time.
  app.exec("UPDATE decks SET updated_at = 'old' WHERE id = " + std::to_string(d));
  EXPECT_EQ(app.ok("clear_deck_cover", Json{{"deckId", d}}), nullptr);
  EXPECT_NE(app.deck(d)["deck"]["updated_at"], "old");
}

// A cover must be an image by its first bytes, of at most 20 MB; each of the four kinds is taken.
TEST_F(DeckCovers, OnlyImagesWithinTheSizeCap) {
  const int64_t d = app.new_deck();
  const std::string not_image = "invalid input: That file is not a PNG, JPG, WEBP or GIF image.";
  // The extensions are all acceptable here, so only the content can refuse these files. The RIFF
  // case has the right container mark at the start, but "WAVE" where a picture would have "WEBP".
  EXPECT_EQ(set_cover(d, file("script.png", "#!/bin/sh\n")).value, not_image);
  EXPECT_EQ(set_cover(d, file("empty.jpg", "")).value, not_image);
  EXPECT_EQ(set_cover(d, file("riff.webp", "RIFF0000WAVE")).value, not_image);
  const fs::path big = image("big.png");
  // Growing the file keeps the PNG signature at its start, so the size, one byte over the cap, is
  // the only thing wrong with it.
  fs::resize_file(big, decks::kMaxCoverBytes + 1);
  EXPECT_EQ(set_cover(d, big).value, "invalid input: That image is larger than 20 MB.");
  EXPECT_EQ(set_cover(d, fs::path("/dev/zero.png")).value, "invalid input: That image file could not be found.");
  EXPECT_TRUE(cover_files().empty());
  // Each sample is little more than a file header, the last one only the signature, so acceptance
  // rests on the leading bytes and not on decoding the picture.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{{"a.jpg", "\xFF\xD8\xFF\xE0rest"},
                                                                                    {"b.gif", "GIF89a..."},
                                                                                    {"c.webp", "RIFF0000WEBPVP8 "},
                                                                                    {"d.png", kPngSignature}}) {
    Reply r = set_cover(d, file(name, bytes));
    EXPECT_TRUE(r.ok) << name << " " << r.value;
  }
}

// A failure on the deck must leave no orphaned picture, whether the copy was made and removed
// again or never made.
TEST_F(DeckCovers, ADeckThatDoesNotExistKeepsNoCopy) {
  Reply r = set_cover(999, image("photo.png"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "not found: deck 999");
  EXPECT_TRUE(cover_files().empty());
}

TEST_F(DeckCovers, AFailedUpdateKeepsTheRecordedCoverAndItsFile) {
  const int64_t d = app.new_deck();
  Reply first = set_cover(d, image("first.png", "old"));
  ASSERT_TRUE(first.ok) << first.value;
  // The trigger aborts any update of the cover column, which makes the database step fail while
  // everything on disk would work.
  app.exec("CREATE TRIGGER keep_cover BEFORE UPDATE OF cover_image ON decks BEGIN SELECT RAISE(ABORT, 'kept'); END");
  for (const char* command : {"set_deck_cover", "clear_deck_cover"}) {
    SCOPED_TRACE(command);
    Json args{{"deckId", d}};
    if (std::string(command) == "set_deck_cover") args["sourcePath"] = image("second.png", "new").string();
    EXPECT_EQ(app.fails(command, args), "database error: kept");
    EXPECT_EQ(app.deck(d)["deck"]["cover_image"], first.value);
    // The old file may be deleted only after the database has accepted the change, or the deck
    // would point at a file that is gone. For the set command, the new copy must also have been
    // cleaned up, since the old file is the only one left.
    EXPECT_EQ(cover_files(), (std::vector<std::string>{fs::path(first.value.get<std::string>()).filename().string()}));
  }
}

// The stored path is data that may hold anything, so a deletion must first establish that it names
// a cover file directly inside the cover directory.
TEST_F(DeckCovers, OnlyOwnCoverFilesAreEverDeleted) {
  const int64_t d = app.new_deck();
  fs::create_directories(covers());
  const fs::path outside = file("precious.png", "keep me");
  const fs::path odd_name = covers() / "notes.png";
  std::ofstream(odd_name) << "keep me";
  const fs::path nested = covers() / "sub" / "deck_1_2.png";
  fs::create_directories(nested.parent_path());
  std::ofstream(nested) << "keep me";
  const fs::path link = covers() / "deck_7_7.png";
  fs::create_symlink(outside, link);
  // In order: a file outside, the same file reached through "..", a file in the right directory
  // with the wrong name, a correct name one level too deep, and a relative path.
  const std::string hostile[] = {
      outside.string(),           (covers() / ".." / "chosen" / "precious.png").string(),
      odd_name.string(),          nested.string(),
      "deck_covers/deck_1_2.png",
  };
  for (const auto& recorded : hostile) {
    SCOPED_TRACE(recorded);
    // Doubles single quotes, as an SQL string literal requires, because a data directory path
    // could contain one.
    auto quoted = [](const std::string& s) {
      std::string q = "'";
      for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
      return q + "'";
    };
    // The path is planted twice because replacing and clearing a cover both delete the recorded
    // file, and the first of them overwrites what was planted.
    app.exec("UPDATE decks SET cover_image = " + quoted(recorded) + " WHERE id = " + std::to_string(d));
    ASSERT_TRUE(set_cover(d, image("new.png")).ok);
    app.exec("UPDATE decks SET cover_image = " + quoted(recorded) + " WHERE id = " + std::to_string(d));
    app.ok("clear_deck_cover", Json{{"deckId", d}});
    EXPECT_EQ(app.deck(d)["deck"]["cover_image"], nullptr);
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(odd_name));
  EXPECT_TRUE(fs::exists(nested));
  // A link with a cover's name is removed as a link; what it points at stays.
  app.exec("UPDATE decks SET cover_image = '" + link.string() + "' WHERE id = " + std::to_string(d));
  app.ok("clear_deck_cover", Json{{"deckId", d}});
  // symlink_status looks at the link itself. A plain exists() would follow it and so say something
  // about the target instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

}  // namespace
}  // namespace tcg
