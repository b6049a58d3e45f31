// SPDX-License-Identifier: MIT
// The rows of the severe-weather database's CSV files (header "om,yr,mo,dy,..." or none):
// their columns found by name, each row converted to a report record with its database
// values, a block of rows at a time on threads of their own.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_common.hpp"
#include "import/report_csv_fields.hpp"
#include "import/report_import.hpp"

namespace sm::importer {

/// The columns of the database layout, in the order of a file without a header (the magnitude
/// type mt of the wind files comes only by name).
enum class Column : std::size_t {
  om, yr, mo, dy, date, time, tz, st, stf, stn, mag, inj, fat, loss, closs, slat, slon, elat, elon, len,
  wid, ns, sn, sg, f1, f2, f3, f4, fc, mt, count
};
constexpr std::size_t kNoField = static_cast<std::size_t>(-1);
/// Where each Column is in a row's fields (looked up once per file instead of once per field);
/// kNoField for a column the file has not.
using ColumnPlaces = std::array<std::size_t, static_cast<std::size_t>(Column::count)>;

/// Places of no column: none is known before the header.
[[nodiscard]] ColumnPlaces NoPlaces();

/// Converts the rows of a database file of one kind into records.
class DatabaseReader {
 public:
  DatabaseReader(const std::string& file, int kind, Reporter& reporter) : m_file(file), m_kind(kind), m_reporter(reporter) {}

  /// The column places of a header line's names.
  void Header(const Fields& names);
  /// The column places of a file without a header.
  void NoHeader();
  [[nodiscard]] const ColumnPlaces& Places() const noexcept { return m_places; }
  void SetPlaces(const ColumnPlaces& places) noexcept { m_places = places; }

  /// Converts one row; appends a record or reports why not.
  void Take(const Fields& fields, long line, std::vector<std::string>& records, ReportCsvSummary& sum);

 private:
  std::string m_file;
  int m_kind;
  Reporter& m_reporter;
  ColumnPlaces m_places = NoPlaces();  // no column is known before the header
};

/// The rows of a database file, converted a block of lines at a time on threads of their own
/// while the next lines are read. The records, counts and messages of each block are taken in
/// the order of the blocks, so that they come out as when the rows are converted one after
/// another. A file of fewer rows than a block, and a file read where no thread can be
/// started, is converted here.
class DatabaseBlocks {
 public:
  /// Records go to made, counts to summary, messages to reporter, as the blocks are taken.
  DatabaseBlocks(const std::string& file, int kind, Reporter& reporter, std::vector<std::string>& made,
                 ReportCsvSummary& summary)
      : m_file(file), m_kind(kind), m_reporter(reporter), m_made(made), m_summary(summary) {}
  DatabaseBlocks(const DatabaseBlocks&) = delete;
  DatabaseBlocks& operator=(const DatabaseBlocks&) = delete;

  /// The column places of the rows from here on (the file's header).
  void Places(const ColumnPlaces& places) {
    if (m_current != nullptr && !m_current->entries.empty()) Submit();
    m_places = places;
  }
  /// A row of the file.
  void Row(std::string_view line, long number) { Add(line, number, false); }
  /// A line too long to be read, in its place among the rows.
  void Overlong(long number) { Add({}, number, true); }
  /// Converts what is left and takes every block; on a failure, tells the messages of the
  /// blocks before it and throws it.
  void Finish();

 private:
  // Lines a block holds: enough to make a thread worth its start (some 450 KB of a database
  // file), few enough that a few blocks under way are a small part of the records.
  static constexpr std::size_t kBlockRows = 4096;
  static constexpr std::size_t kBlocksUnderWay = 4;

  struct Entry {
    std::size_t at;    // in the block's text
    std::size_t size;
    long number;
    bool overlong;
  };
  struct Block {
    ColumnPlaces places;
    std::string text;
    std::vector<Entry> entries;
    std::vector<std::string> records;
    ReportCsvSummary summary;
    Reporter reporter;  // collects the messages, writes none
    std::exception_ptr failure;
    std::future<void> done;  // last, so that the conversion is waited for before the rest goes
  };

  void Add(std::string_view line, long number, bool overlong);

  // Converts the rows of a block into its own records, counts and messages.
  void Convert(Block& block) const noexcept;

  void Submit();

  void TakeOldest();

  std::string m_file;
  int m_kind;
  Reporter& m_reporter;
  std::vector<std::string>& m_made;
  ReportCsvSummary& m_summary;
  ColumnPlaces m_places = NoPlaces();
  std::unique_ptr<Block> m_current;                 // the block being filled
  std::deque<std::unique_ptr<Block>> m_converting;  // blocks given to threads, oldest first
  bool m_failed = false;                            // a block failed: no more are taken
};

}  // namespace sm::importer
