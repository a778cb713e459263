// Throughput of the text folds on typical card names, in C++ and through the SQL functions as a name
// search runs them (once per row). Prints figures only.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "base/text.hpp"

namespace {

// Accented and plain ASCII names are mixed, so the folds meet multi-byte UTF-8 as well as
// single-byte text. The SQL table is filled from this list too.
const std::vector<std::string> kNames = {
    "Lightning Bolt",
    "Æther Vial",
    "Counterspell",
    "Sol Ring",
    "Lim-Dûl's Vault",
    "Jötun Grunt",
    "Swords to Plowshares",
    "Dark Magician",
    "Blue-Eyes White Dragon",
    "Pikachu ex",
    "Charizard VMAX",
    "Mickey Mouse - Brave Little Tailor",
    "Elsa - Spirit of Winter",
    "Séance",
    "Dandân",
    "Atarka's Command",
    "Ragavan, Nimble Pilferer",
    "Thassa's Oracle",
    "Urza's Saga",
    "Ifh-Bíff Efreet",
    "Elesh Norn, Grand Cenobite",
    "Nicol Bolas, the Ravager",
    "Exodia the Forbidden One",
    "Mewtwo & Mew-GX",
    "Márton Stromgald",
    "Æther Spellbomb",
    "Deranged Hermit",
    "Brainstorm",
};

using Clock = std::chrono::steady_clock;

// Times fold over the whole list 20000 times: with 28 names that is 560,000 calls, so a run of
// 0.056 s prints 10.00 M names/s. fold must return a number, which is added to sink.
template <class F>
void measure(const char* label, F&& fold) {
  // Input size in UTF-8 bytes, not letters: "Séance" counts 7. The MB/s figure rests on it, with 1
  // MB taken as 1e6 bytes.
  size_t bytes = 0;
  for (const auto& n : kNames) bytes += n.size();
  const int rounds = 20000;
  // Summing the results and printing a digit of the sum keeps the calls observable, so the
  // optimiser cannot drop the loop.
  size_t sink = 0;
  const auto start = Clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const auto& n : kNames) sink += fold(n);
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  const double calls = double(rounds) * kNames.size();
  std::printf("%-28s %8.2f M names/s %8.1f MB/s  (%zu)\n", label, calls / s / 1e6, rounds * double(bytes) / s / 1e6,
              sink % 10);
}

// Expects a query that counts over the whole table, with rows equal to the table's size, since the
// rate is computed from that argument and not from the result.
void measure_sql(tcg::db::Connection& conn, const char* label, const char* sql, int rows) {
  auto st = conn.prepare(sql);
  if (!st.ok()) {
    std::printf("%s: %s\n", label, st.error().display().c_str());
    return;
  }
  const auto start = Clock::now();
  // count(*) yields its single row after the scan has ended, so timing this one step covers the
  // full scan. Preparing the statement stays outside the clock.
  auto row = st->step();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (!row.ok()) {
    std::printf("%s: %s\n", label, row.error().display().c_str());
    return;
  }
  std::printf("%-28s %8.2f M rows/s   (%lld matched)\n", label, rows / s / 1e6, static_cast<long long>(st->get_int(0)));
}

}  // namespace

int main() {
  measure("fold_text", [](const std::string& n) { return tcg::fold_text(n).size(); });
  std::string out;
  // out lives outside the lambda, so its capacity can carry over from one name to the next, unlike
  // the run above, which gets a new string per call.
  measure("fold_text_into (reused)", [&](const std::string& n) {
    tcg::fold_text_into(n, out);
    return out.size();
  });
  measure("ocr_fold", [](const std::string& n) { return tcg::ocr_fold(n).size(); });
  std::string folded;
  // The two stages use separate strings, so the second fold never reads from the string it writes.
  measure("ocr_fold_into(fold_text)", [&](const std::string& n) {
    tcg::fold_text_into(n, folded);
    tcg::ocr_fold_into(folded, out);
    return out.size();
  });

  auto conn = tcg::db::open_connection(":memory:");
  if (!conn.ok()) {
    std::printf("open: %s\n", conn.error().display().c_str());
    return 1;
  }
  const int rows = 200000;
  (void)conn->exec("CREATE TABLE t (name TEXT)");
  {
    auto ins = conn->prepare("INSERT INTO t VALUES (?1)");
    (void)conn->exec("BEGIN");
    // One transaction around the loop spares a commit per row. 200000 = 28 * 7142 + 24, so the
    // first 24 names are stored 7143 times and the last four 7142 times.
    for (int i = 0; i < rows; ++i) {
      ins->bind(1, kNames[i % kNames.size()]);
      (void)ins->run();
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      ins->reset();
    }
    (void)conn->exec("COMMIT");
  }
  // The baseline: scan and LIKE alone, to set against the two runs below that call a function per
  // row. "Lightning Bolt" is the one name that matches, so 7143 is the expected count.
  measure_sql(*conn, "SQL scan (no function)", "SELECT count(*) FROM t WHERE name LIKE '%bolt%'", rows);
  measure_sql(*conn, "SQL fold(name) LIKE", "SELECT count(*) FROM t WHERE fold(name) LIKE '%aether%'", rows);
  measure_sql(*conn, "SQL ocrfold(name) LIKE", "SELECT count(*) FROM t WHERE ocrfold(name) LIKE '%801t%'", rows);
  return 0;
}
