// SPDX-License-Identifier: MIT
// GeoPackage R-trees built by SQLite beside GDAL's writing, then copied into the file.
#include "export/gis/detail/spatial_index.hpp"

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace sm::exports::detail {

namespace fs = std::filesystem;

namespace {

// FeatureWriter hands over at most 256 boxes at a time, so up to 64 * 256 = 16384 boxes wait per
// tree.
constexpr std::size_t kBoxBatchesInFlight = 64;

struct Closer {
  void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, Closer>;

struct Finalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

std::string Message(sqlite3* db, std::string_view what) {
  // SQLite keeps only the text of the latest call on a connection, so this has to be called before
  // the next one.
  return std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "SQLite could not open it");
}

bool Open(const fs::path& file, Database& db, std::string& error) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually gives a handle even when opening fails. Taking it before the check gets it
  // closed, and its message can still be read.
  db.reset(handle);
  if (rc != SQLITE_OK) {
    error = Message(handle, file.filename().string());
    return false;
  }
  return true;
}

bool Execute(sqlite3* db, const std::string& sql, std::string& error) {
  // Runs every statement in the text, separated by semicolons, and stops at the first that fails.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = Message(db, "spatial index");
  return false;
}

/// An SQL name in double quotes.
std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    // A quote inside the name is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
  }
  return out + "\"";
}

/// The texts of the first column of every row of a query.
bool Texts(sqlite3* db, const std::string& sql, const std::string& bound, std::vector<std::string>& texts,
           std::string& error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    error = Message(db, "spatial index");
    return false;
  }
  Statement statement(raw);
  sqlite3_bind_text(raw, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
  int rc = 0;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(raw, 0);
    texts.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
  }
  // The loop also ends on an error; texts then keeps the rows read before it.
  if (rc != SQLITE_DONE) {
    error = Message(db, "spatial index");
    return false;
  }
  return true;
}

/// An SQL text literal in single quotes.
std::string Literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

void KeepSqliteFromSharingALock() noexcept { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

struct SpatialIndexBuilder::Building {
  Database db;
  Statement insert;
  bool ready = false;
  std::string failure;

  void OpenScratch(const fs::path& scratch) {
    sqlite3_stmt* raw = nullptr;
    // The scratch file is no export: nothing of it needs to survive a crash. Its pages are the
    // size of a GeoPackage's, so that its tree nodes fit the file they are copied into.
    ready =
        Open(scratch, db, failure) &&
        Execute(db.get(), "PRAGMA page_size = 4096; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;", failure) &&
        Execute(db.get(), std::string("CREATE VIRTUAL TABLE ") + kScratchTree + " USING rtree(id, minx, maxx, miny, maxy)",
                failure) &&
        (sqlite3_prepare_v2(db.get(), (std::string("INSERT INTO ") + kScratchTree + " VALUES (?, ?, ?, ?, ?)").c_str(), -1,
                            &raw, nullptr) == SQLITE_OK ||
         (failure = Message(db.get(), "spatial index"), false));
    insert.reset(raw);
  }

  void Insert(const std::vector<IndexEntry>& entries) {
    if (!ready || !failure.empty()) return;
    sqlite3_stmt* raw = insert.get();
    for (const IndexEntry& e : entries) {
      sqlite3_bind_int64(raw, 1, e.fid);
      sqlite3_bind_double(raw, 2, e.minX);
      sqlite3_bind_double(raw, 3, e.maxX);
      sqlite3_bind_double(raw, 4, e.minY);
      sqlite3_bind_double(raw, 5, e.maxY);
      if (sqlite3_step(raw) != SQLITE_DONE) {
        failure = Message(db.get(), "spatial index");
        return;
      }
      sqlite3_reset(raw);
    }
  }

  void Commit() {
    insert.reset();
    if (ready && failure.empty()) (void)Execute(db.get(), "COMMIT", failure);
    db.reset();
  }
};

SpatialIndexBuilder::SpatialIndexBuilder(std::string table, fs::path scratch, platform::TaskRunner runner)
    : m_table(std::move(table)),
      m_scratch(std::move(scratch)),
      m_building(std::make_unique<Building>()),
      m_work(runner, kBoxBatchesInFlight) {
  m_work.Post([this] { m_building->OpenScratch(m_scratch); });
}

SpatialIndexBuilder::~SpatialIndexBuilder() {
  (void)Finish();
  // Finish has joined the thread, and Run closes its database on return, so the file is no longer
  // open here. InstallSpatialIndexes reads this file, so the builder has to outlive that call.
  std::error_code ec;
  fs::remove(m_scratch, ec);
}

void SpatialIndexBuilder::Add(std::vector<IndexEntry> entries) {
  if (entries.empty()) return;
  // The tree may be slower to build than the features to write: with many batches waiting, the
  // writing builds them itself rather than holding the boxes of a whole export.
  auto batch = std::make_shared<std::vector<IndexEntry>>(std::move(entries));
  m_work.Post([this, batch] { m_building->Insert(*batch); });
}

std::string SpatialIndexBuilder::Finish() {
  if (!m_finished) {
    m_finished = true;
    m_work.Post([this] { m_building->Commit(); });
    m_work.Drain();
  }
  return m_building->failure;
}

bool InstallSpatialIndexes(const fs::path& gpkg, const fs::path& model, const std::vector<SpatialIndexBuilder*>& trees,
                           std::string& error) {
  if (trees.empty()) return true;
  Database db;
  // The file is still the staged one, renamed into place only when complete: it needs no
  // journal of its own.
  if (!Open(gpkg, db, error) || !Execute(db.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", error)) {
    return false;
  }
  if (!Execute(db.get(), "ATTACH DATABASE " + Literal(model.string()) + " AS model", error)) return false;
  for (const SpatialIndexBuilder* builder : trees) {
    const SpatialIndexBuilder& tree = *builder;
    const std::string& table = tree.Table();
    // What GDAL makes for the layer's index: the R-tree, its triggers, its extension entry.
    std::vector<std::string> tables, triggers, extensions;
    // For a layer named reports this finds rtree_reports_geom, so the geometry column has to be
    // called geom. In the trigger query the backslash makes the underscore a plain character
    // instead of LIKE's wildcard, and the rowid order keeps the order of creation. The third query
    // does not return stored text but builds an INSERT, with quote() turning each value into an
    // SQL literal.
    if (!Texts(db.get(),
               "SELECT sql FROM model.sqlite_master WHERE type = 'table' AND name = 'rtree_' || ?1 || '_geom'", table,
               tables, error) ||
        !Texts(db.get(),
               "SELECT sql FROM model.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 AND name LIKE 'rtree\\_%' "
               "ESCAPE '\\' ORDER BY rowid",
               table, triggers, error) ||
        !Texts(db.get(),
               "SELECT 'INSERT INTO gpkg_extensions (table_name, column_name, extension_name, definition, scope) "
               "VALUES (' || quote(table_name) || ', ' || quote(column_name) || ', ' || quote(extension_name) || ', ' || "
               "quote(definition) || ', ' || quote(scope) || ')' FROM model.gpkg_extensions WHERE table_name = ?1 AND "
               "extension_name = 'gpkg_rtree_index'",
               table, extensions, error)) {
      return false;
    }
    // Also guards the calls of front() below, which need one element.
    if (tables.size() != 1 || extensions.size() != 1 || triggers.empty()) {
      error = "spatial index: GDAL made no index for the layer " + table;
      return false;
    }
    const std::string name = "rtree_" + table + "_geom";
    const std::string scratch = "scratch";
    // A database is attached outside a transaction; each tree goes in in one.
    if (!Execute(db.get(), "ATTACH DATABASE " + Literal(tree.Scratch().string()) + " AS " + scratch, error)) return false;
    // Creating the virtual table makes its three storage tables as well, which the loop below
    // fills. With the journal off SQLite cannot roll back, so after a false return the file may
    // hold part of an index.
    if (!Execute(db.get(), "BEGIN", error) || !Execute(db.get(), tables.front(), error)) return false;
    for (const char* part : {"_node", "_rowid", "_parent"}) {
      const std::string to = "main." + Quoted(name + part);
      const std::string from = scratch + "." + Quoted(std::string(kScratchTree) + part);
      // A new R-tree already has an empty root node, whose key would collide with the copied root;
      // hence the DELETE. For the layer reports, tree_node goes into rtree_reports_geom_node.
      if (!Execute(db.get(), "DELETE FROM " + to + "; INSERT INTO " + to + " SELECT * FROM " + from, error)) return false;
    }
    // The triggers belong to the layer's table, so the copying above would not fire them; they
    // serve later edits of its features.
    for (const std::string& sql : triggers) {
      if (!Execute(db.get(), sql, error)) return false;
    }
    // The registration is committed together with the tree it announces. SQLite refuses to detach
    // inside a transaction, so COMMIT comes first, and the name scratch must be free for the next
    // tree.
    if (!Execute(db.get(), extensions.front(), error) || !Execute(db.get(), "COMMIT", error) ||
        !Execute(db.get(), "DETACH DATABASE " + scratch, error)) {
      return false;
    }
  }
  return Execute(db.get(), "DETACH DATABASE model", error);
}

}  // namespace sm::exports::detail
