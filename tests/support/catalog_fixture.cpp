#include "support/catalog_fixture.hpp"

#include <gtest/gtest.h>

namespace tcg::test {

std::vector<std::string> CatalogFixture::progress() {
  std::vector<std::string> lines;
  auto events = app.handle().events();
  for (size_t i = seen_; i < events.size(); ++i) {
    const auto& [name, p] = events[i];
    if (name != "sync://progress") continue;
    EXPECT_EQ(p.size(), 4u) << p.dump();
    lines.push_back(p.at("phase").get<std::string>() + " " + std::to_string(p.at("processed").get<uint64_t>()) + "/" +
                    std::to_string(p.at("total").get<uint64_t>()) + " " + p.at("message").get<std::string>());
  }
  seen_ = events.size();
  return lines;
}

int64_t CatalogFixture::count(const std::string& sql) {
  auto db = app.state().db.lock();
  EXPECT_TRUE(db.ok());
  auto v = db::query_int(**db, sql);
  EXPECT_TRUE(v.ok()) << sql << ": " << v.error().display();
  return v.ok() ? *v : -1;
}

std::optional<std::string> CatalogFixture::text(const std::string& sql) {
  auto db = app.state().db.lock();
  EXPECT_TRUE(db.ok());
  auto v = db::query_opt_text(**db, sql);
  EXPECT_TRUE(v.ok()) << sql << ": " << v.error().display();
  return v.ok() ? *v : std::nullopt;
}

void CatalogFixture::exec(const std::string& sql) {
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  auto s = (*db)->exec(sql);
  ASSERT_TRUE(s.ok()) << sql << ": " << s.error().display();
}

}  // namespace tcg::test
