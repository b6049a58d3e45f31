// SPDX-License-Identifier: MIT
// Whether a yearly report file holds report records at all, told before it is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sm::reports {

/// Records looked at from the start of a file.
constexpr std::size_t kCheckedRecords = 64;

/// Whether the 80 bytes of a record could be a report record: text in columns 1-78 and text
/// or a line end (CR, LF) in columns 79 and 80. A record of another file (binary bytes, or
/// the line end of shorter lines inside it) is not.
[[nodiscard]] bool LooksLikeReportRecord(std::string_view record) noexcept;

/// Why the first bytes of a file (up to kCheckedRecords records of it) are plainly no report
/// records: most of their whole records are not (LooksLikeReportRecord). Empty when they
/// are, and when they hold no whole record.
[[nodiscard]] std::string NotReportRecordsReason(std::string_view firstBytes);

/// NotReportRecordsReason of the first bytes of the open file fd, read at its start without
/// moving its offset. Empty when they cannot be read.
[[nodiscard]] std::string NotReportRecordsReason(int fd);

}  // namespace sm::reports
