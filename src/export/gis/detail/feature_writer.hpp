// SPDX-License-Identifier: MIT
// The features of one dataset written on the run's threads, in the order they were handed
// over, while the run goes on filling the next ones: the writing of the drivers is most of an
// export's time, and the run's own work then costs nothing beside it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/gis/detail/gdal_output.hpp"
#include "export/gis/detail/spatial_index.hpp"
#include "platform/serial_work.hpp"
#include "platform/task_runner.hpp"

namespace sm::exports::detail {

class FeatureWriter {
 public:
  /// file names the dataset in the failure told; the writing is done by tasks of runner.
  FeatureWriter(std::string file, platform::TaskRunner runner);
  /// Writes what was handed over.
  ~FeatureWriter();
  FeatureWriter(const FeatureWriter&) = delete;
  FeatureWriter& operator=(const FeatureWriter&) = delete;

  /// A feature of the layer to fill: one already written (its fields and geometry unset, as
  /// a new one's), or a new one.
  [[nodiscard]] FeaturePtr Take(OGRLayer& layer);
  /// Hands a filled feature over to be written into the layer after those before it; its
  /// box then goes into the tree, when there is one.
  void Submit(OGRLayer& layer, FeaturePtr feature, SpatialIndexBuilder* tree = nullptr);
  /// Waits until every feature handed over is written; then the layers and the dataset are
  /// the caller's again until the next Submit. The first failure, empty when none.
  [[nodiscard]] std::string Drain();
  /// True once a write failed; what is handed over after it is dropped.
  [[nodiscard]] bool Failed() const noexcept { return m_failed.load(std::memory_order_relaxed); }

 private:
  struct Item {
    OGRLayer* layer;
    FeaturePtr feature;
    SpatialIndexBuilder* tree;
  };
  using Batch = std::vector<Item>;
  void Send();
  void Write(Batch& batch);

  const std::string m_file;
  // The caller's side: the batch being filled and the features ready to be filled again.
  Batch m_filling;
  std::unordered_map<OGRLayer*, std::vector<FeaturePtr>> m_spare;
  // Shared with the writing.
  std::mutex m_mutex;
  Batch m_written;        // under m_mutex
  std::string m_failure;  // under m_mutex
  std::atomic<bool> m_failed{false};
  // The batches in the order they were handed over; declared last, so that it is done before
  // what it writes into goes.
  platform::SerialWork m_work;
};

}  // namespace sm::exports::detail
