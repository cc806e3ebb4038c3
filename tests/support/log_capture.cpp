// Test support: the renumbering of a caught log (see log_capture.h).
#include "support/log_capture.h"

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

namespace kavr_test {

std::string LogCapture::renumber(const std::string& log) const
{
    static const std::regex report(R"(^ *(\d+) #\[(WARNING|ERROR|MEMORY|INFO) # (\d+)\] )");
    static const char* const tags[4] = {"WARNING", "ERROR", "MEMORY", "INFO"};
    std::string out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, report)) {
            // The regex admits just the four names in tags, so this search ends; the index found
            // also picks the saved counter, so tags must keep the order of before_.count.
            int severity = 0;
            while (tags[severity] != m[2].str()) ++severity;
            char head[64];
            // The saved counter is taken as the first caught report's number: with before_.running
            // at 8, report 8 becomes 8 - 8 + 1 = 1.
            std::snprintf(head, sizeof head, "%4d #[%s # %d] ", std::stoi(m[1].str()) - before_.running + 1,
                          tags[severity], std::stoi(m[3].str()) - before_.count[severity] + 1);
            line = head + m.suffix().str();
        }
        out += line;
        // A last line without a line end sets eof as it is read, so none is added.
        if (!lines.eof()) out += '\n';
    }
    return out;
}

}  // namespace kavr_test
