#include <gtest/gtest.h>

#include <string>

#include "base/text.hpp"

namespace tcg {
namespace {

struct FoldCase {
  std::string in;
  std::string out;
};

// ASCII letters and digits only: no other byte, no letter beyond ASCII, and no sign extension of a
// high byte of a plain char into one.
TEST(AsciiLetterOrDigit, OnlyAsciiLettersAndDigits) {
  std::string yes, no;
  for (int c = 0; c < 256; ++c)
    (ascii_letter_or_digit(static_cast<char>(c)) ? yes : no).push_back(static_cast<char>(c));
  EXPECT_EQ(yes, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  EXPECT_FALSE(ascii_letter_or_digit(U'é'));
  EXPECT_FALSE(ascii_letter_or_digit(U'\uff21'));  // fullwidth A
}

// The one lower-casing: Unicode's full mapping, with the final-sigma rule of strings.
TEST(LowerText, FullMappingWithFinalSigma) {
  const FoldCase cases[] = {
      {"", ""},
      {"Lightning BOLT", "lightning bolt"},
      {"\u0130stanbul", "i\u0307stanbul"},  // İ lowers to two characters
      {"ΟΔΟΣ", "οδος"},                     // a capital sigma ending a word is final
      {"ΟΔΟΣ ΣΑΣ", "οδος σας"},
      {"Σ", "σ"},      // no cased letter before it
      {"ΑΣΑ", "ασα"},  // a cased letter after it
      {"ΑΣ'", "ας'"},  // case-ignorables after it are skipped
      {"ΑΣ\u0301", "ας\u0301"},
      {"ΑΣ.Β", "ασ.β"},                  // ... and a cased letter after them counts
      {"Æther Straße", "æther straße"},  // lower case only: no fold table
      {"\u01C5", "\u01C6"},              // a title-case letter
      {"\u212B", "\u00E5"},
      {"\xFF"
       "AB",
       "\xFF"
       "ab"},  // a byte that is not UTF-8 is kept
  };
  for (const auto& c : cases) EXPECT_EQ(lower_text(c.in), c.out) << c.in;
  std::string out = "left over";
  lower_text_into("ΣΑΣ", out);
  EXPECT_EQ(out, "σας");
}

TEST(FoldText, CardNamesAndLetters) {
  const FoldCase cases[] = {
      {"", ""},
      {"Æther Vial", "aether vial"},
      {"Straße", "strasse"},
      {"\u1E9E", "ss"},  // capital sharp s lowers to ß, which folds
      {"Þorn", "thorn"},
      {"Œuvre", "oeuvre"},
      {"Lim-Dûl", "lim-dul"},
      {"\u0130", "i\u0307"},  // full mapping; the combining dot stays
      {"Ĝ", "ĝ"},             // outside the closed table
      {"ĉċđğħĩĳŀŋŭŷ", "ĉċđğħĩĳŀŋŭŷ"},
      {"ÀÁÂÃÄÅĀĂĄ", "aaaaaaaaa"},  // upper case lowers into the table
      {"àáâãäåāăą", "aaaaaaaaa"},
      {"çćč ðď ł ñńň ř śşš ţť ýÿŸ źżž", "ccc dd l nnn r sss tt yyy zzz"},
      {"èéêëēĕėęě ìíîïīĭįı", "eeeeeeeee iiiiiiii"},
      {"òóôõöøōőœ ùúûüūůű", "oooooooooe uuuuuuu"},
      {"ΣΑΣ", "σας"},          // the final-sigma rule of the full lower-casing
      {"e\u0301", "e\u0301"},  // a combining mark is not a precomposed letter
      {"Jötun Grunt 2/2 — «Ω»", "jotun grunt 2/2 — «ω»"},
      {"\u212B", "a"},  // Angstrom sign lowers to å
      {"\xFF"
       "Ab",
       "\xFF"
       "ab"},  // a byte that is not UTF-8 is kept
  };
  for (const auto& c : cases) EXPECT_EQ(fold_text(c.in), c.out) << c.in;
}

TEST(OcrFold, PairsAndLookAlikes) {
  const FoldCase cases[] = {
      {"", ""},
      {"lightning bolt", "116htn1n6 801t"},
      {"cornfield", "c0me1e10"},  // rn -> m, then o f i l d mapped
      {"Vvalk", "wa1k"},          // lower-cased by itself
      {"clockwork", "00ckw0rk"},  // cl -> d -> 0
      {"vvv", "wu"},
      {"rnrn", "mm"},
      {"ccl", "c0"},
      {"!|$+([{", "115tccc"},
      {"0123456789", "0123456786"},
      {"aether vial", "aether u1a1"},
      {"ΟΔΟΣ ΣΑ", "οδος σα"},  // final sigma only at the end of a word
      {"Σ", "σ"},              // no cased letter before it
      {"ΑΣ'", "ας'"},          // case-ignorable after it
      {"\u0130", "1\u0307"},
  };
  for (const auto& c : cases) EXPECT_EQ(ocr_fold(c.in), c.out) << c.in;
}

TEST(OcrFold, OfFoldedText) {
  EXPECT_EQ(ocr_fold(fold_text("Æther Vial")), "aether u1a1");
  EXPECT_EQ(ocr_fold(fold_text("Lim-Dûl's Vault")), "11m-0u1'5 uau1t");
}

TEST(FoldInto, ReusesTheBufferAndReplacesItsContent) {
  std::string out = "left over text that is longer";
  fold_text_into("Ænd", out);
  EXPECT_EQ(out, "aend");
  ocr_fold_into("Bolt", out);
  EXPECT_EQ(out, "801t");
}

struct Utf8Case {
  std::string in;
  bool valid;
  std::string detail;
};

TEST(ValidUtf8, DescribesTheFirstFault) {
  const Utf8Case cases[] = {
      {"", true, ""},
      {"plain ascii text, long enough for the word loop", true, ""},
      {"Æther \u2014 \U0001F600", true, ""},
      {"\x80", false, "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xC0\xAF", false, "invalid utf-8 sequence of 1 bytes from index 2"},  // overlong lead
      {"abc\xC3", false, "incomplete utf-8 byte sequence from index 3"},
      {"\xE2\x82", false, "incomplete utf-8 byte sequence from index 0"},
      {"\xE2\x82x", false, "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xED\xA0\x80", false, "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xF0\x9F\x98x", false, "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xF4\x90\x80\x80", false, "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"12345678\xFF", false, "invalid utf-8 sequence of 1 bytes from index 8"},
  };
  for (const auto& c : cases) {
    Status checked = check_utf8(c.in);
    EXPECT_EQ(checked.ok(), c.valid) << c.in;
    EXPECT_EQ(valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(checked.ok() ? "" : checked.error().detail(), c.detail) << c.in;
  }
}

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b\xE2\x82x\xC3"),
            "a\uFFFDb\uFFFDx\uFFFD");
  EXPECT_EQ(utf8_lossy("Æther"), "Æther");
}

}  // namespace
}  // namespace tcg
