// SPDX-License-Identifier: MIT
// Storm report CSV files (the severe-weather database and the daily reports) into records.
#include "import/report_import.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "common/numbers.hpp"
#include "import/csv.hpp"
#include "import/daily_csv.hpp"
#include "import/database_csv.hpp"
#include "import/report_csv_fields.hpp"
#include "import/report_records.hpp"

namespace sm::importer {

namespace {

// Whether text, without the blanks around it, is word (lower case) in any letter case.
bool IsWord(std::string_view text, std::string_view word) {
  text = common::TrimBlanks(text);
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

int KindOfWord(std::string_view word) {
  if (word == "torn") return kKindTornado;
  if (word == "hail") return kKindHail;
  if (word == "wind") return kKindWind;
  return 0;
}

std::string KindNoun(int kind) { return kind == kKindTornado ? "tornadoes" : kind == kKindHail ? "hail" : "wind"; }

}  // namespace

/// Reads one CSV file line by line, as its lines arrive: the first line that is not blank
/// tells a daily report file from a database file.
class ReportCsvReader {
 public:
  ReportCsvReader(const std::string& path, const ReportCsvOptions& options, Reporter& reporter)
      : m_path(path), m_name(BaseName(path)), m_options(options), m_reporter(reporter) {}

  void Line(std::string_view line, long number) {
    if (common::TrimBlanks(line).empty()) return;
    if (m_blocks) {
      // A row of a database file goes to a block as it is; only a line that may be a header
      // (one whose first field is om, or holds a quote) is split here.
      const std::size_t stop = line.find_first_of(",\"");
      const bool quoted = stop != std::string_view::npos && line[stop] == '"';
      if (!quoted && !IsWord(line.substr(0, stop), "om")) {
        m_blocks->Row(line, number);
        return;
      }
    }
    SplitCsvLine(line, m_fields, m_unquoted);
    const Fields& fields = m_fields;
    if (!m_daily && !m_database) Start(fields, number);
    if (m_daily) {
      if (const int kind = DailyHeaderKind(fields); kind != 0) {
        CheckDailyKind(kind, number);
        m_headerFields = fields.size();
        m_daily->Header(kind);
        if (std::find(m_summary.dailyKinds.begin(), m_summary.dailyKinds.end(), kind) == m_summary.dailyKinds.end()) {
          m_summary.dailyKinds.push_back(kind);
        }
        return;
      }
      m_daily->Take(fields, number, m_made, m_summary);
    } else {
      if (!fields.empty() && IsWord(fields[0], "om")) {
        m_headerFields = fields.size();
        m_database->Header(fields);
        m_blocks->Places(m_database->Places());
        return;
      }
      m_blocks->Row(line, number);
    }
  }

  void Overlong(long number) {
    if (m_blocks) return m_blocks->Overlong(number);
    ++m_summary.rows;
    ++m_summary.skipped;
    m_reporter.Skip(m_name, number,
                    "line longer than " + std::to_string(kLongestCsvLine) + " characters, which no report row is; skipped");
  }

  /// The file ends before its end: the messages of the rows given so far are told.
  void Stop() noexcept {
    try {
      if (m_blocks) m_blocks->Finish();
    } catch (...) {  // a failure of its own is not the one that stops the file
    }
  }

  /// The file's bytes end inside line number (no line end after it): a row cut short is
  /// no row of the file, and the file is damaged. Throws ImportError for such a row.
  void Unended(std::string_view line, long number) {
    if (m_headerFields == 0 || common::TrimBlanks(line).empty()) return;
    std::vector<std::string> fields;
    SplitCsvLine(line, fields);
    const bool openQuote = std::count(line.begin(), line.end(), '"') % 2 != 0;
    if (fields.size() >= m_headerFields && !openQuote) return;
    throw ImportError(m_path + ":" + std::to_string(number) + ": the file ends inside this row (" +
                      (openQuote ? std::string("in a quoted field") : Counted(static_cast<long>(fields.size()), "field", "fields") + " of " +
                                                                       std::to_string(m_headerFields)) +
                      ", and no line end): it was cut short; it is not read, and nothing is imported");
  }

  /// The end of the file: the records go to the caller's list only now.
  ReportCsvSummary Finish(std::vector<std::string>& records) {
    if (m_blocks) m_blocks->Finish();
    ResolveTornadoes(m_summary.values, m_summary.wholeTracks);
    records.insert(records.end(), std::make_move_iterator(m_made.begin()), std::make_move_iterator(m_made.end()));
    return std::move(m_summary);
  }

 private:
  void Start(const Fields& fields, long number) {
    // A daily file is told by its header, which may come again before each section.
    if (DailyHeaderKind(fields) != 0) {
      m_summary.daily = true;
      int year = 0;
      int month = 0;
      int day = 0;
      const std::string dateText =
          !m_options.dailyDate.empty() ? m_options.dailyDate : m_name.substr(0, std::min<std::size_t>(6, m_name.size()));
      if (!ParseDailyDate(dateText, year, month, day)) {
        throw ImportError(m_path + ": cannot tell the date of this daily report file (name it YYMMDD_... or give --date)");
      }
      m_daily.emplace(m_name, year, month, day, m_options.counties, m_reporter);
      m_summary.dailyDay = {year, month, day, 0, 0};
      return;
    }
    const int kind = DatabaseKind();
    // A database file starts with its header or with a row, whose first field is its number;
    // anything else is a header of another kind of file, whose rows would all be misread.
    double first = 0;
    if (!fields.empty() && Lower(common::TrimBlanks(fields[0])) != "om" && !ParseCsvNumber(fields[0], first)) {
      std::string header(common::TrimBlanks(fields[0]));
      for (std::size_t i = 1; i < fields.size() && i < 4; ++i) header += "," + std::string(common::TrimBlanks(fields[i]));
      throw ImportError(m_path + ":" + std::to_string(number) + ": unknown header \"" + header.substr(0, 80) +
                        (fields.size() > 4 ? ",..." : "") +
                        "\": neither a database header (om,yr,mo,dy,...) nor a daily one (Time,F_Scale|Size|Speed,...); "
                        "the file is not read");
    }
    m_database.emplace(m_name, kind, m_reporter);
    m_database->NoHeader();
    m_headerFields = static_cast<std::size_t>(Column::count) - 1;  // until a header says: the layout without fc
    m_blocks.emplace(m_name, kind, m_reporter, m_made, m_summary);
    m_blocks->Places(m_database->Places());
    m_summary.databaseKind = kind;
  }

  // The kinds the file's name says (the words torn, hail and wind in it).
  [[nodiscard]] std::vector<int> NamedKinds() const {
    std::vector<int> kinds;
    const std::string lowerName = Lower(m_name);
    for (const char* word : {"torn", "hail", "wind"}) {
      if (lowerName.find(word) != std::string::npos) kinds.push_back(KindOfWord(word));
    }
    return kinds;
  }

  // The kind of a database file: what its name says; --kind only for a name that does not
  // say, and never against it (the rows of one kind read as another would all be misread).
  [[nodiscard]] int DatabaseKind() const {
    const std::vector<int> named = NamedKinds();
    const int given = KindOfWord(Lower(m_options.kind));
    if (given != 0 && !named.empty() && std::find(named.begin(), named.end(), given) == named.end()) {
      throw ImportError(m_path + ": its name says it holds " + KindNoun(named.front()) + ", but --kind says " + KindNoun(given) +
                        "; the file is not read (--kind is for files whose name does not say)");
    }
    if (named.size() == 1) return named.front();
    if (given != 0) return given;
    if (named.size() > 1) throw ImportError(m_path + ": its name says more than one of torn, hail and wind (give --kind)");
    throw ImportError(m_path + ": cannot tell whether it holds tornadoes, hail or wind (give --kind)");
  }

  // A section of a daily file whose header says another kind than the file's name or --kind.
  void CheckDailyKind(int kind, long number) const {
    const std::vector<int> named = NamedKinds();
    const int given = KindOfWord(Lower(m_options.kind));
    if (named.size() == 1 && named.front() != kind) {
      throw ImportError(m_path + ":" + std::to_string(number) + ": a header of " + KindNoun(kind) + " in a file whose name says " +
                        KindNoun(named.front()) + "; the file is not read");
    }
    if (given != 0 && given != kind) {
      throw ImportError(m_path + ":" + std::to_string(number) + ": a header of " + KindNoun(kind) + ", but --kind says " +
                        KindNoun(given) + "; the file is not read");
    }
  }

  std::string m_path;
  std::string m_name;
  const ReportCsvOptions& m_options;
  Reporter& m_reporter;
  std::optional<DailyReader> m_daily;
  std::optional<DatabaseReader> m_database;  // its column places; its rows go to m_blocks
  std::optional<DatabaseBlocks> m_blocks;
  std::size_t m_headerFields = 0;  // the fields of a whole row, as its header has them (0: unknown)
  Fields m_fields;          // of the line being read
  std::string m_unquoted;  // the text of its fields in quotes
  ReportCsvSummary m_summary;
  std::vector<std::string> m_made;
};

ReportCsvSink::ReportCsvSink(const std::string& name, const ReportCsvOptions& options, Reporter& reporter)
    : m_reader(std::make_unique<ReportCsvReader>(name, options, reporter)),
      m_lines(
          kLongestCsvLine, [this](std::string_view line, long number) { m_reader->Line(line, number); },
          [this](long number) { m_reader->Overlong(number); }) {}

ReportCsvSink::~ReportCsvSink() = default;

void ReportCsvSink::Add(std::string_view piece) { m_lines.Add(piece); }

ReportCsvSummary ReportCsvSink::Finish(std::vector<std::string>& records) {
  if (m_lines.HasUnended()) m_reader->Unended(m_lines.Unended(), m_lines.Lines() + 1);
  m_lines.Finish();
  return m_reader->Finish(records);
}

void ReportCsvSink::Stop() noexcept { m_reader->Stop(); }

ReportCsvSummary ReadReportCsv(const std::string& path, const ReportCsvOptions& options, std::vector<std::string>& records,
                               Reporter& reporter) {
  ReportCsvSink sink(path, options, reporter);
  try {
    ReadFilePieces(path, [&](std::string_view piece) { sink.Add(piece); });
  } catch (...) {
    sink.Stop();
    throw;
  }
  return sink.Finish(records);
}

ReportCsvSummary ReadReportCsvText(const std::string& path, const std::string& bytes, const ReportCsvOptions& options,
                                   std::vector<std::string>& records, Reporter& reporter) {
  ReportCsvSink sink(path, options, reporter);
  sink.Add(bytes);
  return sink.Finish(records);
}

}  // namespace sm::importer
