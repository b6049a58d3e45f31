// SPDX-License-Identifier: MIT
// GDAL/OGR helpers of the export.
#include "export/gis/detail/gdal_output.hpp"

#include <cpl_error.h>
#include <cpl_string.h>

#include <mutex>

namespace sm::exports::detail {

namespace {

// Wraps the GDAL calls of the export so that text, errors and option lists are handled in one way.
// Text is cleaned by decoding one UTF-8 sequence at a time and replacing what does not decode.
// Messages are caught by a handler that lives as long as its object, so that object has to exist
// before the GDAL call whose failure is to be told. Layer creation reports a refusal by a null
// pointer only, and the reason is left to that handler.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the valid UTF-8 sequence at the start of text that XML can hold (no
// surrogate, nothing above U+10FFFF, no overlong form, not U+FFFE or U+FFFF), or 0.
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The text must not be empty; the loop in ValidText sees to that.
  const unsigned char first = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (first < 0x80) return first >= 0x20 || first == '\t' || first == '\n' || first == '\r' ? 1 : 0;
  // 0xC0 and 0xC1 could only start overlong forms, and lead bytes above 0xF4 only codes beyond
  // U+10FFFF, so the ranges leave them out.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1Fu;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0Fu;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // Indexed by the length, to refuse overlong forms: E0 80 80 decodes to 0, below the 0x800 that
  // three bytes must reach.
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
      code == 0xFFFF) {
    return 0;
  }
  return length;
}

}  // namespace

std::string ValidText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = SequenceLength(text);
    if (length == 0) {
      out += kReplacement;
      // Only one byte is dropped, so a valid character right behind a broken sequence is still
      // found.
      text.remove_prefix(1);
    } else {
      out += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return out;
}

void RegisterDrivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// GDAL keeps its handlers in a stack per thread, so the object must end on the thread that made
// it, and nested ones in reverse order.
GdalMessages::GdalMessages() { CPLPushErrorHandlerEx(&GdalMessages::Collect, this); }

GdalMessages::~GdalMessages() { CPLPopErrorHandler(); }

void GdalMessages::Collect(CPLErr level, CPLErrorNum number, const char* message) {
  (void)number;
  auto* self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
  // Warnings and debug messages are swallowed; a later failure replaces an earlier one.
  if (self != nullptr && level >= CE_Failure && message != nullptr) self->m_last = message;
}

std::string GdalMessages::LastFailure(std::string_view fallback) const {
  return m_last.empty() ? std::string(fallback) : m_last;
}

void Options::Set(std::string_view name, std::string_view value) {
  // The call may reallocate the list and returns the one to use, so ownership is given up first;
  // otherwise the old pointer could be freed twice.
  char** list = m_list.release();
  list = CSLSetNameValue(list, std::string(name).c_str(), std::string(value).c_str());
  m_list.reset(list);
}

OGRLayer* CreateLayer(GDALDataset& dataset, const std::string& name, OGRSpatialReference* srs,
                      OGRwkbGeometryType geometry, const std::vector<FieldDefinition>& fields, const Options& options) {
  // The dataset owns the layer; the pointer must not be deleted and ends with the dataset.
  OGRLayer* layer = dataset.CreateLayer(name.c_str(), srs, geometry, options.List());
  if (layer == nullptr) return nullptr;
  for (const FieldDefinition& definition : fields) {
    OGRFieldDefn field(definition.name, definition.type);
    if (definition.width > 0) field.SetWidth(definition.width);
    if (definition.precision > 0) field.SetPrecision(definition.precision);
    if (layer->CreateField(&field) != OGRERR_NONE) return nullptr;
  }
  return layer;
}

}  // namespace sm::exports::detail
