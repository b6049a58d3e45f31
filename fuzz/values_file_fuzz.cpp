// SPDX-License-Identifier: MIT
// A values file beside a yearly file, read as the period's reading reads it: the lines found for
// the records on the pool, the values and whole tornadoes taken in order. The first byte of the
// input chooses what the outputs ask for and whether the header comes first; each line of the
// rest that begins with a byte below 0x80 is a line of the record that byte names (its hash is
// written in front of the line's other bytes), any other line is written as it stands.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/run_settings.hpp"
#include "fuzz_support.hpp"
#include "platform/machine.hpp"
#include "reports/database_values.hpp"
#include "reports/period_reading.hpp"
#include "reports/statistics.hpp"
#include "reports/tornado_counts.hpp"
#include "reports/year_files.hpp"
#include "scene/scene.hpp"

namespace {

constexpr int kRecords = 40;

/// Record i of the yearly file: tornado segments, hail and wind around Oklahoma City on
/// 05/20/90, some of them alike (so that one hash names several records).
std::string Record(int i) {
  std::string r(80, ' ');
  r[79] = '\n';
  auto put = [&r](std::size_t column, const std::string& text) { r.replace(column - 1, text.size(), text); };
  const int kinds[] = {1, 1, 6, 7, 1};
  put(1, "90");
  put(6, "40");
  put(8, "05");
  put(10, i < kRecords / 2 ? "20" : "21");
  put(12, "1500");
  put(18, std::to_string(kinds[i % 5]));
  put(23, std::to_string(3400 + i % 7 * 10) + "0" + std::to_string(9700 + i % 5 * 10));
  put(42, std::to_string(100 + i % 31));
  put(75, std::to_string(i % 6));
  return r;
}

/// Hears the marks and reads what they carry, as an output would.
class Outputs final : public sm::scene::Listener {
 public:
  explicit Outputs(unsigned wants) : m_wants(wants) {}
  [[nodiscard]] bool WantsDatabaseValues() const override { return (m_wants & 1u) != 0; }
  [[nodiscard]] bool WantsTornadoTracks() const override { return (m_wants & 3u) != 0; }
  [[nodiscard]] bool WantsTornadoes() const override { return (m_wants & 7u) != 0; }
  void Report(const sm::scene::ReportMark& mark) override {
    if (mark.values != nullptr) m_seen += mark.values->tornado.size() + mark.values->om.size();
    if (mark.tornado != nullptr) m_seen += mark.tornado->id.size() + static_cast<std::size_t>(mark.tornado->segments);
  }

 private:
  unsigned m_wants;
  std::size_t m_seen = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  sm::fuzz::EnterWorkDirectory();
  sm::platform::Machine& machine = sm::fuzz::QuietMachine();
  const unsigned options = data[0];
  const std::string_view rest = sm::fuzz::InputText(data + 1, size - 1);

  std::string records;
  for (int i = 0; i < kRecords; ++i) records += Record(i);
  std::string values = (options & 8u) ? sm::reports::ValuesHeaderLine() + "\n" : std::string();
  for (std::size_t at = 0; at < rest.size();) {
    std::size_t end = rest.find('\n', at);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view line = rest.substr(at, end - at);
    if (!line.empty() && static_cast<unsigned char>(line[0]) < 0x80) {
      values += sm::reports::HashText(sm::reports::RecordHash(Record(line[0] % kRecords))) + ",";
      values += line.substr(1);
    } else {
      values += line;
    }
    if (end < rest.size()) values += '\n';
    at = end + 1;
  }
  const bool tornadoFile = (options & 16u) != 0;
  sm::fuzz::WriteInput(tornadoFile ? "DATA/TORN1990" : "DATA/SVR1990", records);
  sm::fuzz::RemoveFile(tornadoFile ? "DATA/SVR1990" : "DATA/TORN1990");
  sm::fuzz::WriteInput("DATA/VALUES1990.csv", values);

  sm::common::RunSettings settings = sm::fuzz::PeriodSettings("010190 0000", "123190 2400");
  settings.stationText = "OKC";
  settings.scale = 1;
  if (tornadoFile) settings.hailLower = settings.windLower = 999;
  sm::reports::ReportFileState state;
  sm::reports::ChooseYearFile(settings, 1990, state);
  sm::reports::StatisticsTable statistics{};
  sm::reports::TornadoTally tally((options & 32u) != 0);
  Outputs outputs(options >> 5);
  sm::reports::ReadReportPeriod(settings, state, sm::fuzz::OklahomaProjection(), 0, statistics, machine, &tally,
                                (options & 128u) ? &outputs : nullptr);
  (void)tally.Counts();
  return 0;
}
