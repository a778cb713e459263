// The collection CSV format: column roles (the exports of widely used collection apps in their header
// shapes), the value rules, headerless files, and the writer with its read-back.
#include "collection/collection_csv.hpp"

#include <gtest/gtest.h>

namespace tcg {
namespace {

// A failed parse is recorded as a non-fatal failure and an empty collection is returned, so the
// calling test goes on. Callers therefore check rows.size() with ASSERT_EQ before they index into
// rows.
CsvCollection parse_ok(std::string_view text) {
  auto parsed = parse_collection_csv(text);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().display());
  return parsed.ok() ? *parsed : CsvCollection{};
}

// Returns "" when the text parsed after all. The callers compare against a non-empty message or
// prefix, so that case fails their check as well as the one in here.
std::string parse_error(std::string_view text) {
  auto parsed = parse_collection_csv(text);
  EXPECT_FALSE(parsed.ok());
  return parsed.ok() ? "" : parsed.error().display();
}

// Sets the name and leaves the other fields at the defaults of CsvCollectionRow. The expected rows
// below list just what differs from those defaults, so a change of a default shifts what these
// tests demand.
CsvCollectionRow row(std::string name) {
  CsvCollectionRow r;
  r.name = std::move(name);
  return r;
}

// One file per app, in the shape of its collection export, with the row it must give.
struct AppCase {
  const char* app;
  const char* text;
  CsvCollectionRow want;
};

TEST(CollectionCsv, ExportsOfOtherAppsMapTheirColumns) {
  // Takes the row by value, lets the edit change that copy and returns it, so a whole expected row
  // can be built inside the initializer of the const table.
  auto with = [](CsvCollectionRow r, auto&& edit) {
    edit(r);
    return r;
  };
  const AppCase cases[] = {
      {"ManaBox",
       "Name,Set code,Set name,Collector number,Foil,Rarity,Quantity,ManaBox ID,Scryfall ID,Purchase price,Misprint,"
       "Altered,Condition,Language,Purchase price currency\n"
       "Lightning Bolt,m10,Magic 2010,146,foil,common,3,1234,bolt-m10,1.50,false,false,lightly_played,en,USD\n",
       with(row("Lightning Bolt"),
            [](auto& r) {
              r.scryfall_id = "bolt-m10";
              // Both "Set code" and "Set name" are present here. The code is expected, so "Magic
              // 2010" must not end up in the row.
              r.set_code = "m10";
              r.collector_number = "146";
              r.quantity = 3;
              r.foil = true;
              // The cell is "lightly_played": underscores between the words must not stop the
              // condition from being recognized.
              r.condition = "LP";
              r.purchase_price = 1.5;
            })},
      {"Moxfield",
       "\"Count\",\"Tradelist Count\",\"Name\",\"Edition\",\"Condition\",\"Language\",\"Foil\",\"Tags\",\"Last "
       "Modified\","
       "\"Collector Number\",\"Alter\",\"Proxy\",\"Purchase Price\"\n"
       "\"2\",\"1\",\"Counterspell\",\"mh2\",\"Near Mint\",\"English\",\"\",\"\",\"2024-01-01 "
       "10:00:00.000000\",\"267\","
       "\"False\",\"False\",\"$0.80\"\n",
       with(row("Counterspell"),
            [](auto& r) {
              // This export has no separate set code column; the "Edition" cell already holds the
              // code.
              r.set_code = "mh2";
              r.collector_number = "267";
              // From "Count" (2), not from "Tradelist Count" (1), which stands right beside it.
              r.quantity = 2;
              // The language is kept as written: "English" is not turned into "en".
              r.language = "English";
              r.purchase_price = 0.8;
            })},
      {"Deckbox",
       "Count,Tradelist Count,Name,Edition,Edition Code,Card Number,Condition,Language,Foil,Signed,Artist Proof,"
       "Altered Art,Misprint,Promo,Textless,Printing Id,Printing Note,Tags,My Price\n"
       "4,0,Opt,Ixalan,XLN,65,Good (Lightly Played),English,foil,,,,,,,12345,,,\"$1,234.50\"\n",
       with(row("Opt"),
            [](auto& r) {
              // With both "Edition" and "Edition Code" present, the set comes from the header that
              // is exactly "Edition", so the full set name is expected here and not "XLN".
              r.set_code = "Ixalan";
              r.collector_number = "65";
              r.quantity = 4;
              r.foil = true;
              r.condition = "LP";
              r.language = "English";
              // The cell is quoted in the file, so its comma does not split it. The dollar sign
              // and the thousands comma are then dropped: "$1,234.50" becomes 1234.5.
              r.purchase_price = 1234.5;
            })},
      {"Dragon Shield",
       "sep=,\r\nFolder Name,Quantity,Trade Quantity,Card Name,Set Code,Set Name,Card Number,Condition,Printing,"
       "Language,Price Bought,Date Bought,LOW,MID,MARKET\r\n"
       "Binder,1,0,Serra Angel,DOM,Dominaria,33,LightlyPlayed,Foil,English,0.25,2024-01-01,0.10,0.20,0.30\r\n",
       with(row("Serra Angel"),
            [](auto& r) {
              r.set_code = "DOM";
              r.collector_number = "33";
              // There is no "Foil" header; the "Printing" column plays that role, and its cell
              // reads "Foil".
              r.foil = true;
              // Written as one word, "LightlyPlayed", in this export.
              r.condition = "LP";
              r.language = "English";
              // Taken from "Price Bought". The LOW, MID and MARKET columns hold 0.10, 0.20 and
              // 0.30, so a wrong choice of column would show up as a different number.
              r.purchase_price = 0.25;
            })},
      {"TCGplayer",
       "Quantity,Name,Simple Name,Set,Card Number,Set Code,Printing,Condition,Language,Rarity,Product ID,SKU\n"
       "2,Tarmogoyf (Future Sight),Tarmogoyf,Future Sight,153,FUT,Normal,Heavily Played,English,R,123,456\n",
       with(row("Tarmogoyf"),
            [](auto& r) {
              // "Set" is an exact header and is preferred to "Set Code", so the row carries
              // "Future Sight" and not "FUT". Foil is left at its default because "Printing" says
              // "Normal".
              r.set_code = "Future Sight";
              r.collector_number = "153";
              r.quantity = 2;
              r.condition = "HP";
              r.language = "English";
            })},
      {"Archidekt",
       "Quantity,Name,Finish,Condition,Date Added,Language,Purchase Price,Tags,Edition Name,Edition Code,"
       "Multiverse Id,Scryfall ID,Collector Number\n"
       "1,Sol Ring,Etched,MP,2024-02-03,EN,2.00,,Commander 2021,c21,523,solring-c21,263\n",
       with(row("Sol Ring"),
            [](auto& r) {
              r.scryfall_id = "solring-c21";
              // Neither "Edition Name" nor "Edition Code" is an exact "edition" header here, and
              // the code column is the one expected: "c21", not "Commander 2021".
              r.set_code = "c21";
              r.collector_number = "263";
              // "Etched" in the "Finish" column counts as foil; the row has no separate mark for
              // it.
              r.foil = true;
              r.condition = "MP";
              r.language = "EN";
              r.purchase_price = 2.0;
            })},
      {"YGOPRODeck",
       "cardname,cardq,cardrarity,card_edition,cardset,cardcode,cardid,print_id\n"
       "Dark Magician,3,Ultra Rare,1st Edition,Legend of Blue Eyes White Dragon,LOB-005,46986414,1\n",
       with(row("Dark Magician"),
            [](auto& r) {
              // The set is the text of card_edition, while the cells of cardset and cardcode do
              // not appear in the expected row. No collector number is expected either.
              r.set_code = "1st Edition";
              r.quantity = 3;
            })},
      {"Dreamborn", "Set Number,Card Number,Variant,Count,Name\n1,42,foil,2,Elsa - Spirit of Winter\n",
       with(row("Elsa - Spirit of Winter"),
            [](auto& r) {
              // "Set Number" supplies the set and "Card Number" the collector number, although
              // both headers contain "number". Foil stays at its default even though the "Variant"
              // cell says "foil", so that header has no foil role.
              r.set_code = "1";
              r.collector_number = "42";
              r.quantity = 2;
            })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app);
    auto parsed = parse_ok(c.text);
    // Guards the rows[0] below. An ASSERT leaves the whole test, so after a wrong row count the
    // remaining apps are not checked in that run.
    ASSERT_EQ(parsed.rows.size(), 1u);
    EXPECT_EQ(parsed.rows[0], c.want);
  }
}

TEST(CollectionCsv, ColumnChoice) {
  // The headers are given in lower case. The wanted value is the zero-based index of the chosen
  // column, or nullopt when no header qualifies.
  struct Case {
    std::vector<std::string> headers;
    std::vector<std::string_view> includes, excludes;
    std::optional<size_t> want;
  };
  const std::vector<std::string_view> qty = {"quantity", "count", "qty", "cardq"};
  // An include may match a whole header or a part of one, and an exclude rejects by substring too.
  // In the fourth case "set name" contains the include "set" but also the exclude "name", so no
  // column is found. In the fifth, "printing id" falls to "id" and index 1 is taken.
  const Case cases[] = {
      {{"discount", "count"}, qty, {"tradelist"}, 1},            // exact anywhere beats substring
      {{"tradelist count", "my count"}, qty, {"tradelist"}, 1},  // excluded cells are passed over
      {{"set name", "name"}, {"name", "card"}, {"set"}, 1},
      {{"set name"}, {"set code", "set"}, {"name"}, std::nullopt},
      {{"printing id", "printing"}, {"foil", "printing"}, {"id", "note"}, 1},
      {{"card number", "qty"}, {"name", "card name", "card", "simple name"}, {"set"}, 0},  // substring "card"
      {{}, qty, {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_csv_column(c.headers, c.includes, c.excludes), c.want);

  // The header examples: each role finds its column, "Set Name" none, "Tradelist Count" is no quantity.
  auto parsed = parse_ok(
      "Card Name,Tradelist Count,Count,Set Name,Set Code,Card Number,Foil,Condition\n"
      "Lightning Bolt,9,4,Magic 2010,M10,146,Foil,Near Mint\n");
  ASSERT_EQ(parsed.rows.size(), 1u);
  CsvCollectionRow want = row("Lightning Bolt");
  // 4 is the "Count" cell; 9 would mean that "Tradelist Count" had been chosen. Condition is not
  // set in this expectation because "Near Mint" reads as "NM", the default.
  want.quantity = 4;
  want.set_code = "M10";
  want.collector_number = "146";
  want.foil = true;
  EXPECT_EQ(parsed.rows[0], want);

  // One cell may serve two roles: "Card Number" is both the number and (by "card") the name.
  parsed = parse_ok("Card Number,Qty\n146,2\n");
  ASSERT_EQ(parsed.rows.size(), 1u);
  EXPECT_EQ(parsed.rows[0].name, "146");
  EXPECT_EQ(parsed.rows[0].collector_number, "146");
  EXPECT_EQ(parsed.rows[0].quantity, 2);

  // A quantity column spelled "cardq" is never the name column, wherever it stands.
  parsed = parse_ok("cardq,cardname\n3,Pot of Greed\n");
  ASSERT_EQ(parsed.rows.size(), 1u);
  // "cardq" contains "card" and comes first, so a plain substring search for the name would stop
  // at column 0 and give "3".
  EXPECT_EQ(parsed.rows[0].name, "Pot of Greed");
  EXPECT_EQ(parsed.rows[0].quantity, 3);
}

// The wanted value is text in all the tables that use this type: a number or "skipped" for
// quantities, "1" or "0" for foil, and the short code for conditions.
struct CellCase {
  const char* cell;
  const char* want;
};

TEST(CollectionCsv, ValueRules) {
  // Zero in any of the spellings "0", "+0" and "00" drops the row, while a negative, fractional,
  // empty or unreadable cell counts as one copy. The twenty-digit number does not fit a signed
  // 64-bit integer and also gives 1, not a wrapped or cut-off value.
  const CellCase quantities[] = {{"0", "skipped"},
                                 {"-3", "1"},
                                 {"abc", "1"},
                                 {"2.5", "1"},
                                 {"+", "1"},
                                 {"+4", "4"},
                                 {"12345678901234567890", "1"},
                                 {"", "1"},
                                 {" 7 ", "7"},
                                 {"+0", "skipped"},
                                 {"00", "skipped"}};
  for (const auto& c : quantities) {
    SCOPED_TRACE(c.cell);
    // The cell goes in without quotes, so the spaces of " 7 " reach the parser. An entry added to
    // this table must not contain a comma or a line end.
    auto parsed = parse_ok(std::string("Name,Quantity\nOpt,") + c.cell + "\n");
    if (std::string(c.want) == "skipped") {
      EXPECT_TRUE(parsed.rows.empty());
      // A dropped row leaves a trace in this counter, which lets a caller tell a file full of
      // zeros from an empty one.
      EXPECT_EQ(parsed.zero_quantity_rows, 1u);
    } else {
      ASSERT_EQ(parsed.rows.size(), 1u);
      EXPECT_EQ(std::to_string(parsed.rows[0].quantity), c.want);
      EXPECT_EQ(parsed.zero_quantity_rows, 0u);
    }
  }
  // Case is ignored, but the whole word has to fit: "Non-Foil" and "nonfoil" contain "foil" and
  // must still read as not foil. Unknown words such as "holo" also mean not foil.
  const CellCase foils[] = {{"Foil", "1"}, {"ETCHED", "1"},   {"yes", "1"},     {"Y", "1"},      {"1", "1"},
                            {"true", "1"}, {"Non-Foil", "0"}, {"nonfoil", "0"}, {"normal", "0"}, {"no", "0"},
                            {"0", "0"},    {"holo", "0"},     {"", "0"},        {"false", "0"}};
  for (const auto& c : foils) {
    auto parsed = parse_ok(std::string("Name,Foil\nOpt,") + c.cell + "\n");
    ASSERT_EQ(parsed.rows.size(), 1u) << c.cell;
    EXPECT_EQ(parsed.rows[0].foil, std::string(c.want) == "1") << c.cell;
  }
  // Longer names need care because they share words: "Good (Lightly Played)" is LP, "Very Good" is
  // MP and a bare "Played" is MP, while "Heavily Played" is HP. "Excellent" gives LP, but the
  // short form "EX" is not linked to it and ends at NM, as an empty cell does.
  const CellCase conditions[] = {
      {"Near Mint", "NM"},
      {"NM", "NM"},
      {"M", "NM"},
      {"mint", "NM"},
      {"Excellent", "LP"},
      {"Lightly Played", "LP"},
      {"Good (Lightly Played)", "LP"},
      {"Poor", "HP"},
      {"Heavily Played", "HP"},
      {"D", "DMG"},
      {"Damaged", "DMG"},
      {"Very Good", "MP"},
      {"Played", "MP"},
      {"Moderately Played", "MP"},
      {"EX", "NM"},
      {"", "NM"},
      {"hp", "HP"},
  };
  for (const auto& c : conditions) {
    auto parsed = parse_ok(std::string("Name,Condition\nOpt,\"") + c.cell + "\"\n");
    ASSERT_EQ(parsed.rows.size(), 1u) << c.cell;
    EXPECT_EQ(parsed.rows[0].condition, c.want) << c.cell;
  }
  // The optional keeps "no price" apart from a price of zero: "0" must give 0.0 and an empty cell
  // nullopt.
  struct PriceCase {
    const char* cell;
    std::optional<double> want;
  };
  // Currency signs are dropped at the front, even two in a row, but not at the end: "2$" and
  // "12.50 EUR" give no price. Words that a number parser may accept, such as "inf" and "NaN", and
  // values beyond the range of a double, such as "1e999", give none either. The euro literal is
  // split because a hex escape would otherwise swallow the digit 2 after it.
  const PriceCase prices[] = {
      {"$1,234.50", 1234.5},
      {"3", 3.0},
      {"\xE2\x82\xAC"
       "2.5",
       2.5},
      {"\xC2\xA3"
       "$7",
       7.0},
      {"0", 0.0},
      {"12.50 EUR", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"inf", std::nullopt},
      {"NaN", std::nullopt},
      {"infinity", std::nullopt},
      {"1e999", std::nullopt},
      {"-1e400", std::nullopt},
      {"2$", std::nullopt},
      {"1e2", 100.0},
  };
  for (const auto& c : prices) {
    // The quotes are needed for "$1,234.50"; without them the comma would end the cell after "$1".
    auto parsed = parse_ok(std::string("Name,Purchase Price\nOpt,\"") + c.cell + "\"\n");
    ASSERT_EQ(parsed.rows.size(), 1u) << c.cell;
    EXPECT_EQ(parsed.rows[0].purchase_price, c.want) << c.cell;
  }
  // Language as written, "en" when empty; names cleaned of their set suffix.
  auto parsed = parse_ok("Name,Language,Location,Notes\nLightning Bolt (M10) 146,ja,,\nOpt,,Binder A, fine \n");
  ASSERT_EQ(parsed.rows.size(), 2u);
  // The cell was "Lightning Bolt (M10) 146"; the set in parentheses and the number after it are
  // cut from the name.
  EXPECT_EQ(parsed.rows[0].name, "Lightning Bolt");
  EXPECT_EQ(parsed.rows[0].language, "ja");
  // An empty cell becomes an absent value, not an empty string.
  EXPECT_EQ(parsed.rows[0].location, std::nullopt);
  EXPECT_EQ(parsed.rows[1].language, "en");
  EXPECT_EQ(parsed.rows[1].location, "Binder A");
  // The cell was " fine " with a space on either side, so notes are trimmed.
  EXPECT_EQ(parsed.rows[1].notes, "fine");
}

TEST(CollectionCsv, TextShapes) {
  // A byte-order mark is not part of the first header cell.
  auto parsed = parse_ok(
      "\xEF\xBB\xBF"
      "Name,Quantity\nOpt,2\n");
  ASSERT_EQ(parsed.rows.size(), 1u);
  EXPECT_EQ(parsed.rows[0].quantity, 2);

  // CR, LF and CR LF all end records; quoted fields keep their line ends and doubled quotes; short rows
  // count their missing cells as missing; blank lines are skipped.
  parsed = parse_ok("Name,Quantity,Notes\rOpt,2,\"a \"\"b\"\"\r\nc\"\n\nShock\r\n\"Fire, Ice\",3\n");
  ASSERT_EQ(parsed.rows.size(), 3u);
  // The quoted field spans two lines. Its CR LF is data and stays as it is, and each doubled quote
  // turns into one.
  EXPECT_EQ(parsed.rows[0].notes, "a \"b\"\r\nc");
  EXPECT_EQ(parsed.rows[1].name, "Shock");
  // "Shock" stands alone on its line, so the quantity cell is missing and counts as 1, just as an
  // empty one would.
  EXPECT_EQ(parsed.rows[1].quantity, 1);
  EXPECT_EQ(parsed.rows[2].name, "Fire, Ice");
  EXPECT_EQ(parsed.rows[2].quantity, 3);

  // Spreadsheet separator hints before the header, quoted or not, in any case; the file is split on
  // the separator the hint names.
  const std::pair<const char*, const char*> hinted[] = {
      {"sep=,\n", "Name,Quantity\nOpt,2\n"},
      {"\"sep=,\"\r\n", "Name,Quantity\nOpt,2\n"},
      {"SEP=;\r", "Name;Quantity\nOpt;2\n"},
      {"\xEF\xBB\xBF"
       "sep=,\n",
       "Name,Quantity\nOpt,2\n"},
      {"sep=;\r\n", "Name;Set;Quantity;Notes\n\"Fire, Ice\";mh2;2;a;b\n"},
      {"sep=\t\n", "Name\tQuantity\nOpt\t2\n"},
      {"sep=|\n", "Name|Quantity\nOpt|2\n"},
  };
  for (const auto& [hint, body] : hinted) {
    parsed = parse_ok(std::string(hint) + body);
    ASSERT_EQ(parsed.rows.size(), 1u) << hint;
    EXPECT_EQ(parsed.rows[0].quantity, 2) << hint;
    EXPECT_NE(parsed.rows[0].name, "") << hint;
    // A semicolon left in the name would mean that the line was split on something other than the
    // separator of the hint.
    EXPECT_EQ(parsed.rows[0].name.find(';'), std::string::npos) << hint;
  }
  parsed = parse_ok("sep=;\nName;Set;Quantity;Notes\n\"Fire, Ice\";mh2;2;a\n");
  ASSERT_EQ(parsed.rows.size(), 1u);
  EXPECT_EQ(parsed.rows[0].name, "Fire, Ice");
  EXPECT_EQ(parsed.rows[0].set_code, "mh2");
  EXPECT_EQ(parsed.rows[0].notes, "a");

  // Only a printing id: rows carry it with an empty name; a row with neither yields nothing.
  parsed = parse_ok("Scryfall ID,Qty\nbolt-m10,2\n,3\n");
  // The second data row has a quantity but neither an id nor a name, so one row is left of two.
  ASSERT_EQ(parsed.rows.size(), 1u);
  EXPECT_EQ(parsed.rows[0].name, "");
  EXPECT_EQ(parsed.rows[0].scryfall_id, "bolt-m10");

  // A header with no data rows is no error.
  EXPECT_TRUE(parse_ok("Name,Quantity\n").rows.empty());

  // A record that is not UTF-8 is skipped; as the header it is an error.
  parsed = parse_ok("Name\nOpt\n\xFF\xFE\nShock\n");
  ASSERT_EQ(parsed.rows.size(), 2u);
  // rfind with position 0 returns 0 just when the message starts with this prefix. The detail
  // after it is left open, and the "" of an unexpected success gives npos and fails.
  EXPECT_EQ(parse_error("Na\xFFme\nOpt\n").rfind("invalid input: could not read CSV header: ", 0), 0u);
}

TEST(CollectionCsv, HeaderlessFiles) {
  auto parsed = parse_ok("4,Lightning Bolt\n2,Counterspell\n");
  // Nothing in the first line is recognized as a header, so that line is data as well and two
  // lines give two rows.
  ASSERT_EQ(parsed.rows.size(), 2u);
  EXPECT_EQ(parsed.rows[0].name, "Lightning Bolt");
  EXPECT_EQ(parsed.rows[0].quantity, 4);
  EXPECT_EQ(parsed.rows[1].quantity, 2);
  EXPECT_EQ(parsed.rows[1].condition, "NM");

  // The longer text column is the name; on equal length the later one.
  parsed = parse_ok("M10,Lightning Bolt,1\nXLN,Opt,x\n");
  ASSERT_EQ(parsed.rows.size(), 2u);
  EXPECT_EQ(parsed.rows[0].name, "Lightning Bolt");
  EXPECT_EQ(parsed.rows[0].quantity, 1);  // column 2 is not 80% integers: no quantity column
  parsed = parse_ok("abc,xyz\n");
  ASSERT_EQ(parsed.rows.size(), 1u);
  EXPECT_EQ(parsed.rows[0].name, "xyz");

  // A first line holding "card" inside a name is taken as the header: its cell is the name column and
  // without a quantity role every later row counts 1.
  parsed = parse_ok("4,Card Shark\n2,Opt\n");
  ASSERT_EQ(parsed.rows.size(), 1u);
  EXPECT_EQ(parsed.rows[0].name, "Opt");
  EXPECT_EQ(parsed.rows[0].quantity, 1);

  // Both columns hold nothing but integers, so there is no text column to serve as the name.
  EXPECT_EQ(parse_error("1,2\n3,4\n"),
            "invalid input: CSV has no recognizable card-name column (no header matched and no text column found)");
  EXPECT_EQ(parse_error(""), "invalid input: CSV has no recognizable card-name column and no data rows");
  // Blank lines are skipped as records, so a file made of them ends in the same error as an empty
  // one.
  EXPECT_EQ(parse_error("\n\r\n"), "invalid input: CSV has no recognizable card-name column and no data rows");
}

// A null set or number leaves that optional unset, which the writer shows as an empty cell. The
// other fields get plain values that a test then overrides where it needs to.
CollectionItem item(const char* name, const char* set, const char* number) {
  CollectionItem it;
  it.card.name = name;
  if (set) it.card.set_code = set;
  if (number) it.card.collector_number = number;
  it.quantity = 1;
  it.condition = "NM";
  it.language = "en";
  return it;
}

TEST(CollectionCsv, Writer) {
  // An empty collection still gets its header line.
  EXPECT_EQ(collection_to_csv({}),
            "Name,Set,CollectorNumber,Quantity,Condition,Foil,Language,PurchasePrice,EstimatedUSD,Location,Notes\n");
  CollectionItem a = item("Fire // Ice", "MH2", "290");
  // The writer puts out the stored number unchanged, minus sign included. The reader is the side
  // that turns a negative quantity into 1.
  a.quantity = -2;
  a.foil = true;
  // Prices get two decimals: 3 is written as 3.00, and the estimate 0.1 below as 0.10.
  a.purchase_price = 3;
  a.card.usd = 0.1;
  a.notes = "mint, \"really\"";
  CollectionItem b = item("Opt", nullptr, nullptr);
  // A lone CR has to force quotes just as LF does, because the reader ends a record at an unquoted
  // CR.
  b.notes = "line\rbreak";
  b.location = "Box\n2";
  EXPECT_EQ(collection_to_csv({a, b}),
            "Name,Set,CollectorNumber,Quantity,Condition,Foil,Language,PurchasePrice,EstimatedUSD,Location,Notes\n"
            "Fire // Ice,MH2,290,-2,NM,yes,en,3.00,0.10,,\"mint, \"\"really\"\"\"\n"
            "Opt,,,1,NM,no,en,,,\"Box\n2\",\"line\rbreak\"\n");
  EXPECT_EQ(csv_escape_field("plain"), "plain");
  EXPECT_EQ(csv_escape_field("a\rb"), "\"a\rb\"");
}

TEST(CollectionCsv, ExportReadsBackEveryFieldButTheEstimate) {
  std::vector<CollectionItem> items;
  const char* conditions[] = {"NM", "LP", "MP", "HP", "DMG"};
  // Each index carries its own difficulty: 0 a comma in the name and a line feed in the notes, 1
  // quotes in the name and location, 2 no set and no price, 3 no number and no location, 4 another
  // language and a CR in the notes. The five conditions are spread over the same items.
  for (int i = 0; i < 5; ++i) {
    CollectionItem it = item(i == 0   ? "Borrowing 100,000 Arrows"
                             : i == 1 ? "\"Ach! Hans, Run!\""
                                      : "Opt",
                             i == 2 ? nullptr : "m10", i == 3 ? nullptr : "146a");
    it.quantity = i + 1;
    it.condition = conditions[i];
    it.foil = i % 2 == 1;
    it.language = i == 4 ? "ja" : "en";
    // Multiples of 0.25 are exact both with two decimals and as a double, so the prices can be
    // compared with EXPECT_EQ after the round trip.
    if (i != 2) it.purchase_price = 0.25 * (i + 1);
    // Written to the EstimatedUSD column. Item 2 has no purchase price, so it would show 9.99 if
    // the reader took the estimate for one.
    it.card.usd = 9.99;
    if (i != 3) it.location = i == 1 ? "Binder \"A\", page 3" : "Box";
    if (i == 0) it.notes = "first\nsecond";
    if (i == 4) it.notes = "carriage\rreturn";
    items.push_back(it);
  }
  auto parsed = parse_ok(collection_to_csv(items));
  ASSERT_EQ(parsed.rows.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& it = items[i];
    const auto& r = parsed.rows[i];
    EXPECT_EQ(r.name, it.card.name);
    // The export has no id column, so a reader of it has to find the printing again by name, set
    // and number.
    EXPECT_EQ(r.scryfall_id, std::nullopt);
    EXPECT_EQ(r.set_code, it.card.set_code);
    EXPECT_EQ(r.collector_number, it.card.collector_number);
    EXPECT_EQ(r.quantity, it.quantity);
    EXPECT_EQ(r.condition, it.condition);
    EXPECT_EQ(r.foil, it.foil);
    EXPECT_EQ(r.language, it.language);
    EXPECT_EQ(r.purchase_price, it.purchase_price);
    EXPECT_EQ(r.location, it.location);
    EXPECT_EQ(r.notes, it.notes);
  }
}

// Text cells that a spreadsheet would run as formulas are written with a leading "'"; numbers stay
// numbers; reading the export back gives every text exactly as it was.
TEST(CollectionCsv, FormulaLikeTextIsGuardedAndReadsBackExactly) {
  // The first six start with a character that gets the guard. The next two already have a quote in
  // front of such a character, so the writer must add another for the reader to take off. "'plain"
  // and "a=b" need no guard, and the reader must leave the quote of "'plain" in place.
  const char* texts[] = {"=HYPERLINK(\"http://x\")",
                         "+1",
                         "-1",
                         "@SUM(A1)",
                         "\tTab",
                         "\rCR",
                         "'=quoted",
                         "''+two",
                         "'plain",
                         "plain",
                         "a=b"};
  std::vector<CollectionItem> items;
  for (const char* text : texts) {
    CollectionItem it = item(text, text, text);
    it.location = text;
    it.notes = text;
    it.condition = "NM";
    // A negative number begins with a minus like the text "-1" does, but as a numeric cell it must
    // go out without a guard.
    it.purchase_price = -1.5;
    items.push_back(it);
  }
  const std::string csv = collection_to_csv(items);
  // The leading line feed ties each search to the start of a record, that is, to the name cell.
  // Here the guard goes inside the quotes that the embedded quotes call for.
  EXPECT_NE(csv.find("\n\"'=HYPERLINK(\"\"http://x\"\")\","), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n'+1,'+1,'+1,1,NM,no,en,-1.50,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n'@SUM(A1),"), std::string::npos) << csv;
  // The text was "'=quoted". It gains one more quote, so that taking one off on reading restores
  // it.
  EXPECT_NE(csv.find("\n''=quoted,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n'plain,'plain,'plain,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\na=b,a=b,"), std::string::npos) << csv;
  auto parsed = parse_ok(csv);
  ASSERT_EQ(parsed.rows.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(parsed.rows[i].set_code, items[i].card.set_code);
    EXPECT_EQ(parsed.rows[i].collector_number, items[i].card.collector_number);
    EXPECT_EQ(parsed.rows[i].location, items[i].location);
    EXPECT_EQ(parsed.rows[i].notes, items[i].notes);
    EXPECT_EQ(parsed.rows[i].purchase_price, -1.5);
  }
}

}  // namespace
}  // namespace tcg
