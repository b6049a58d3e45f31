// SPDX-License-Identifier: MIT
// GDAL/OGR helpers of the export.
#include "export/gis/detail/gdal_output.hpp"

#include <cpl_error.h>
#include <cpl_string.h>

#include <mutex>

namespace sm::exports::detail {

void RegisterDrivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// GDAL keeps its error handlers in a stack per thread, so the object must be destroyed on the
// thread that made it, and nested ones in reverse order.
GdalMessages::GdalMessages() { CPLPushErrorHandlerEx(&GdalMessages::Collect, this); }

GdalMessages::~GdalMessages() { CPLPopErrorHandler(); }

void GdalMessages::Collect(CPLErr level, CPLErrorNum number, const char* message) {
  (void)number;
  auto* self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
  // Warnings and debug messages are swallowed. A later failure replaces the text, and a success
  // does not clear it.
  if (self != nullptr && level >= CE_Failure && message != nullptr) self->m_last = message;
}

std::string GdalMessages::LastFailure(std::string_view fallback) const {
  return m_last.empty() ? std::string(fallback) : m_last;
}

void Options::Set(std::string_view name, std::string_view value) {
  // CSLSetNameValue may move the list, so ownership is given up before the call and the returned
  // pointer taken; the first call starts from a null list.
  char** list = m_list.release();
  list = CSLSetNameValue(list, std::string(name).c_str(), std::string(value).c_str());
  m_list.reset(list);
}

OGRLayer* CreateLayer(GDALDataset& dataset, const std::string& name, OGRSpatialReference* srs,
                      OGRwkbGeometryType geometry, const std::vector<FieldDefinition>& fields, const Options& options) {
  OGRLayer* layer = dataset.CreateLayer(name.c_str(), srs, geometry, options.List());
  if (layer == nullptr) return nullptr;
  for (const FieldDefinition& definition : fields) {
    OGRFieldDefn field(definition.name, definition.type);
    if (definition.width > 0) field.SetWidth(definition.width);
    if (definition.precision > 0) field.SetPrecision(definition.precision);
    // The layer belongs to the dataset, so a refused field leaves it there with the fields made so
    // far.
    if (layer->CreateField(&field) != OGRERR_NONE) return nullptr;
  }
  return layer;
}

}  // namespace sm::exports::detail
