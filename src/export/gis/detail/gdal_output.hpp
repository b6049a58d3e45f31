// SPDX-License-Identifier: MIT
// The pieces of GDAL/OGR the export uses: drivers, messages, datasets, fields, layers.
#pragma once

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sm::exports::detail {

/// text as every format can hold it, valid UTF-8: what is valid UTF-8 is kept; every byte
/// that is not, and every control character but tab, line feed and carriage return (which
/// XML, and so KML, cannot hold), becomes U+FFFD, the replacement character. A record's text
/// columns are bytes as they were stored, and a command line is whatever was typed.
[[nodiscard]] std::string ValidText(std::string_view text);

/// Registers GDAL's drivers, once per process (GDAL's own registration is its only
/// process-wide state that the export relies on).
void RegisterDrivers();

/// Collects GDAL's messages on this thread while alive, instead of letting GDAL print them.
class GdalMessages {
 public:
  GdalMessages();
  ~GdalMessages();
  GdalMessages(const GdalMessages&) = delete;
  GdalMessages& operator=(const GdalMessages&) = delete;
  /// The last failure GDAL reported, or the fallback when it reported none.
  [[nodiscard]] std::string LastFailure(std::string_view fallback) const;

 private:
  static void Collect(CPLErr level, CPLErrorNum number, const char* message);
  std::string m_last;
};

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const noexcept { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

struct FeatureDeleter {
  void operator()(OGRFeature* feature) const noexcept { OGRFeature::DestroyFeature(feature); }
};
using FeaturePtr = std::unique_ptr<OGRFeature, FeatureDeleter>;

/// One attribute of a layer. width and precision matter for the fixed-width formats
/// (shapefiles, CSV); 0 leaves the driver's default.
struct FieldDefinition {
  const char* name;
  OGRFieldType type;
  int width = 0;
  int precision = 0;
};

/// Options of a GDAL call as "NAME=VALUE" texts.
class Options {
 public:
  void Set(std::string_view name, std::string_view value);
  [[nodiscard]] char** List() const noexcept { return m_list.get(); }

 private:
  struct Destroy {
    void operator()(char** list) const noexcept { CSLDestroy(list); }
  };
  std::unique_ptr<char*, Destroy> m_list;
};

/// Creates a layer with its fields; nullptr when GDAL refused (its message in messages).
[[nodiscard]] OGRLayer* CreateLayer(GDALDataset& dataset, const std::string& name, OGRSpatialReference* srs,
                                    OGRwkbGeometryType geometry, const std::vector<FieldDefinition>& fields,
                                    const Options& options);

}  // namespace sm::exports::detail
