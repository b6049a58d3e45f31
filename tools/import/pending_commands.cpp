// SPDX-License-Identifier: MIT
// Subcommands not yet built.
#include <ostream>

#include "import/commands.hpp"

namespace sm::importer {
int RunDemo(const DemoCommand&, std::ostream&, std::ostream& err) { err << "not yet\n"; return 1; }
}  // namespace sm::importer
