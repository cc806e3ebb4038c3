// Tests of the matching of distance-matrix labels with haplotype identifiers:
// a haplotype list and a matrix read one after the other from the same
// block text (labels by LINE and by COLUMN), associated and printed, with the
// warnings and errors of unmatched labels and of definitions left without a
// label; and the association by list position. Logs and printed matrices are
// compared with golden texts.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "project/dist_mat.h"
#include "project/haplo_def.h"
#include "project/block_test_support.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::case_transcript;
using kavr_test::named;
using kavr_test::read_whole_file;

namespace {

const fs::path data_dir = fs::path(KAVR_TEST_DATA) / "project";

std::string label_indices(const Haplo_DB& list)
{
    std::string text;
    for (int k = 0; k < list.definitions.item_count; ++k)
        text += std::string(list.definitions.slots[k]->id.text) + ":" +
                std::to_string(list.definitions.slots[k]->label_index) + ",";
    return text;
}

struct SectionCase {
    const char* fixture;
    char separator;
    int label_position;
    int size;
    const char* indices;  // after the association
    int associated;
};

TEST(LabelAssociation, ListAndMatrixReadFromOneTextAreMatchedAndPrinted)
{
    const SectionCase cases[] = {
        {"blocks_by_line.txt", '\0', 0, 4, "h1:0,h2:1,h3:2,", 1},
        {"blocks_by_column.txt", ' ', 1, 2, "h1:1,h2:0,", 1},
    };
    std::string transcript;
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        LogCapture log;
        std::ifstream in(data_dir / c.fixture);
        ProfileSettings profile;
        profile.DataType = 0;
        profile.LocusSeparator = c.separator;
        int line = 0;
        Haplo_DB list;
        ASSERT_EQ(list.NewReadHaplotypeList(in, profile, 0, line), 1);
        DistMat matrix;
        matrix.matrix_name = c.fixture;
        matrix.label_position = c.label_position;
        matrix.set_label_count(c.size);
        ASSERT_EQ(matrix.ReadDistanceMatrix(in, 0, line), 1);
        EXPECT_EQ(list.associate_with1(matrix), c.associated);
        EXPECT_EQ(label_indices(list), c.indices);

        std::ostringstream printed;
        printed << matrix;
        transcript += std::string("== ") + c.fixture + ", " + std::to_string(line) + " lines\n" + log.renumbered() +
                      printed.str();
    }
    EXPECT_EQ(transcript, read_whole_file(data_dir / "blocks_associated.txt"));
}

struct AssociationCase {
    const char* name;
    const char* labels;  // blank-separated; "-" for no label array
    int by_position;     // associate_with2 instead of associate_with1
    int unit;
    int result;
    const char* indices;
};

TEST(LabelAssociation, WarningAndErrorCases)
{
    const AssociationCase cases[] = {
        {"an extra label", "h1 h2 x", 0, 0, 1, "h1:0,h2:1,"},
        {"a later equal label wins", "h1 h2 h1", 0, 0, 1, "h1:2,h2:1,"},
        {"a definition without label", "h1", 0, 0, 0, "h1:0,h2:-1,"},
        {"a definition without label, a label of none", "h1 x", 0, 0, 0, "h1:0,h2:-1,"},
        // Quotation marks are part of a label, as R's write.table writes them.
        {"labels in quotation marks", "\"h1\" \"h2\"", 0, 0, 0, "h1:-1,h2:-1,"},
        {"no label array", "-", 0, 0, 0, "h1:-1,h2:-1,"},
        {"sizes differ", "a b c", 1, 0, 0, "h1:5,h2:5,"},
        {"sizes differ in unit mode", "a b c", 1, 1, 1, "h1:0,h2:1,"},
        {"same size", "b a", 1, 0, 1, "h1:0,h2:1,"},
    };
    const std::string transcript = case_transcript(cases, [](const AssociationCase& c) {
        Haplo_DB list;
        list.definitions.Add(named("h1"));
        list.definitions.Add(named("h2"));
        for (int k = 0; k < 2; ++k) list.definitions.slots[k]->label_index = 5;
        DistMat matrix;
        std::istringstream words(c.labels);
        std::string word;
        int n = 0;
        while (words >> word) ++n;
        matrix.set_label_count(n);
        words.clear();
        words.str(c.labels);
        for (int i = 0; words >> word; ++i) matrix.labels[i] = word.c_str();
        if (std::string(c.labels) == "-") {
            delete[] matrix.labels;
            matrix.labels = nullptr;
        }
        matrix.unit = c.unit;
        EXPECT_EQ(c.by_position ? list.associate_with2(matrix) : list.associate_with1(matrix), c.result);
        EXPECT_EQ(label_indices(list), c.indices);
    });
    EXPECT_EQ(transcript, read_whole_file(data_dir / "association_cases.log"));
}

}  // namespace
