// SPDX-License-Identifier: MIT
// The R-tree spatial indexes of a GeoPackage, built beside the writing instead of after it.
//
// GDAL builds a new layer's index when the file is closed, one insertion into SQLite's R-tree
// per feature after all of them: for a large export as long as the writing itself. Here
// SQLite builds each layer's tree on the run's threads in a scratch database while GDAL
// writes the features, from the same boxes in the same order (so the tree is the one GDAL
// would have built); once GDAL has closed the file the tree's tables are copied into it, with
// the triggers and the registration that GDAL itself gives an index (taken from a layer of
// the same name that GDAL makes with an index in a scratch GeoPackage).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_work.hpp"
#include "platform/task_runner.hpp"

struct sqlite3;

namespace sm::exports::detail {

/// The box of one feature, in the layer's coordinates.
struct IndexEntry {
  long long fid;
  double minX, maxX, minY, maxY;
};

/// Turns off SQLite's memory statistics, which every allocation of every connection of the
/// process would update under one lock: GDAL's writing and the building of the trees run on
/// threads side by side. Only before SQLite's first use in the process (later it changes
/// nothing).
void KeepSqliteFromSharingALock() noexcept;

/// One layer's tree, built by tasks of the run's threads in a scratch database, one batch of
/// boxes after the other.
class SpatialIndexBuilder {
 public:
  /// table names the layer; scratch is the database file the tree is built in; the building is
  /// done by tasks of runner.
  SpatialIndexBuilder(std::string table, std::filesystem::path scratch, platform::TaskRunner runner);
  /// Ends the building and removes the scratch database.
  ~SpatialIndexBuilder();
  SpatialIndexBuilder(const SpatialIndexBuilder&) = delete;
  SpatialIndexBuilder& operator=(const SpatialIndexBuilder&) = delete;

  /// Boxes to add, after those before them (called by one writer at a time, in its order).
  void Add(std::vector<IndexEntry> entries);
  /// Waits until the tree holds every box added; the first failure, empty when none.
  [[nodiscard]] std::string Finish();

  [[nodiscard]] const std::string& Table() const noexcept { return m_table; }
  [[nodiscard]] const std::filesystem::path& Scratch() const noexcept { return m_scratch; }

 private:
  struct Building;  // the scratch database as the building goes
  const std::string m_table;
  const std::filesystem::path m_scratch;
  std::unique_ptr<Building> m_building;  // the pieces' own until Finish has drained them
  bool m_finished = false;
  // Declared last: done before the building goes.
  platform::SerialWork m_work;
};

/// The name of the tree that SQLite builds in a scratch database.
inline constexpr const char* kScratchTree = "tree";

/// Puts the trees built into the GeoPackage file (closed by GDAL, its layers made without an
/// index): for each, the R-tree table GDAL would make, its node, row and parent tables copied
/// from the scratch database, the triggers that keep it up to date and its entry in
/// gpkg_extensions, all taken from model, a GeoPackage in which GDAL made layers of the same
/// names with an index. False with error set when SQLite refused.
[[nodiscard]] bool InstallSpatialIndexes(const std::filesystem::path& gpkg, const std::filesystem::path& model,
                                         const std::vector<SpatialIndexBuilder*>& trees, std::string& error);

}  // namespace sm::exports::detail
