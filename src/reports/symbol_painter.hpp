// SPDX-License-Identifier: MIT
// The reports' symbols painted on a thread of their own, in the order the reports are plotted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

#include "reports/report_selection.hpp"

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Screen;
}

namespace sm::reports {

/// Paints the symbols of plotted reports (DrawReportSymbol) one after the other, in the order
/// they are given, so that the screen comes out exactly as drawing each at once would leave it.
/// The first ones are painted at once on the caller's thread; past that, when a thread is
/// allowed, a thread of its own paints them while the caller goes on plotting the reports that
/// follow. From the first Paint to Finish the screen is then the painter's: the caller must not
/// draw on it, read it or change its clip until Finish has returned.
class SymbolPainter {
 public:
  /// Symbols painted on the caller's thread before a thread of its own takes over.
  static constexpr std::size_t kOnCaller = 4096;

  /// How a symbol is painted: DrawReportSymbol, unless a test gives another.
  using DrawFunction = void (*)(platform::Screen&, const PlotValues&, const common::RunSettings&);

  /// screen and settings (the plotted-value switches) must outlive the painter. onThread:
  /// whether a thread may take over; onCaller: how many symbols are painted before it does.
  SymbolPainter(platform::Screen& screen, const common::RunSettings& settings, bool onThread,
                std::size_t onCaller = kOnCaller, DrawFunction draw = nullptr);
  /// Paints what is still waiting (a failure of it is not told) and ends the thread.
  ~SymbolPainter();
  SymbolPainter(const SymbolPainter&) = delete;
  SymbolPainter& operator=(const SymbolPainter&) = delete;

  /// The symbol of one report, painted now or queued behind those given before it. Throws
  /// what the painting of a symbol given before threw, once the thread has met it (at the
  /// latest by the time the ring has gone round once more).
  void Paint(const PlotValues& values);
  /// Returns once every symbol given is on the screen; throws what their painting threw (the
  /// symbols after a failure are not painted). Painting may go on afterwards (a failure is
  /// thrown again).
  void Finish();
  /// Whether a thread of its own has taken over the painting.
  [[nodiscard]] bool OnThread() const noexcept { return m_thread.joinable(); }

 private:
  // What DrawReportSymbol reads of a report's plotted values.
  struct Symbol {
    PlotPoint start, end;
    float magnitude;
    int colour;
    int plotKind;
    bool unrated;
  };
  // The symbols go to the thread a chunk at a time, through a ring of chunks.
  static constexpr std::size_t kChunk = 512;
  static constexpr std::uint32_t kChunks = 32;
  static constexpr std::uint32_t kStop = 0xFFFFFFFFU;  // the count of the chunk that ends the thread

  static void Draw(DrawFunction draw, platform::Screen& screen, const Symbol& symbol, const common::RunSettings& settings);
  void ThrowAnyFailure() const;
  bool StartThread();
  void Serve();
  void Hand(std::uint32_t count);
  void WaitForPainted(std::uint32_t chunks, std::uint32_t wakeAt);

  platform::Screen& m_screen;
  const common::RunSettings& m_settings;
  bool m_onThread;
  std::size_t m_onCaller;
  DrawFunction m_draw;
  std::unique_ptr<Symbol[]> m_ring;               // kChunks chunks of kChunk symbols
  std::unique_ptr<std::uint32_t[]> m_counts;      // the symbols of each chunk as it was handed over
  // The caller's own: a line of their own, for the thread not to fetch the line of the fields
  // it reads again after every write of them.
  alignas(64) std::size_t m_filling = 0;          // symbols in the chunk being filled
  std::uint32_t m_handed = 0;                     // chunks handed over
  alignas(64) std::atomic<std::uint32_t> m_given{0};    // chunks handed over, as the thread sees them
  std::atomic<std::uint64_t> m_painterWaits{0};  // what the thread asleep for chunks waits for, 0: awake
  alignas(64) std::atomic<std::uint32_t> m_painted{0};  // chunks painted (or passed over after a failure)
  std::atomic<std::uint64_t> m_callerWaits{0};   // what the caller asleep for painting waits for, 0: awake
  std::atomic<bool> m_failed{false};
  alignas(64) std::exception_ptr m_failure;       // written by the thread before m_failed is set
  std::thread m_thread;
};

}  // namespace sm::reports
