// Test support: opens one batch summary slot of the global streams record on a file of a temporary folder while
// a test runs, and gives back what was written to it.
#pragma once

#include <fstream>
#include <string>

#include "output/batch_streams.h"
#include "support/temp_folder.h"

namespace kavr_test {

class BatchRowCapture {
public:
    BatchRowCapture(int GlobalStreams::*flag, std::ofstream* GlobalStreams::*slot)
        : flag_(flag), slot_(slot), stream_(folder_.at("rows.sum"))
    {
        global_streams.*flag_ = 1;
        global_streams.*slot_ = &stream_;
    }
    ~BatchRowCapture()
    {
        global_streams.*flag_ = 0;
        global_streams.*slot_ = nullptr;
    }
    BatchRowCapture(const BatchRowCapture&) = delete;
    BatchRowCapture& operator=(const BatchRowCapture&) = delete;

    // Everything written so far.
    std::string text()
    {
        stream_.flush();
        return TempFolder::read(folder_.at("rows.sum"));
    }

private:
    int GlobalStreams::*flag_;
    std::ofstream* GlobalStreams::*slot_;
    TempFolder folder_;
    std::ofstream stream_;
};

}  // namespace kavr_test
