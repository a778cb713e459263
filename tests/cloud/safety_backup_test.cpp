// Safety backup files: a backup never replaces an earlier one of the same second, and the cloud document
// written row by row reads as the whole document would print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "cloud/safety_backup.hpp"
#include "support/test_app.hpp"

namespace tcg::test {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CloudSafetyBackup, ABackupOfTheSameSecondTakesTheNextSuffix) {
  TestApp app;
  auto db = *app.state().db.lock();
  const fs::path folder = app.data_dir() / "safety-backups";
  fs::create_directories(folder);
  // Earlier backups under every name of the next minute, so the writes below meet one whatever the clock.
  std::set<fs::path> earlier;
  for (int s = 0; s < 60; ++s) {
    auto stamp = db::query_opt_text(*db, "SELECT strftime('%Y%m%d-%H%M%S','now','+" + std::to_string(s) + " seconds')");
    ASSERT_TRUE(stamp.ok() && *stamp);
    const fs::path path = folder / (**stamp + "-before-erasing-cloud.json");
    std::ofstream(path) << "earlier";
    earlier.insert(path);
  }
  auto first = cloud::write_safety_backup(*db, "before-erasing-cloud", cloud::DataJson{{"kind", "cloud"}, {"rows", 1}});
  auto second =
      cloud::write_safety_backup(*db, "before-erasing-cloud", cloud::DataJson{{"kind", "cloud"}, {"rows", 2}});
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_TRUE(second.ok()) << second.error().display();
  const std::string a = first->filename().string(), b = second->filename().string();
  EXPECT_EQ(a.substr(15), "-before-erasing-cloud-2.json");
  // The second of the same second takes "-3"; one of the next second "-2".
  EXPECT_TRUE(b == a.substr(0, 15) + "-before-erasing-cloud-3.json" || b.substr(15) == "-before-erasing-cloud-2.json")
      << b;
  EXPECT_NE(a, b);
  EXPECT_EQ(file_text(*first), "{\n  \"kind\": \"cloud\",\n  \"rows\": 1\n}");
  EXPECT_EQ(file_text(*second), "{\n  \"kind\": \"cloud\",\n  \"rows\": 2\n}");
  for (const auto& path : earlier) EXPECT_EQ(file_text(path), "earlier") << path;
  // Nothing else is left in the folder (no temporary files).
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, earlier.size() + 2);
}

TEST(CloudSafetyBackup, TheCloudDocumentWrittenRowByRowIsTheWholeDocumentsText) {
  std::vector<cloud::RemoteRow> rows = {
      {"decks", "d1", "2024-01-01T00:00:00.000Z", "s", std::nullopt, R"({"name":"Elves\nand more","tags":[],"x":{}})"},
      {"deck_cards", "c1", "2024-01-02T00:00:00.000Z", "s", "2024-01-03T00:00:00.000Z", "null"},
  };
  cloud::DataJson list = cloud::DataJson::array();
  for (const auto& row : rows) {
    list.push_back({{"data", cloud::DataJson::parse(row.data)},
                    {"deleted_at", row.deleted_at ? cloud::DataJson(*row.deleted_at) : cloud::DataJson(nullptr)},
                    {"table_name", row.table_name},
                    {"uid", row.uid},
                    {"updated_at", row.updated_at}});
  }
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}}) {
    SCOPED_TRACE(n);
    const std::vector<cloud::RemoteRow> some(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n));
    cloud::DataJson expected_rows = cloud::DataJson::array();
    for (size_t i = 0; i < n; ++i) expected_rows.push_back(list[i]);
    std::string text;
    ASSERT_TRUE(cloud::write_cloud_document(some, [&](std::string_view piece) {
                  text += piece;
                  return ok();
                }).ok());
    EXPECT_EQ(text, (cloud::DataJson{{"kind", "cloud"}, {"rows", expected_rows}}).dump(2));
  }
}

}  // namespace
}  // namespace tcg::test
