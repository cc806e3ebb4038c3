// Tests of the labelled distance matrix: the reader of its data block (one
// table of small blocks, labels by LINE and by COLUMN, whose whole log is a
// golden text, read again with CRLF line ends), the distances it accepts,
// rows that end early, its copy and reset, and the section-form writer
// (golden texts).
#include "project/dist_mat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "project/block_test_support.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::case_transcript;
using kavr_test::matrix_contents;
using kavr_test::read_whole_file;
using kavr_test::rest_of;
using kavr_test::with_crlf;

namespace {

using namespace std::string_view_literals;

const fs::path data_dir = fs::path(KAVR_TEST_DATA) / "project";
enum { LINE, COLUMN };

struct BlockCase {
    const char* name;
    int position;
    int size;
    int external;
    std::string_view block;  // a NUL byte may stand in it
    int result;
    const char* contents;  // labels and rows afterwards
    int lines;
    const char* rest;
};

const BlockCase block_cases[] = {
    {"labels on a line", LINE, 3, 0, "a b d\n0\n0.5 0\n0.25 1e-1 0\n}\nrest", 1, "a,b,d,|0;0.5 0;0.25 0.1 0;", 5, "rest"},
    {"labels in a column, brace on the last row", COLUMN, 3, 0, "a 0\nb 0.5 0\nd\t0.25  0.1 0 }\nrest", 1,
     "a,b,d,|0;0.5 0;0.25 0.1 0;", 3, "rest"},
    {"diagonal left out", LINE, 3, 0, "a b d\n0 # first row\n0.5\n0.25 0.1\n}\n", 1, "a,b,d,|0;0.5 0;0.25 0.1 0;", 5,
     ""},
    {"diagonal left out, by column", COLUMN, 2, 0, "a\nb 0.5\n}\n", 1, "a,b,|0;0.5 0;", 3, ""},
    {"row ends before the diagonal", LINE, 3, 0, "a b d\n0\n0.5 0\n0.25\n}\n", 0, "a,b,d,|0;0.5 0;0.25 0 0;", 4,
     "}\n"},
    {"row ends early, by column", COLUMN, 3, 0, "a 0\nb 0.5 0\nd\n}\n", 0, "a,b,d,|0;0.5 0;0 0 0;", 3, "}\n"},
    {"blank after the last distance of a short row", LINE, 2, 0, "a b\n0\n0.5 \n}\n", 0, "a,b,|0;0.5 0;", 3,
     "}\n"},
    {"negative and bare-point distances", LINE, 3, 0, "a b d\n0\n-0.5 0\n.5 2. 0\n}\n", 1, "a,b,d,|0;-0.5 0;0.5 2 0;",
     5, ""},
    {"comma in a distance", LINE, 2, 0, "a b\n0\n0,5 0\n}\n", 0, "a,b,|0;0 0;", 3, "}\n"},
    {"letter after a distance", LINE, 2, 0, "a b\n0\n5x 0\n}\n", 0, "a,b,|0;0 0;", 3, "}\n"},
    {"distance beyond a double", LINE, 2, 0, "a b\n0\n1e999 0\n}\n", 0, "a,b,|0;0 0;", 3, "}\n"},
    {"negative distance beyond a double", LINE, 2, 0, "a b\n0\n-1e999 0\n}\n", 0, "a,b,|0;0 0;", 3, "}\n"},
    {"exponent without digits", LINE, 2, 0, "a b\n0\n1e 0\n}\n", 0, "a,b,|0;0 0;", 3, "}\n"},
    {"blank line before the labels", LINE, 2, 0, "\na b\n0\n1 0\n}\n", 0, ",,|0;0 0;", 1, "a b\n0\n1 0\n}\n"},
    {"brace on the label line", LINE, 2, 0, "a b }\n", 0, ",,|0;0 0;", 1, ""},
    {"too few labels", LINE, 3, 0, "a b\n0\n", 0, "a,b,,|0;0 0;0 0 0;", 1, "0\n"},
    {"more labels than the size", LINE, 2, 0, "a b c\n0\n1 0\n}\n", 1, "a,b,|0;1 0;", 4, ""},
    {"labels in quotation marks", LINE, 2, 0, "\"a\" \"b\"\n0\n1 0\n}\n", 1, "\"a\",\"b\",|0;1 0;", 4, ""},
    {"more distances than the row holds", LINE, 2, 0, "a b\n0 7 8\n1 0\n}\n", 1, "a,b,|0;1 0;", 4, ""},
    {"row without its label", COLUMN, 2, 0, "a 0\n\n}\n", 0, "a,,|0;0 0;", 2, "}\n"},
    {"input ends before the last row", LINE, 3, 1, "a b d\n0\n0.5 0\n", 0, "a,b,d,|0;0.5 0;0 0 0;", 3, ""},
    {"lines between the rows and the brace", LINE, 2, 0, "a b\n0\n1 0\nanything 12\n\n}\nrest", 1, "a,b,|0;1 0;", 6,
     "rest"},
    {"distances before the brace after the last row", LINE, 2, 0, "a b\n0\n1 0\n2 2 0 }\nrest", 0, "a,b,|0;1 0;", 4,
     "rest"},
    // Where each row begins with its label, a label and distances after the last row are a row too.
    {"a row after the last, by column", COLUMN, 2, 0, "a 0\nb 1 0\nd 2 2 0\nend\n}\nrest", 0, "a,b,|0;1 0;", 3,
     "end\n}\nrest"},
    {"a row after the last, by column, external", COLUMN, 2, 1, "a 0\nb 1 0\nend\nd 2 2 0\n", 0, "a,b,|0;1 0;", 4,
     ""},
    {"too many distances in a row without its diagonal", LINE, 3, 0, "a b d\n\n1\n2 3 4 5\n}\n", 1,
     "a,b,d,|0;1 0;2 3 0;", 5, ""},
    {"samples header before the brace", LINE, 2, 0, "a b\n0\n1 0\nx\n[[Samples]]\nSampleName\n", 0, "a,b,|0;1 0;",
     5, "SampleName\n"},
    {"input ends before the brace", LINE, 2, 0, "a b\n0\n1 0\n", 0, "a,b,|0;1 0;", 3, ""},
    {"external file", LINE, 2, 1, "a b\n0\n1 0", 1, "a,b,|0;1 0;", 3, ""},
    // An empty first row and rows that all end in 0: rows with their diagonal shifted by a blank line, the last
    // one lost, or a matrix without its diagonals that reads the same.
    {"blank first row, the last row lost", LINE, 4, 0, "a b d e\n\n0\n2 0\n1 1 0\n}\n", 0,
     "a,b,d,e,|0;0 0;2 0 0;1 1 0 0;", 6, ""},
    {"blank first row, the last row lost, external", LINE, 4, 1, "a b d e\n\n0\n2 0\n1 1 0\n", 0,
     "a,b,d,e,|0;0 0;2 0 0;1 1 0 0;", 5, ""},
    {"blank first row, more labels than the size", LINE, 2, 0, "a b c\n\n0\n1 0\n}\n", 0, "a,b,|0;0 0;", 5, ""},
    {"blank first row, brace on the last row", LINE, 2, 0, "a b\n\n0 }\nrest", 0, "a,b,|0;0 0;", 3, "rest"},
    {"brace after a blank on a row without its diagonal", LINE, 3, 0, "a b d\n\n0.5\n0.25 0.1 \t}\nrest", 1,
     "a,b,d,|0;0.5 0;0.25 0.1 0;", 4, "rest"},
    {"comment line first", LINE, 2, 0, "a b\n# rows\n0\n}\n", 0, "a,b,|0;0 0;", 4, ""},
    {"blank first row, not every row ending in 0", LINE, 3, 0, "a b d\n\n1\n2 0\n}\n", 1, "a,b,d,|0;1 0;2 0 0;", 5,
     ""},
    {"blank first row of one row", LINE, 1, 1, "a\n\n", 1, "a,|0;", 2, ""},
    {"lone 0 first, rows ending in 0", LINE, 3, 0, "a b d\n0\n0\n2 0\n}\n", 1, "a,b,d,|0;0 0;2 0 0;", 5, ""},
    {"rows ending in 0 by column", COLUMN, 2, 0, "a\nb 0\n}\n", 1, "a,b,|0;0 0;", 3, ""},
    // A blank or comment line among the rows is a row.
    {"double-spaced rows", LINE, 3, 0, "a b d\n0\n\n0.5 0\n", 0, "a,b,d,|0;0 0;0 0 0;", 3, "0.5 0\n"},
    {"comment line among the rows", LINE, 3, 0, "a b d\n0\n  # next\n0.5 0\n", 0, "a,b,d,|0;0 0;0 0 0;", 3,
     "0.5 0\n"},
    {"negative distances and a signed zero", LINE, 3, 0, "a b d\n0\n-0.5 0\n-1 -0.25 -0\n}\n", 1,
     "a,b,d,|0;-0.5 0;-1 -0.25 0;", 5, ""},
    // A distance to itself is 0 as read; any other diagonal is refused at its row, most likely a label read as a
    // distance: R's row names, with or without the diagonal, or a line of labels above rows that begin with theirs.
    {"diagonals written -0, 0.00000 and 0e5", LINE, 3, 0, "a b d\n-0\n1 0.00000\n2 3 0e5\n}\n", 1,
     "a,b,d,|0;1 0;2 3 0;", 5, ""},
    {"R's row names with the diagonal", LINE, 3, 0, "1 2 3\n1 0  \n2 2 0 \n3 1 1 0\n}\n", 0, "1,2,3,|1;0 0;0 0 0;", 2,
     "2 2 0 \n3 1 1 0\n}\n"},
    {"R's row names without the diagonal", LINE, 3, 0, "1 2 3\n1   \n2 2  \n3 1 1 \n}\n", 0, "1,2,3,|1;0 0;0 0 0;", 2,
     "2 2  \n3 1 1 \n}\n"},
    {"R's row names numbered from 0", LINE, 3, 1, "0 1 2\n0 0\n1 2 0\n2 1 1 0\n", 0, "0,1,2,|0;1 2;0 0 0;", 3,
     "2 1 1 0\n"},
    {"a line of labels above rows by column", COLUMN, 3, 0, "1 2 3\n1 0\n2 2 0\n3 1 1 0\n}\n", 0,
     "1,,,|2;0 0;0 0 0;", 1, "1 0\n2 2 0\n3 1 1 0\n}\n"},
    {"a diagonal of 1 by column", COLUMN, 2, 0, "a 0\nb 0.5 1\n}\n", 0, "a,b,|0;0.5 1;", 2, "}\n"},
    // Labels that are words would have been refused as bad values had R written them: no row names are blamed.
    {"a diagonal of 1 below a line of words", LINE, 3, 0, "a b c\n0\n0.5 1\n0.2 0.4 1\n}\n", 0,
     "a,b,c,|0;0.5 1;0 0 0;", 3, "0.2 0.4 1\n}\n"},
    // Unless each row begins with its own number, as R numbers the rows of a matrix without names.
    {"R's row numbers below a line of words", LINE, 3, 0, "h1 h2 h3\n1 0 1 2\n2 1 0 1\n3 2 1 0\n}\n", 0,
     "h1,h2,h3,|1;0 0;0 0 0;", 2, "2 1 0 1\n3 2 1 0\n}\n"},
    // A NUL byte would end the line's text, the words after it lost: refused at its line, unless in a comment.
    {"NUL byte in a row", LINE, 3, 0, "a b d\n0\n2\0 0\n1 1 0\n}\n"sv, 0, "a,b,d,|0;0 0;0 0 0;", 3, "1 1 0\n}\n"},
    {"NUL byte before any word of a row, external", LINE, 2, 1, "a b\n0\n\0 1 0\n"sv, 0, "a,b,|0;0 0;", 3, ""},
    {"NUL byte on the label line", LINE, 2, 0, "a\0 b\n0\n1 0\n}\n"sv, 0, ",,|0;0 0;", 1, "0\n1 0\n}\n"},
    {"NUL byte after the last row", LINE, 2, 0, "a b\n0\n1 0\n2\0 2 0\n}\n"sv, 0, "a,b,|0;1 0;", 4, "}\n"},
    {"NUL byte in a comment", LINE, 2, 0, "a b\n0 # n\0te\n1 0\n}\n"sv, 1, "a,b,|0;1 0;", 4, ""},
};

std::string read_blocks(bool crlf)
{
    return case_transcript(block_cases, [crlf](const BlockCase& c) {
        DistMat m;
        m.matrix_name = "dm";
        m.label_position = c.position;
        m.set_label_count(c.size);
        const std::string block(c.block);
        std::istringstream in(crlf ? with_crlf(block) : block);
        int line = 0;
        EXPECT_EQ(m.ReadDistanceMatrix(in, c.external, line), c.result);
        EXPECT_EQ(matrix_contents(m), c.contents);
        EXPECT_EQ(line, c.lines);
        EXPECT_EQ(rest_of(in), crlf ? with_crlf(c.rest) : c.rest);
    });
}

TEST(DistMat, ReadsMatrixBlocksWithTheirReports)
{
    // KAVR_REGENERATE_GOLDEN rewrites the golden text (read the diff before committing).
    if (std::getenv("KAVR_REGENERATE_GOLDEN"))
        std::ofstream(data_dir / "matrix_blocks.log", std::ios::binary) << read_blocks(false);
    const std::string golden = read_whole_file(data_dir / "matrix_blocks.log");
    EXPECT_EQ(read_blocks(false), golden);
    EXPECT_EQ(read_blocks(true), golden);
}

TEST(DistMat, SizeMakesZeroRowsAndEmptyLabels)
{
    DistMat m;
    EXPECT_EQ(m.dim, 0);
    EXPECT_EQ(m.label_count, 0);
    EXPECT_EQ(m.labels, nullptr);
    EXPECT_EQ(m.label_position, LINE);
    EXPECT_STREQ(m.matrix_name.text, "");
    EXPECT_EQ(m.profile.DataType, 3);

    m.set_label_count(2);
    m(1, 0) = 4;
    m.labels[0] = "x";
    m.set_label_count(3);
    EXPECT_EQ(matrix_contents(m), ",,,|0;0 0;0 0 0;");

    // Without labels there is nothing to read them into.
    LogCapture log;
    DistMat unsized;
    unsized.resize(2);
    std::istringstream in("a b\n0\n1 0\n}\n");
    int line = 0;
    EXPECT_EQ(unsized.ReadDistanceMatrix(in, 0, line), 0);
    EXPECT_EQ(log.renumbered(), "   1 #[ERROR # 1] from function \"DistMat::ReadDistanceMatrix()\" : error while "
                                "reading haplotype labels\n");
}

DistMat& filled(DistMat& m)
{
    m.matrix_name = "three";
    m.label_position = COLUMN;
    m.set_label_count(3);
    const char* names[] = {"h1", "h2", "h3"};
    for (int i = 0; i < 3; ++i) m.labels[i] = names[i];
    m(1, 0) = 0.5;
    m(2, 0) = 1.25;
    m(2, 1) = 123.456789;
    return m;
}

TEST(DistMat, CopyIsDeepAndMakesUnitModeExplicit)
{
    DistMat source;
    filled(source);
    source.profile.DataType = 0;
    DistMat copy;
    copy.set_label_count(5);
    copy = source;
    EXPECT_EQ(matrix_contents(copy), matrix_contents(source));
    EXPECT_STREQ(copy.matrix_name.text, "three");
    EXPECT_EQ(copy.label_position, COLUMN);
    EXPECT_EQ(copy.profile.DataType, 0);
    copy.labels[0] = "changed";
    copy(1, 0) = 9;
    EXPECT_STREQ(source.labels[0].text, "h1");
    EXPECT_EQ(source(1, 0), 0.5);

    source.unit = 1;
    DistMat explicit_copy;
    explicit_copy = source;
    EXPECT_EQ(explicit_copy.unit, 0);
    EXPECT_EQ(matrix_contents(explicit_copy), "h1,h2,h3,|0;1 0;1 1 0;");

    explicit_copy.reset();
    EXPECT_EQ(explicit_copy.label_count, 0);
    EXPECT_EQ(explicit_copy.labels, nullptr);
    EXPECT_STREQ(explicit_copy.matrix_name.text, "");
    EXPECT_EQ(explicit_copy.dim, 3);
    EXPECT_EQ(explicit_copy(2, 1), 0.0);
    EXPECT_EQ(explicit_copy.label_position, COLUMN);
}

TEST(DistMat, WritesTheSectionForm)
{
    LogCapture log;
    DistMat m;
    std::ostringstream empty;
    empty << m;
    EXPECT_EQ(empty.str(), "");

    std::ostringstream out;
    out << filled(m);
    m.unit = 1;
    out << m;
    delete[] m.labels;
    m.labels = nullptr;
    out << m;
    EXPECT_EQ(out.str(), read_whole_file(data_dir / "matrix_print.txt"));
    EXPECT_EQ(log.renumbered(), "   1 #[INFO # 1] from function \"operator <<(ostream& os, DistMat& DM)\" : missing "
                                "haplotype label(s)\n");
}

// A distance is the value strtod gives the whole word, bit for bit: signs, a point without digits on one side,
// exponents, the nearest double of a long or halfway decimal, and a value beyond the range of a double, which
// reads 0 below it and is refused above it; words that are no decimal number are refused.
TEST(DistMat, ParsedDistancesAreWhatStrtodReads)
{
    const char* const read[] = {"0", "-0", "+0.5", ".5", "5.", "-.25", "1.e3", "1E+05", "2.5e-3", "00012.0100",
                                "22.864312", "0.1000000000000000055511151231257827", "9007199254740993",
                                "1.7976931348623157e308", "4.9e-324", "2.4703282292062328e-324",
                                "2.4703282292062327e-324", "1e-400", "-1e-330", "123456789012345678901234567890"};
    for (const char* word : read) {
        double value = 7.0;
        ASSERT_TRUE(parse_distance(word, value)) << word;
        const double expected = std::strtod(word, nullptr);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << word;
    }
    const char* const refused[] = {"", "+", "-", ".", "e3", ".e3", "1e", "1e+", "1.2.3", "0x10", "1,5", "inf",
                                   "nan", "1e309", "-1e400", "1.7976931348623159e308", "5 ", " 5", "5a"};
    for (const char* word : refused) {
        double value = 7.0;
        EXPECT_FALSE(parse_distance(word, value)) << word;
    }
}

}  // namespace
