// SPDX-License-Identifier: MIT
// The modules stand on floors, platform at the bottom and the programs on top: every target of
// the build (as CMake's own graph of them shows) and every include of the sources uses only the
// floors below its own, and no target depends on itself through others.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sm::layering {
namespace {

namespace fs = std::filesystem;

// The floors, bottom up. A module uses only the modules of the floors below its own (it may
// also run the programs of its own floor, which is no use of their code).
const std::map<std::string, int> kFloors = {
    {"platform", 0},                                              // the machine: screen, files, threads
    {"common", 1},                                                // numbers, texts, configuration, stations
    {"scene", 2},                                                 // what a run tells the outputs beside the screen
    {"geometry", 3},     {"map", 3},                              // shapes; the projection and the base map
    {"reports", 4},      {"watches", 4},                          // the products, read, selected and drawn
    {"filters", 5},      {"verification", 5},                     // selections beyond the line; scores
    {"stats", 6},        {"figure", 6},     {"export", 6},        // the outputs beside the screen
    {"stormap", 7},                                               // the plotter
    {"web", 8},          {"import", 8},     {"verify", 8}, {"mapshow", 8},  // the programs beside it
};

// The module of each target of the build. Libraries loaded at run time belong to the module
// that loads them.
const std::map<std::string, std::string> kTargets = {
    {"sm_platform", "platform"},   {"stormap-pdf", "platform"},  {"stormap-window", "platform"},
    {"stormap_psf_to_glyphs", "platform"},  // the build's converter of the console font
    {"sm_common", "common"},       {"sm_scene", "scene"},         {"sm_geometry", "geometry"},
    {"sm_map", "map"},             {"sm_reports", "reports"},     {"sm_watches", "watches"},
    {"sm_filters", "filters"},     {"sm_verification", "verification"},
    {"sm_stats", "stats"},         {"sm_figure", "figure"},       {"stormap-figure", "figure"},
    {"sm_export", "export"},       {"sm_export_gis", "export"},   {"stormap-export", "export"},
    {"sm_stormap", "stormap"},     {"stormap", "stormap"},
    {"sm_web", "web"},             {"stormap-web", "web"},
    {"sm_import", "import"},       {"stormap-import", "import"},  {"stormap-gis-import", "import"},
    {"sm_verify", "verify"},       {"stormap-verify", "verify"},
    {"sm_mapshow", "mapshow"},     {"mapshow", "mapshow"},
};

// Targets of ours that are no module: the warning set and the build's stamp.
const std::set<std::string> kHelpers = {"stormap_warnings", "stormap_build_stamp"};

// The programs: a target may depend on a program of its own floor to run it.
const std::set<std::string> kPrograms = {"stormap", "stormap-web", "stormap-import", "stormap-verify", "mapshow"};

const fs::path kSource = fs::path(SM_TESTS_DIR).parent_path();

bool Ours(const std::string& target) { return target.rfind("sm_", 0) == 0 || target.rfind("stormap", 0) == 0 || target == "mapshow"; }

/// Why a module may not use another ("" when it may).
std::string Refusal(const std::string& from, const std::string& to, bool toProgram) {
  if (from == to) return "";
  const int above = kFloors.at(from), below = kFloors.at(to);
  if (below < above || (toProgram && below == above)) return "";
  return from + " (floor " + std::to_string(above) + ") uses " + to + " (floor " + std::to_string(below) + ")";
}

struct Graph {
  std::map<std::string, std::set<std::string>> edges;  // target -> targets it depends on
};

/// The targets of the build and their dependencies, as CMake's --graphviz writes them for a
/// build tree configured from the sources (without the tests and benchmarks).
Graph BuildGraph(std::string& error) {
  test::TempDir dir;
  const fs::path dot = dir / "targets.dot";
  const test::RunResult configured =
      test::RunProgram(SM_CMAKE_COMMAND, {"-S", kSource.string(), "-B", (dir / "build").string(), "-DSTORMAP_TESTS=OFF",
                                          "-DSTORMAP_BENCH=OFF", "--graphviz=" + dot.string()},
                       dir.Path());
  Graph graph;
  if (configured.exitCode != 0) {
    error = "cmake failed: " + configured.err;
    return graph;
  }
  std::map<std::string, std::string> names;  // node id -> target
  std::vector<std::pair<std::string, std::string>> links;
  const std::regex node(R"re(^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)")re");
  const std::regex edge(R"re(^\s*"(node\d+)"\s*->\s*"(node\d+)")re");
  std::istringstream in(test::ReadFile(dot));
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, node)) names[m[1]] = m[2];
    if (std::regex_search(line, m, edge)) links.emplace_back(m[1], m[2]);
  }
  for (const auto& [from, to] : links) graph.edges[names[from]].insert(names[to]);
  if (names.empty()) error = "the graph of " + dot.string() + " names no target";
  return graph;
}

/// Calls visit(module, file, lineNumber, line) for every line of the sources of every module
/// folder (src/MODULE, and tools/import for the importer); the number of files read.
int ForEachSourceLine(const std::function<void(const std::string&, const fs::path&, int, const std::string&)>& visit) {
  std::vector<std::pair<std::string, fs::path>> folders;
  for (const auto& entry : fs::directory_iterator(kSource / "src")) {
    if (entry.is_directory()) folders.emplace_back(entry.path().filename().string(), entry.path());
  }
  folders.emplace_back("import", kSource / "tools" / "import");
  int files = 0;
  for (const auto& [module, folder] : folders) {
    EXPECT_TRUE(kFloors.count(module) != 0) << "the module " << module << " has no floor: give it one";
    if (kFloors.count(module) == 0) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
      ++files;
      std::ifstream in(entry.path());
      int lineNumber = 0;
      for (std::string line; std::getline(in, line);) visit(module, entry.path(), ++lineNumber, line);
    }
  }
  return files;
}

TEST(ModuleGraph, EveryTargetStandsOnItsFloorAndNoneDependsOnItself) {
  std::string error;
  const Graph graph = BuildGraph(error);
  ASSERT_TRUE(error.empty()) << error;
  std::set<std::string> seen;
  for (const auto& [from, tos] : graph.edges) {
    for (const std::string& to : tos) {
      for (const std::string& target : {from, to}) {
        if (!Ours(target) || kHelpers.count(target) != 0) continue;
        seen.insert(target);
        EXPECT_TRUE(kTargets.count(target) != 0) << "the target " << target << " has no module here: give it one";
      }
      if (!Ours(from) || !Ours(to) || kHelpers.count(to) != 0 || kTargets.count(from) == 0 || kTargets.count(to) == 0) {
        continue;
      }
      const std::string refusal = Refusal(kTargets.at(from), kTargets.at(to), kPrograms.count(to) != 0);
      EXPECT_TRUE(refusal.empty()) << from << " -> " << to << ": " << refusal;
    }
  }
  // Every module's library is in the graph (the table is not out of date).
  EXPECT_TRUE(seen.count("sm_platform") != 0 && seen.count("sm_stormap") != 0) << "the graph lost the modules";
  // No cycle: a walk from every target never comes back to a target on its own path.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& target) {
    state[target] = 1;
    path.push_back(target);
    const auto it = graph.edges.find(target);
    if (it != graph.edges.end()) {
      for (const std::string& next : it->second) {
        if (state[next] == 1) {
          std::string cycle;
          for (const std::string& step : path) cycle += step + " -> ";
          ADD_FAILURE() << "a cycle: " << cycle << next;
        } else if (state[next] == 0) {
          visit(next);
        }
      }
    }
    path.pop_back();
    state[target] = 2;
  };
  for (const auto& [target, tos] : graph.edges) {
    if (state[target] == 0) visit(target);
  }
}

TEST(ModuleGraph, EveryIncludeIsOfItsOwnModuleOrAFloorBelow) {
  // A module folder's sources include headers of other modules by their folder:
  // "reports/report_record.hpp".
  const std::regex include(R"re(^\s*#\s*include\s+"([a-z_0-9]+)/)re");
  const int files = ForEachSourceLine([&](const std::string& module, const fs::path& file, int lineNumber,
                                          const std::string& line) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) return;
    const std::string used = m[1];
    if (kFloors.count(used) == 0) return;  // a folder of the module's own (detail/, carto2/)
    const std::string refusal = Refusal(module, used, false);
    EXPECT_TRUE(refusal.empty()) << fs::relative(file, kSource).string() << ":" << lineNumber << ": " << refusal;
  });
  EXPECT_GT(files, 100);
}

// A forward declaration names a type of another module as much as an include does; only the
// scene may name types of the floors above it, which it hands from the run to the listeners
// by reference without using them: the run's projection (map) and the reports' records,
// values and tornado tally (reports).
TEST(ModuleGraph, NoModuleDeclaresTypesOfAFloorAboveIt) {
  const std::set<std::pair<std::string, std::string>> kCarried = {{"scene", "map"}, {"scene", "reports"}};
  // Namespaces named otherwise than their module's folder.
  const std::map<std::string, std::string> kNamespaces = {{"exports", "export"}, {"importer", "import"}};
  const std::regex opening(R"re(^\s*namespace\s+sm::([a-z_0-9]+))re");
  const int files = ForEachSourceLine([&](const std::string& module, const fs::path& file, int lineNumber,
                                          const std::string& line) {
    std::smatch m;
    if (!std::regex_search(line, m, opening)) return;
    std::string named = m[1];
    if (const auto renamed = kNamespaces.find(named); renamed != kNamespaces.end()) named = renamed->second;
    if (kFloors.count(named) == 0 || kCarried.count({module, named}) != 0) return;
    const std::string refusal = Refusal(module, named, false);
    EXPECT_TRUE(refusal.empty()) << fs::relative(file, kSource).string() << ":" << lineNumber << ": " << refusal
                                 << " (a declaration in its namespace)";
  });
  EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace sm::layering
