#pragma once
// The self-updater: reads the update feed, and fetches a newer package only to verify it. On this
// platform the program never replaces itself and never runs what it downloaded: a verified package is
// saved for the user to install.
//
// Feed: a JSON manifest {version, notes, pub_date, platforms: {TARGET: {url, signature}}}; the
// addresses are asked in order until one serves a valid manifest. Addresses, package addresses and
// redirects must be https unless the settings allow plain HTTP (a local test feed).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace tcg::shell {

// A semantic version MAJOR.MINOR.PATCH[-PRE][+BUILD], without leading zeros.
struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
};
std::optional<Version> parse_version(std::string_view text);
// <0, 0, >0 by semantic-version precedence (build metadata ignored).
int compare_versions(const Version& a, const Version& b);

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  bool allow_http = false;
  std::string public_key;  // Base64 of a minisign public-key file; empty: no package is ever accepted
  std::string target;      // the platform's key in the manifest's `platforms`
  std::string current_version;
  std::filesystem::path download_folder;  // where verified packages are saved
  // A package download fails when, after the grace period, it has averaged less than the minimum rate
  // (bytes a second), and in any case after the deadline: a server that drips never holds a worker.
  uint64_t min_download_rate = 8192;
  std::chrono::milliseconds download_grace{30000};
  std::chrono::milliseconds download_deadline{30 * 60 * 1000};
};
// The build's settings for this platform; packages go to the user's Downloads folder.
UpdaterSettings default_updater_settings();

struct UpdateInfo {
  std::string version;
  std::string current_version;
  std::string date;   // the manifest's pub_date, "" when absent
  std::string notes;  // plain text: control characters other than line breaks and tabs removed
  std::string url;
  std::string signature;
};

// The manifest's update for `target` when its version is strictly newer than `current`; nullopt when
// it is not. A manifest without a valid version or package for the target is an error.
Result<std::optional<UpdateInfo>> read_manifest(std::string_view body, const UpdaterSettings& settings);

// Asks the feeds in order; the first valid manifest decides.
Result<std::optional<UpdateInfo>> check_for_update(const UpdaterSettings& settings);

// Downloads the package to a temporary name in the download folder, checks its signature against the
// settings' key and that it is a Debian package (the feed's package for this platform is the program's
// .deb), then renames it to its own file name there (never executable). On any failure nothing
// is left behind.
Result<std::filesystem::path> download_update(const UpdaterSettings& settings, const UpdateInfo& update);

// The shell's updater operations: "check" remembers the update it found under a resource id that
// "download" takes back.
class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // null, or {version, currentVersion, date, body, rid, installable: false, verifiable}; `verifiable`
  // is false in a build without an update key, which can offer no package.
  Result<Json> check();
  // {rid} -> {path, folder, file, version}: the verified package, saved (`file` in `folder`).
  Result<Json> download(const Json& args);

 private:
  UpdaterSettings settings_;
  std::mutex mutex_;
  std::map<int64_t, UpdateInfo> found_;
  int64_t next_rid_ = 1;
};

}  // namespace tcg::shell
