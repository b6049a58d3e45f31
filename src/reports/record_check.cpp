// SPDX-License-Identifier: MIT
// Whether a yearly report file holds report records at all, told before it is read.
#include "reports/record_check.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "reports/report_record.hpp"

namespace sm::reports {

namespace {

// Judges from the first bytes of a file whether its 80-byte records are text, and words a message
// when more than half of them are not. The overload for a file descriptor fills a buffer and hands
// it to the one for bytes, which tests each whole record on its own.
bool IsText(unsigned char c) noexcept { return c >= 0x20 && c <= 0x7E; }

}  // namespace

bool LooksLikeReportRecord(std::string_view record) noexcept {
  if (record.size() != kReportRecordSize) return false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const auto c = static_cast<unsigned char>(record[i]);
    if (IsText(c)) continue;
    // Indexes 78 and 79 are columns 79 and 80; a CR or LF any earlier fails the record.
    if (i >= kReportRecordSize - 2 && (c == '\r' || c == '\n')) continue;
    return false;
  }
  return true;
}

std::string NotReportRecordsReason(std::string_view firstBytes) {
  const std::size_t records = std::min(firstBytes.size() / kReportRecordSize, kCheckedRecords);
  std::size_t others = 0;
  for (std::size_t i = 0; i < records; ++i) {
    if (!LooksLikeReportRecord(firstBytes.substr(i * kReportRecordSize, kReportRecordSize))) ++others;
  }
  // An even split still passes: 32 failing records of 64 give an empty text, 33 give the message.
  if (records == 0 || others * 2 <= records) return {};
  return "holds no report records: " + std::to_string(others) + " of its first " + std::to_string(records) +
         " records of 80 bytes hold bytes that are not text, or a line end before column 79; read as records all the same";
}

std::string NotReportRecordsReason(int fd) {
  std::array<char, kCheckedRecords * kReportRecordSize> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    // End of file (0) and an error (-1) both stop the loop; the bytes got so far are still judged.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return NotReportRecordsReason(std::string_view(bytes.data(), got));
}

}  // namespace sm::reports
