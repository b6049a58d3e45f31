// SPDX-License-Identifier: MIT
// The desktop window (SDL2): shows the screen scaled by a whole factor and reads its keys.
// Built as a library of its own, loaded only when a run opens a window.
#include "platform/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/keyboard.hpp"
#include "platform/screen.hpp"

namespace sm::platform {

namespace {

// Drawing calls Present after every primitive; the window is refreshed at most this often
// so that drawing stays fast (about 30 frames a second).
constexpr std::uint64_t kFrameIntervalMs = 33;
// Reading the clock costs about as much as drawing a short line, so a draw call looks at it
// only this often.
constexpr int kCallsPerClockRead = 8;

// Scan codes of the extended keys as the keyboard service reports them after a character 0.
struct ExtendedKey {
  SDL_Keycode key;
  int scanCode;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_F1, 59},     {SDLK_F2, 60},       {SDLK_F3, 61},     {SDLK_F4, 62},     {SDLK_F5, 63},
    {SDLK_F6, 64},     {SDLK_F7, 65},       {SDLK_F8, 66},     {SDLK_F9, 67},     {SDLK_F10, 68},
    {SDLK_HOME, 71},   {SDLK_UP, 72},       {SDLK_PAGEUP, 73}, {SDLK_LEFT, 75},   {SDLK_RIGHT, 77},
    {SDLK_END, 79},    {SDLK_DOWN, 80},     {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
    {SDLK_F11, 133},   {SDLK_F12, 134},
};

constexpr ExtendedKey kKeypadCursorKeys[] = {
    {SDLK_KP_7, 71}, {SDLK_KP_8, 72}, {SDLK_KP_9, 73}, {SDLK_KP_4, 75},      {SDLK_KP_6, 77},
    {SDLK_KP_1, 79}, {SDLK_KP_2, 80}, {SDLK_KP_3, 81}, {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83},
};

std::string ExtendedKeyText(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// The key text of a key press that gives no text input event (printable characters come
// from the text input events, so that letter case and shifted symbols are right).
std::string KeyDownText(const SDL_Keysym& keysym) {
  switch (keysym.sym) {
    case SDLK_ESCAPE:
      return kKeyEsc;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kKeyEnter;
    case SDLK_BACKSPACE:
      return "\b";
    case SDLK_TAB:
      return "\t";
    default:
      break;
  }
  for (const ExtendedKey& extended : kExtendedKeys) {
    if (extended.key == keysym.sym) return ExtendedKeyText(extended.scanCode);
  }
  // Without Num Lock the keypad is the cursor block, as on the old keyboard (with it, the
  // digits come as text input).
  if ((keysym.mod & KMOD_NUM) == 0) {
    for (const ExtendedKey& extended : kKeypadCursorKeys) {
      if (extended.key == keysym.sym) return ExtendedKeyText(extended.scanCode);
    }
  }
  // Ctrl with a letter gives its control character, as the old keyboard did.
  const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
  const bool alt = (keysym.mod & KMOD_ALT) != 0;
  if (ctrl && !alt && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    return std::string(1, static_cast<char>(keysym.sym - SDLK_a + 1));
  }
  return {};
}

// Splits UTF-8 text input into key texts of one character each. Characters of the Latin-1
// range become that byte; others have no key text and are dropped.
void AppendTextKeys(std::string_view text, std::deque<std::string>& keys) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t code = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1Fu;
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0Fu;
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07u;
      length = 4;
    } else {
      ++i;  // a stray continuation byte
      continue;
    }
    if (i + length > text.size()) break;
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += length;
    if (code >= 0x20 && code != 0x7F && code < 0x100) keys.emplace_back(1, static_cast<char>(code));
  }
}

class SdlWindow final : public Window {
 public:
  SdlWindow() = default;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  ~SdlWindow() override {
    Destroy();
    if (m_videoStarted) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      // The last user of the library lets it go completely (its D-Bus connection included).
      if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
  }

  bool Open(const std::string& title, std::string& error) {
    // Ctrl+C in the terminal keeps ending the program at once, window or not.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Whole-factor scaling with sharp pixels.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot start the display: ") + SDL_GetError();
      return false;
    }
    m_videoStarted = true;
    if (!OnAWindowSystem()) {
      error = "cannot start the display: no window system answered";
      return false;
    }
    const int factor = ScaleFactor();
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Screen::kWidth * factor,
                                Screen::kHeight * factor, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (m_window == nullptr) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    SDL_SetWindowMinimumSize(m_window, Screen::kWidth, Screen::kHeight);
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (m_renderer == nullptr) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (m_renderer == nullptr) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
    // The screen keeps its 640 x 480 pixels; a resized window shows it at the largest whole
    // factor that fits, the rest black.
    SDL_RenderSetLogicalSize(m_renderer, Screen::kWidth, Screen::kHeight);
    SDL_RenderSetIntegerScale(m_renderer, SDL_TRUE);
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, Screen::kWidth,
                                  Screen::kHeight);
    if (m_texture == nullptr) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
    m_rgb.assign(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight * 3, 0);
    // Shown only now: making the renderer may have replaced the window underneath.
    SDL_ShowWindow(m_window);
    SDL_StartTextInput();
    SDL_RaiseWindow(m_window);
    return true;
  }

  void Present(const Screen& screen, bool force) override {
    m_screen = &screen;
    if (m_closed) return;
    if (!force) {
      // Most calls come from drawing, one per primitive: the clock is read only every few.
      m_dirty = true;
      if (++m_callsSinceClock < kCallsPerClockRead) return;
      m_callsSinceClock = 0;
      if (SDL_GetTicks64() - m_lastFrame < kFrameIntervalMs) return;
    }
    Draw(force);
    // Keeps the window responsive (and notices a close) while a long drawing runs.
    HandlePendingEvents();
  }

  std::string PollKey() override {
    if (m_closed) return kKeyEsc;
    // Fetching the window system's events costs microseconds, and a drawing loop that polls
    // for Q before every record of a file polls far more often than keys can arrive: the
    // events are fetched at most once a millisecond while no key is waiting.
    const std::uint64_t now = SDL_GetTicks64();
    if (m_keys.empty() && now != m_lastEventPump) {
      m_lastEventPump = now;
      HandlePendingEvents();
    }
    if (m_closed) return kKeyEsc;
    if (m_redrawNeeded || (m_dirty && now - m_lastFrame >= kFrameIntervalMs)) Draw();
    if (m_keys.empty()) return {};
    std::string key = std::move(m_keys.front());
    m_keys.pop_front();
    return key;
  }

  void WaitForEvent(double seconds) override {
    if (m_closed) return;
    HandlePendingEvents();
    // About to idle: whatever was drawn since the last frame is shown now.
    if (m_redrawNeeded || m_dirty) Draw();
    if (m_closed || !m_keys.empty() || !(seconds > 0)) return;
    const double milliseconds = std::min(seconds * 1000.0, 3600.0 * 1000.0);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds)) != 0) Handle(event);
    HandlePendingEvents();
    if (m_redrawNeeded) Draw();
  }

  [[nodiscard]] bool Closed() const override { return m_closed; }

 private:
  // Whether the video driver SDL chose shows windows on a screen. Where no window system
  // answers, SDL falls back to drawing into memory: a window there is one nobody sees, and a
  // program in it would wait for keys that never come. Such a driver counts only when
  // SDL_VIDEODRIVER names it.
  static bool OnAWindowSystem() {
    const char* chosen = SDL_GetCurrentVideoDriver();
    if (chosen == nullptr) return false;
    const std::string_view driver = chosen;
    if (driver != "offscreen" && driver != "dummy" && driver != "evdev") return true;
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return requested != nullptr && std::string_view(requested).find(driver) != std::string_view::npos;
  }

  // The largest whole factor by which the screen fits the usable area of the desktop.
  static int ScaleFactor() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / Screen::kWidth, usable.h / Screen::kHeight));
  }

  // Shows the screen. A frame whose colour numbers and palette are those of the last one
  // is skipped unless forced or the window needs repainting, so idle polls cost no frames.
  void Draw(bool force = false) {
    m_lastFrame = SDL_GetTicks64();
    m_dirty = false;
    const bool repaint = force || m_redrawNeeded;
    m_redrawNeeded = false;
    if (m_closed || m_renderer == nullptr) return;
    if (m_screen != nullptr) {
      const bool changed = !m_shownValid || m_screen->GetPalette() != m_shownPalette || m_screen->Pixels() != m_shown;
      if (!changed && !repaint) return;
      if (changed) {
        m_shown = m_screen->Pixels();
        m_shownPalette = m_screen->GetPalette();
        m_shownValid = true;
        m_screen->DisplayedRgb(m_rgb.data());
        SDL_UpdateTexture(m_texture, nullptr, m_rgb.data(), Screen::kWidth * 3);
      }
    }
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
  }

  void HandlePendingEvents() {
    SDL_Event event;
    while (!m_closed && SDL_PollEvent(&event) != 0) Handle(event);
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        Close();
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            Close();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            m_redrawNeeded = true;
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        if (std::string key = KeyDownText(event.key.keysym); !key.empty()) m_keys.push_back(std::move(key));
        break;
      case SDL_TEXTINPUT:
        AppendTextKeys(event.text.text, m_keys);
        break;
      default:
        break;
    }
  }

  // Closing the window ends the program as Esc does: no key before it counts any more.
  void Close() {
    m_closed = true;
    m_keys.clear();
    Destroy();
  }

  void Destroy() {
    if (m_texture != nullptr) SDL_DestroyTexture(m_texture);
    if (m_renderer != nullptr) SDL_DestroyRenderer(m_renderer);
    if (m_window != nullptr) SDL_DestroyWindow(m_window);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
  }

  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  SDL_Texture* m_texture = nullptr;
  bool m_videoStarted = false;
  bool m_closed = false;
  bool m_dirty = false;
  bool m_redrawNeeded = false;
  std::uint64_t m_lastFrame = 0;
  std::uint64_t m_lastEventPump = 0;
  int m_callsSinceClock = 0;
  const Screen* m_screen = nullptr;
  std::vector<std::uint8_t> m_rgb;
  // What the window shows now, to tell whether a frame would change anything.
  std::array<std::uint8_t, Screen::kWidth * Screen::kHeight> m_shown{};
  Palette m_shownPalette{};
  bool m_shownValid = false;
  std::deque<std::string> m_keys;
};

}  // namespace

}  // namespace sm::platform

/// The library's one entry: opens a window titled title; null with *error set when none can
/// be opened.
extern "C" [[gnu::visibility("default")]] sm::platform::Window* sm_platform_open_window(const char* title,
                                                                                      std::string* error) {
  auto window = std::make_unique<sm::platform::SdlWindow>();
  if (!window->Open(title, *error)) return nullptr;
  return window.release();
}
