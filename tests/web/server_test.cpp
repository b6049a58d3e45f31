// SPDX-License-Identifier: MIT
// The stormap-web program over HTTP: every format and error, simultaneous requests whose
// files would collide if shared, the time limit, the queue, and hostile requests.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/test_support.hpp"
#include "web/web_fixture.hpp"

extern char** environ;

namespace sm::web {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using nlohmann::json;
using namespace std::chrono_literals;
using namespace fixture;

class WebServerTest : public WithInstallation {};

// Asks the server itself whether a format is available. A failed request and an unknown name both
// count as not available, and a caller that then expects 501 will notice.
bool HasFormat(const Server& server, const std::string& name) {
  const auto res = server.Get("/formats");
  if (!res || res->status != 200) return false;
  const json body = json::parse(res->body);
  for (const json& f : body["formats"]) {
    if (f["name"] == name) return f["available"].get<bool>();
  }
  return false;
}

TEST_F(WebServerTest, EveryFormatAnswersWithItsOutputOrSaysWhyNot) {
  Server server(s_installation->Path());
  ASSERT_GT(server.Port(), 0) << server.Errors();
  struct Case {
    const char* format;
    const char* contentType;
    std::string_view magic;  // how the body starts
  };
  const Case kCases[] = {
      {"screen", "image/png", "\x89PNG"},
      {"stats", "application/json", "{"},
      {"svg", "image/svg+xml", "<"},
      {"pdf", "application/pdf", "%PDF"},
      {"png", "image/png", "\x89PNG"},
      {"geojson", "application/geo+json", "{"},
      {"csv", "text/csv", ""},
      {"gpkg", "application/geopackage+sqlite3", "SQLite format 3"},
      {"kml", "application/vnd.google-earth.kml+xml", "<?xml"},
      {"geojson.zip", "application/zip", "PK\x03\x04"},
      {"csv.zip", "application/zip", "PK\x03\x04"},
      {"shp.zip", "application/zip", "PK\x03\x04"},
      {"view", "application/json", "{"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    const auto res = server.Get(MapPath(kDemoLine, c.format));
    ASSERT_TRUE(res);
    if (!HasFormat(server, c.format)) {
      // A format whose stormap option this stormap lacks is named as such.
      EXPECT_EQ(res->status, 501);
      EXPECT_THAT(res->body, HasSubstr("which this stormap does not have"));
      continue;
    }
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_THAT(res->get_header_value("Content-Type"), StartsWith(c.contentType));
    EXPECT_THAT(res->body, StartsWith(std::string(c.magic)));
    EXPECT_THAT(res->get_header_value("Content-Disposition"), HasSubstr("filename=\"stormap-052049-OKC."));
  }
}

// The page's view is the export of the same run, every layer of it, with the statistics and the
// verification lines; the zipped downloads hold every file of the export.
TEST_F(WebServerTest, TheViewAndTheArchivesHoldEveryLayerOfTheExport) {
  Server server(s_installation->Path());
  ASSERT_GT(server.Port(), 0) << server.Errors();
  if (!HasFormat(server, "view")) GTEST_SKIP() << "this stormap has no --export";
  const auto res = server.Get(MapPath(kDemoLine, "view"));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const json view = json::parse(res->body);
  EXPECT_EQ(view["line"], kDemoLine);
  for (const char* layer : {"tornado_segments", "tornado_points", "tornadoes", "hail", "wind", "watches", "watch_boxes",
                            "outlook_areas", "outlook_lines", "outlook_categories"}) {
    SCOPED_TRACE(layer);
    ASSERT_TRUE(view["layers"].contains(layer));
    EXPECT_EQ(view["layers"][layer]["type"], "FeatureCollection");
    EXPECT_FALSE(view["layers"][layer].contains("stormap")) << "the run's command line names the server's directories";
  }
  EXPECT_THAT(res->body, Not(HasSubstr(server.Work().string()))) << "no path of the server";
  // Every report once, in the layer of its kind (the export's layer of every report is left out).
  EXPECT_FALSE(view["layers"].contains("reports"));
  const json& totals = view["stats"]["totals"];
  const auto features = [&](const char* layer) { return view["layers"][layer]["features"].size(); };
  EXPECT_EQ(features("tornado_segments") + features("tornado_points"), totals["TORN"].get<std::size_t>());
  EXPECT_EQ(features("hail"), totals["HAIL"].get<std::size_t>());
  EXPECT_EQ(features("wind"), totals["WIND"].get<std::size_t>());
  EXPECT_EQ(features("tornadoes"), view["stats"]["tornadoes"]["tornadoes"].get<std::size_t>());
  ASSERT_FALSE(view["verification"].empty());
  EXPECT_THAT(view["verification"][0].get<std::string>(), HasSubstr("reports fell inside a watch in force"));
  for (const json& m : view["messages"]) EXPECT_THAT(m.get<std::string>(), Not(HasSubstr("verification")));

  // The archive of shapefiles: every layer, named after the line.
  const auto zip = server.Get(MapPath(kDemoLine, "shp.zip"));
  ASSERT_TRUE(zip);
  ASSERT_EQ(zip->status, 200);
  EXPECT_THAT(zip->get_header_value("Content-Disposition"), HasSubstr("filename=\"stormap-052049-OKC.shp.zip\""));
  test::TempDir out;
  test::WriteFile(out / "a.zip", zip->body);
  const test::RunResult listed = test::RunProgram("/usr/bin/unzip", {"-l", (out / "a.zip").string()}, out.Path());
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  for (const char* name : {"stormap-052049-OKC.shp", "stormap-052049-OKC.dbf", "stormap-052049-OKC_tornado_segments.shp",
                           "stormap-052049-OKC_watches.shp", "stormap-052049-OKC_outlook_areas.shp",
                           "stormap-052049-OKC_outlook_categories.dbf", "stormap-052049-OKC_metadata.txt"}) {
    EXPECT_THAT(listed.out, HasSubstr(name));
  }
  EXPECT_THAT(listed.out, Not(HasSubstr("print.txt")));
  EXPECT_THAT(listed.out, Not(HasSubstr("screen.png")));
}

// The base map, the first view and the history of a point.
TEST_F(WebServerTest, OutlinesFirstViewAndAPointsHistory) {
  Server server(s_installation->Path());
  ASSERT_GT(server.Port(), 0) << server.Errors();
  const json states = json::parse(server.Get("/outlines?layer=states")->body);
  ASSERT_EQ(states["type"], "FeatureCollection");
  ASSERT_FALSE(states["features"].empty());
  for (const json& f : states["features"]) {
    EXPECT_EQ(f["geometry"]["type"], "LineString");
    for (const json& point : f["geometry"]["coordinates"]) {
      EXPECT_LT(point[0].get<double>(), -90) << "west negative";
      EXPECT_GT(point[1].get<double>(), 33);
    }
  }
  const json projection = json::parse(server.Get("/outlines?layer=projection")->body);
  EXPECT_LT(projection["refLon"].get<double>(), 0);
  EXPECT_EQ(server.Get("/outlines?layer=roads")->status, 400);

  // The demonstration day, its convective day from 06:00, with its watches and outlook.
  const json start = json::parse(server.Get("/start")->body);
  EXPECT_THAT(start["line"].get<std::string>(), StartsWith("052049 0600 052149 0559 "));
  EXPECT_THAT(start["line"].get<std::string>(), HasSubstr(" WT WS OTLK=0700"));
  EXPECT_EQ(server.Get(MapPath(start["line"].get<std::string>(), "stats"))->status, 200) << "the first view runs";

  // The history of a place is stormap-verify's own, run here with the same question.
  const auto history = server.Get("/history?station=OKC&miles=200&from=2049&to=2049");
  ASSERT_TRUE(history);
  ASSERT_EQ(history->status, 200) << history->body;
  const json h = json::parse(history->body);
  test::TempDir out;
  const test::RunResult direct =
      test::RunProgram(SM_VERIFY_EXE, {"point", "--dir", s_installation->Path().string(), "--at", "OKC", "--within", "200mi", "--from",
                                       "2049-01-01", "--to", "2049-12-31", "--kind", "severe", "--output", "okc.json"},
                       out.Path());
  ASSERT_EQ(direct.exitCode, 0) << direct.err;
  EXPECT_EQ(h, json::parse(test::ReadFile(out / "okc.json")));
  // The demonstration day: reports near OKC, its outlook and its watches over it.
  ASSERT_EQ(h["report_days"].size(), 1U);
  EXPECT_EQ(h["report_days"][0]["date"], "2049-05-20");
  EXPECT_FALSE(h["outlook_days"].empty());
  EXPECT_FALSE(h["watches"].empty());
  EXPECT_EQ(h["last"]["report_day"], "2049-05-20");
  // Years the installation does not hold.
  const auto none = server.Get("/history?station=OKC&from=1950&to=1960");
  EXPECT_EQ(none->status, 404);
  EXPECT_THAT(none->body, HasSubstr("holds no report of 1950 to 1960"));
  EXPECT_EQ(json::parse(server.Get("/history?station=OKC")->body)["from"], "2049-01-01") << "the years it holds";
  // Typed coordinates give the same history as the station at them; a kind, its own.
  EXPECT_EQ(json::parse(server.Get("/history?lat=35.39&lon=-97.6&miles=200&from=2049&to=2049")->body)["report_days"],
            h["report_days"]);
  const json hail = json::parse(server.Get("/history?station=OKC&miles=200&from=2049&to=2049&kind=hail&significant=1")->body);
  EXPECT_EQ(hail["kind"], "hail");
  EXPECT_EQ(hail["significant"], true);
  for (const json& day : hail["report_days"]) {
    for (const json& r : day["reports"]) EXPECT_EQ(r["kind"], "hail");
  }
  struct Case {
    const char* path;
    const char* says;
  };
  for (const Case& c : {Case{"/history?station=XYZ", "XYZ is not in the station file"}, Case{"/history?lat=35", "lat= and lon="},
                        Case{"/history?lat=35&lon=97.5", "west negative"}, Case{"/history?station=OKC&miles=0", "miles="},
                        Case{"/history?station=OKC&miles=500", "at most 200"}, Case{"/history?station=OKC&from=1900", "1950 to 2049"},
                        Case{"/history?station=OKC&from=2000&to=1999", "before to="},
                        Case{"/history?station=OKC&kind=snow", "kind= is severe"},
                        Case{"/history?station=OKC&significant=yes", "significant= is 1"}}) {
    SCOPED_TRACE(c.path);
    const auto res = server.Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_THAT(res->body, HasSubstr(c.says));
  }
}

TEST_F(WebServerTest, TheScreenAndTheStatisticsAreStormapsOwn) {
  // The runs' threads as the figure below is made with.
  Server server(s_installation->Path(), {"--run-threads", "2"});
  const Installation::Direct direct = s_installation->RunStormap(kDemoLine);
  ASSERT_FALSE(direct.png.empty());

  const auto screen = server.Get(MapPath(kDemoLine, "screen"));
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->status, 200);
  EXPECT_TRUE(screen->body == direct.png) << "the served screen differs from stormap's";
  // So are the figures (those of this stormap).
  for (const char* format : {"svg", "png"}) {
    if (!HasFormat(server, format)) continue;
    SCOPED_TRACE(format);
    const auto figure = server.Get(MapPath(kDemoLine, format));
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->status, 200);
    const std::string own = s_installation->RunFigure(kDemoLine, format, 2);
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(figure->body == own) << "the served figure differs from stormap's";
  }

  const auto stats = server.Get(MapPath(kDemoLine, "stats"));
  ASSERT_TRUE(stats);
  ASSERT_EQ(stats->status, 200) << stats->body;
  const json body = json::parse(stats->body);
  // The text is the print-out itself, with LF line ends.
  std::string text;
  for (std::size_t i = 0; i < direct.printOut.size(); ++i) {
    if (!(direct.printOut[i] == '\r' && i + 1 < direct.printOut.size() && direct.printOut[i + 1] == '\n')) text += direct.printOut[i];
  }
  EXPECT_EQ(body["text"], text);
  // Its figures, read independently here from the totals line of the print-out.
  std::istringstream totals(direct.printOut.substr(direct.printOut.find("TOT=")));
  std::string word;
  std::map<std::string, long> printed;
  std::string label;
  while (totals >> word && printed.size() < 6) {
    if (word.back() == '=') {
      label = word.substr(0, word.size() - 1);
    } else if (!label.empty()) {
      printed[label] = std::stol(word);
      label.clear();
    }
  }
  ASSERT_EQ(printed.size(), 6U);
  for (const auto& [name, value] : printed) EXPECT_EQ(body["totals"][name], value) << name;
  EXPECT_GT(printed["TORN"], 0);
  EXPECT_EQ(body["line"], kDemoLine);
  EXPECT_EQ(body["commandLine"], kDemoLine);  // the keys printed it: the line is unchanged
  EXPECT_EQ(body["period"], "0000CST 05/20/49  -  1200CST 05/21/49");
  ASSERT_EQ(body["tables"].size(), 4U);
  EXPECT_EQ(body["tables"][2]["title"], "TORNADO SEGMENTS");
  EXPECT_EQ(body["tables"][2]["rows"][0]["values"][6], printed["TORN"]);
  EXPECT_EQ(body["tables"][3]["title"], "WHOLE TORNADOES");

  // The same period given in UTC.
  if (json::parse(server.Get("/formats")->body)["utc"].get<bool>()) {
    const auto utc = server.Get(MapPath("052049 0600 052149 1800 OKC 3 WT WS OTLK=0700", "stats") + "&tz=utc");
    ASSERT_TRUE(utc);
    ASSERT_EQ(utc->status, 200) << utc->body;
    const json u = json::parse(utc->body);
    EXPECT_EQ(u["period"], body["period"]);
    EXPECT_EQ(u["totals"], body["totals"]);
  }

  // A script that leaves the line's own '=' and blanks unencoded ('+') is read alike, as is a
  // name given twice (the first counts).
  std::string plain = kDemoLine;
  std::replace(plain.begin(), plain.end(), ' ', '+');
  for (const std::string& path : {"/map?format=stats&line=" + plain, "/map?line=" + plain + "&format=stats&line=0520"}) {
    SCOPED_TRACE(path);
    const auto again = server.Get(path);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->status, 200) << again->body;
    EXPECT_EQ(json::parse(again->body)["line"], kDemoLine);
  }
}

// The server asks stormap what it has through --capabilities, never its help, and a view (its
// layers, statistics and verification) is one run, whose figures are stormap's own --stats.
TEST_F(WebServerTest, AViewIsOneRunAndItsFiguresAreStormapsStats) {
  test::TempDir dir;
  const fs::path counting = dir / "counting-stormap";
  test::WriteFile(counting, "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/runs\"\nexec '" + std::string(SM_STORMAP_EXE) +
                                "' \"$@\"\n");
  fs::permissions(counting, fs::perms::owner_all);
  Server server(s_installation->Path(), {"--stormap", counting.string()});
  ASSERT_GT(server.Port(), 0) << server.Errors();
  const auto runs = [&] {
    const std::string lines = test::ReadFile(dir / "runs");
    return static_cast<long>(std::count(lines.begin(), lines.end(), '\n'));
  };
  EXPECT_EQ(test::ReadFile(dir / "runs"), "--capabilities\n");
  if (!HasFormat(server, "view")) GTEST_SKIP() << "this stormap has no --export";
  const long before = runs();
  const auto res = server.Get(MapPath(kDemoLine, "view"));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(runs(), before + 1);
  // The same line's --stats, run here.
  test::TempDir out;
  const test::RunResult direct = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--dir", s_installation->Path().string(), "--output", out.Path().string(), "--stats",
                       (out / "s.json").string(), "--", kDemoLine},
      out.Path());
  ASSERT_EQ(direct.exitCode, 0) << direct.err;
  const json own = json::parse(test::ReadFile(out / "s.json"));
  const json view = json::parse(res->body);
  const json& stats = view["stats"];
  EXPECT_EQ(stats["totals"]["TOT"], own["totals"]["reports"]);
  EXPECT_EQ(stats["totals"]["TORN"], own["totals"]["tornadoSegments"]);
  EXPECT_EQ(stats["totals"]["INJURIES"], own["totals"]["injuries"]);
  EXPECT_EQ(stats["tables"][0]["rows"][0]["values"][0], own["hail"]["byColumn"][0]);
  EXPECT_EQ(stats["tables"][2]["rows"][2]["values"][6], own["tornadoSegments"]["injuries"]);
  EXPECT_EQ(stats["periodUtc"][0], own["period"]["begin"]["utc"]);
  EXPECT_EQ(stats["watches"], own["watches"]);
  EXPECT_EQ(stats["tornadoes"]["tornadoes"], own["tornadoes"]["tornadoes"]);
}

TEST_F(WebServerTest, ErrorsAreJsonWithAStatusThatSaysWhatWasWrong) {
  Server server(s_installation->Path());
  struct Case {
    std::string path;
    int status;
    const char* says;
  };
  const std::string tooLong(600, 'A');
  const Case kCases[] = {
      {MapPath("052049 0000 052149 1200 XYZ 3", "screen"), 404, "station XYZ is not in the station file"},
      {MapPath("052049 0000 052149 1200 XYZ 3", "stats"), 404, "NOT FOUND IN MASTER LIST"},
      {MapPath("052049 0000 052149 1200 OKQ 3", "view"), 404, "\"similar\":[{\"id\":\"OKC\""},
      {MapPath("0520", "screen"), 400, "too short"},
      {MapPath("hello", "screen"), 400, "names no station"},
      {MapPath("052049 0000 052149 1200     3", "stats"), 400, "names no station"},
      {MapPath("help", "screen"), 400, "usage text"},
      {MapPath("", "stats"), 400, "STORMAP mmddyy hhmm mmddyy hhmm stn scl"},
      {"/map?format=screen", 400, "line="},
      {MapPath(kDemoLine, "bmp"), 400, "unknown format \\\"bmp\\\""},
      {MapPath(kDemoLine, "screen") + "&tz=pst", 400, "tz= is cst or utc"},
      {MapPath("052049 0000 052149 1200 OKC 3 MAPSAVE=../../x", "screen"), 400, "path separator"},
      {MapPath("052049 0000 052149 1200 OKC 3 GRID=/etc/x", "stats"), 400, "path separator"},
      {MapPath("052049 0000 052149 1200 OKC 3 MAPLOAD=..", "screen"), 400, "\\\"..\\\""},
      {MapPath(std::string("052049 0000 052149 1200 OKC 3\n"), "screen"), 400, "not printable"},
      {MapPath(std::string("052049 0000 052149 1200 OKC 3 ") + '\0', "screen"), 400, "code 0"},
      {MapPath("052049 0000 052149 1200 OKC 3 " + tooLong, "screen"), 400, "at most 512"},
      {"/map?line=" + std::string(9000, 'A'), 414, "too long"},
      {"/stations?prefix=" + std::string(41, 'A'), 400, "prefix="},
      {"/no/such/page", 404, "no such page"},
      {"/../../etc/passwd", 404, "no such page"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path.substr(0, 100));
    const auto res = server.Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    EXPECT_THAT(res->get_header_value("Content-Type"), StartsWith("application/json"));
    EXPECT_THAT(res->body, HasSubstr(c.says));
    EXPECT_EQ(json::parse(res->body)["status"], c.status);
  }
  // A request from a page whose host name only points here is refused.
  const auto rebound = server.Get("/formats", {{"Host", "evil.example:8080"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
  EXPECT_THAT(rebound->body, HasSubstr("localhost"));
  // A body is never taken.
  httplib::Client client("127.0.0.1", server.Port());
  const auto posted = client.Post("/map", std::string(200000, 'x'), "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_GE(posted->status, 400);
}

// The line holds several forms that would create a file if a shell ever read it. The empty
// directory afterwards shows that none of them ran, while the 200 and the echoed command line show
// that the words were still passed on.
TEST_F(WebServerTest, ShellCharactersAndPathsInTheLineAreOnlyWords) {
  test::TempDir marks;
  Server server(s_installation->Path());
  const std::string mark = (marks / "made").string();
  const std::string line = "052049 0000 052149 1200 OKC 3 ;touch " + mark + " $(touch " + mark + ") `touch " + mark +
                           "` |touch " + mark + " >" + mark + " ../../../etc/passwd";
  const auto res = server.Get(MapPath(line, "stats"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  std::string upper = line;  // as stormap keeps it
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(json::parse(res->body)["commandLine"], upper);
  EXPECT_FALSE(fs::exists(mark));
  // Looks at the whole directory, so a file made there under another name would be found too.
  EXPECT_TRUE(fs::is_empty(marks.Path()));
}

TEST_F(WebServerTest, SimultaneousRequestsNeverShareTheirFiles) {
  // Both lines write a grid of the same name and an image of the same name, and every run
  // writes the current files: in one shared directory the runs would read each other's grid
  // and draw each other's counts.
  const std::string lines[] = {"052049 0000 052149 1200 OKC 3 WT GRID=SAME MAPSAVE=SAME",
                               "052049 1200 052149 1200 ICT 5 GRID=SAME MAPSAVE=SAME TL=999 WS OTLK=0700"};
  // The first index is the line, the second the format: 0 for the screen, 1 for the statistics.
  // These answers are fetched one after another, and that server has ended before the busy one
  // starts.
  std::string alone[2][2];
  {
    Server server(s_installation->Path());
    for (int i = 0; i < 2; ++i) {
      for (int f = 0; f < 2; ++f) {
        const auto res = server.Get(MapPath(lines[i], f == 0 ? "screen" : "stats"));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        alone[i][f] = res->body;
      }
    }
  }
  // If both lines drew the same picture, a mix-up between their runs could not be seen.
  ASSERT_NE(alone[0][0], alone[1][0]);
  Server server(s_installation->Path(), {"--jobs", "16"});
  constexpr int kRounds = 8;
  std::atomic<int> ready{0};
  std::vector<std::thread> clients;
  // The vector has its full size before any thread starts and each thread writes its own element,
  // so no lock is needed.
  std::vector<std::string> got(kRounds * 4);
  for (int k = 0; k < kRounds * 4; ++k) {
    clients.emplace_back([&, k] {
      const int i = k % 2, f = (k / 2) % 2;
      // Every client counts itself in and then spins until all 32 are there, so the requests go
      // out close together.
      ++ready;
      while (ready < kRounds * 4) std::this_thread::yield();
      const auto res = server.Get(MapPath(lines[i], f == 0 ? "screen" : "stats"));
      // The word "failed" matches none of the answers fetched earlier, so a lost or refused
      // request shows up in the comparison after the threads have ended.
      got[static_cast<std::size_t>(k)] = res && res->status == 200 ? res->body : "failed";
    });
  }
  for (std::thread& t : clients) t.join();
  for (int k = 0; k < kRounds * 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(got[static_cast<std::size_t>(k)] == alone[k % 2][(k / 2) % 2]);
  }
}

TEST_F(WebServerTest, ARunLongerThanTheLimitIsEndedAndReported) {
  test::TempDir dir;
  const fs::path slow = SlowStormap(dir, "30");
  // Half a second is reported back as 500 ms. The script would take 30 s, so an answer within 10 s
  // can come only from the limit.
  Server server(s_installation->Path(), {"--stormap", slow.string(), "--time-limit", "0.5"});
  const auto start = std::chrono::steady_clock::now();
  const auto res = server.Get(MapPath(kDemoLine, "screen"));
  ASSERT_TRUE(res);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(res->status, 504);
  EXPECT_THAT(res->body, HasSubstr("longer than 500 ms"));
  // The run and what it started are gone.
  std::istringstream pids(test::ReadFile(dir / "pids"));
  int count = 0;
  for (pid_t pid = 0; pids >> pid; ++count) {
    // Gone, or a zombie that waits for its new parent (not every container's init reaps).
    const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows the command name, which stands in parentheses and may hold some
    // itself, so the last one is searched for. In "123 (sleep) Z 1" the four characters from there
    // are ") Z ", a zombie.
    const std::size_t paren = stat.rfind(')');
    EXPECT_TRUE(stat.empty() || (paren != std::string::npos && stat.compare(paren, 4, ") Z ") == 0))
        << "process " << pid << " still runs: " << stat;
  }
  // Both the shell and its sleep must have been noted; without this check an empty list would pass
  // the loop unseen.
  EXPECT_EQ(count, 2);
}

// A stand-in for stormap that answers --help and otherwise, once it has said it started (in
// the file "started" beside it), runs until the file "go" is there (at most a minute).
fs::path GatedStormap(const test::TempDir& dir) {
  const fs::path script = dir / "gated-stormap";
  test::WriteFile(script, "#!/bin/sh\n[ \"$1\" = --help ] || [ \"$1\" = --capabilities ] && exit 0\nhere=$(dirname \"$0\")\n"
                          "echo $$ >> \"$here/started\"\n"
                          "n=0\nwhile [ ! -e \"$here/go\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n + 1)); done\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

TEST_F(WebServerTest, AFullQueueIsAnsweredAtOnceWith503) {
  // One run at a time and one place to wait: with the first run held, of two more requests
  // one takes the place and the other is refused at once, while the run is still held.
  test::TempDir dir;
  const fs::path gated = GatedStormap(dir);
  Server server(s_installation->Path(), {"--stormap", gated.string(), "--jobs", "1", "--queue", "1"});
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> statuses(3, 0);  // 0 while waiting for the answer
  auto ask = [&](std::size_t i) {
    const auto res = server.Get(MapPath(kDemoLine, "screen"));
    const std::lock_guard lock(mutex);
    statuses[i] = res ? res->status : -1;
    changed.notify_all();
  };
  auto answered = [&] {
    int count = 0;
    for (int status : statuses) count += status != 0;
    return count;
  };
  std::vector<std::thread> clients;
  clients.emplace_back(ask, 0);
  // The first run has started (and holds the one place to run).
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(dir / "started") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::exists(dir / "started"));
  clients.emplace_back(ask, 1);
  clients.emplace_back(ask, 2);
  bool oneRefused = false;
  {
    std::unique_lock lock(mutex);
    oneRefused = changed.wait_until(lock, deadline, [&] { return answered() >= 1; });
    EXPECT_EQ(answered(), 1) << "only the refusal comes while the first run is held";
  }
  test::WriteFile(dir / "go", "");
  for (std::thread& t : clients) t.join();
  EXPECT_TRUE(oneRefused) << "no request was refused while the first run was held";
  EXPECT_NE(statuses[0], 503);
  EXPECT_EQ((statuses[1] == 503) + (statuses[2] == 503), 1) << statuses[1] << " " << statuses[2];
  EXPECT_GT(statuses[1], 0);
  EXPECT_GT(statuses[2], 0);
}

TEST_F(WebServerTest, SlowClientsAreCutOffWhileOthersAreServed) {
  // The limit has to cover the request as a whole: a rule about the pause between bytes would
  // never catch the second client, which pauses just 250 ms each time.
  Server server(s_installation->Path(), {"--client-timeout", "1"});
  // One sends nothing at all; another trickles a request a byte at a time (it would take
  // half a minute); both are ended after about a second.
  const int silent = Connect(server.Port());
  const int trickle = Connect(server.Port());
  ASSERT_GE(silent, 0);
  ASSERT_GE(trickle, 0);
  std::atomic<bool> cut{false};
  std::thread slow([&] {
    const std::string request = "GET " + MapPath(kDemoLine, "screen") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (char c : request) {
      // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
      // and end the test program.
      if (::send(trickle, &c, 1, MSG_NOSIGNAL) != 1) break;
      if (ClosedWithin(trickle, 250ms)) {
        cut = true;
        break;
      }
    }
  });
  // Meanwhile a normal client is served.
  const auto res = server.Get(MapPath(kDemoLine, "screen"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The silent connection has been open since before the normal request, so 4 s more is a generous
  // margin on a limit of 1 s.
  EXPECT_TRUE(ClosedWithin(silent, 4000ms));
  // The thread is joined before cut is read and before the descriptors it uses are closed.
  slow.join();
  EXPECT_TRUE(cut);
  ::close(silent);
  ::close(trickle);
}

TEST_F(WebServerTest, ServesThePageItsFilesAndTheStations) {
  Server server(s_installation->Path());
  const fs::path page = fs::path(SM_TESTS_DIR) / "../src/web/page";
  struct Case {
    const char* path;
    const char* file;
    const char* type;
  };
  const Case kCases[] = {{"/", "index.html", "text/html"},
                         {"/app.js", "app.js", "text/javascript"},
                         {"/line.js", "line.js", "text/javascript"},
                         {"/style.css", "style.css", "text/css"},
                         {"/favicon.svg", "favicon.svg", "image/svg+xml"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const auto res = server.Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_THAT(res->get_header_value("Content-Type"), StartsWith(c.type));
    EXPECT_EQ(res->body, test::ReadFile(page / c.file));
  }
  EXPECT_THAT(server.Get("/")->get_header_value("Content-Security-Policy"), HasSubstr("default-src 'self'"));

  const auto stations = server.Get("/stations?prefix=ok");
  ASSERT_TRUE(stations);
  ASSERT_EQ(stations->status, 200);
  const json body = json::parse(stations->body);
  // OKC and OKM of the list, OKX (Upton, New York) of the importer's key sites.
  ASSERT_EQ(body["stations"].size(), 3U);
  EXPECT_EQ(body["stations"][0]["id"], "OKC");
  EXPECT_NEAR(body["stations"][0]["latitude"].get<double>(), 35.39, 0.005);
  // West longitudes negative, to the hundredth the station file holds, and the place's name.
  EXPECT_EQ(body["stations"][0]["longitude"].get<double>(), -97.6);
  EXPECT_EQ(body["stations"][0]["latitude"].get<double>(), 35.39);
  EXPECT_EQ(body["stations"][0]["name"], "Oklahoma City (Will Rogers)");
  EXPECT_EQ(body["stations"][0]["state"], "OK");
  EXPECT_TRUE(body["stations"][0]["number"].is_null()) << "no station number in the file";
  EXPECT_EQ(body["stations"][1]["id"], "OKM");
  EXPECT_EQ(json::parse(server.Get("/stations?prefix=qq")->body)["stations"].size(), 0U);
}

// Needs no installation, so it stands outside the suite above. The cases show two exit codes: 2
// when an option is missing or out of range, such as a port above 65535, and 1 when the options
// are well formed but what they name cannot be used.
TEST(WebServerProgram, SaysWhyItCannotStart) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const Case kCases[] = {
      {{}, 2, "Give --dir DIR or set STORMAP_DIR"},
      {{"--dir", (dir / "none").string()}, 1, "no such directory"},
      {{"--dir", dir.Path().string(), "--stormap", (dir / "none").string()}, 1, "no stormap program"},
      {{"--dir", dir.Path().string(), "--port", "70000"}, 2, "--port"},
      {{"--dir", dir.Path().string(), "--listen", "203.0.113.1", "--port", "0"}, 1, "cannot listen on 203.0.113.1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.says);
    // STORMAP_DIR is set explicitly, so a value in the environment of whoever runs the tests has
    // no influence.
    const test::RunResult r = test::RunProgram(SM_WEB_EXE, c.args, dir.Path(), {"STORMAP_DIR="});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_THAT(r.err + r.out, HasSubstr(c.says));
  }
  // Without --dir and STORMAP_DIR, a working directory that holds stormap.cfg is the installation.
  test::WriteFile(dir / "stormap.cfg", "gone/\ngrids/\nimages/\n");
  {
    // The configuration file is written after the loop because the first case there needs a
    // directory without one. It names a data directory that does not exist, so the complaint about
    // that directory shows that the file was found and read.
    const test::RunResult r = test::RunProgram(SM_WEB_EXE, {}, dir.Path(), {"STORMAP_DIR="});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(dir.Path().string() + ": its data directory"));
  }
}

}  // namespace
}  // namespace sm::web
