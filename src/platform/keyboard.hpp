// SPDX-License-Identifier: MIT
// Keys as key texts: empty, one character, or character 0 followed by a scan code.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sm::platform {

/// Key texts of the extended keys and of the keys the programs test for.
inline const std::string kKeyF1{'\0', static_cast<char>(59)};
inline const std::string kKeyF2{'\0', static_cast<char>(60)};
inline const std::string kKeyF3{'\0', static_cast<char>(61)};
inline const std::string kKeyF4{'\0', static_cast<char>(62)};
inline const std::string kKeyUp{'\0', static_cast<char>(72)};
inline const std::string kKeyDown{'\0', static_cast<char>(80)};
inline const std::string kKeyEsc{'\x1b'};
inline const std::string kKeyEnter{'\r'};

/// Where key presses come from. ReadKey never waits.
class KeySource {
 public:
  virtual ~KeySource() = default;
  /// The next key text, or an empty text when no key is waiting.
  virtual std::string ReadKey() = 0;
  /// Waits up to the given number of seconds for a key to be available (no busy loop);
  /// returns at once when one is. The key itself is left for ReadKey.
  virtual void WaitForKey(double seconds) = 0;
};

/// Parses a key script: plain characters stand for themselves, {F1}-{F4}, {UP}, {DOWN},
/// {ESC} and {ENTER} (any letter case) for the others. Returns nullopt and an error text
/// for an unknown {NAME} or an unclosed brace.
[[nodiscard]] std::optional<std::vector<std::string>> ParseKeyScript(std::string_view script, std::string& error);

/// Keys from a script, one per poll. Once the script is used up every poll returns Esc,
/// so no run ever waits for a key that cannot come.
class ScriptKeys final : public KeySource {
 public:
  explicit ScriptKeys(std::vector<std::string> keys) : m_keys(std::move(keys)) {}
  std::string ReadKey() override;
  void WaitForKey(double) override {}
  [[nodiscard]] bool UsedUp() const noexcept { return m_next >= m_keys.size(); }

 private:
  std::vector<std::string> m_keys;
  std::size_t m_next = 0;
};

}  // namespace sm::platform
