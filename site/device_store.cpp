#include "site/device_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "site/journal_location.h"

namespace site {
namespace {

// "Ktra": written into every store this program makes, so that another
// program's database is never taken for one.
constexpr int STORE_APPLICATION_ID = 0x4B747261;
// The layout below. A later release that changes it raises this; one that
// only adds to it keeps it, and this release reads what it knows.
constexpr int STORE_LAYOUT = 1;

constexpr const char* LAYOUT_SQL =
    // One row per device. key: its MAC, or "ip:" and its address for one known
    // only by the address it was upgraded at. present: it answered the site's
    // last search (or since). last_seen: when it last answered or was reached,
    // as far as a change of its row says; a device present since then was
    // also seen at the last search (site.search_at). So a search of a site
    // whose devices all answer as before writes nothing per device.
    "CREATE TABLE device ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " mac TEXT NOT NULL, id TEXT NOT NULL, ip TEXT NOT NULL,"
    " first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, present INTEGER NOT NULL,"
    " image_name TEXT, image_sha256 TEXT, verdict TEXT, received INTEGER"
    ") WITHOUT ROWID;"
    "CREATE INDEX device_ip ON device(ip);"
    "CREATE TABLE site (name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO site VALUES ('search', 0), ('search_at', 0);";

// The problem an SQLite result code stands for.
StoreStatus status_of(sqlite3* db, int code) {
  StoreStatus status;
  const int system_error = db ? sqlite3_system_errno(db) : 0;
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return status;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: status.problem = StoreProblem::busy; break;
    case SQLITE_FULL: status.problem = StoreProblem::full; break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: status.problem = StoreProblem::damaged; break;
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      status.problem = StoreProblem::open;
      status.error = system_error != 0 ? system_error : EACCES;
      break;
    case SQLITE_IOERR:
      status.problem = StoreProblem::failed;
      status.error = system_error != 0 ? system_error : EIO;
      // A write that found no room says so as a full disk does.
      if (system_error == ENOSPC || system_error == EDQUOT) status.problem = StoreProblem::full;
      break;
    default: status.problem = StoreProblem::failed; break;
  }
  if (db) status.detail = sqlite3_errmsg(db);
  return status;
}

StoreStatus problem(StoreProblem what, int error = 0) { return {what, error, {}}; }

// A prepared statement, finalised when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) { code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepared() const { return code_; }
  void bind(int at, const std::string& text) { sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); }
  void bind(int at, std::int64_t value) { sqlite3_bind_int64(stmt_, at, value); }
  void bind_null(int at) { sqlite3_bind_null(stmt_, at); }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return sqlite3_step(stmt_); }
  // Runs it to its end and makes it ready to run again.
  int run() {
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW) code = step();
    reset();
    return code;
  }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

// One integer the database answers, or the code of its failure.
struct Integer {
  std::int64_t value = 0;
  int code = SQLITE_OK;
};
Integer query_integer(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  if (s.prepared() != SQLITE_OK) return {0, s.prepared()};
  const int code = s.step();
  if (code == SQLITE_ROW) return {s.integer(0), SQLITE_OK};
  return {0, code == SQLITE_DONE ? SQLITE_CORRUPT : code};
}

// A transaction that takes the write lock at once (so that two programs
// never both read, then both wait to write), rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db) { code_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); }
  ~WriteTransaction() {
    if (open()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  int begun() const { return code_; }
  int commit() {
    const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) committed_ = true;
    return code;
  }

 private:
  bool open() const { return code_ == SQLITE_OK && !committed_; }
  sqlite3* db_;
  int code_;
  bool committed_ = false;
};

bool in_my_groups(gid_t group) {
  if (group == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

// Whether only this user, root, or a group this user shares the file with
// can change it: others could plant devices in it, or hide them.
bool safe_owner_and_mode(const struct stat& info) {
  if (info.st_mode & S_IWOTH) return false;
  if (info.st_uid == ::geteuid() || info.st_uid == 0) return true;
  return (info.st_mode & S_IWGRP) && in_my_groups(info.st_gid);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path checked, and the store file made when missing and asked for.
// Nothing in *exists when there is none and none was to be made.
StoreStatus check_place(const std::string& path, DeviceStore::Open how, bool* exists) {
  *exists = false;
  if (path.empty()) return problem(StoreProblem::no_place, ENOENT);
  if (how == DeviceStore::Open::create) {
    if (const int error = make_journal_folders(path)) return problem(StoreProblem::folder, error);
  }
  struct stat folder{};
  if (::stat(folder_of(path).c_str(), &folder) != 0) {
    if (errno == ENOENT && how == DeviceStore::Open::existing) return {};
    return problem(StoreProblem::open, errno);
  }
  // Whoever can write the folder can put anything, a link among them, where
  // the database's own files are made.
  if (!safe_owner_and_mode(folder)) return problem(StoreProblem::writable_by_others);

  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return problem(StoreProblem::open, errno);
    if (how == DeviceStore::Open::existing) return {};
    // Shared with the folder's group where the folder is a site's (set-group-ID,
    // as the role makes it), else this user's alone.
    const mode_t mode = (folder.st_mode & S_ISGID) ? 0660 : 0600;
    const platform::UniqueFd made(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!made && errno != EEXIST) return problem(StoreProblem::open, errno);
    // Exactly that mode, whatever the umask.
    if (made) ::fchmod(made.get(), mode);
    if (::lstat(path.c_str(), &info) != 0) return problem(StoreProblem::open, errno);
  }
  if (S_ISLNK(info.st_mode)) return problem(StoreProblem::symlink);
  if (!S_ISREG(info.st_mode)) return problem(StoreProblem::not_regular);
  if (!safe_owner_and_mode(info)) return problem(StoreProblem::writable_by_others);
  *exists = true;
  return {};
}

// What the database says of itself, read in one snapshot: another program
// may be laying it out at this very moment.
struct Identity {
  std::int64_t application_id = 0;
  std::int64_t layout = 0;
  std::int64_t tables = 0;
  int code = SQLITE_OK;
};
Identity identity_of(sqlite3* db) {
  Statement s(db,
              "SELECT (SELECT application_id FROM pragma_application_id),"
              " (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)");
  if (s.prepared() != SQLITE_OK) return {0, 0, 0, s.prepared()};
  const int code = s.step();
  if (code != SQLITE_ROW) return {0, 0, 0, code == SQLITE_DONE ? SQLITE_CORRUPT : code};
  return {s.integer(0), s.integer(1), s.integer(2), SQLITE_OK};
}

// Ours, laid out as this release knows it, or empty; else why not.
enum class Kind { ours, empty, foreign, newer };
Kind kind_of(const Identity& id) {
  if (id.application_id == STORE_APPLICATION_ID) return id.layout == STORE_LAYOUT ? Kind::ours : Kind::newer;
  return id.application_id == 0 && id.tables == 0 ? Kind::empty : Kind::foreign;
}

StoreStatus try_take_or_lay_out(sqlite3* db) {
  // Reads every page once: a damaged file is said now, not trusted until a
  // search happens to reach its damage.
  {
    Statement check(db, "PRAGMA quick_check");
    if (check.prepared() != SQLITE_OK) return status_of(db, check.prepared());
    const int code = check.step();
    if (code != SQLITE_ROW) return status_of(db, code);
    if (check.text(0) != "ok") return {StoreProblem::damaged, 0, check.text(0)};
  }
  const Identity id = identity_of(db);
  if (id.code != SQLITE_OK) return status_of(db, id.code);
  switch (kind_of(id)) {
    case Kind::ours: return {};
    case Kind::newer: return problem(StoreProblem::newer);
    case Kind::foreign: return problem(StoreProblem::foreign);
    case Kind::empty: break;
  }
  // Empty: laid out once, by whichever program gets here first.
  // WAL: readers never wait for a writer, and a write costs no flush to disk
  // until a checkpoint; a crash loses at most the last changes, never the
  // file. It stays the file's mode for every program that opens it.
  if (const int code = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr); code != SQLITE_OK) {
    return status_of(db, code);
  }
  WriteTransaction transaction(db);
  if (transaction.begun() != SQLITE_OK) return status_of(db, transaction.begun());
  const Identity again = identity_of(db);
  if (again.code != SQLITE_OK) return status_of(db, again.code);
  if (kind_of(again) != Kind::empty) return try_take_or_lay_out(db);
  const std::string pragmas = "PRAGMA application_id=" + std::to_string(STORE_APPLICATION_ID) +
                              ";PRAGMA user_version=" + std::to_string(STORE_LAYOUT) + ";";
  for (const std::string& sql : {std::string(LAYOUT_SQL), pragmas}) {
    if (const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); code != SQLITE_OK) {
      return status_of(db, code);
    }
  }
  return status_of(db, transaction.commit());
}

// Whether the database is ours, laid out as this release knows it; an empty
// one is given the layout. While another program is opening or laying out
// the same file, some of these steps are refused at once rather than after
// a wait: they are tried again, for as long as a change would wait.
StoreStatus take_or_lay_out(sqlite3* db) {
  const auto give_up = std::chrono::steady_clock::now() + DeviceStore::BUSY_WAIT;
  for (;;) {
    StoreStatus status = try_take_or_lay_out(db);
    if (status.problem != StoreProblem::busy || std::chrono::steady_clock::now() >= give_up) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

DeviceStore::Opened DeviceStore::open(const std::string& path, Open how) {
  bool exists = false;
  if (StoreStatus checked = check_place(path, how, &exists); !checked.ok() || !exists) return {nullptr, checked};
  sqlite3* db = nullptr;
  // Never through a link, even one put there since the check.
  const int code = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE |
                                       SQLITE_OPEN_NOMUTEX,
                                   nullptr);
  std::unique_ptr<DeviceStore> store(new DeviceStore(path, db));
  if (code != SQLITE_OK) return {nullptr, status_of(db, code)};
  sqlite3_busy_timeout(db, static_cast<int>(BUSY_WAIT.count()));
  if (StoreStatus taken = take_or_lay_out(db); !taken.ok()) return {nullptr, taken};
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return {std::move(store), {}};
}

DeviceStore::~DeviceStore() { sqlite3_close_v2(db_); }

StoreStatus DeviceStore::record_search(const std::vector<SeenDevice>& answers, Millis at) {
  return record(answers, at, true);
}

StoreStatus DeviceStore::record_seen(const std::vector<SeenDevice>& answers, Millis at) {
  if (answers.empty()) return {};
  return record(answers, at, false);
}

StoreStatus DeviceStore::record(const std::vector<SeenDevice>& answers, Millis at, bool new_search) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(db_);
  if (transaction.begun() != SQLITE_OK) return status_of(db_, transaction.begun());
  // When the devices present until now were last seen: at the last search.
  const Integer last_search_at = query_integer(db_, "SELECT value FROM site WHERE name = 'search_at'");
  if (last_search_at.code != SQLITE_OK) return status_of(db_, last_search_at.code);
  if (new_search) {
    Statement count(db_,
                    "UPDATE site SET value = CASE name WHEN 'search' THEN value + 1 ELSE ?1 END"
                    " WHERE name IN ('search', 'search_at')");
    if (count.prepared() != SQLITE_OK) return status_of(db_, count.prepared());
    count.bind(1, at);
    if (const int code = count.run(); code != SQLITE_DONE) return status_of(db_, code);
  }

  // What is known, read once: only what changed is written.
  struct Known {
    std::string id, ip;
    bool present = false;
    bool answered = false;
  };
  std::unordered_map<std::string, Known> known;
  known.reserve(answers.size());  // a site's searches mostly hear the devices it knows
  bool by_address = false;  // some devices are known by their address alone
  {
    Statement rows(db_, "SELECT key, id, ip, present FROM device");
    if (rows.prepared() != SQLITE_OK) return status_of(db_, rows.prepared());
    int code = SQLITE_ROW;
    while ((code = rows.step()) == SQLITE_ROW) {
      std::string key = rows.text(0);
      by_address = by_address || key.rfind("ip:", 0) == 0;
      known.emplace(std::move(key), Known{rows.text(1), rows.text(2), rows.integer(3) != 0, false});
    }
    if (code != SQLITE_DONE) return status_of(db_, code);
  }

  Statement add(db_,
                "INSERT INTO device (key, mac, id, ip, first_seen, last_seen, present) VALUES (?1, ?2, ?3, ?4, ?5, ?5, 1)"
                " ON CONFLICT (key) DO UPDATE SET id = excluded.id, ip = excluded.ip,"
                " last_seen = max(last_seen, excluded.last_seen), present = 1");
  if (add.prepared() != SQLITE_OK) return status_of(db_, add.prepared());
  std::vector<std::string> merged;  // devices known by address that now answer with their MAC
  for (const SeenDevice& d : answers) {
    std::string key = d.mac.empty() ? "ip:" + d.ip : d.mac;
    Known& k = known[key];
    const bool unchanged = k.present && k.id == d.id && k.ip == d.ip;
    k.answered = true;
    if (!d.mac.empty() && by_address && known.count("ip:" + d.ip)) merged.push_back(key);
    if (unchanged && new_search) continue;
    k.id = d.id;
    k.ip = d.ip;
    k.present = true;
    add.bind(1, key);
    add.bind(2, d.mac);
    add.bind(3, d.id);
    add.bind(4, d.ip);
    add.bind(5, at);
    if (const int code = add.run(); code != SQLITE_DONE) return status_of(db_, code);
  }
  if (new_search) {
    // Those that did not answer are missing, last seen when they last did.
    Statement gone(db_, "UPDATE device SET present = 0, last_seen = max(last_seen, ?2) WHERE key = ?1");
    if (gone.prepared() != SQLITE_OK) return status_of(db_, gone.prepared());
    for (const auto& [key, k] : known) {
      if (k.answered || !k.present) continue;
      gone.bind(1, key);
      gone.bind(2, last_search_at.value);
      if (const int code = gone.run(); code != SQLITE_DONE) return status_of(db_, code);
    }
  }
  // A device known only by the address it was upgraded at, now answering
  // there with its MAC: one device, which keeps the newer image it received.
  for (const std::string& key : merged) {
    const char* steps[] = {
        "UPDATE device AS d SET image_name = a.image_name, image_sha256 = a.image_sha256, verdict = a.verdict,"
        " received = a.received, first_seen = min(d.first_seen, a.first_seen)"
        " FROM device AS a WHERE d.key = ?1 AND a.key = 'ip:' || d.ip"
        " AND a.received IS NOT NULL AND (d.received IS NULL OR a.received > d.received)",
        "DELETE FROM device WHERE key = (SELECT 'ip:' || ip FROM device WHERE key = ?1)",
    };
    for (const char* sql : steps) {
      Statement step(db_, sql);
      if (step.prepared() != SQLITE_OK) return status_of(db_, step.prepared());
      step.bind(1, key);
      if (const int code = step.run(); code != SQLITE_DONE) return status_of(db_, code);
    }
  }
  return status_of(db_, transaction.commit());
}

StoreStatus DeviceStore::record_received(const ReceivedBy& received) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(db_);
  if (transaction.begun() != SQLITE_OK) return status_of(db_, transaction.begun());
  const Millis at = received.image.at;
  std::string key;
  if (received.mac && !received.mac->empty()) {
    key = *received.mac;
  } else {
    // The device last seen at that address, when there is one.
    Statement at_ip(db_, "SELECT key FROM device WHERE ip = ?1 ORDER BY last_seen DESC LIMIT 1");
    if (at_ip.prepared() != SQLITE_OK) return status_of(db_, at_ip.prepared());
    at_ip.bind(1, received.ip);
    const int code = at_ip.step();
    if (code == SQLITE_ROW) {
      key = at_ip.text(0);
    } else if (code != SQLITE_DONE) {
      return status_of(db_, code);
    } else {
      key = "ip:" + received.ip;
    }
  }
  Statement known(db_,
                  "INSERT INTO device (key, mac, id, ip, first_seen, last_seen, present) VALUES (?1, ?2, ?3, ?4, ?5, ?5, 0)"
                  " ON CONFLICT (key) DO UPDATE SET last_seen = max(last_seen, excluded.last_seen)");
  if (known.prepared() != SQLITE_OK) return status_of(db_, known.prepared());
  known.bind(1, key);
  known.bind(2, received.mac.value_or(""));
  known.bind(3, received.id.value_or(""));
  known.bind(4, received.ip);
  known.bind(5, at);
  if (const int code = known.run(); code != SQLITE_DONE) return status_of(db_, code);
  Statement image(db_,
                  "UPDATE device SET image_name = ?2, image_sha256 = ?3, verdict = ?4, received = ?5 WHERE key = ?1");
  if (image.prepared() != SQLITE_OK) return status_of(db_, image.prepared());
  image.bind(1, key);
  image.bind(2, received.image.name);
  image.bind(3, received.image.sha256);
  image.bind(4, received.image.verdict);
  image.bind(5, at);
  if (const int code = image.run(); code != SQLITE_DONE) return status_of(db_, code);
  return status_of(db_, transaction.commit());
}

KnownDevices DeviceStore::devices() const { return read(false); }

KnownDevices DeviceStore::missing() const { return read(true); }

KnownDevices DeviceStore::read(bool only_missing) const {
  std::lock_guard lock(mutex_);
  KnownDevices known;
  // One read transaction: the devices and the search they are judged by agree.
  if (const int code = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr); code != SQLITE_OK) {
    known.status = status_of(db_, code);
    return known;
  }
  struct End {
    sqlite3* db;
    ~End() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
  } end{db_};
  const Integer search_at = query_integer(db_, "SELECT value FROM site WHERE name = 'search_at'");
  if (search_at.code != SQLITE_OK) {
    known.status = status_of(db_, search_at.code);
    return known;
  }
  Statement rows(db_, only_missing
                          ? "SELECT mac, id, ip, first_seen, last_seen, present, image_name, image_sha256, verdict, received"
                            " FROM device WHERE present = 0 ORDER BY last_seen DESC, ip"
                          : "SELECT mac, id, ip, first_seen, last_seen, present, image_name, image_sha256, verdict, received"
                            " FROM device ORDER BY present DESC, last_seen DESC, ip");
  if (rows.prepared() != SQLITE_OK) {
    known.status = status_of(db_, rows.prepared());
    return known;
  }
  int code = SQLITE_ROW;
  while ((code = rows.step()) == SQLITE_ROW) {
    KnownDevice d;
    d.mac = rows.text(0);
    d.id = rows.text(1);
    d.ip = rows.text(2);
    d.first_seen = rows.integer(3);
    d.answered_last_search = rows.integer(5) != 0;
    // One that has answered all along was seen at the last search too.
    d.last_seen = d.answered_last_search ? std::max(rows.integer(4), search_at.value) : rows.integer(4);
    if (!rows.null(9)) d.last_image = ReceivedImage{rows.text(6), rows.text(7), rows.text(8), rows.integer(9)};
    known.devices.push_back(std::move(d));
  }
  if (code != SQLITE_DONE) {
    known.devices.clear();
    known.status = status_of(db_, code);
  }
  return known;
}

DeviceStore::Forgotten DeviceStore::forget(const std::vector<std::string>& names) {
  std::lock_guard lock(mutex_);
  Forgotten forgotten;
  WriteTransaction transaction(db_);
  if (transaction.begun() != SQLITE_OK) return {0, status_of(db_, transaction.begun())};
  Statement gone(db_, "DELETE FROM device WHERE ip = ?1 OR id = ?1 OR mac = ?1");
  if (gone.prepared() != SQLITE_OK) return {0, status_of(db_, gone.prepared())};
  for (const std::string& name : names) {
    if (name.empty()) continue;  // an empty id or mac names nobody
    gone.bind(1, name);
    if (const int code = gone.run(); code != SQLITE_DONE) return {0, status_of(db_, code)};
    forgotten.devices += static_cast<std::size_t>(sqlite3_changes(db_));
  }
  if (const int code = transaction.commit(); code != SQLITE_OK) return {0, status_of(db_, code)};
  return forgotten;
}

}  // namespace site
