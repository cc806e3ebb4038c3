// Tests of the token reader of the structure section: a table of small sections whose whole log is a golden text,
// read again with CRLF line ends, with the groups built, what the structure keeps after a refusal and what the
// reader leaves in its stream.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "project/token_test_support.h"
#include "project/project.h"
#include "support/log_capture.h"

using kavr_test::case_transcript;
using kavr_test::with_crlf;

namespace {

// "name groups members label level | size: names | ..." of the structure as read.
std::string structure_of(const Structure& s)
{
    std::string text = std::string(s.StructureName.text) + " " + std::to_string(s.NbGroups) + " " +
                       std::to_string(s.NbSamplesInGroups) + " " + s.profile.DistMatLabel.text + " " +
                       std::to_string(s.profile.IndividualLevel);
    for (int g = 0; s.Groups && s.GroupSizes && g < s.NbGroups; ++g) {
        text += " | " + std::to_string(s.GroupSizes[g]) + ":";
        for (int k = 0; k < s.Groups[g].item_count; ++k) text += std::string(" ") + s.Groups[g][k]->name.text;
    }
    return text;
}

struct StructureCase {
    const char* name;
    const char* section;
    int result;
    const char* structure;
    const char* rest;
};

const StructureCase structure_cases[] = {
    {"groups over several lines", "StructureName = \"s\"\nNbGroups = 2\nGroup = {\n  pop1\n  \"pop2\"\n}\nGroup={pop3}\n",
     1, "s 2 3  0 | 2: pop1 pop2 | 1: pop3", ""},
    {"a group without names", "NbGroups = 1\nGroup = {}\n", 1, " 1 0  0 | 0:", ""},
    {"a sample named twice", "NbGroups = 1\nGroup = { pop1 pop1 }\n", 1, " 1 2  0 | 2: pop1 pop1", ""},
    // As the run counts groups: no limit of its own, but more groups than samples refused at the first group.
    {"more groups than samples", "NbGroups = 4\nGroup = {pop1}\n", 0, " 0 0  0", " {pop1}\n"},
    // As the run reads it: passed over with a warning, and the lines after it up to the next section.
    {"a group beyond the number of groups",
     "NbGroups = 2.0\nGroup={pop1}\nGroup={pop2} end\nGroup={pop3}\nGroup={pop1}\n[[Mantel]]\n", 1,
     " 2 2  0 | 1: pop1 | 1: pop2", "[[Mantel]]\n"},
    {"a section ended by the next header", "NbGroups = 2\nGroup={pop1}\nGroup={pop2}\n[[Mantel]]\nMatrixSize = 3\n", 1,
     " 2 2  0 | 1: pop1 | 1: pop2", "[[Mantel]]\nMatrixSize = 3\n"},
    {"an external structure file", "StructureName = EXTERN \"sec_list.txt\"\nNbGroups = 0\n", 1, "sec_list.txt 0 0  0",
     ""},
    {"an external structure file that does not exist", "StructureName = EXTERN \"absent.txt\"\n", 0, " 0 0  0", "\n"},
    {"an external structure name outside the folder", "StructureName = EXTERN \"../token/sec_list.txt\"\n", 0,
     " 0 0  0", "\n"},
    {"names separated by a comma", "NbGroups = 1\nGroup = { pop1 , pop2 }\n", 0, " 0 0  0", " { pop1 , pop2 }\n"},
    {"a name that is no sample", "NbGroups = 2\nGroup = { pop1 }\nGroup = { pop9 }\n", 0, " 0 0  0", ""},
    {"fewer groups than announced", "NbGroups = 2\nGroup = { pop1 }\n", 0, " 2 1  0 | 1: pop1 | 0:", ""},
    {"another number of groups after a group", "NbGroups = 2\nGroup = { pop1 }\nNbGroups = 3\n", 0, " 0 0  0", ""},
    {"a label and a profile keyword", "DistMatLabel = lab\nIndividualLevel = 1\nNbGroups = 0\n", 1, " 0 0 lab 1", ""},
    {"a keyword outside the project keywords", "Colour = red\n", 0, " 0 0  0", " red\n"},
    {"a project keyword the profile refuses", "SampleName = x\n", 0, " 0 0  0", " x\n"},
    {"no opening brace before the end", "NbGroups = 1\nGroup = north", 0, " 0 0  0", ""},
    // A sample's name beside the braces, which the group would lose: refused at its line once the groups are read,
    // as the run refuses it; a grouped sample's name there is a note.
    {"a sample's name before the opening brace", "NbGroups = 1\nGroup = pop1 { pop2 }\n", 0, " 0 0  0", ""},
    {"a grouped sample's name after a closing brace", "NbGroups = 2\nGroup = { pop1 } + pop2\nGroup = { pop2 }\n", 1,
     " 2 2  0 | 1: pop1 | 1: pop2", ""},
    // As the run reads it: a list runs to the end of the section, but never over the next group's line.
    {"the last group without its closing brace", "NbGroups = 2\nGroup = { pop1 }\nGroup = { pop2\n  pop3\n", 1,
     " 2 3  0 | 1: pop1 | 2: pop2 pop3", ""},
    {"the next group inside a list", "NbGroups = 2\nGroup = { pop1\nGroup = { pop2 }\n", 0, " 0 0  0",
     "Group = { pop2 }\n"},
    {"a number of groups that is no number", "NbGroups = x\n", 0, " 0 0  0", ""},
    {"a note without \"=\"", "NbGroups = 1\nthe lakes\nGroup={pop1}\n", 0, " 1 0  0", "the lakes\nGroup={pop1}\n"},
    {"no structure name", "StructureName = {\n", 0, " 0 0  0", "{\n"},
    // As the run reads them: a name between single quotation marks, and notes between single brackets passed over.
    {"names between single quotation marks", "StructureName = 'the coasts'\nDistMatLabel = 'lab'\nNbGroups = 0\n", 1,
     "the coasts 0 0 lab 0", ""},
    {"notes among the keywords and the names",
     "NbGroups = 1\n[Notes]\nGroup = {\n  pop1\n  [field notes]\n  pop2\n}\n[more notes]\n", 1,
     " 1 2  0 | 2: pop1 pop2", ""},
    {"a misspelt keyword", "StructurName = \"s\"\n", 0, " 0 0  0", " \"s\"\n"},
};

std::string read_structures(bool crlf)
{
    return case_transcript(structure_cases, [crlf](const StructureCase& c) {
        kavr_test::TokenFixtureSettings fixture;
        Project project;
        project.profile.set_defaults();
        project.profile.RunSettings = &fixture.run;
        for (const char* name : {"pop1", "pop2", "pop3"}) {
            auto* sample = new Population;
            sample->name = name;
            project.samples.populations.Add(sample);
        }
        Structure& structure = project.structure;
        std::stringstream in(crlf ? with_crlf(c.section) : c.section);
        EXPECT_EQ(structure.open(in, project, project.samples), c.result);
        EXPECT_EQ(structure_of(structure), c.structure);
        EXPECT_EQ(kavr_test::rest_without_cr(in), c.rest);
    });
}

TEST(TokenStructure, SectionsWithTheirReports)
{
    kavr_test::expect_token_golden("sec_structure.log", read_structures);
}

TEST(TokenStructure, EveryReadStartsEmpty)
{
    kavr_test::LogCapture log;
    Project project;
    for (const char* name : {"pop1", "pop2"}) {
        auto* sample = new Population;
        sample->name = name;
        project.samples.populations.Add(sample);
    }
    std::stringstream first("NbGroups = 1\nGroup = { pop1 }\n");
    ASSERT_EQ(project.structure.open(first, project, project.samples), 1);
    std::stringstream second("NbGroups = 2\nGroup = { pop1 }\nGroup = { pop2 }\n");
    ASSERT_EQ(project.structure.open(second, project, project.samples), 1);
    EXPECT_EQ(structure_of(project.structure), " 2 2  0 | 1: pop1 | 1: pop2");
    EXPECT_EQ(project.structure.token_groups_read, 2);
}

}  // namespace
