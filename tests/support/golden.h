// Test support: golden files. Setting KAVR_REGENERATE_GOLDEN in the environment rewrites every golden compared
// from what the code writes now; read the diff before committing it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/log_capture.h"

namespace kavr_test {

// The golden file's text, after writing `actual` into it when regenerating.
inline std::string golden_text(const std::string& path, const std::string& actual)
{
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
    return read_whole_file(path);
}

}  // namespace kavr_test
