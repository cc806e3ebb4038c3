// Test support for the block readers of the project file: CRLF copies of
// block texts, what a reader left in its stream, a named haplotype
// definition, a distance matrix's labels and rows as text, and the transcript of a table of cases (each case's log under
// its name) that the tests compare with a golden text.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <istream>
#include <sstream>
#include <string>

#include "project/dist_mat.h"
#include "project/haplo_def.h"
#include "support/log_capture.h"

namespace kavr_test {

inline std::string with_crlf(const std::string& lf)
{
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline std::string rest_of(std::istream& in)
{
    in.clear();
    std::ostringstream rest;
    rest << in.rdbuf();
    return rest.str();
}

inline HaploDef* named(const char* id, const char* data = "")
{
    auto* def = new HaploDef;
    def->id = id;
    def->data = data;
    return def;
}

// "label,label,|" then the rows, "r0;r1 r1;..." with the stored values.
inline std::string matrix_contents(const DistMat& m)
{
    std::ostringstream out;
    for (int i = 0; i < m.label_count && m.labels; ++i) out << m.labels[i] << ",";
    out << "|";
    for (int i = 0; i < m.dim; ++i) {
        for (int j = 0; j <= i; ++j) out << (j ? " " : "") << m(i, j);
        out << ";";
    }
    return out.str();
}

// Runs check on every case (a struct with a `name`) while the log is caught.
template <class Case, std::size_t N, class Check>
std::string case_transcript(const Case (&cases)[N], Check check)
{
    std::string transcript;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        check(c);
        transcript += std::string("== ") + c.name + "\n" + log.renumbered();
    }
    return transcript;
}

}  // namespace kavr_test
