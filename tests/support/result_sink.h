// Test support: run settings whose result stream is a string and whose navigation-tree script lies in a
// temporary folder, for writers that add anchors and tree entries to the result page.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "settings/settings.h"
#include "support/temp_folder.h"

namespace kavr_test {

struct ResultSink {
    TempFolder folder;
    settings run_settings;
    std::ostringstream out;

    ResultSink()
    {
        run_settings.ResultStream = &out;
        std::snprintf(run_settings.TreeScriptFileName, sizeof run_settings.TreeScriptFileName, "%s",
                      folder.at("tree.js").c_str());
    }
    std::string text() const { return out.str(); }
    std::string tree() const { return TempFolder::read(folder.at("tree.js")); }
};

}  // namespace kavr_test
