// SPDX-License-Identifier: MIT
// Our own "--" options, parsed with CLI11; the rest is the programs' own command line.
#include "platform/options.hpp"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/build_info.hpp"
#include "platform/diagnostics.hpp"
#include "platform/keyboard.hpp"

namespace sm::platform {

namespace {

// Edit distance of two short texts (insertions, deletions and substitutions).
std::size_t Distance(std::string_view a, std::string_view b) {
  // A single row of the distance table is kept. After step i, row[j] is the distance between the
  // first i letters of a and the first j of b; it starts as 0, 1, 2 and so on, the cost of
  // inserting j letters into an empty text.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The row is overwritten in place, so the value up and to the left must be carried by hand;
    // row[j] is saved in above before it changes and becomes the diagonal of the next column.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The three candidates are a deletion, an insertion, and a match (free) or substitution (1).
      // "--kes" against "--keys" ends at 1, for the one missing letter.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option a mistyped name was most likely meant to be: the nearest within a third of its
// letters, or one that starts with it; empty when none is near.
std::string NearestOption(std::string_view name, const std::vector<OptionInfo>& known) {
  std::string best;
  std::size_t bestDistance = 0;
  for (const OptionInfo& info : known) {
    std::size_t d = Distance(name, info.name);
    // More than three characters means two dashes and at least two letters, so "--" alone matches
    // nothing this way. "--pri" is 4 away from "--printer", beyond its limit of 9 / 3 = 3, but as
    // a beginning of it counts as 1.
    if (info.name.rfind(name, 0) == 0 && name.size() > 3) d = std::min<std::size_t>(d, 1);
    // The dashes count towards the length: "--png" allows 5 / 3 = 1 edit, "--sections" 10 / 3 = 3.
    // On a tie the option listed earlier stays, since a later one must be strictly nearer.
    if (d <= std::max<std::size_t>(1, info.name.size() / 3) && (best.empty() || d < bestDistance)) {
      best = info.name;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

std::string VersionText(const std::string& program) { return program + " " + std::string(kVersion); }

std::string RangeCheck(const std::string& input, double lowest, double highest) {
  double value = 0;
  const bool number = CLI::detail::lexical_cast(input, value);
  // Both bounds are included. A NaN fails both comparisons and so is refused with the range
  // message.
  if (number && value >= lowest && value <= highest) return {};
  std::ostringstream text;
  text << "Value " << input << (number ? " not in range " : " is no number from ") << lowest << " to " << highest;
  return text.str();
}

std::optional<double> OptionNumber(const std::string& input) {
  double value = 0;
  if (!CLI::detail::lexical_cast(input, value)) return std::nullopt;
  return value;
}

std::optional<std::string> GivenOption(const std::vector<std::pair<std::string, std::string>>& given,
                                       std::string_view name) {
  for (const auto& [option, value] : given) {
    if (option == name) return value;
  }
  return std::nullopt;
}

std::optional<int> ParseOptions(int argc, const char* const* argv, const std::string& program, PlatformOptions& options,
                                const ProgramOptions& extras) {
  CLI::App app{program + ": the options below come first; everything after them (or after a lone --) is the " +
               program + " command line itself."};
  // Naming only "--help" replaces CLI11's default flag, so -h is not taken as ours.
  app.set_help_flag("--help", "Print these options and the command-line usage, then end");
  std::string png, keys, printer, dir, sections;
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
  // The program's own options, among ours: each value as typed, the last of a flag given again.
  std::vector<std::string> ownValues(extras.own.size());
  std::vector<CLI::Option*> ownOptions;
  // CLI11 keeps a reference to ownValues[o] until it parses, so that vector has its full size
  // beforehand and must not grow. ownOptions runs parallel to extras.own, and the same index is
  // used again when the results are stored.
  for (std::size_t o = 0; o < extras.own.size(); ++o) {
    const ExtraOption& own = extras.own[o];
    CLI::Option* option = own.typeName.empty() ? app.add_flag(own.name, own.description)
                                               : app.add_option(own.name, ownValues[o], own.description)->type_name(own.typeName);
    if (own.check) {
      // A text returned by the check makes CLI11 throw a ParseError, which ends below as a usage
      // error with status 2.
      option->check(CLI::Validator([check = own.check](std::string& input) { return check(input); }, ""));
    }
    ownOptions.push_back(option);
  }
  bool window = false, noWindow = false;
  app.add_flag("--window", window, "Always show the screen in a window");
  app.add_flag("--no-window", noWindow, "Never open a window (keys only from --keys)");
  // The program's own options, each taken as typed; every value is kept, so that one given
  // twice is told as such.
  std::vector<std::vector<std::string>> extraValues(extras.extras.size());
  std::vector<CLI::Option*> extraOptions;
  for (std::size_t e = 0; e < extras.extras.size(); ++e) {
    const ExtraOption& extra = extras.extras[e];
    CLI::Option* option = extra.typeName.empty()
                              ? app.add_flag(extra.name, extra.description)
                              : app.add_option(extra.name, extraValues[e], extra.description)->type_name(extra.typeName);
    // Repeats are collected, one word for each occurrence, so that the count after parsing can
    // refuse them with our own message.
    if (!extra.typeName.empty()) option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->expected(1);
    extraOptions.push_back(option);
  }
  // The list is read back from the parser itself, so the scan below and the suggestions know just
  // the options registered above. Clearing it first keeps a reused options object from listing
  // them twice.
  options.known.clear();
  for (const CLI::Option* option : app.get_options()) {
    const std::string name = option->get_name(false, true);
    if (name.rfind("--", 0) != 0) continue;
    // An empty typeName marks a flag; the scan relies on it to tell whether a value word may
    // follow.
    options.known.push_back({name, option->get_type_size_max() > 0 ? option->get_type_name() : std::string(),
                             option->get_description()});
  }
  // Our options come first; the first word that is not one of them, or a lone "--", starts
  // the program's own command line. CLI11 then sees only our part, so that a misspelt
  // option is an error and not the start of the command line.
  std::vector<std::string> ours{argc > 0 ? argv[0] : program};
  std::vector<std::string> rest;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      // The lone "--" is skipped, so it reaches neither CLI11 nor the program's command line.
      ++i;
      break;
    }
    // This word is not consumed: i stays on it and it becomes the first of rest. Words with a
    // single dash end our part too.
    if (arg.rfind("--", 0) != 0) break;
    const OptionInfo* known = nullptr;
    // In "--png=a.png" the name is "--png"; without an equals sign find gives npos and the whole
    // word is the name.
    const std::string name = arg.substr(0, arg.find('='));
    for (const OptionInfo& info : options.known) {
      if (info.name == name) known = &info;
    }
    if (known == nullptr) {
      std::cerr << program << ": unknown option " << PrintableText(name);
      if (const std::string near = NearestOption(name, options.known); !near.empty()) std::cerr << " (" << near << "?)";
      std::cerr << "; " << program << " --help lists the options\n";
      return 2;
    }
    ours.push_back(arg);
    // "--png a.png" hands on two words, "--png=a.png" is already complete. When the value is
    // missing at the end, the bound on i keeps argv from being overrun and CLI11 reports the
    // error.
    if (!known->typeName.empty() && arg == name && i + 1 < argc) ours.push_back(argv[++i]);
  }
  for (; i < argc; ++i) rest.emplace_back(argv[i]);
  try {
    // The pointers refer into the strings of ours, which must not change until parse has returned.
    std::vector<const char*> ourArgv;
    for (const auto& a : ours) ourArgv.push_back(a.c_str());
    app.parse(static_cast<int>(ourArgv.size()), ourArgv.data());
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    // Help and version arrive as exceptions derived from ParseError, so their handlers must stand
    // before the general one. After help the places and the command-line text are not set; the
    // caller has to look at help first.
    options.help = true;
    return std::nullopt;
  } catch (const CLI::CallForVersion&) {
    std::cout << VersionText(program) << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << program << ": " << e.what() << " (try --help)\n";
    return 2;
  }
  options.extras.clear();
  for (std::size_t e = 0; e < extraOptions.size(); ++e) {
    const ExtraOption& extra = extras.extras[e];
    const std::size_t given = extraOptions[e]->count();
    if (given > 1) {
      std::cerr << program << ": " << extra.name << " is given " << given << " times; give it once (try --help)\n";
      return 2;
    }
    if (given == 1) options.extras.emplace_back(extra.name, extra.typeName.empty() ? std::string() : extraValues[e].front());
  }
  if (window && noWindow) {
    std::cerr << program << ": --window and --no-window exclude each other\n";
    return 2;
  }
  options.window = window ? WindowMode::Always : noWindow ? WindowMode::Never : WindowMode::Automatic;
  if (app.count("--keys") > 0) {
    std::string error;
    // The script is parsed here only to report a mistake early; what is kept is the text as typed.
    if (!ParseKeyScript(keys, error)) {
      std::cerr << program << ": --keys: " << error << '\n';
      return 2;
    }
    options.keys = keys;
  }
  // An empty text names no file or directory.
  std::vector<std::string> pathOptions = {"--png", "--printer", "--dir", "--output", "--sections"};
  // The program's own options that name paths are held to the same rule as ours.
  for (const ExtraOption& own : extras.own) {
    if (own.path) pathOptions.push_back(own.name);
  }
  for (const std::string& name : pathOptions) {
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
    // "lp" and "lp:office" name the spooler and stay as typed, while "lp.pdf" is a path like any
    // other and is made absolute.
    options.printer = (printer == "lp" || printer.rfind("lp:", 0) == 0) ? printer : absolute(printer);
  }
  if (app.count("--sections") > 0) options.sections = absolute(sections);
  if (app.count("--output") > 0) options.output = absolute(output);
  options.own.clear();
  for (std::size_t o = 0; o < ownOptions.size(); ++o) {
    const ExtraOption& own = extras.own[o];
    // Options not given leave no entry, so GivenOption can tell a missing option from a flag,
    // whose value is empty.
    if (ownOptions[o]->count() == 0) continue;
    options.own.emplace_back(own.name, own.path ? absolute(ownValues[o]) : ownValues[o]);
  }
  if (app.count("--dir") > 0) options.dir = dir;
  {
    std::string text;
    for (const std::string& word : rest) {
      // The words "12", "" and "x" give "12", two blanks and "x": an empty word inside still adds
      // its blank, while one at the start adds none.
      if (!text.empty()) text += ' ';
      text += word;
    }
    options.commandLineText = text;
  }
  // The check sees everything except places, which is filled only afterwards; a status it returns
  // ends the run before the installation is entered.
  if (extras.check) {
    if (const std::optional<int> code = extras.check(options)) return code;
  }
  std::string placeError;
  // This must come after the relative paths were made absolute, since entering the installation
  // changes what they would refer to.
  if (!SetUpPlaces(options.dir, options.output, options.places, placeError)) {
    std::cerr << program << ": " << placeError << '\n';
    return 2;
  }
  const RunPlaces& places = options.places;
  // The notice is for a run whose output goes elsewhere without --output having asked for it; it
  // goes to standard error and the run continues.
  if (!options.output && !places.output.empty()) {
    std::cerr << program << ": the installation " << places.installation.string()
              << (places.from == InstallationFrom::InstalledDefault ? " is the installed one" : " cannot be written")
              << ": what this run writes goes to " << places.output.string() << '\n';
  }
  return std::nullopt;
}

}  // namespace sm::platform
