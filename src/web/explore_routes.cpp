// SPDX-License-Identifier: MIT
// The routes of the page's map and history.
#include "web/explore_routes.hpp"

namespace sm::web {

// Ties /outlines, /start and /history to the explore service. The handlers hold explore and maps
// by reference, so both must live as long as a request can arrive. A history query that cannot be
// read is answered 400 before any run starts.
void AddExploreRoutes(WebServer& server, ExploreService& explore, const MapService& maps) {
  server.AddRoute("/outlines", [&explore](const WebServer::QueryValues& query) {
    return explore.Outlines(query("layer").value_or(""));
  });
  server.AddRoute("/start", [&explore](const WebServer::QueryValues&) { return explore.Start(); });
  server.AddRoute("/history", [&explore, &maps](const WebServer::QueryValues& query) {
    HistoryQuery history;
    if (const std::optional<std::string> error = ReadHistoryQuery(query, maps.StationList(), history)) {
      return MapService::Error(400, *error);
    }
    return explore.History(history);
  });
}

}  // namespace sm::web
