// SPDX-License-Identifier: MIT
// The reports' symbols painted on the run's pool, in the order the reports are plotted.
#include "reports/symbol_painter.hpp"

#include <cassert>
#include <new>

#include "platform/cpu_hints.hpp"
#include "platform/screen.hpp"
#include "reports/report_plotting.hpp"

namespace sm::reports {

namespace {

// How many symbols ahead of the one written its place in the ring is asked for.
constexpr std::size_t kPrefetchAhead = 16;

/// Whether a count (of chunks, counted on past 2^32 round to 0) has reached target.
[[nodiscard]] bool Reached(std::uint32_t count, std::uint32_t target) noexcept {
  return static_cast<std::int32_t>(count - target) >= 0;
}

}  // namespace

SymbolPainter::SymbolPainter(platform::Screen& screen, const common::RunSettings& settings, platform::Pool* pool,
                             std::size_t onCaller, DrawFunction draw)
    : m_screen(screen),
      m_settings(settings),
      m_pool(pool != nullptr && pool->Count() > 1 ? pool : nullptr),
      m_onCaller(onCaller),
      m_draw(draw != nullptr ? draw : &DrawReportSymbol) {
  m_job.painter = this;
}

SymbolPainter::~SymbolPainter() {
  if (!m_ring) return;
  if (m_filling > 0) Hand(static_cast<std::uint32_t>(m_filling));
  PaintAll();
}

void SymbolPainter::Draw(DrawFunction draw, platform::Screen& screen, const Symbol& symbol,
                         const common::RunSettings& settings) {
  PlotValues values;
  values.start = symbol.start;
  values.end = symbol.end;
  values.magnitude = symbol.magnitude;
  values.colour = symbol.colour;
  values.plotKind = symbol.plotKind;
  values.unrated = symbol.unrated;
  draw(screen, values, settings);
}

void SymbolPainter::Paint(const PlotValues& values) {
  if (!m_ring) {
    if (m_pool == nullptr || m_onCaller > 0) {
      if (m_onCaller > 0) --m_onCaller;
      m_draw(m_screen, values, m_settings);
      return;
    }
    try {
      // Left as the system gives it: a short run touches only the first pages of the ring.
      m_ring = std::make_unique_for_overwrite<Symbol[]>(kChunks * kChunk);
      m_counts = std::make_unique_for_overwrite<std::uint32_t[]>(kChunks);
    } catch (const std::bad_alloc&) {
      // No room for the ring: every symbol is painted at once.
      m_ring.reset();
      m_pool = nullptr;
      m_draw(m_screen, values, m_settings);
      return;
    }
  }
  const std::size_t at = (m_handed % kChunks) * kChunk + m_filling;
  // The painting read this part of the ring last: the places a few lines on are asked for now,
  // so that they have come by the time they are written.
  platform::PrefetchToWrite(&m_ring[(at + kPrefetchAhead) % (kChunks * kChunk)]);
  m_ring[at] = Symbol{values.start, values.end, values.magnitude, values.colour, values.plotKind, values.unrated};
  if (++m_filling == kChunk) {
    Hand(kChunk);
    // A failure of the painting is thrown here as soon as it is seen, so that the plotting
    // ends near where it would have ended with the symbols painted at once.
    ThrowAnyFailure();
  }
}

void SymbolPainter::ThrowAnyFailure() const {
  if (m_failed.load(std::memory_order_acquire)) std::rethrow_exception(m_failure);
}

void SymbolPainter::Hand(std::uint32_t count) {
  m_counts[m_handed % kChunks] = count;
  m_given.store(++m_handed, std::memory_order_release);
  m_filling = 0;
  Activate();
  // The next chunk is filled where the one kChunks before it was: it must have been painted.
  // If it has not, the caller waits for the painting to catch up (or does it, if the pool has
  // not taken it up yet).
  if (!Reached(m_painted.load(std::memory_order_acquire), m_handed - kChunks + 1)) m_pool->Finish(m_job);
}

void SymbolPainter::Activate() {
  // The painting job that runs goes on to what is handed over now; one that has ended is
  // taken back and handed over again.
  if (m_active.exchange(true, std::memory_order_seq_cst)) return;
  m_pool->Finish(m_job);
  if (!m_lent) {
    m_screen.Lend(this);
    m_lent = true;
  }
  // Before the pieces of reports waiting: the caller needs the room in the ring first.
  m_pool->Submit(m_job, true);
}

void SymbolPainter::PaintAll() {
  Activate();
  m_pool->Finish(m_job);
  assert(m_painted.load(std::memory_order_relaxed) == m_handed);
  m_screen.Return();
  m_lent = false;
}

void SymbolPainter::Finish() {
  if (!m_ring) return;
  if (m_filling > 0) Hand(static_cast<std::uint32_t>(m_filling));
  PaintAll();
  ThrowAnyFailure();
}

void SymbolPainter::PaintJob::Run(int) { painter->PaintHanded(); }

void SymbolPainter::PaintHanded() {
  const platform::Screen::Borrowing borrowing(this);
  std::uint32_t done = m_painted.load(std::memory_order_relaxed);
  while (true) {
    const std::uint32_t given = m_given.load(std::memory_order_acquire);
    for (; done != given; ++done) {
      if (!m_failed.load(std::memory_order_relaxed)) {
        try {
          const Symbol* chunk = m_ring.get() + (done % kChunks) * kChunk;
          const std::uint32_t count = m_counts[done % kChunks];
          for (std::uint32_t i = 0; i < count; ++i) {
            // The caller wrote these on its core: those a few lines on are asked for now.
            if (i + kPrefetchAhead < count) platform::PrefetchToRead(&chunk[i + kPrefetchAhead]);
            Draw(m_draw, m_screen, chunk[i], m_settings);
          }
        } catch (...) {
          m_failure = std::current_exception();
          m_failed.store(true, std::memory_order_release);
        }
      }
      m_painted.store(done + 1, std::memory_order_release);
    }
    // Caught up: the job ends, unless a chunk came meanwhile and the caller has not yet seen
    // the job as ended (then it would hand the job over again itself).
    m_active.store(false, std::memory_order_seq_cst);
    if (m_given.load(std::memory_order_seq_cst) == done) return;
    if (m_active.exchange(true, std::memory_order_seq_cst)) return;
  }
}

}  // namespace sm::reports
