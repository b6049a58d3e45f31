// SPDX-License-Identifier: MIT
// The projection parameter file PCCARTO.DAT, then the conversions of the projection it gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "map/carto2/projection.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::map::Projection projection;
  std::string error;
  const float keep = size % 2 == 0 ? 0.0f : 1.0f;
  if (!projection.InitProjectionFromText(sm::fuzz::InputText(data, size), 35.39f, 97.6f, keep, error)) return 0;
  projection.SetMapScale(1);
  float x = 0, y = 0, sx = 0, sy = 0, lat = 0, lon = 0;
  projection.LatLonToMap(40, 100, x, y);
  projection.MapToScreen(x, y, sx, sy);
  projection.ScreenToMap(sx, sy, x, y);
  projection.MapToLatLon(x, y, lat, lon);
  return 0;
}
