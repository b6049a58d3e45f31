// SPDX-License-Identifier: MIT
// Key scripts and key texts.
#include "platform/keyboard.hpp"

#include <array>
#include <utility>

namespace sm::platform {

// Scans the script once from left to right into a list of key texts, dropping the whole list at
// the first error; ScriptKeys deals such a list out by a cursor that only moves forward.
std::optional<std::vector<std::string>> ParseKeyScript(std::string_view script, std::string& error) {
  static const std::array<std::pair<std::string_view, const std::string*>, 8> kNamed = {{
      {"F1", &kKeyF1}, {"F2", &kKeyF2}, {"F3", &kKeyF3}, {"F4", &kKeyF4},
      {"UP", &kKeyUp}, {"DOWN", &kKeyDown}, {"ESC", &kKeyEsc}, {"ENTER", &kKeyEnter},
  }};
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      // A '}' with no '{' before it also lands here and counts as a plain key.
      keys.emplace_back(1, script[i]);
      continue;
    }
    const std::size_t close = script.find('}', i);
    if (close == std::string_view::npos) {
      error = "unclosed '{' in key script at character " + std::to_string(i + 1);
      return std::nullopt;
    }
    // The name excludes both braces, so "{}" gives an empty name, which matches nothing and is
    // refused below.
    std::string name(script.substr(i + 1, close - i - 1));
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const std::string* key = nullptr;
    for (const auto& [keyName, text] : kNamed) {
      if (keyName == name) key = text;
    }
    if (key == nullptr) {
      error = "unknown key {" + name + "} in key script (known: {F1}-{F4}, {UP}, {DOWN}, {ESC}, {ENTER})";
      return std::nullopt;
    }
    keys.push_back(*key);
    // Leaves i on the '}' for the loop's ++i to step past: in "a{F1}b" i goes from 1 to 4, then 5,
    // the 'b'.
    i = close;
  }
  return keys;
}

// m_next stops at the list's size, so UsedUp turns true as the last scripted key is returned,
// before the first filler Esc.
std::string ScriptKeys::ReadKey() {
  if (m_next < m_keys.size()) return m_keys[m_next++];
  return kKeyEsc;
}

}  // namespace sm::platform
