// SPDX-License-Identifier: MIT
// The routes of the page's map and history: /outlines, /start and /history.
#pragma once

#include "web/explore_service.hpp"
#include "web/server.hpp"

namespace sm::web {

/// Adds the routes of explore to server (before it runs).
void AddExploreRoutes(WebServer& server, ExploreService& explore, const MapService& maps);

}  // namespace sm::web
