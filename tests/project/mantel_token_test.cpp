// Tests of the older keyword reader of the Mantel section: a table of small sections whose whole log is a golden
// text, read again with CRLF line ends, with the record they leave (type, counts, labels, matrices) and what stays
// in the stream. Its matrices are read by the run's reader of the section.
#include "project/mantel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "project/token_test_support.h"
#include "support/log_capture.h"

using kavr_test::case_transcript;
using kavr_test::with_crlf;

namespace {

std::string triangle_of(const TriMat& m)
{
    std::string text;
    for (int i = 0; i < m.dim; ++i) {
        text += "/";
        for (int j = 0; j <= i; ++j) {
            char value[40];
            std::snprintf(value, sizeof value, " %g", m(i, j));
            text += value;
        }
    }
    return text;
}

// "type number read size [labels] [used] Y X1 X2" of the record as read.
std::string mantel_of(const Mantel& m)
{
    std::string text = std::string(m.YMatrixType.text) + " " + std::to_string(m.MatrixNumber) + " " +
                       std::to_string(m.matrices_read) + " " + std::to_string(m.MatrixSize) + " [";
    for (int k = 0; m.YMatrixLabels && k < m.MatrixSize; ++k) text += std::string(" ") + m.YMatrixLabels[k].text;
    text += " ] [";
    for (int k = 0; k < m.UsedLabels.item_count; ++k) text += std::string(" ") + m.UsedLabels[k].text;
    return text + " ] Y" + triangle_of(m.CustomY) + " X1" + triangle_of(m.X1) + " X2" + triangle_of(m.X2);
}

struct MantelCase {
    const char* name;
    const char* section;
    int result;
    const char* mantel;
    const char* rest;
};

const MantelCase mantel_cases[] = {
    {"a custom Y and an external X1",
     "YMatrix = custom\nMatrixSize = 3\nMatrixNumber = 2\nYMatrixLabels = { \"p1\" \"p2\" \"p3\"  # rows\n}\n"
     "DistMatMantel = {\n0\n1 0\n2 3 0\n}\nDistMatMantel = EXTERN \"sec_mantel_x1.txt\"\n"
     "UsedYMatrixLabels = { \"p1\" p3 }\n[[Structure]]\n",
     1, "custom 2 2 3 [ p1 p2 p3 ] [ p1 p3 ] Y/ 0/ 1 0/ 2 3 0 X1/ 0/ 4 0/ 5 6 0 X2", "[[Structure]]\n"},
    {"an FST Y and its matrix", "YMatrix = FST\nMatrixSize = 3\nDistMatMantel = {\n0\n1 0\n2 3 0\n}\n", 1,
     "fst 2 2 3 [ ] [ ] Y X1/ 0/ 1 0/ 2 3 0 X2", ""},
    // The matrices are read by the run's reader of the section, by its rules and in its words.
    {"a matrix in two blocks of columns", "YMatrix = FST\nMatrixSize = 3\nDistMatMantel = {\n0\n1 0\n2 3\n0\n}\n",
     0, "fst 0 2 3 [ ] [ ] Y X1 X2", "0\n}\n"},
    {"a full square", "YMatrix = FST\nMatrixSize = 3\nDistMatMantel = {\n0 1 2\n1 0 3\n2 3 0\n}\n", 1,
     "fst 2 2 3 [ ] [ ] Y X1/ 0/ 1 0/ 2 3 0 X2", ""},
    {"a blank line among the rows", "YMatrix = FST\nMatrixSize = 3\nDistMatMantel = {\n0\n\n1 0\n2 3 0\n}\n", 0,
     "fst 0 2 3 [ ] [ ] Y X1 X2", "1 0\n2 3 0\n}\n"},
    {"a matrix indented with its closing brace",
     "YMatrix = custom\nMatrixSize = 3\nDistMatMantel = {\n  0\n  1 0\n  2 3 0\n  }\n[[Structure]]\n", 1,
     "custom 1 1 3 [ ] [ ] Y/ 0/ 1 0/ 2 3 0 X1 X2", "[[Structure]]\n"},
    {"a number of matrices that does not match",
     "YMatrix = log_fst\nMatrixNumber = 3\nMatrixSize = 3\nDistMatMantel = {\n0\n1 0\n2 3 0\n}\n", 0,
     "log_fst 3 2 3 [ ] [ ] Y X1/ 0/ 1 0/ 2 3 0 X2", ""},
    {"an unknown type of Y", "YMatrix = cheese\n", 0, "fst 0 0 0 [ ] [ ] Y X1 X2", "\n"},
    // As the run quotes a value: between single quotation marks where it holds no double one.
    {"a type between single quotation marks", "YMatrix = 'Log_Fst'  # the log of FST\nMatrixSize = 3\n", 1,
     "log_fst 1 1 3 [ ] [ ] Y X1 X2", ""},
    {"labels between single quotation marks",
     "MatrixSize = 3\nYMatrixLabels = { 'north-x' 'b c' '}' }\nUsedYMatrixLabels = { 'north-x' '}' }\n", 1,
     "fst 0 0 3 [ north-x b c } ] [ north-x } ] Y X1 X2", ""},
    {"notes among the keywords", "[Notes]\nMatrixSize = 3\n  [more notes]\nUsedYMatrixLabels = { a\n[Notes]\n b }\n",
     1, "fst 0 0 3 [ ] [ a b ] Y X1 X2", ""},
    // The numeric keywords are read from their lines by the run's reader of them, in its words.
    {"a size of two", "MatrixSize = 2\n", 0, "fst 0 0 0 [ ] [ ] Y X1 X2", ""},
    {"a size that is no number", "MatrixSize = many\n", 0, "fst 0 0 0 [ ] [ ] Y X1 X2", ""},
    {"four matrices", "MatrixNumber = 4\n", 0, "fst 0 0 0 [ ] [ ] Y X1 X2", ""},
    {"a size and a number with decimals and comments",
     "YMatrix = FST\nMatrixSize = 3.7 # three\nMatrixNumber = 2.0 # two\nDistMatMantel = {\n0\n1 0\n2 3 0\n}\n", 1,
     "fst 2 2 3 [ ] [ ] Y X1/ 0/ 1 0/ 2 3 0 X2", ""},
    {"a size beyond an int", "MatrixSize = 3e9\n", 0, "fst 0 0 0 [ ] [ ] Y X1 X2", ""},
    {"a size line without \"=\"", "MatrixSize 3\nMatrixNumber = 2\n", 0, "fst 0 0 0 [ ] [ ] Y X1 X2",
     "MatrixSize 3\nMatrixNumber = 2\n"},
    {"a number line with a colon", "MatrixSize = 3\nMatrixNumber: 2\n", 0, "fst 0 0 3 [ ] [ ] Y X1 X2",
     "MatrixNumber: 2\n"},
    {"labels closed on the line of the last one", "MatrixSize = 3\nYMatrixLabels = {\"a\" \"b\" \"c\"}\n", 1,
     "fst 0 0 3 [ a b c ] [ ] Y X1 X2", ""},
    {"labels closed before a comment",
     "MatrixSize = 3\nYMatrixLabels = { \"a\" \"b\" \"c\" } # three\n[[Structure]]\n", 1,
     "fst 0 0 3 [ a b c ] [ ] Y X1 X2", "[[Structure]]\n"},
    // The labels are read by the run's reader of the list, over its lines, quoted or not; what follows the
    // closing brace on its line is passed over.
    {"a word after the closed labels", "MatrixSize = 3\nYMatrixLabels = {\"a\" \"b\" \"c\"} d\n", 1,
     "fst 0 0 3 [ a b c ] [ ] Y X1 X2", ""},
    {"labels closed twice", "MatrixSize = 3\nYMatrixLabels = {\"a\" \"b\" \"c\"}}\n", 1,
     "fst 0 0 3 [ a b c ] [ ] Y X1 X2", ""},
    {"labels over two lines", "MatrixSize = 3\nYMatrixLabels = { \"a\" \"b\"\n  \"c\" }\n[[Structure]]\n", 1,
     "fst 0 0 3 [ a b c ] [ ] Y X1 X2", "[[Structure]]\n"},
    {"labels without quotation marks", "MatrixSize = 3\nYMatrixLabels = { a b c }\n", 1,
     "fst 0 0 3 [ a b c ] [ ] Y X1 X2", ""},
    {"labels without their braces", "MatrixSize = 3\nYMatrixLabels = \"a\" \"b\"\n\"c\"\n", 0,
     "fst 0 0 3 [ ] [ ] Y X1 X2", ""},
    {"a label missing", "MatrixSize = 3\nYMatrixLabels = { \"a\" \"b\" }\n", 0, "fst 0 0 3 [ ] [ ] Y X1 X2", ""},
    {"a matrix before its size", "DistMatMantel = {\n0\n}\n", 0, "fst 0 1 0 [ ] [ ] Y X1 X2", " {\n0\n}\n"},
    {"a matrix cut short before a brace", "YMatrix = custom\nMatrixSize = 4\nDistMatMantel = {\n0\n1 0\n2 3\n4 5}\n",
     0, "custom 0 1 4 [ ] [ ] Y X1 X2", "4 5}\n"},
    {"a value that is no number", "YMatrix = custom\nMatrixSize = 3\nDistMatMantel = {\n0\n1 0\n2 x 0\n}\n", 0,
     "custom 0 1 3 [ ] [ ] Y X1 X2", "}\n"},
    {"an external matrix after a byte-order mark", "YMatrix = FST\nMatrixSize = 3\nDistMatMantel = EXTERN \"bom_mantel.txt\"\n",
     1, "fst 2 2 3 [ ] [ ] Y X1/ 0/ 4 0/ 5 6 0 X2", ""},
    {"an external matrix outside the folder", "MatrixSize = 3\nDistMatMantel = EXTERN \"../token/sec_mantel_x1.txt\"\n",
     0, "fst 0 1 3 [ ] [ ] Y X1 X2", "\n"},
    {"EXTERN without a file name", "MatrixSize = 3\nDistMatMantel = EXTERN\n", 0, "fst 0 1 3 [ ] [ ] Y X1 X2", ""},
    {"a word other than EXTERN", "MatrixSize = 3\nDistMatMantel = FILE \"x\"\n", 0, "fst 0 1 3 [ ] [ ] Y X1 X2",
     "\"x\"\n"},
    {"a keyword outside the project keywords", "Colour = red\n", 0, "fst 0 0 0 [ ] [ ] Y X1 X2", " red\n"},
    {"a project keyword of another section", "Title = \"x\"\n", 0, "fst 0 0 0 [ ] [ ] Y X1 X2", " \"x\"\n"},
    {"used labels without their brace", "UsedYMatrixLabels = ", 0, "fst 0 0 0 [ ] [ ] Y X1 X2", ""},
};

std::string read_sections(bool crlf)
{
    return case_transcript(mantel_cases, [crlf](const MantelCase& c) {
        kavr_test::TokenFixtureSettings fixture;
        Mantel mantel;
        mantel.profile.RunSettings = &fixture.run;
        std::stringstream in(crlf ? with_crlf(c.section) : c.section);
        EXPECT_EQ(mantel.get_settings(in), c.result);
        EXPECT_EQ(mantel_of(mantel), c.mantel);
        EXPECT_EQ(kavr_test::rest_without_cr(in), c.rest);
    });
}

TEST(MantelToken, SectionsWithTheirReports)
{
    kavr_test::expect_token_golden("sec_mantel.log", read_sections);
}

TEST(MantelToken, ExternalNamesWithoutRunSettings)
{
    // Without run settings the name is taken as it is, after a sentence; a name leaving the folder is refused.
    kavr_test::LogCapture log;
    Mantel mantel;
    my_string path;
    EXPECT_EQ(mantel.build_extern_path(my_string("sub/x1.txt"), path), 1);
    EXPECT_STREQ(path.text, "sub/x1.txt");
    EXPECT_EQ(log.text(), "Pointer to project dir is not initialized. ERROR\n");
    EXPECT_EQ(mantel.build_extern_path(my_string("C:\\x1.txt"), path), 0);
}

}  // namespace
