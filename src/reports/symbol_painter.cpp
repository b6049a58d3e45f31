// SPDX-License-Identifier: MIT
// The reports' symbols painted on a thread of their own, in the order the reports are plotted.
#include "reports/symbol_painter.hpp"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "platform/cpu_hints.hpp"
#include "reports/report_plotting.hpp"

namespace sm::reports {

namespace {

// A thread that finds nothing to do looks again for this long before it sleeps: a chunk is
// painted, or filled, in about that time, and a sleeping thread takes longer than that to wake.
constexpr std::chrono::microseconds kLookTime{100};

// A painter asleep with everything painted is woken once this many chunks wait for it (or
// at the end), and a caller asleep for room in the ring once half of it is free: neither is
// woken for every chunk.
constexpr std::uint32_t kWakePainterAt = 4;

// How many symbols ahead of the one written its place in the ring is asked for.
constexpr std::size_t kPrefetchAhead = 16;

/// Whether a count (of chunks, counted on past 2^32 round to 0) has reached target.
[[nodiscard]] bool Reached(std::uint32_t count, std::uint32_t target) noexcept {
  return static_cast<std::int32_t>(count - target) >= 0;
}

// What a thread asleep in WaitUntil waits for: kAsleep and the count that wakes it.
constexpr std::uint64_t kAsleep = std::uint64_t{1} << 32;

/// Returns once value has reached target: first by asking again and again, then asleep, with
/// wakeAt (target or later) left in waiting for the thread that raises value: WakeIf wakes it
/// once value reaches wakeAt, or when told to.
void WaitUntil(const std::atomic<std::uint32_t>& value, std::uint32_t target, std::uint32_t wakeAt,
               std::atomic<std::uint64_t>& waiting) {
  if (platform::LookFor(kLookTime, [&] { return Reached(value.load(std::memory_order_acquire), target); })) return;
  while (true) {
    waiting.store(kAsleep | wakeAt, std::memory_order_seq_cst);
    const std::uint32_t seen = value.load(std::memory_order_seq_cst);
    if (Reached(seen, target)) break;
    value.wait(seen, std::memory_order_seq_cst);
  }
  waiting.store(0, std::memory_order_relaxed);
}

/// Wakes the thread asleep in WaitUntil on value, if there is one and value has reached what
/// it waits for or always is set. Only the waiting thread clears waiting, as it leaves: cleared
/// here, it could be cleared under a thread that has just gone back to sleep.
void WakeIf(std::atomic<std::uint32_t>& value, const std::atomic<std::uint64_t>& waiting, bool always) {
  const std::uint64_t asleep = waiting.load(std::memory_order_seq_cst);
  if ((asleep & kAsleep) != 0 &&
      (always || Reached(value.load(std::memory_order_relaxed), static_cast<std::uint32_t>(asleep)))) {
    value.notify_one();
  }
}

}  // namespace

SymbolPainter::SymbolPainter(platform::Screen& screen, const common::RunSettings& settings, bool onThread,
                             std::size_t onCaller, DrawFunction draw)
    : m_screen(screen),
      m_settings(settings),
      m_onThread(onThread),
      m_onCaller(onCaller),
      m_draw(draw != nullptr ? draw : &DrawReportSymbol) {}

SymbolPainter::~SymbolPainter() {
  if (!m_thread.joinable()) return;
  if (m_filling > 0) Hand(static_cast<std::uint32_t>(m_filling));
  // The slot of the chunk after the last one handed is free (Hand waits for it).
  m_counts[m_handed % kChunks] = kStop;
  m_given.store(++m_handed, std::memory_order_seq_cst);
  WakeIf(m_given, m_painterWaits, true);
  m_thread.join();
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
  if (!m_thread.joinable()) {
    if (!m_onThread || m_onCaller > 0 || !StartThread()) {
      if (m_onCaller > 0) --m_onCaller;
      m_draw(m_screen, values, m_settings);
      return;
    }
  }
  const std::size_t at = (m_handed % kChunks) * kChunk + m_filling;
  // The thread read this part of the ring last: the places a few lines on are asked for now, so
  // that they have come by the time they are written.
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

bool SymbolPainter::StartThread() {
  try {
    m_ring = std::make_unique<Symbol[]>(kChunks * kChunk);
    m_counts = std::make_unique<std::uint32_t[]>(kChunks);
    m_thread = std::thread([this] {
      pthread_setname_np(pthread_self(), "stormap-paint");
      Serve();
    });
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
  // No thread (the machine refused one): every symbol is painted on the caller.
  m_onThread = false;
  m_ring.reset();
  m_counts.reset();
  return false;
}

void SymbolPainter::Hand(std::uint32_t count) {
  m_counts[m_handed % kChunks] = count;
  m_given.store(++m_handed, std::memory_order_seq_cst);
  WakeIf(m_given, m_painterWaits, false);
  m_filling = 0;
  // The next chunk is filled where the one kChunks before it was: it must have been painted.
  // Asleep for it, the caller is woken with half the ring free.
  WaitForPainted(m_handed - kChunks + 1, m_handed - kChunks / 2);
}

void SymbolPainter::WaitForPainted(std::uint32_t chunks, std::uint32_t wakeAt) {
  if (Reached(m_painted.load(std::memory_order_acquire), chunks)) return;
  WaitUntil(m_painted, chunks, wakeAt, m_callerWaits);
}

void SymbolPainter::Finish() {
  if (!m_thread.joinable()) return;
  if (m_filling > 0) Hand(static_cast<std::uint32_t>(m_filling));
  WakeIf(m_given, m_painterWaits, true);
  WaitForPainted(m_handed, m_handed);
  ThrowAnyFailure();
}

void SymbolPainter::Serve() {
  platform::Screen& screen = m_screen;
  const common::RunSettings& settings = m_settings;
  const DrawFunction draw = m_draw;
  const Symbol* const ring = m_ring.get();
  const std::uint32_t* const counts = m_counts.get();
  std::uint32_t done = 0;
  while (true) {
    WaitUntil(m_given, done + 1, done + kWakePainterAt, m_painterWaits);
    const std::uint32_t given = m_given.load(std::memory_order_acquire);
    for (; done != given; ++done) {
      const std::uint32_t count = counts[done % kChunks];
      if (count == kStop) return;
      if (!m_failed.load(std::memory_order_relaxed)) {
        try {
          const Symbol* chunk = ring + (done % kChunks) * kChunk;
          for (std::uint32_t i = 0; i < count; ++i) {
            // The caller wrote these on its core: those a few lines on are asked for now.
            if (i + kPrefetchAhead < count) platform::PrefetchToRead(&chunk[i + kPrefetchAhead]);
            Draw(draw, screen, chunk[i], settings);
          }
        } catch (...) {
          m_failure = std::current_exception();
          m_failed.store(true, std::memory_order_release);
        }
      }
      m_painted.store(done + 1, std::memory_order_seq_cst);
      WakeIf(m_painted, m_callerWaits, false);
    }
  }
}

}  // namespace sm::reports
