/*
 * Finds a newer release in a JSON feed and saves its package once the signature and format have
 * been checked. Updater::check goes through check_for_update, which passes a fetched body to
 * read_manifest, and stores the resulting UpdateInfo under a new id. Updater::download must come
 * after it: the caller hands back only that id, so the address and signature come from the stored
 * manifest data and not from the arguments. The two calls share found_ and next_rid_ under mutex_,
 * which is not held during network transfers. Failures travel as Result or Status values, and
 * TCG_TRY and TCG_ASSIGN leave the enclosing function or lambda early.
 */
#include "shell/updater.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

#include "base/fs.hpp"
#include "base/http.hpp"
#include "base/text.hpp"
#include "core/config.hpp"
#include "core/user_agents.hpp"
#include "shell/minisign.hpp"
#include "shell/shell_config.hpp"

namespace tcg::shell {

namespace fs = std::filesystem;

namespace {

// Upper bounds in bytes, passed as max_body of the requests: 1 MiB for a manifest, 1 GiB for a
// package.
constexpr uint64_t kMaxManifest = 1u << 20;
constexpr uint64_t kMaxPackage = 1ull << 30;
constexpr size_t kMaxNotes = 20000;

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Reads a decimal number without leading zeros: "0" and "10" pass, "" and "01" do not. Eighteen
// digits are at most 999999999999999999, which fits in 64 bits, so strtoull cannot overflow. The
// copy gives strtoull the terminating null that a string_view need not have.
std::optional<uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 18) return std::nullopt;
  return std::strtoull(std::string(s).c_str(), nullptr, 10);
}

// Keeps empty pieces, so "1..2" gives "1", "" and "2", and an empty text gives one empty piece.
// parse_version relies on this to reject stray dots. The pieces are views into the caller's text
// and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

bool identifier_ok(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

bool is_https(std::string_view url) { return starts_with_ignoring_ascii_case(url, "https://"); }

// An address the settings let the updater use.
Status transport_allowed(std::string_view url, const UpdaterSettings& settings, const char* what) {
  if (is_https(url) || (settings.allow_http && http::is_http_url(url))) return ok();
  return AppError::message(std::string(what) + " " + std::string(url) + " is refused: updates travel only over HTTPS");
}

// Plain text for the prompt: printable characters, line breaks and tabs; at most kMaxNotes bytes,
// cut at a character boundary.
std::string plain_notes(std::string_view notes) {
  std::string out;
  for (char c : notes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\n' && c != '\t') continue;
    if (u == 0x7f) continue;
    out += c;
  }
  // The limit applies to what is left after filtering. out[cut] is the first byte to be dropped;
  // while it is a UTF-8 continuation byte (10xxxxxx), the cut moves back to the start of that
  // character. A three-byte character starting at 19999 therefore goes whole, leaving 19999 bytes.
  if (out.size() > kMaxNotes) {
    size_t cut = kMaxNotes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

// This machine's key in the manifest's `platforms`, and Debian's name of its architecture (as in the
// package's file name).
struct Platform {
  const char* target;
  const char* debian_architecture;
};
constexpr Platform kPlatform =
#if defined(__x86_64__)
    {"linux-x86_64", "amd64"};
#elif defined(__aarch64__)
    {"linux-aarch64", "arm64"};
#elif defined(__i386__)
    {"linux-i686", "i386"};
#elif defined(__arm__)
    {"linux-armv7", "armhf"};
#else
    {"linux-unknown", "unknown"};
#endif

// The package's file name: the last path segment of its address when it is a plain name of a Debian
// package, else the package's usual name for the version. Never a path, never hidden.
std::string package_file_name(const UpdateInfo& u) {
  std::string_view url = u.url;
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view name = url.substr(url.rfind('/') + 1);
  // The size test comes before front(), which needs a non-empty name, and it also refuses a bare
  // ".deb".
  bool plain = name.size() > 4 && name.front() != '.' && name.size() <= 120 && name.ends_with(".deb");
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' && c != '+') plain = false;
  if (plain) return std::string(name);
  // A version that came through read_manifest holds only letters, digits, dots, hyphens and plus
  // signs, so it adds no path separator to the name.
  return "tallowmere-tcg_" + u.version + "_" + kPlatform.debian_architecture + ".deb";
}

// A Debian package is an ar archive whose first member is "debian-binary".
Status check_debian_package(const fs::path& file) {
  // Eight bytes of ar signature followed by the first member's name. A file shorter than these 21
  // bytes fails the read and is refused as well.
  constexpr std::string_view kMagic = "!<arch>\ndebian-binary";
  std::string head(kMagic.size(), '\0');
  std::ifstream in(file, std::ios::binary);
  if (!in.read(head.data(), static_cast<std::streamsize>(head.size())) || head != kMagic)
    return AppError::message("the update package is not a Debian package");
  return ok();
}

}  // namespace

// Cuts from the right end inwards: build metadata first, since it may itself contain hyphens, then
// the pre-release from the first hyphen left. "1.2.3-rc.1+a-b" loses "a-b", then gives pre =
// {"rc", "1"} and the numbers 1, 2, 3. Build identifiers are checked but not kept.
std::optional<Version> parse_version(std::string_view text) {
  size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.'))
      if (!identifier_ok(id)) return std::nullopt;
    text = text.substr(0, plus);
  }
  Version v;
  size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      // An all-digit identifier must also pass number(), so "rc.01" is refused. compare_versions
      // depends on this when it dereferences number() for such identifiers.
      if (!identifier_ok(id) || (all_digits(id) && !number(id))) return std::nullopt;
      v.pre.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto parts = split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  auto a = number(parts[0]), b = number(parts[1]), c = number(parts[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  auto cmp = [](uint64_t x, uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  // Compares identifiers pairwise until one pair differs. Digits compare as numbers, so rc.2 ranks
  // below rc.10, although as text it would rank above.
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const bool an = all_digits(a.pre[i]), bn = all_digits(b.pre[i]);
    if (an && bn) {
      if (int c = cmp(*number(a.pre[i]), *number(b.pre[i]))) return c;
    } else if (an != bn) {
      return an ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else if (int c = a.pre[i].compare(b.pre[i])) {
      return c < 0 ? -1 : 1;
    }
  }
  // The shared identifiers are all equal, so the longer list ranks higher: 1.0.0-rc is below
  // 1.0.0-rc.1.
  return cmp(a.pre.size(), b.pre.size());
}

UpdaterSettings default_updater_settings() {
  UpdaterSettings s;
  for (std::string_view e : config::update_endpoints())
    if (!e.empty()) s.endpoints.emplace_back(e);
  s.allow_http = config::kUpdateAllowHttp;
  s.public_key = config::kUpdaterPublicKey;
  s.target = kPlatform.target;
  s.current_version = kVersion;
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to the system's temporary folder.
  s.download_folder = home && *home ? fs::path(home) / "Downloads" : fs::temp_directory_path();
  return s;
}

Result<std::optional<UpdateInfo>> read_manifest(std::string_view body, const UpdaterSettings& settings) {
  auto bad = [](const std::string& why) { return AppError::message("the update feed is not valid: " + why); };
  auto parsed = parse_json(body);
  if (!parsed.ok()) return bad("not JSON");
  const Json& doc = *parsed;
  std::string version;
  std::optional<std::string> notes, date;
  if (Status read = read_record(doc, "manifest", "version", version, "notes", notes, "pub_date", date); !read.ok())
    return bad(read.error().detail());
  std::string_view bare = version;
  if (!bare.empty() && (bare.front() == 'v' || bare.front() == 'V')) bare.remove_prefix(1);
  auto offered = parse_version(bare);
  if (!offered) return bad("`" + version + "` is not a version");
  auto running = parse_version(settings.current_version);
  if (!running) return AppError::message("the running version " + settings.current_version + " is not a version");
  // Decided before `platforms` is looked at, so a feed that offers nothing newer is a success even
  // if it lists no package for this target. The empty optional inside a successful result means
  // "up to date", as distinct from an error.
  if (compare_versions(*offered, *running) <= 0) return std::optional<UpdateInfo>{};

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return bad("missing field `platforms`");
  auto entry = platforms->find(settings.target);
  if (entry == platforms->end() || !entry->is_object()) return bad("no package for " + settings.target);
  UpdateInfo u;
  if (Status read = read_members(*entry, "url", u.url, "signature", u.signature); !read.ok())
    return bad(settings.target + ": " + read.error().detail());
  TCG_TRY(transport_allowed(u.url, settings, "the package address"));
  // Stored without the leading v, so "v1.4.0" is reported and used in the fallback file name as
  // "1.4.0".
  u.version = std::string(bare);
  u.current_version = settings.current_version;
  u.date = date.value_or("");
  u.notes = plain_notes(notes.value_or(""));
  return std::optional<UpdateInfo>(std::move(u));
}

Result<std::optional<UpdateInfo>> check_for_update(const UpdaterSettings& settings) {
  if (settings.endpoints.empty()) return AppError::message("this build has no update feed");
  std::string failures;
  for (const std::string& endpoint : settings.endpoints) {
    // The lambda gives the early returns of the macros a place to end: a failure leaves this
    // attempt only, and the loop goes on to the next endpoint.
    auto attempt = [&]() -> Result<std::optional<UpdateInfo>> {
      TCG_TRY(transport_allowed(endpoint, settings, "the update feed"));
      http::Request req;
      req.url = endpoint;
      req.user_agent = std::string(user_agent::kUpdater);
      req.headers.emplace_back("Accept", "application/json");
      req.total_timeout = std::chrono::seconds(30);
      req.max_body = kMaxManifest;
      TCG_ASSIGN(http::Response res, http::fetch(req));
      // Redirects may have led elsewhere, so the address that finally answered is held to the same
      // rule before its body is read.
      TCG_TRY(transport_allowed(res.final_url, settings, "the update feed"));
      if (!res.success()) return AppError::message("the update feed answered HTTP " + std::to_string(res.status));
      return read_manifest(res.body, settings);
    };
    auto result = attempt();
    // A valid manifest with nothing newer also ends the search, and later endpoints are not asked.
    // Errors are collected so that the final message names each endpoint with its reason.
    if (result.ok()) return result;
    if (!failures.empty()) failures += "; ";
    failures += endpoint + ": " + result.error().display();
  }
  return AppError::message("no update feed answered: " + failures);
}

Result<fs::path> download_update(const UpdaterSettings& settings, const UpdateInfo& update) {
  if (settings.public_key.empty())
    return AppError::message("this build has no update key, so no package can be verified");
  // The key and signature are parsed before a folder is created or a request is sent, so malformed
  // ones cost no download.
  TCG_ASSIGN(MinisignKey key, parse_minisign_key(settings.public_key));
  TCG_ASSIGN(MinisignSignature signature, parse_minisign_signature(update.signature));
  TCG_TRY(transport_allowed(update.url, settings, "the package address"));

  const fs::path& folder = settings.download_folder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return io_error(ec);
  // The temporary file sits in the same folder as the target, which lets the rename at the end
  // replace a directory entry without copying data. The random salt keeps simultaneous downloads
  // of one package from writing to the same file.
  const fs::path target = folder / package_file_name(update);
  const unsigned salt = std::random_device{}();
  // A char before the string, not a one-letter literal: GCC 12 warns falsely (-Wrestrict, GCC PR 105651).
  const fs::path part = folder / ('.' + target.filename().string() + ".part-" + std::to_string(salt));
  // Set up before the download starts, so each early return below removes the partial file. It
  // refers to `part`, which is declared earlier and so outlives it.
  struct Cleanup {
    const fs::path& path;
    bool keep = false;
    ~Cleanup() {
      std::error_code ignored;
      if (!keep) fs::remove(path, ignored);
    }
  } cleanup{part};

  http::Request req;
  req.url = update.url;
  req.user_agent = std::string(user_agent::kUpdater);
  req.max_body = kMaxPackage;
  req.min_rate = settings.min_download_rate;
  req.min_rate_grace = settings.download_grace;
  req.total_timeout = settings.download_deadline;
  TCG_ASSIGN(http::Response res, http::download_to_file(req, part));
  TCG_TRY(transport_allowed(res.final_url, settings, "the package address"));
  if (!res.success()) return AppError::message("the update package answered HTTP " + std::to_string(res.status));
  // The hash is taken from the file on disk, so the signature covers the bytes that will be
  // renamed into place.
  TCG_ASSIGN(Blake2b512 hash, blake2b512_file(part));
  TCG_TRY(verify_minisign(key, signature, hash));
  TCG_TRY(check_debian_package(part));

  fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                  ec);
  if (ec) return io_error(ec);
  // Only now does the package appear under its real name, after the signature, format and
  // permission steps have succeeded. An existing file of that name is replaced.
  fs::rename(part, target, ec);
  if (ec) return io_error(ec);
  cleanup.keep = true;
  return target;
}

Result<Json> Updater::check() {
  // The feed is asked before the lock is taken, so a slow server does not hold up a download
  // looking up its id.
  TCG_ASSIGN(auto found, check_for_update(settings_));
  if (!found) return Json(nullptr);
  std::lock_guard lock(mutex_);
  const int64_t rid = next_rid_++;
  Json reply{{"version", found->version},
             {"currentVersion", found->current_version},
             {"date", found->date.empty() ? Json(nullptr) : Json(found->date)},
             {"body", found->notes},
             {"rid", rid},
             {"installable", false},
             {"verifiable", !settings_.public_key.empty()}};
  // Moving the update out comes last because the reply above still reads its fields. Each
  // successful find gets its own id, even for a version found before.
  found_.emplace(rid, std::move(*found));
  return reply;
}

Result<Json> Updater::download(const Json& args) {
  int64_t rid = 0;
  if (!args.is_object())
    return AppError::message("invalid args `rid` for command `download`: missing required key rid");
  if (Status read = read_member(args, "rid", rid); !read.ok()) {
    // Tells an absent rid from one that is present but cannot be read as an integer.
    const std::string why = args.contains("rid") ? read.error().detail() : "missing required key rid";
    return AppError::message("invalid args `rid` for command `download`: " + why);
  }
  UpdateInfo update;
  {
    std::lock_guard lock(mutex_);
    auto it = found_.find(rid);
    if (it == found_.end()) return AppError::message("no update with resource id " + std::to_string(rid));
    // Copied under the lock so that the long download can run without it. The entry stays in the
    // map, so the same id can be used again after a failed download.
    update = it->second;
  }
  TCG_ASSIGN(fs::path saved, download_update(settings_, update));
  return Json{{"path", display_path(saved)},
              {"folder", display_path(saved.parent_path())},
              {"file", saved.filename().string()},
              {"version", update.version}};
}

}  // namespace tcg::shell
