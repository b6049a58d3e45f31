// SPDX-License-Identifier: MIT
// PNG files of the displayed screen.
#pragma once

#include <string>
#include <string_view>

#include "platform/places.hpp"

namespace sm::platform {

class Screen;

/// Writes the displayed screen (palette applied) to a PNG file, replacing it only once
/// complete (the name looked up as lookup says): an indexed picture of the screen's colour
/// numbers and its 16 palette entries, which every reader shows as the displayed screen.
/// Returns false and sets error on failure.
bool WriteScreenPng(const Screen& screen, std::string_view name, std::string& error,
                    NameLookup lookup = NameLookup::IgnoreCase);

/// The PNG file of the displayed screen (palette applied) as WriteScreenPng writes it, into
/// bytes, for a file that is put in place with others. Returns false and sets error on failure.
bool EncodeScreenPng(const Screen& screen, std::string& bytes, std::string& error);

/// Writes any 8-bit RGB picture of width x height to a PNG file.
bool WriteRgbPng(const unsigned char* rgb, int width, int height, std::string_view name, std::string& error,
                 NameLookup lookup = NameLookup::IgnoreCase);

}  // namespace sm::platform
