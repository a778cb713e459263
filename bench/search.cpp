// Card search and scan matching on a catalogue of realistic size: at size 1, 30,000 Magic cards in
// 110,000 printings plus the other three games (58,500 cards, 151,800 printings), then at twice and four
// times that. Each kind of query runs with varied values (run i takes the kind's i-th variant in turn,
// so no run repeats the one before it) through the search command's body in the process, then as the
// page sends it: over the loopback face of the program serving the same database, one kept-alive
// connection. Beside them stands the yardstick, a plain LIKE scan over the rules text of the Magic
// cards (one game, no printings). Prints median and p95 of each kind, the loopback's cost beyond the
// command's body, and at the end the growth of each p95 from size 1. Prints figures only.
//   search [--size F] [runs] [--keep] [--each] [--program path/to/tallowmere]
// With --size only that size runs (else 1, 2 and 4); runs is at least 40, so the p95 is never the
// slowest run. With --keep the last catalogue database stays in the temporary folder (its path is
// printed) for a look at the query plans with the sqlite3 shell. With --each the median of every
// variant of a kind in the process follows the kind's line, to tell which value is slow.
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "base/json.hpp"
#include "catalog/commands/cards.hpp"
#include "catalog/scan_match.hpp"
#include "support/generated_catalog.hpp"
#include "support/serve_client.hpp"

using namespace tcg::bench;

namespace {

// One kind of query: its variants as the command's arguments.
struct Kind {
  std::string label;
  std::string command;
  std::vector<tcg::Json> variants;
};

tcg::Json text_query(const std::string& text) { return {{"query", {{"text", text}}}}; }

// The kinds, their variants drawn from the catalogue itself where a value must match (exact names).
std::vector<Kind> kinds_of(tcg::AppState& state, int magic_printings, int magic_cards) {
  std::vector<std::string> exact;
  {
    auto db = state.db.lock();
    auto st = must((*db)->prepare(
        "SELECT name FROM cards WHERE game = 'mtg' AND oracle_id IN ('o7', 'o77', 'o777', 'o1234', 'o4321', 'o9999', "
        "'o15000', 'o29000')"));
    while (must(st.step())) exact.push_back(st.get_text(0));
  }
  auto texts = [](std::initializer_list<const char*> list) {
    std::vector<tcg::Json> out;
    for (const char* t : list) out.push_back(text_query(t));
    return out;
  };
  std::vector<Kind> kinds = {
      {"name words", "search_cards",
       texts({"lightning bolt", "serra angel", "goblin", "shadow crypt", "dragon", "ancient tomb", "mind sculptor",
              "storm"})},
      {"colours", "search_cards", texts({"c:wu", "c:r", "c:bg", "c:w", "c:ur", "c:g", "c:wb", "c:u"})},
      {"type", "search_cards",
       texts({"t:creature", "t:instant", "t:land", "t:artifact", "t:sorcery", "t:enchantment", "t:dragon",
              "t:legendary"})},
      {"mana value", "search_cards",
       texts({"cmc>=3 cmc<=5", "cmc=2", "cmc>6", "mv<=1", "cmc>=4", "cmc=0", "cmc<3", "cmc=5"})},
      {"rules text", "search_cards",
       texts({"o:flying", "o:trample", "o:\"draw a card\"", "o:haste", "o:scry", "o:destroy", "o:lifelink",
              "o:counter"})},
      {"format and rarity", "search_cards",
       texts({"f:standard r>=rare", "f:modern r:common", "f:commander r:mythic", "f:standard r:uncommon",
              "f:modern r>=rare", "f:standard", "r:mythic", "f:commander r<=uncommon"})},
      {"short word", "search_cards", texts({"of", "the", "of the", "el", "mo", "ox", "ra", "zo"})},
  };
  Kind exact_kind{"exact name (matches)", "search_cards", {}};
  for (const auto& name : exact) exact_kind.variants.push_back(text_query("!\"" + name + "\""));
  kinds.push_back(std::move(exact_kind));

  Kind by_price{"price sort, first page", "search_cards", {}};
  for (const char* sort : {"price", "price_asc"})
    for (const char* text : {"", "dragon", "c:r", "t:land"}) {
      tcg::Json q{{"sort", sort}};
      if (*text) q["text"] = text;
      by_price.variants.push_back({{"query", q}});
    }
  kinds.push_back(std::move(by_price));
  Kind deep{"name sort, deep pages", "search_cards", {}};
  for (int offset : {20000, 5000, 12000, 25000, 1000, 18000, 8000, 28000})
    deep.variants.push_back({{"query", {{"offset", offset}}}});
  kinds.push_back(std::move(deep));
  Kind printings{"printings with a set code", "search_cards", {}};
  for (const char* text : {"dragon", "bolt", "angel", "t:creature", "c:u", "o:flying", "of", "serra"})
    printings.variants.push_back({{"query", {{"text", text}, {"set_code", ""}}}});
  kinds.push_back(std::move(printings));

  Kind cards{"get_card", "get_card", {}};
  Kind prints{"get_printings", "get_printings", {}};
  Kind numbers{"find_by_set_number", "find_by_set_number", {}};
  for (int i : {500, 7, 90000, 31234, 64000, 2, 108000, 45000}) {
    cards.variants.push_back({{"scryfallId", "p" + std::to_string(i % magic_printings)}});
    prints.variants.push_back({{"oracleId", "o" + std::to_string(i % magic_cards)}});
    numbers.variants.push_back({{"setCode", "s" + std::to_string(i % 800)}, {"number", std::to_string(i % 300)}});
  }
  kinds.push_back(std::move(cards));
  kinds.push_back(std::move(prints));
  kinds.push_back(std::move(numbers));
  kinds.push_back({"random_card", "random_card", {tcg::Json::object()}});
  Kind scan{"scan matching", "scan_match", {}};
  for (const char* line : {"Llghtning Bo1t", "SERRA ANGEL 12", "rnind sculptor", "Goblin Kn1ght", "ANCIENT T0MB",
                           "shadovv crypt", "Dragon 77", "Sphinx of 0men"})
    scan.variants.push_back({{"text", line}, {"limit", 8}});
  kinds.push_back(std::move(scan));
  return kinds;
}

tcg::CardSearchQuery query_of(const tcg::Json& args) {
  tcg::CardSearchQuery q;
  const tcg::Json& query = args.at("query");
  if (query.contains("text")) q.text = query["text"].get<std::string>();
  if (query.contains("set_code")) q.set_code = query["set_code"].get<std::string>();
  if (query.contains("sort")) q.sort = query["sort"].get<std::string>();
  if (query.contains("offset")) q.offset = query["offset"].get<uint32_t>();
  return q;
}

// The command's body in the process, for one variant.
void run_in_process(tcg::AppState& state, const Kind& kind, const tcg::Json& args) {
  if (kind.command == "search_cards") {
    (void)must(tcg::search_cards(state, query_of(args)));
  } else if (kind.command == "get_card") {
    (void)must(tcg::get_card(state, args["scryfallId"].get<std::string>()));
  } else if (kind.command == "get_printings") {
    (void)must(tcg::get_printings(state, args["oracleId"].get<std::string>()));
  } else if (kind.command == "find_by_set_number") {
    (void)must(tcg::find_by_set_number(state, args["setCode"].get<std::string>(), args["number"].get<std::string>()));
  } else if (kind.command == "random_card") {
    (void)must(tcg::random_card(state));
  } else {
    auto db = state.db.lock();
    (void)must(tcg::match_scanned_name(**db, args["text"].get<std::string>(), 8));
  }
}

struct Figures {
  Stats in_process, loopback;
};

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options = bench_options(argc, argv, 40);
  std::string given_program;
  bool one_size = false, each = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--each") each = true;
    if (std::string(argv[i]) == "--program" && i + 1 < argc) given_program = argv[i + 1];
    if (std::string(argv[i]) == "--size") one_size = true;
  }
  const std::string program = given_program.empty() ? default_program() : given_program;
  const std::vector<double> sizes = one_size ? std::vector<double>{options.size} : std::vector<double>{1, 2, 4};
  const int runs = options.runs;
  std::printf("%d runs of each kind, its variants in turn; over loopback through %s\n", runs, program.c_str());

  std::vector<std::string> order;
  std::map<std::string, std::vector<Figures>> by_kind;  // one per size
  std::vector<Stats> yardsticks;
  for (double size : sizes) {
    tcg::AppState state;
    const GeneratedCatalog made =
        open_bench_state(state, "search-" + std::to_string(static_cast<int>(size * 100)), size);
    // The yardstick: one LIKE over the rules text of every Magic card, as plain as SQL gets.
    Stats scan = time_runs(runs, [&] {
      auto db = state.db.lock();
      auto st =
          must((*db)->prepare("SELECT COUNT(*) FROM cards WHERE game = 'mtg' AND oracle_text LIKE '%no such words%'"));
      (void)st.step();
    });
    yardsticks.push_back(scan);
    std::printf("yardstick, LIKE scan over the Magic cards: median %.2f ms, p95 %.2f ms\n", scan.median, scan.p95);

    const std::vector<Kind> kinds =
        kinds_of(state, std::max(1, static_cast<int>(kMagicPrintings * size)), made.magic_cards);
    // Part of what the loopback adds: the reply of a search page as the record writer and the wire
    // text make it (a page of 60 cards).
    {
      const auto page = must(tcg::search_cards(state, query_of(text_query("t:creature"))));
      size_t bytes = 0;
      Stats encode = time_runs(runs, [&] {
        tcg::Json j;
        tcg::to_json(j, page);
        bytes = j.dump(-1, ' ', false, tcg::Json::error_handler_t::replace).size();
      });
      std::printf("a search page's reply as text (%zu cards, %zu bytes): median %.2f ms, p95 %.2f ms\n",
                  page.cards.size(), bytes, encode.median, encode.p95);
    }
    std::vector<Stats> local;
    std::vector<std::vector<Stats>> per_variant;
    for (const auto& kind : kinds) {
      size_t next = 0;
      local.push_back(
          time_runs(runs, [&] { run_in_process(state, kind, kind.variants[next++ % kind.variants.size()]); }));
      per_variant.emplace_back();
      if (each)
        for (const auto& v : kind.variants)
          per_variant.back().push_back(time_runs(std::max(5, runs / 8), [&] { run_in_process(state, kind, v); }));
    }
    // The same database served by the program; its first calls of each kind warm it as the page's first
    // visit does, and are not counted.
    {
      auto db = state.db.lock();
      (**db).close();
    }
    ServedProgram served = start_served(program, state.data_dir);
    int fd = connect_loopback(served.port);
    std::printf("\n%-30s %21s %21s %9s %8s\n", "", "in the process", "over loopback", "loopback", "p95");
    std::printf("%-30s %10s %10s %10s %10s %9s %8s\n", "query kind", "median ms", "p95 ms", "median ms", "p95 ms",
                "extra ms", "x scan");
    for (size_t k = 0; k < kinds.size(); ++k) {
      const Kind& kind = kinds[k];
      std::vector<std::string> requests;
      for (const auto& v : kind.variants)
        requests.push_back(invoke_request(served, tcg::Json{{"cmd", kind.command}, {"args", v}}.dump()));
      for (const auto& r : requests) round_trip(fd, r);
      size_t next = 0;
      Stats over = time_runs(runs, [&] { round_trip(fd, requests[next++ % requests.size()]); });
      std::printf("%-30s %10.2f %10.2f %10.2f %10.2f %9.2f %8.2f\n", kind.label.c_str(), local[k].median, local[k].p95,
                  over.median, over.p95, over.median - local[k].median, over.p95 / scan.median);
      for (size_t v = 0; v < per_variant[k].size(); ++v)
        std::printf("    %-40s %10.2f\n", kind.variants[v].dump().substr(0, 40).c_str(), per_variant[k][v].median);
      if (by_kind.find(kind.label) == by_kind.end()) order.push_back(kind.label);
      by_kind[kind.label].push_back({local[k], over});
    }
    close(fd);
    stop_served(served);
    if (!options.keep || size != sizes.back()) {
      std::error_code ec;
      std::filesystem::remove_all(state.data_dir, ec);
    } else {
      std::printf("\ndatabase kept: %s\n", state.db_path().c_str());
    }
    std::printf("\n");
  }

  if (sizes.size() > 1) {
    std::printf("growth of the p95 over loopback from size %.3g (the yardstick grows %.2fx, %.2fx)\n", sizes[0],
                yardsticks[1].median / yardsticks[0].median, yardsticks.back().median / yardsticks[0].median);
    std::printf("%-30s", "query kind");
    for (double size : sizes) std::printf(" %8s%-3.3g", "p95 ms @", size);
    for (size_t i = 1; i < sizes.size(); ++i) std::printf(" %7s%-3.3g", "x @", sizes[i]);
    std::printf("\n");
    for (const auto& label : order) {
      const auto& figures = by_kind[label];
      std::printf("%-30s", label.c_str());
      for (const auto& f : figures) std::printf(" %11.2f", f.loopback.p95);
      for (size_t i = 1; i < figures.size(); ++i)
        std::printf(" %10.2f", figures[i].loopback.p95 / figures[0].loopback.p95);
      std::printf("\n");
    }
  }
  return 0;
}
