// SPDX-License-Identifier: MIT
// Our own "--" options, parsed with CLI11; the rest is the programs' own command line.
#include "platform/options.hpp"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/build_info.hpp"
#include "platform/keyboard.hpp"

namespace sm::platform {

namespace {

constexpr const char* kStormap = "stormap";
constexpr const char* kMapshow = "mapshow";

}  // namespace

std::string VersionText(const std::string& program) { return program + " " + std::string(kVersion); }

std::string RangeCheck(const std::string& input, double lowest, double highest) {
  double value = 0;
  const bool number = CLI::detail::lexical_cast(input, value);
  if (number && value >= lowest && value <= highest) return {};
  std::ostringstream text;
  text << "Value " << input << (number ? " not in range " : " is no number from ") << lowest << " to " << highest;
  return text.str();
}

std::optional<int> ParseOptions(int argc, const char* const* argv, const std::string& program, PlatformOptions& options) {
  CLI::App app{program + ": the options below come first; everything after them (or after a lone --) is the " +
               program + " command line itself."};
  app.set_help_flag("--help", "Print these options and the command-line usage, then end");
  std::string png, keys, printer, dir, sections, exportPath;
  app.add_option("--png", png, "Write the final screen to FILE as a PNG")->type_name("FILE");
  app.add_option("--keys", keys, "Key script: plain characters, {F1}-{F4}, {UP}, {DOWN}, {ESC}, {ENTER}")->type_name("TEXT");
  app.add_option("--printer", printer,
                 "Printer: FILE.pdf (PDF print-out), lp or lp:QUEUE (system spooler), any other path (raw stream); "
                 "default: $STORMAP_PRINTER, else STORMAP.PDF in the output place")
      ->type_name("DEST");
  app.add_option("--dir", dir,
                 "The installation to run in (where stormap.cfg and the map files are); default: $STORMAP_DIR, else "
                 "the working directory when it holds stormap.cfg, else the installed one")
      ->type_name("DIR");
  std::string output;
  app.add_option("--output", output,
                 "Write what the run makes (default picture and print-out, current files, images, grids) under DIR; "
                 "default: the installation when it is writable, else $XDG_STATE_HOME/stormap")
      ->type_name("DIR");
  app.add_option("--sections", sections,
                 "Directory that stands for D:\\GRAPHIC, the section files (default: $STORMAP_SECTIONS, else GRAPHIC "
                 "in the installation)")
      ->type_name("DIR");
  app.set_version_flag("--version", VersionText(program), "Print the version, then end");
  bool utc = false;
  if (program == kStormap) {
    app.add_flag("--utc", utc,
                 "The two date/time groups of the command line are UTC: they are turned into CST (UTC - 6 hours) "
                 "before the run");
    app.add_option("--export", exportPath,
                   "At the end of the run, write what it selected for GIS; the format follows the name: .gpkg, "
                   ".geojson, .csv, .kml or .shp")
        ->type_name("FILE");
  }
  double dwell = options.dwellSeconds;
  if (program == kMapshow) {
    app.add_option("--dwell", dwell,
                   "Seconds each image of a slide show stays on the screen, 0 to 86400 (a key ends the wait; 0: none; "
                   "default 1)")
        ->type_name("SECONDS")
        ->check(CLI::Validator([](std::string& input) { return RangeCheck(input, 0.0, kLongestDwellSeconds); }, ""));
  }
  std::string figure, figureSize, figureLegend, figureTheme, figurePalette;
  if (program == kStormap) {
    app.add_option("--figure", figure,
                   "Also write the map as a figure: FILE.svg or FILE.pdf (vector graphics) or FILE.png, with a legend")
        ->type_name("FILE");
    app.add_option("--figure-size", figureSize,
                   "Size of the figure: pixels for PNG (default 2560x1920), points for SVG and PDF (default 792x594, "
                   "11 x 8.25 inches)")
        ->type_name("WxH");
    app.add_option("--figure-legend", figureLegend,
                   "on (the default): the legend inside the map's frame where it covers the fewest marks; outside: "
                   "beside the map; off: none")
        ->type_name("on|outside|off");
    app.add_option("--figure-theme", figureTheme,
                   "light (the default): pale land, blue water and the neighbouring countries, sizes in points; dark: "
                   "the screen's look drawn large")
        ->type_name("light|dark");
    app.add_option("--figure-palette", figurePalette,
                   "the ordered colours of ratings, sizes and counts: inferno (the default), viridis, or greys for "
                   "print without colour")
        ->type_name("inferno|viridis|greys");
  }
  bool window = false, noWindow = false;
  app.add_flag("--window", window, "Always show the screen in a window");
  app.add_flag("--no-window", noWindow, "Never open a window (keys only from --keys)");
  // Our options come first; the first word that is not one of them, or a lone "--", starts
  // the program's own command line. CLI11 then sees only our part, so that a misspelt
  // option is an error and not the start of the command line.
  static const char* const kWithValue[] = {"--png",    "--keys",   "--printer",     "--dir",          "--sections",
                                           "--output", "--dwell",  "--figure",      "--figure-size",  "--figure-legend", "--export",
                                           "--figure-theme", "--figure-palette"};
  std::vector<std::string> ours{argc > 0 ? argv[0] : program};
  std::vector<std::string> rest;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.rfind("--", 0) != 0) break;
    ours.push_back(arg);
    for (const char* option : kWithValue) {
      if (arg == option && i + 1 < argc) ours.push_back(argv[++i]);
    }
  }
  for (; i < argc; ++i) rest.emplace_back(argv[i]);
  try {
    std::vector<const char*> ourArgv;
    for (const auto& a : ours) ourArgv.push_back(a.c_str());
    app.parse(static_cast<int>(ourArgv.size()), ourArgv.data());
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    options.help = true;
    return std::nullopt;
  } catch (const CLI::CallForVersion&) {
    std::cout << VersionText(program) << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << program << ": " << e.what() << " (try --help)\n";
    return 2;
  }
  if (window && noWindow) {
    std::cerr << program << ": --window and --no-window exclude each other\n";
    return 2;
  }
  options.window = window ? WindowMode::Always : noWindow ? WindowMode::Never : WindowMode::Automatic;
  if (app.count("--keys") > 0) {
    std::string error;
    if (!ParseKeyScript(keys, error)) {
      std::cerr << program << ": --keys: " << error << '\n';
      return 2;
    }
    options.keys = keys;
  }
  // An empty text names no file or directory.
  for (const char* name : {"--png", "--printer", "--dir", "--output", "--sections", "--figure", "--export"}) {
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option != nullptr && option->count() > 0 && option->as<std::string>().empty()) {
      std::cerr << program << ": " << name << " needs a name, not an empty text (try --help)\n";
      return 2;
    }
  }
  // Paths of our own options are taken from where the program was started, before --dir.
  auto absolute = [](const std::string& path) { return std::filesystem::absolute(path).string(); };
  if (app.count("--png") > 0) options.png = absolute(png);
  if (app.count("--printer") > 0) {
    options.printer = (printer == "lp" || printer.rfind("lp:", 0) == 0) ? printer : absolute(printer);
  }
  if (app.count("--sections") > 0) options.sections = absolute(sections);
  if (app.count("--output") > 0) options.output = absolute(output);
  if (program == kStormap) {
    if (app.count("--figure") > 0) options.figure = absolute(figure);
    if (app.count("--figure-size") > 0) options.figureSize = figureSize;
    if (app.count("--figure-legend") > 0) options.figureLegend = figureLegend;
    if (app.count("--figure-theme") > 0) options.figureTheme = figureTheme;
    if (app.count("--figure-palette") > 0) options.figurePalette = figurePalette;
  }
  if (program == kStormap && app.count("--export") > 0) options.exportPath = absolute(exportPath);
  if (app.count("--dir") > 0) options.dir = dir;
  options.utc = utc;
  options.dwellSeconds = dwell;
  std::string placeError;
  if (!SetUpPlaces(options.dir, options.output, options.places, placeError)) {
    std::cerr << program << ": " << placeError << '\n';
    return 2;
  }
  const RunPlaces& places = options.places;
  if (!options.output && !places.output.empty()) {
    std::cerr << program << ": the installation " << places.installation.string()
              << (places.from == InstallationFrom::InstalledDefault ? " is the installed one" : " cannot be written")
              << ": what this run writes goes to " << places.output.string() << '\n';
  }
  std::string text;
  for (const std::string& word : rest) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  options.commandLineText = text;
  return std::nullopt;
}

}  // namespace sm::platform
