// SPDX-License-Identifier: MIT
// Watch boxes: offset angles by orientation code, corners in the map plane, four lines.
#include "watches/watch_box.hpp"

#include "map/carto2/projection.hpp"
#include "platform/screen.hpp"
#include "common/degrees.hpp"
#include "watches/watch_record.hpp"

namespace sm::watches {

namespace {

// The half-width of a record times 1.84 gives the offset in kilometres; dividing by the
// kilometres per map unit gives it in map units.
constexpr float kOffsetKmPerHalfWidth = 1.84f;
constexpr float kRightAngle = 90.0f;
constexpr float kFullCircle = 360.0f;
constexpr float kEastBearing = 90.0f;
constexpr float kSouthBearing = 180.0f;

}  // namespace

// The codes are compared exactly as floats, so only whole 0, 1 and 2 pass. A blank column reads as
// 0 and counts as known.
bool IsKnownOrientation(float orientationCode) noexcept {
  return orientationCode == 0 || orientationCode == 1 || orientationCode == 2;
}

// Both axis ends are projected first, the offsets are worked out in map units, and only the
// finished corners go to the screen. Scaling by MapUnitKm is valid only in the map plane, so that
// order matters.
WatchBox ComputeWatchBox(const WatchRecord& record, const map::Projection& projection) {
  const float lat1 = common::DdmmToDegrees(record.lat1Text);
  const float lon1 = common::DdmmToDegrees(record.lon1Text);
  const float lat2 = common::DdmmToDegrees(record.lat2Text);
  const float lon2 = common::DdmmToDegrees(record.lon2Text);
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  projection.LatLonToMap(lat1, lon1, x1, y1);
  projection.LatLonToMap(lat2, lon2, x2, y2);

  WatchBox box;
  box.colour = record.typeCode == 1 ? kTornadoWatchColour : kSevereWatchColour;

  float theta1 = 0, theta2 = 0;
  // Codes 1 and 2 ignore the axis direction: 90 + 90 points south along the meridian, 180 + 90
  // west along the parallel. Each end uses its own longitude, so theta1 and theta2 can differ and
  // the two sides need not be parallel.
  if (record.orientationCode == 1) {
    theta1 = projection.GridToTrueBearing(kEastBearing, lon1) + kRightAngle;
    theta2 = projection.GridToTrueBearing(kEastBearing, lon2) + kRightAngle;
  } else if (record.orientationCode == 2) {
    theta1 = projection.GridToTrueBearing(kSouthBearing, lon1) + kRightAngle;
    theta2 = projection.GridToTrueBearing(kSouthBearing, lon2) + kRightAngle;
  } else {
    // The map-plane differences go in as they are, y growing southward.
    const float beta = projection.GridBearing(x2 - x1, y2 - y1);
    theta1 = beta + kRightAngle;
    theta2 = beta + kRightAngle;
  }
  // Adding the right angle can pass a full turn: 300 + 90 = 390 becomes 30. Exactly 360 is left as
  // it is.
  if (theta1 > kFullCircle) theta1 -= kFullCircle;
  if (theta2 > kFullCircle) theta2 -= kFullCircle;

  // A half-width of 50 gives 92 km; at 2 km per map unit, d is 46.
  const float halfWidthKm = record.halfWidth * kOffsetKmPerHalfWidth;
  const float d = halfWidthKm / projection.state.MapUnitKm;
  const float a1 = projection.EastComponent(theta1, d);
  const float b1 = projection.NorthComponent(theta1, d);
  const float a2 = projection.EastComponent(theta2, d);
  const float b2 = projection.NorthComponent(theta2, d);

  // The signs swap at the second end so that the corners run round the box. With the same order at
  // both ends, the lines P2-P3 and P4-P1 would cross.
  const float mapX[4] = {x1 - a1, x1 + a1, x2 + a2, x2 - a2};
  const float mapY[4] = {y1 - b1, y1 + b1, y2 + b2, y2 - b2};
  for (int i = 0; i < 4; ++i) projection.MapToScreen(mapX[i], mapY[i], box.corners[i].x, box.corners[i].y);
  return box;
}

WatchBox DrawWatchBox(const WatchRecord& record, const map::Projection& projection, platform::Screen& screen) {
  const WatchBox box = ComputeWatchBox(record, projection);
  for (std::size_t i = 0; i < box.corners.size(); ++i) {
    const ScreenPoint& from = box.corners[i];
    // The modulo closes the outline: after corner 3 comes (3 + 1) % 4 = 0.
    const ScreenPoint& to = box.corners[(i + 1) % box.corners.size()];
    screen.Line(from.x, from.y, to.x, to.y, box.colour);
  }
  return box;
}

}  // namespace sm::watches
