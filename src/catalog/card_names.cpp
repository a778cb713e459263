#include "catalog/card_names.hpp"

#include "base/text.hpp"

namespace tcg {

namespace {

// Runs one lookup; any failure (prepare, step) is no match. The statement is reset before returning
// so that a cached statement holds no read snapshot open.
std::optional<std::string> first_printing(db::Connection& conn, const char* sql, std::string_view value,
                                          std::string_view game) {
  auto lookup = [&]() -> Result<std::optional<std::string>> {
    TCG_ASSIGN(db::Statement * q, conn.cached(sql));
    q->bind(1, value).bind(2, game);
    auto row = q->step();
    std::optional<std::string> id;
    if (row.ok() && *row && q->column_type(0) == db::ValueType::Text) id = q->get_text(0);
    q->reset();
    if (!row.ok()) return std::move(row).error();
    return id;
  };
  return value_or_default(lookup(), std::nullopt, "a lookup that fails finds no card; the next rule may");
}

}  // namespace

std::optional<std::string> resolve_card_id_by_name(db::Connection& conn, std::string_view name, std::string_view game) {
  constexpr const char* exact =
      "SELECT scryfall_id FROM card_printings WHERE name = ?1 COLLATE NOCASE AND game = ?2 "
      "ORDER BY released_at DESC LIMIT 1";
  if (auto id = first_printing(conn, exact, name, game)) return id;
  constexpr const char* folded =
      "SELECT scryfall_id FROM card_printings WHERE fold(name) = ?1 AND game = ?2 ORDER BY released_at DESC LIMIT 1";
  return first_printing(conn, folded, fold_text(name), game);
}

std::unordered_map<std::string, std::string> resolve_card_ids_by_names(db::Connection& conn,
                                                                       const std::vector<std::string>& names,
                                                                       std::string_view game) {
  std::unordered_map<std::string, std::string> out;
  if (names.empty()) return out;
  // The best printing found so far for one key: the newest release, undated ones last.
  struct Best {
    std::string id;
    std::optional<std::string> released;
    bool found = false;
    void offer(const std::string& candidate, const std::optional<std::string>& date) {
      const bool newer = !found || (date && (!released || *date > *released));
      if (!newer) return;
      id = candidate;
      released = date;
      found = true;
    }
  };
  // Keys as the single lookups compare: ASCII case folded as SQLite's lower() and NOCASE do, and fold_text.
  std::unordered_map<std::string, Best> exact, folded;
  std::vector<std::pair<std::string, std::string>> keys;  // name -> (exact key, folded key)
  auto work = [&]() -> Status {
    TCG_ASSIGN(db::Statement * lower, conn.cached("SELECT lower(?1)"));
    for (const std::string& name : names) {
      lower->bind(1, name);
      auto row = lower->step();
      std::string key = row.ok() && *row ? lower->get_text(0) : name;
      lower->reset();
      if (!row.ok()) return std::move(row).error();
      exact.emplace(key, Best{});
      std::string fold = fold_text(name);
      folded.emplace(fold, Best{});
      keys.emplace_back(std::move(key), std::move(fold));
    }
    TCG_ASSIGN(db::Statement st, conn.prepare("SELECT scryfall_id, lower(name), name, released_at FROM card_printings "
                                              "WHERE game = ?1"));
    st.bind(1, game);
    TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
      if (row.column_type(0) != db::ValueType::Text) return ok();
      const std::string id = row.get_text(0);
      const std::optional<std::string> released = row.get_opt_text(3);
      if (auto it = exact.find(row.get_opt_text(1).value_or("")); it != exact.end()) it->second.offer(id, released);
      // fold() in SQL refuses text that is not UTF-8: such a name never matches folded.
      const std::string name = row.get_opt_text(2).value_or("");
      if (!valid_utf8(name)) return ok();
      if (auto it = folded.find(fold_text(name)); it != folded.end()) it->second.offer(id, released);
      return ok();
    }));
    return ok();
  };
  if (Status done = work(); !done.ok()) {
    ignore_failure(done, "a lookup that fails finds no card");
    return {};
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const Best& by_name = exact[keys[i].first];
    const Best& by_fold = folded[keys[i].second];
    if (by_name.found) out.emplace(names[i], by_name.id);
    else if (by_fold.found) out.emplace(names[i], by_fold.id);
  }
  return out;
}

}  // namespace tcg
