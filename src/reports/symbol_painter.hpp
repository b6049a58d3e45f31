// SPDX-License-Identifier: MIT
// The reports' symbols painted on the run's pool, in the order the reports are plotted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "platform/pool.hpp"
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
/// The first ones are painted at once on the caller's thread; past that, when the pool has a
/// thread, a job of the pool paints them a chunk at a time while the caller goes on plotting
/// the reports that follow. The screen is then lent to the painting until Finish (see
/// Screen::Lend): any other use of it meanwhile fails an assertion.
class SymbolPainter {
 public:
  /// Symbols painted on the caller's thread before the pool takes over.
  static constexpr std::size_t kOnCaller = 4096;

  /// How a symbol is painted: DrawReportSymbol, unless a test gives another.
  using DrawFunction = void (*)(platform::Screen&, const PlotValues&, const common::RunSettings&);

  /// screen, settings (the plotted-value switches) and pool must outlive the painter. pool:
  /// where the painting may go once onCaller symbols are painted; null, or a pool of one
  /// thread, paints every symbol at once.
  SymbolPainter(platform::Screen& screen, const common::RunSettings& settings, platform::Pool* pool,
                std::size_t onCaller = kOnCaller, DrawFunction draw = nullptr);
  /// Paints what is still waiting (a failure of it is not told).
  ~SymbolPainter();
  SymbolPainter(const SymbolPainter&) = delete;
  SymbolPainter& operator=(const SymbolPainter&) = delete;

  /// The symbol of one report, painted now or queued behind those given before it. Throws
  /// what the painting of a symbol given before threw, once the painting has met it (at the
  /// latest by the time the ring has gone round once more).
  void Paint(const PlotValues& values);
  /// Returns once every symbol given is on the screen, and gives the screen back; throws what
  /// their painting threw (the symbols after a failure are not painted). Painting may go on
  /// afterwards (a failure is thrown again).
  void Finish();
  /// Whether the pool has taken over the painting.
  [[nodiscard]] bool OnPool() const noexcept { return m_ring != nullptr; }

 private:
  // What DrawReportSymbol reads of a report's plotted values.
  struct Symbol {
    scene::Point start, end;
    float magnitude;
    int colour;
    int plotKind;
    bool unrated;
  };
  // The painting of the chunks handed over, in order, until none is left.
  struct PaintJob final : platform::Job {
    SymbolPainter* painter = nullptr;
    void Run(int worker) override;
  };
  // The symbols go to the pool a chunk at a time, through a ring of chunks.
  static constexpr std::size_t kChunk = 512;
  static constexpr std::uint32_t kChunks = 32;

  static void Draw(DrawFunction draw, platform::Screen& screen, const Symbol& symbol, const common::RunSettings& settings);
  void ThrowAnyFailure() const;
  void PaintHanded();
  void Hand(std::uint32_t count);
  void Activate();
  void PaintAll();

  platform::Screen& m_screen;
  const common::RunSettings& m_settings;
  platform::Pool* m_pool;
  std::size_t m_onCaller;
  DrawFunction m_draw;
  std::unique_ptr<Symbol[]> m_ring;               // kChunks chunks of kChunk symbols
  std::unique_ptr<std::uint32_t[]> m_counts;      // the symbols of each chunk as it was handed over
  PaintJob m_job;
  bool m_lent = false;                            // the screen is lent to the painting
  // The caller's own: a line of their own, for the painting not to fetch the line of the fields
  // it reads again after every write of them.
  alignas(64) std::size_t m_filling = 0;          // symbols in the chunk being filled
  std::uint32_t m_handed = 0;                     // chunks handed over
  alignas(64) std::atomic<std::uint32_t> m_given{0};    // chunks handed over, as the painting sees them
  std::atomic<bool> m_active{false};              // a painting job is handed over and has not ended
  alignas(64) std::atomic<std::uint32_t> m_painted{0};  // chunks painted (or passed over after a failure)
  std::atomic<bool> m_failed{false};
  alignas(64) std::exception_ptr m_failure;       // written by the painting before m_failed is set
};

}  // namespace sm::reports
