// SPDX-License-Identifier: MIT
// The closing of real outlooks' open lines along the national outline and the judging of
// positions against them: the four research days (21 May 2017, 9 May 2019, 8 and 19 May 2014)
// imported from the shared products into a scratch installation, each day's levels closed
// (every level's lines cutting the country into pieces), then every position of the tornado
// database (each segment's start and end, some 100,000) judged against each day's areas by the
// run's verification, as if the reports had happened that day.
//
// Usage: outlook_closure_bench [--repeats N] [--data DIR] [--installation DIR] (defaults 5, the
// team's shared data and the build's default installation). Prints the median time of closing
// a day's lines and of judging a position.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>
#include <string>
#include <vector>

#include "scene/scene.hpp"
#include "verification/earth.hpp"
#include "verification/report_fields.hpp"
#include "verification/verifier.hpp"
#include "verify/installation.hpp"
#include "verify/outlook_files.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

/// One day's areas as the run's outlook pass tells them: header lines and points in degrees.
struct DayAreas {
  std::vector<std::string> headers;
  std::vector<std::vector<sm::scene::GeoPoint>> points;
  std::vector<bool> closed;
};

void AddTo(sm::verification::Verifier& verifier, const DayAreas& day) {
  for (std::size_t i = 0; i < day.headers.size(); ++i) {
    sm::scene::OutlookAreaMark mark;
    mark.headerLine = day.headers[i];
    mark.geoPath = day.points[i];
    mark.closed = day.closed[i];
    verifier.AddOutlookArea(mark);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 5;
  fs::path data = SM_SHARED_DATA_DIR, installation = SM_DEFAULT_INSTALLATION;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--repeats") repeats = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--data") data = argv[i + 1];
    else if (option == "--installation") installation = argv[i + 1];
  }
  const fs::path products = data / "spc/products/outlooks";
  const char* const kProducts[] = {"PTSDY1_nogeom2.txt", "PTSDY1_marine.txt", "PTSDY1_topoexp.txt", "PTSDY1_interior.txt"};
  if (!fs::exists(products / kProducts[0]) || !fs::exists(installation / "FIGMAP.DAT")) {
    std::cerr << "outlook_closure_bench: needs " << products.string() << " and " << (installation / "FIGMAP.DAT").string() << '\n';
    return 1;
  }
  const fs::path scratch = fs::temp_directory_path() / ("outlook_closure_bench." + std::to_string(::getpid()));
  fs::create_directories(scratch / "data");
  std::ofstream(scratch / "stormap.cfg") << "data/\r\ngrids/\r\nimages/\r\n";
  std::string command = std::string("'") + SM_IMPORT_EXE + "' --quiet outlooks --data '" + (scratch / "data").string() + "'";
  for (const char* p : kProducts) command += " '" + (products / p).string() + "'";
  if (std::system(command.c_str()) != 0) {
    std::cerr << "outlook_closure_bench: the import failed\n";
    return 1;
  }
  const sm::verify::Installation inst = sm::verify::Installation::Find(scratch.string());
  std::vector<int> missing;
  const std::vector<sm::verify::Outlook> outlooks = sm::verify::ReadCategoricalOutlooks(inst, 2014, 2019, missing);
  std::vector<std::string> headers;
  for (int year = 2014; year <= 2019; ++year) {
    std::ifstream file(inst.YearFile("ACS", year));
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == ' ') headers.push_back(line);
    }
  }
  std::vector<DayAreas> days;
  std::size_t header = 0;
  for (const sm::verify::Outlook& o : outlooks) {
    DayAreas day;
    for (const sm::verify::OutlookArea& a : o.areas) {
      std::vector<sm::scene::GeoPoint> geo;
      for (const sm::verify::LatLon& p : a.points) geo.push_back({static_cast<float>(p.latitude), static_cast<float>(-p.longitude)});
      if (a.closed && !geo.empty()) geo.push_back(geo.front());
      day.headers.push_back(header < headers.size() ? headers[header] : std::string());
      ++header;
      day.points.push_back(std::move(geo));
      day.closed.push_back(a.closed);
    }
    days.push_back(std::move(day));
  }
  fs::remove_all(scratch);
  const sm::verification::NationalBorder border = sm::verification::LoadNationalBorder((installation / "FIGMAP.DAT").string());

  // The database's positions, read from its CSV: slat, slon, elat, elon (west negative).
  const fs::path database = data / "spc/database/1950-2022_torn.csv.zip";
  std::vector<sm::verification::ReportFields> positions;
  if (FILE* csv = ::popen(("unzip -p '" + database.string() + "'").c_str(), "r")) {
    char line[4096];
    std::vector<std::string> names;
    while (std::fgets(line, sizeof line, csv) != nullptr) {
      std::vector<std::string> fields(1);
      for (const char* c = line; *c != '\0' && *c != '\n' && *c != '\r'; ++c) {
        if (*c == ',') fields.emplace_back();
        else fields.back() += *c;
      }
      if (names.empty()) {
        names = fields;
        continue;
      }
      auto field = [&](const char* name) {
        const auto at = std::find(names.begin(), names.end(), name);
        const std::size_t i = static_cast<std::size_t>(at - names.begin());
        return i < fields.size() ? std::atof(fields[i].c_str()) : 0.0;
      };
      for (const auto& [la, lo] : {std::pair{field("slat"), field("slon")}, std::pair{field("elat"), field("elon")}}) {
        if (la == 0 || lo == 0) continue;
        sm::verification::ReportFields f;
        f.reportClass = sm::verification::ReportClass::Hail;
        f.start = sm::verification::FromWestPositive(la, -lo);
        positions.push_back(f);
      }
    }
    ::pclose(csv);
  }
  if (positions.empty()) {
    std::cerr << "outlook_closure_bench: no positions in " << database.string() << '\n';
    return 1;
  }
  const long count = static_cast<long>(positions.size());
  std::printf("outlook_closure_bench: %zu days, %zu border points, %ld database positions, median of %d\n", days.size(),
              border.ring.size(), count, repeats);
  std::vector<double> closing, judging;
  long inside = 0;
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t d = 0; d < days.size(); ++d) {
      sm::verification::Verifier verifier(false, true, border);
      AddTo(verifier, days[d]);
      Clock::time_point start = Clock::now();
      verifier.CloseOpenLines();
      closing.push_back(Seconds(start));
      start = Clock::now();
      sm::verification::Verdict verdict;
      for (const sm::verification::ReportFields& f : positions) {
        verifier.Verify(f, verdict);
        inside += verdict.category != "NONE";
      }
      judging.push_back(Seconds(start));
    }
  }
  std::printf("closing a day's lines: %.2f ms   judging: %.0f ns a position   (%ld in an area)\n", Median(closing) * 1e3,
              Median(judging) / static_cast<double>(count) * 1e9, inside);
  return 0;
}
