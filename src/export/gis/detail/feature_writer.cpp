// SPDX-License-Identifier: MIT
// Features written on the run's threads, in the order they were handed over.
#include "export/gis/detail/feature_writer.hpp"

#include <memory>
#include <utility>

namespace sm::exports::detail {

namespace {

// Features go over in batches, so that the two sides meet once per batch and not per
// feature; a few batches in flight bound the memory held.
constexpr std::size_t kBatchSize = 256;
constexpr std::size_t kBatchesInFlight = 8;

}  // namespace

FeatureWriter::FeatureWriter(std::string file, platform::TaskRunner runner)
    : m_file(std::move(file)), m_work(runner, kBatchesInFlight) {}

FeatureWriter::~FeatureWriter() {
  Send();
  m_work.Drain();
}

FeaturePtr FeatureWriter::Take(OGRLayer& layer) {
  std::vector<FeaturePtr>& spare = m_spare[&layer];
  if (spare.empty()) {
    Batch written;
    {
      std::lock_guard lock(m_mutex);
      written.swap(m_written);
    }
    for (Item& item : written) m_spare[item.layer].push_back(std::move(item.feature));
  }
  if (spare.empty()) return FeaturePtr(OGRFeature::CreateFeature(layer.GetLayerDefn()));
  FeaturePtr feature = std::move(spare.back());
  spare.pop_back();
  // As made: a field the next row leaves unset must not keep the value of the row before it.
  feature->Reset();
  return feature;
}

void FeatureWriter::Submit(OGRLayer& layer, FeaturePtr feature, SpatialIndexBuilder* tree) {
  if (Failed()) return;
  m_filling.push_back({&layer, std::move(feature), tree});
  if (m_filling.size() >= kBatchSize) Send();
}

void FeatureWriter::Send() {
  if (m_filling.empty()) return;
  auto batch = std::make_shared<Batch>(std::move(m_filling));
  m_filling = Batch();
  m_filling.reserve(kBatchSize);
  m_work.Post([this, batch] { Write(*batch); });
}

std::string FeatureWriter::Drain() {
  Send();
  m_work.Drain();
  std::lock_guard lock(m_mutex);
  return m_failure;
}

void FeatureWriter::Write(Batch& batch) {
  // GDAL's messages are collected per thread: those of this batch go into the failure told.
  GdalMessages messages;
  const bool failed = m_failed.load(std::memory_order_relaxed);
  std::string failure;
  std::vector<std::pair<SpatialIndexBuilder*, std::vector<IndexEntry>>> boxes;
  for (Item& item : batch) {
    if (failed || !failure.empty()) break;
    if (item.layer->CreateFeature(item.feature.get()) != OGRERR_NONE) {
      failure = m_file + ": " + messages.LastFailure("GDAL gave no reason");
      break;
    }
    // The box of a feature with a geometry that is not empty, as GDAL indexes it.
    const OGRGeometry* geometry = item.feature->GetGeometryRef();
    if (item.tree == nullptr || geometry == nullptr || geometry->IsEmpty()) continue;
    OGREnvelope box;
    geometry->getEnvelope(&box);
    if (boxes.empty() || boxes.back().first != item.tree) boxes.emplace_back(item.tree, std::vector<IndexEntry>());
    boxes.back().second.push_back({item.feature->GetFID(), box.MinX, box.MaxX, box.MinY, box.MaxY});
  }
  for (auto& [tree, entries] : boxes) tree->Add(std::move(entries));
  std::lock_guard lock(m_mutex);
  if (!failure.empty() && m_failure.empty()) {
    m_failure = std::move(failure);
    m_failed.store(true, std::memory_order_relaxed);
  }
  for (Item& item : batch) m_written.push_back(std::move(item));
}

}  // namespace sm::exports::detail
