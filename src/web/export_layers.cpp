// SPDX-License-Identifier: MIT
// A run's export files as one answer: GeoJSON layers gathered, or every file zipped (libzip).
#include "web/export_layers.hpp"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

namespace sm::web {

namespace fs = std::filesystem;

namespace {

// The reads of a layer file.
constexpr std::size_t kCopyPiece = 1u << 16;

std::string NameOf(const fs::path& file) { return file.filename().string(); }

// The layer a file of a GeoJSON export holds: its name after stem and "_", "reports" for the
// export file itself.
std::string LayerOf(const fs::path& file, std::string_view stem) {
  const std::string name = file.stem().string();
  if (name.size() > stem.size() + 1) return name.substr(stem.size() + 1);
  return "reports";
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::string ZipError(const char* what, zip_error_t* error) {
  std::string text = std::string(what) + ": " + zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

// Removes the member name (quoted) of the top-level object in text, and its comma, if the object
// has it among the members before its features; false when its value does not end there.
bool DropMember(std::string& text, std::string_view name) {
  // The member stands before the features (whose properties might hold the same name).
  const std::size_t features = text.find("\"features\"");
  const std::size_t at = text.find(name);
  if (at == std::string::npos || at > features) return true;
  std::size_t i = text.find('{', at + name.size());
  if (i == std::string::npos) return false;
  int depth = 0;
  bool inString = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      break;
    }
  }
  if (i >= text.size()) return false;
  std::size_t end = text.find_first_not_of(" \t\r\n", i + 1);
  if (end != std::string::npos && text[end] == ',') ++end;
  text.erase(at, end - at);
  return true;
}

}  // namespace

std::vector<fs::path> ExportFiles(const fs::path& directory, std::string_view stem) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = NameOf(entry.path());
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
    const char after = name[stem.size()];
    if (after == '.' || after == '_') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool WriteGeoJsonLayers(const std::vector<fs::path>& files, std::string_view stem, std::ostream& out, std::string& error) {
  out << '{';
  bool first = true;
  for (const fs::path& file : files) {
    if (file.extension() != ".geojson" || file.stem().string() == stem) continue;
    std::ifstream in(file, std::ios::binary);
    // The members before the features, where the program's member stands, are read whole;
    // the features are copied on as they are.
    std::string head;
    std::size_t features = std::string::npos;
    char piece[kCopyPiece];
    while (features == std::string::npos && in.read(piece, sizeof piece).gcount() > 0) {
      head.append(piece, static_cast<std::size_t>(in.gcount()));
      features = head.find("\"features\"");
    }
    if (in.bad()) {
      error = NameOf(file) + " cannot be read";
      return false;
    }
    const std::size_t open = head.find_first_not_of(" \t\r\n");
    if (open == std::string::npos || head[open] != '{' || features == std::string::npos || !DropMember(head, "\"stormap\"")) {
      error = NameOf(file) + " is not GeoJSON";
      return false;
    }
    if (!first) out << ',';
    first = false;
    out << nlohmann::json(LayerOf(file, stem)).dump() << ':' << head;
    if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
    if (in.bad() || !out) {
      error = NameOf(file) + " cannot be copied";
      return false;
    }
  }
  out << '}';
  return static_cast<bool>(out);
}

bool ZipArchive(const std::vector<fs::path>& files, std::string_view stem, std::string_view saveStem, const fs::path& path,
                std::string& error) {
  int zipError = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError));
  if (!archive) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, zipError);
    error = ZipError("no archive", &reason);
    return false;
  }
  for (const fs::path& file : files) {
    const std::string name = std::string(saveStem) + NameOf(file).substr(stem.size());
    zip_source_t* source = zip_source_file(archive.get(), file.c_str(), 0, -1);
    if (source == nullptr || zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      if (source != nullptr) zip_source_free(source);
      error = NameOf(file) + " cannot be added to the archive: " + zip_strerror(archive.get());
      return false;
    }
  }
  if (zip_close(archive.get()) < 0) {
    error = std::string("the archive cannot be written: ") + zip_strerror(archive.get());
    return false;
  }
  (void)archive.release();  // closed
  return true;
}

}  // namespace sm::web
