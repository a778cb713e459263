#include "catalog/scan_match.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/games.hpp"
#include "catalog/pricing.hpp"
#include "catalog/search.hpp"
#include "base/text.hpp"

namespace tcg {

namespace {

constexpr size_t kFilterWords = 4;
constexpr size_t kMinFilterWordBytes = 3;
constexpr int kCandidateCap = 500;
constexpr double kCatalogueThreshold = 0.3;

// The cards whose name, folded either way, the index finds for the query, and those not folded yet.
constexpr std::string_view kScanCandidates =
    "c.rowid IN (SELECT rowid FROM card_names WHERE card_names MATCH ? "
    "UNION ALL SELECT rowid FROM cards INDEXED BY idx_cards_unfolded WHERE name_folded IS NULL OR name_ocr_folded IS "
    "NULL)";

struct Scored {
  Card card;
  double score;
};

std::vector<Card> rank(std::vector<Scored> kept, size_t limit) {
  std::stable_sort(kept.begin(), kept.end(), [](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.card.name.size() < b.card.name.size();
  });
  std::vector<Card> out;
  for (size_t i = 0; i < kept.size() && i < limit; ++i) out.push_back(std::move(kept[i].card));
  return out;
}

}  // namespace

std::string normalize_scan_text(std::string_view text) {
  // The runs of alphanumeric characters, each lower-cased as a whole (so a final sigma is seen at the
  // end of its word), joined by single spaces.
  std::string out, word;
  auto end_word = [&] {
    if (word.empty()) return;
    if (!out.empty()) out.push_back(' ');
    out += lower_text(word);
    word.clear();
  };
  for (char32_t cp : unicode::decode(text)) {
    if (unicode::is_alphanumeric(cp)) {
      unicode::append_utf8(word, cp);
    } else {
      end_word();
    }
  }
  end_word();
  return out;
}

std::string escape_like(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\\' || ch == '%' || ch == '_') out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

size_t levenshtein(std::u32string_view a, std::u32string_view b) {
  if (a.empty()) return b.size();
  if (b.empty()) return a.size();
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, sub});
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

double scan_score(std::string_view a, std::string_view b) {
  if (a == b) return 1.0;
  std::u32string ua = unicode::decode(a), ub = unicode::decode(b);
  size_t m = std::max(ua.size(), ub.size());
  if (m == 0) return 0.0;
  double r = 1.0 - static_cast<double>(levenshtein(ua, ub)) / static_cast<double>(m);
  std::string fa = ocr_fold(a), fb = ocr_fold(b);
  if (fa == fb) {
    r = std::max(r, 0.97);
  } else {
    std::u32string ufa = unicode::decode(fa), ufb = unicode::decode(fb);
    size_t m2 = std::max(ufa.size(), ufb.size());
    if (m2 > 0) r = std::max(r, 1.0 - static_cast<double>(levenshtein(ufa, ufb)) / static_cast<double>(m2));
  }
  if (a.starts_with(b) || b.starts_with(a)) {
    r += 0.2;
  } else if (b.find(a) != std::string_view::npos) {
    // One-sided: a scanned line that merely contains the whole name earns nothing.
    r += 0.1;
  }
  return std::clamp(r, 0.0, 1.0);
}

Result<std::vector<Card>> match_scanned_name(db::Connection& conn, std::string_view text, size_t limit) {
  std::string normalized = normalize_scan_text(text);
  if (normalized.empty()) return std::vector<Card>{};

  std::vector<std::string> words;
  size_t start = 0;
  while (start <= normalized.size()) {
    size_t end = normalized.find(' ', start);
    if (end == std::string::npos) end = normalized.size();
    std::string word = normalized.substr(start, end - start);
    if (word.size() >= kMinFilterWordBytes && words.size() < kFilterWords) words.push_back(std::move(word));
    start = end + 1;
  }
  if (words.empty()) words.push_back(normalized);

  // Each word's pattern on the card's name folded both ways: the stored folds, or the folds of a name
  // not folded yet.
  std::string conditions, match;
  std::vector<std::string> values;
  bool indexed = true;  // every pattern holds a trigram, so the index finds every card it matches
  for (const auto& w : words) {
    const std::string folded = fold_text(w), ocr_folded = ocr_fold(folded);
    if (!conditions.empty()) conditions += " OR ";
    conditions +=
        "COALESCE(c.name_folded, fold(c.name)) LIKE ? ESCAPE '\\' OR "
        "COALESCE(c.name_ocr_folded, ocrfold(c.name)) LIKE ? ESCAPE '\\'";
    // A char before the string, not a one-letter literal: GCC 12 warns falsely (-Wrestrict, GCC PR 105651).
    values.push_back('%' + escape_like(folded) + '%');
    values.push_back('%' + escape_like(ocr_folded) + '%');
    indexed = indexed && trigram_searchable(folded) && trigram_searchable(ocr_folded);
    if (!match.empty()) match += " OR ";
    match += "name_folded : " + trigram_phrase(folded) + " OR name_ocr_folded : " + trigram_phrase(ocr_folded);
  }

  // At most one row per card: its default printing. The cards come in the order of the game's cards,
  // by rowid, whether the index of their names finds them (NOT INDEXED: their rowids lead, not the
  // game's index) or the game's cards are passed over.
  std::string sql = "SELECT " + card_select_list(price_currency(conn)) +
                    (indexed ? " FROM cards c NOT INDEXED" : " FROM cards c INDEXED BY idx_cards_game") +
                    " CROSS JOIN card_printings p ON p.oracle_id = c.oracle_id "
                    "CROSS JOIN default_printing rep ON rep.scryfall_id = p.scryfall_id "
                    "JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id WHERE " +
                    (indexed ? std::string(kScanCandidates) + " AND " : std::string()) + "c.game = ? AND (" +
                    conditions + ") LIMIT " + std::to_string(kCandidateCap);
  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  int next = 1;
  if (indexed) st.bind(next++, match);
  st.bind(next++, active_game_id(conn));
  for (const auto& v : values) st.bind(next++, v);

  std::vector<Scored> kept;
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(Card card, read_card_row(row));
    double score = scan_score(normalized, normalize_scan_text(card.name));
    if (score > kCatalogueThreshold) kept.push_back({std::move(card), score});
    return ok();
  }));
  return rank(std::move(kept), limit);
}

Result<std::vector<Card>> match_scanned_name_in_printings(db::Connection& conn, std::string_view text,
                                                          const std::vector<std::string>& printing_ids, size_t limit,
                                                          double min_score) {
  std::string normalized = normalize_scan_text(text);
  if (printing_ids.empty() || normalized.empty()) return std::vector<Card>{};

  std::string placeholders;
  for (size_t i = 0; i < printing_ids.size(); ++i) placeholders += i ? ",?" : "?";
  std::string sql = card_query(conn) + " WHERE p.scryfall_id IN (" + placeholders + ")";
  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  for (size_t i = 0; i < printing_ids.size(); ++i) st.bind(static_cast<int>(i + 1), printing_ids[i]);

  std::unordered_set<std::string> seen;
  std::vector<Scored> kept;
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(Card card, read_card_row(row));
    if (!seen.insert(card.oracle_id).second) return ok();
    double score = scan_score(normalized, normalize_scan_text(card.name));
    if (score > min_score) kept.push_back({std::move(card), score});
    return ok();
  }));
  return rank(std::move(kept), limit);
}

}  // namespace tcg
