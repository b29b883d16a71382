#pragma once

#include <optional>
#include <string>

namespace wb {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> read_text_file(const std::string& path);

}  // namespace wb
