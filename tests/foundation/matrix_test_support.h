// Shared by the matrix and numerics tests: the log capture and the golden
// texts of tests/data/matrices.
#pragma once

#include <string>

#include "support/log_capture.h"

using kavr_test::LogCapture;

inline std::string read_golden(const std::string& name) {
  return kavr_test::read_whole_file(std::string(KAVR_TEST_DATA) + "/matrices/" + name);
}
