// The converter's core: format names, the comment header, the line tests,
// the project format in and out (external blocks written inline), and what a
// conversion leaves behind when it succeeds, is refused or fails, onto a new
// name, an existing file, a link or something that is no file.
#include "convert/imp_exp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "support/alloc_failure.h"
#include "support/converter.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace kavr_test;

namespace {

TEST(Converter, FormatNamesInAnyCase) {
  const struct {
    const char* name;
    int code;
  } cases[] = {{"Genepop", 1}, {"Phylip", 2},  {"Mega", 3},     {"Biosys", 4},   {"Quenzal", 5},  {"Kavrelin", 7},
               {"GenePop", 1}, {"genepop", 1}, {"PHYLIP", 2},   {"Genepop ", 0}, {"Mega (ver 1.0)", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(format_code_of(c.name), c.code) << c.name;
  EXPECT_EQ(format_names(), "\"Kavrelin\", \"Genepop\", \"Phylip\", \"Mega\", \"Biosys\", \"Quenzal\"");
}

// A UTF-8 byte-order mark before the first line changes nothing read, the
// title of GenePop and Biosys files included.
TEST(Converter, ByteOrderMarkIsSkipped) {
  const struct {
    int code;
    const char* fixture;
    const char* title;
  } cases[] = {{GENEPOP_FORMAT, "genepop/haploid.gen", "Title=\"Haplotypes of two lakes\""},
               {BIOSYS_FORMAT, "biosys/datyp1.bio", "Title= \" Lizards of two islands \""},
               {PHYLIP_FORMAT, "phylip/spaced.phy", nullptr},
               {MEGA_FORMAT, "mega/interleaved.meg", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempFolder tmp;
    std::string text = read_whole_file(convert_data() / c.fixture);
    // Biosys files may open with blank lines: the mark goes before the title.
    text.erase(0, text.find_first_not_of('\n'));
    TempFolder::write(tmp.at("plain"), text);
    TempFolder::write(tmp.at("marked"), "\xEF\xBB\xBF" + text);
    const auto plain = import_source(c.code, tmp.at("plain"));
    const auto marked = import_source(c.code, tmp.at("marked"));
    ASSERT_EQ(plain.ok, 1) << plain.log;
    ASSERT_EQ(marked.ok, 1) << marked.log;
    EXPECT_EQ(replace_all(marked.text, "marked", "plain"), plain.text);
    if (c.title) {
      EXPECT_NE(marked.text.find(c.title), std::string::npos) << marked.text;
    }
  }
}

TEST(Converter, HeaderGivesDateTimeAndSource) {
  Project project;
  imp_exp converter;
  converter.project = &project;
  converter.clock = kavr_test::fixed_header_time;
  std::ostringstream out;
  converter.output_stream = &out;
  converter.input_file = "/data/x.gen";
  converter.format_code = GENEPOP_FORMAT;
  converter.write_header();
  EXPECT_EQ(out.str(),
            "#File created by Kavrelin translator on 03/03/2015 at 09:05:07)\n"
            "#The input file was \"/data/x.gen\"  with format \"GenePop\" \n\n");
  out.str("");
  converter.format_code = PROJECT_FORMAT;
  converter.write_header();
  EXPECT_NE(out.str().find("with format \n\n"), std::string::npos) << out.str();
}

TEST(Converter, LineTests) {
  const struct {
    const char* line;
    int blank;
    const char* trimmed;
  } cases[] = {{"", 1, ""}, {" \t ", 1, " \t "}, {"POP \t", 0, "POP"}, {"  a b  ", 0, "  a b"}, {"x", 0, "x"}};
  for (const auto& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(imp_exp::is_blank(line), c.blank) << '"' << c.line << '"';
    EXPECT_EQ(imp_exp::blank_or_trim(line), c.blank) << '"' << c.line << '"';
    EXPECT_EQ(line, c.trimmed);
  }
  const std::vector<std::string> names = {"a", "b", "a"};
  EXPECT_EQ(imp_exp::find_name(names, "a"), 0);
  EXPECT_EQ(imp_exp::find_name(names, "b"), 1);
  EXPECT_EQ(imp_exp::find_name(names, "A"), INT_MAX);
}

TEST(Converter, LinesOfAnyLengthWithEitherEnd) {
  std::istringstream in("one\r\n" + std::string(30000, 'x') + "\nlast");
  std::string line;
  long n = 0;
  ASSERT_TRUE(next_source_line(in, line, n));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(next_source_line(in, line, n));
  EXPECT_EQ(line.size(), 30000u);
  ASSERT_TRUE(next_source_line(in, line, n));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(next_source_line(in, line, n));
  EXPECT_EQ(n, 3);
}

// Lines are read in pieces: whole whatever their length and however they end,
// and a line beyond the limit is refused after a part of the order of the
// limit, the rest left unread. The CR of a CRLF line end is not counted,
// wherever the pieces end.
TEST(Converter, LinesReadUpToALimit) {
  for (const std::size_t length : {16382, 16383, 16384, 16385, 40000}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'x');
    std::string line;
    for (const std::string end : {"\n", "\r\n"}) {
      SCOPED_TRACE(end.size());
      std::istringstream in(text + end + end + text + end + text + "x" + end);
      EXPECT_EQ(read_bounded_line(in, line, length), LineRead::LINE);
      EXPECT_EQ(line, text);
      EXPECT_EQ(read_bounded_line(in, line, length), LineRead::LINE);
      EXPECT_EQ(line, "");
      EXPECT_EQ(read_bounded_line(in, line, length), LineRead::LINE);
      EXPECT_EQ(line, text);
      EXPECT_EQ(read_bounded_line(in, line, length), LineRead::TOO_LONG);
    }
    std::istringstream last(text);
    EXPECT_EQ(read_bounded_line(last, line, length - 1), LineRead::TOO_LONG);
    EXPECT_EQ(read_bounded_line(last, line, length), LineRead::END);
  }
  std::istringstream in(std::string(200000, 'y') + "\nafter\n");
  std::string line;
  EXPECT_EQ(read_bounded_line(in, line, 20000), LineRead::TOO_LONG);
  EXPECT_GT(line.size(), 20000u);
  EXPECT_LT(line.size(), 40000u);
  EXPECT_LT(in.tellg(), 40000);
}

// Every name written otherwise than the entry's own is logged beside it.
TEST(Converter, UniqueNamesKeepFreeNamesAndSuffixTheOthers) {
  kavr_test::LogCapture log;
  UniqueNames names(6);
  EXPECT_EQ(names.take("hap1", "hap110"), "hap110");
  EXPECT_EQ(names.take("hap11", "hap110"), "hap1_1");
  EXPECT_EQ(names.take("hap1_1", "hap1_1"), "hap1_2");
  EXPECT_EQ(names.take("h", "h"), "h");
  EXPECT_EQ(log.text(),
            "\tName changed: \"hap1\" is written \"hap110\".\n"
            "\tName changed: \"hap11\" is written \"hap1_1\".\n"
            "\tName changed: \"hap1_1\" is written \"hap1_2\".\n");
}

// Names cut to fit a width keep whole UTF-8 characters ("\xC3\xA9" is one);
// the width stays in bytes.
TEST(Converter, CutsKeepWholeUtf8Characters) {
  const struct {
    const char* text;
    std::size_t bytes;
    std::size_t kept;
  } cuts[] = {{"abcde\xC3\xA9_1", 6, 5}, {"abcde\xC3\xA9_1", 7, 7}, {"abcd\xC3\xA9", 6, 6},
              {"ab\xE2\x82\xAC", 4, 2},  {"ab\xF0\x9F\x90\x81x", 5, 2}, {"abcde\xE9xy", 6, 6},
              {"abc", 10, 3}};
  for (const auto& c : cuts) EXPECT_EQ(whole_characters(c.text, c.bytes), c.kept) << c.text << " " << c.bytes;
  EXPECT_EQ(fit_to_width("abcdef\xC3\xA9", 7), "abcdef ");
  kavr_test::LogCapture log;
  UniqueNames names(6);
  EXPECT_EQ(names.take("abc\xC3\xA9", "abc\xC3\xA9"), "abc\xC3\xA9");
  EXPECT_EQ(names.take("abc\xC3\xA9", "abc\xC3\xA9"), "abc_1");
}

TEST(Converter, SourceThatCannotBeOpenedFailsTheImport) {
  for (int code : {1, 2, 3, 4, 5, 7}) {
    const auto result = import_source(code, "/nowhere/source.txt", [](imp_exp& c) { c.distance_file = "/nowhere/d"; });
    EXPECT_EQ(result.ok, 0) << code;
    EXPECT_NE(result.log.find("\tError in \"/nowhere/source.txt\": the file cannot be opened."), std::string::npos)
        << code << result.log;
  }
}

// A project with external files, copied with them into a temporary folder.
class ProjectSource : public ::testing::Test {
 protected:
  TempFolder tmp;
  const std::string dir = tmp.at("");

  // With `capitals`, its one "extern" written "EXTERN", as the cleaner needs.
  std::string copy_token_fixture(const std::string& name, bool capitals) {
    const fs::path token = fs::path(KAVR_TEST_DATA) / "token";
    fs::copy(token / "extern", dir + "extern");
    fs::copy_file(token / "west.txt", dir + "west.txt");
    std::string text = read_whole_file(token / name);
    if (capitals) text = kavr_test::replace_all(text, "extern \"", "EXTERN \"");
    TempFolder::write(dir + name, text);
    return dir + name;
  }
};

TEST_F(ProjectSource, ExternalBlocksAreWrittenInline) {
  const std::string source = copy_token_fixture("extern_samples.kzp", true);
  const auto result = import_source(PROJECT_FORMAT, source);
  ASSERT_EQ(result.ok, 1) << result.log;
  kavr_test::expect_golden_text(result.text, "extern_samples_inline.kzp");
  EXPECT_EQ(result.log, "\tReading  " + source + " ...\tdone.\n");
  // The cleaner's copies and the result folder it made are gone.
  EXPECT_FALSE(fs::exists(dir + "extern_samples.res"));

  // The inline project reads whole, and the same as the source.
  TempFolder out;
  const auto converted = convert_in(out.at(""), PROJECT_FORMAT, source, PROJECT_FORMAT, out.at("copy.kzp"));
  ASSERT_EQ(converted.ok, 1) << converted.log;
  Project copy;
  EXPECT_EQ(kavr_test::open_project(copy, out.at("copy.kzp")), 1);
  EXPECT_EQ(copy.samples.populations.item_count, 3);
  EXPECT_EQ(copy.distance_matrix.label_count, 3);
  EXPECT_EQ(read_whole_file(out.at("copy.kzp")), result.text);
}

TEST_F(ProjectSource, ExternalFileNotCopiedNamesItsLine) {
  const auto expected = [](const std::string& source) {
    return "\tError in \"" + source +
           "\", line 34: the external file \"west.txt\" cannot be read: it must exist in the project's folder or "
           "below it, named after the word EXTERN in capitals.";
  };
  // Missing, or named after a lower-case "extern", which the cleaner does not copy.
  std::string source = copy_token_fixture("extern_samples.kzp", true);
  fs::remove(dir + "west.txt");
  auto result = import_source(PROJECT_FORMAT, source);
  EXPECT_EQ(result.ok, 0);
  EXPECT_NE(result.log.find(expected(source)), std::string::npos) << result.log;
  EXPECT_FALSE(fs::exists(dir + "extern_samples.res"));

  TempFolder other;
  fs::copy(fs::path(KAVR_TEST_DATA) / "token" / "extern", other.at("extern"));
  fs::copy_file(fs::path(KAVR_TEST_DATA) / "token" / "west.txt", other.at("west.txt"));
  source = other.at("extern_samples.kzp");
  fs::copy_file(fs::path(KAVR_TEST_DATA) / "token" / "extern_samples.kzp", source);
  result = import_source(PROJECT_FORMAT, source);
  EXPECT_EQ(result.ok, 0);
  EXPECT_NE(result.log.find(expected(source)), std::string::npos) << result.log;
}

// What a conversion leaves: a new target only when written, or its refusal
// text when refused; an existing target replaced only when written, else
// byte for byte as it was, the source as a target refused; no temporary
// file in any case.
TEST(Conversion, LeavesTargetOnlyWhenWrittenOrRefused) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  const std::string dna = (fs::path(KAVR_TEST_DATA) / "token" / "both" / "dna_regions.kzp").string();
  const std::string target = dir + "out.txt";
  auto leftovers = [&] { return fs::exists(dir + "dum_kav.kzp") || fs::exists(dir + "trans_out.txt"); };
  const std::string unchanged = "\tThe existing file \"<TMP>/out.txt\" is left unchanged.\n";

  // Written.
  auto result = convert_in(dir, PROJECT_FORMAT, dna, PHYLIP_FORMAT, target);
  EXPECT_EQ(result.ok, 1) << result.log;
  const std::string written = read_whole_file(target);
  EXPECT_NE(written, "");
  EXPECT_FALSE(leftovers());

  // Refused: haplotypic data into Biosys. Onto a new name the text is the
  // file; onto the file written before, the text is in the log only.
  const std::string refusal = "  It is not possible to translate Haplotypic data into the\n  BIOSYS format.\n";
  const std::string refused = "refused: It is not possible to translate Haplotypic data into the BIOSYS format.\n";
  result = convert_in(dir, PROJECT_FORMAT, dna, BIOSYS_FORMAT, dir + "new.bio");
  EXPECT_EQ(result.ok, 0);
  EXPECT_EQ(read_whole_file(dir + "new.bio"), refusal);
  EXPECT_NE(result.log.find("    Writing  <TMP>/new.bio... " + refused), std::string::npos) << result.log;
  EXPECT_EQ(result.log.find("left unchanged"), std::string::npos) << result.log;
  result = convert_in(dir, PROJECT_FORMAT, dna, BIOSYS_FORMAT, target);
  EXPECT_EQ(result.ok, 0);
  EXPECT_EQ(read_whole_file(target), written);
  EXPECT_NE(result.log.find("    Writing  <TMP>/out.txt... " + refused + unchanged), std::string::npos) << result.log;
  EXPECT_FALSE(leftovers());

  // A run refuses the project: no new target, the existing one as it was.
  TempFolder::write(dir + "bad.kzp", "[Profile]\n  Title = \"x\"\n  NbSamples = 1\n  Unknown = 3\n");
  result = convert_in(dir, PROJECT_FORMAT, dir + "bad.kzp", PHYLIP_FORMAT, dir + "none.phy");
  EXPECT_EQ(result.ok, 0);
  EXPECT_FALSE(fs::exists(dir + "none.phy"));
  EXPECT_NE(result.log.find("\tError in \"<TMP>/bad.kzp\": [DATA] section not defined. Check your project file.\n"),
            std::string::npos)
      << result.log;
  EXPECT_NE(result.log.find("\tA run refuses this project there: nothing is converted.\n"), std::string::npos)
      << result.log;
  result = convert_in(dir, PROJECT_FORMAT, dir + "bad.kzp", PHYLIP_FORMAT, target);
  EXPECT_EQ(result.ok, 0);
  EXPECT_EQ(read_whole_file(target), written);
  EXPECT_NE(result.log.find(unchanged), std::string::npos) << result.log;
  EXPECT_FALSE(leftovers());

  // A target that is the source would lose the data it is made from.
  TempFolder::write(dir + "keep.kzp", read_whole_file(dna));
  result = convert_in(dir, PROJECT_FORMAT, dir + "keep.kzp", PHYLIP_FORMAT, dir + "keep.kzp");
  EXPECT_EQ(result.ok, 0);
  EXPECT_EQ(read_whole_file(dir + "keep.kzp"), read_whole_file(dna));
  EXPECT_FALSE(leftovers());
  // Where the folder tells letter case apart, a name that differs from the
  // source's in case only is another file: it takes the conversion.
  TempFolder::write(dir + "KEEP.kzp", "another file\n");
  result = convert_in(dir, PROJECT_FORMAT, dir + "keep.kzp", PHYLIP_FORMAT, dir + "KEEP.kzp");
  EXPECT_EQ(result.ok, 1) << result.log;
  EXPECT_EQ(read_whole_file(dir + "KEEP.kzp"), written);
  EXPECT_EQ(read_whole_file(dir + "keep.kzp"), read_whole_file(dna));
  // Nothing of the converter's stays beside its targets.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".kavr-new"), std::string::npos) << entry.path();
}

// The target's place is where its link leads: the link stays, the file
// there is replaced with its permission bits, or made when missing. An
// entry of the converter's name that no conversion left (a link) stays too.
TEST(Conversion, ReplacesTheFileALinkLeadsToKeepingItsPermissions) {
  const std::string dna = (fs::path(KAVR_TEST_DATA) / "token" / "both" / "dna_regions.kzp").string();
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing file" : "missing file");
    TempFolder tmp;
    const std::string dir = tmp.at("");
    fs::create_directory(dir + "real");
    fs::create_symlink("real/data.phy", dir + "link.phy");
    // Of the converter's name, but no leftover of its: neither written through nor removed.
    TempFolder::write(dir + "elsewhere", "not the converter's\n");
    fs::create_symlink(dir + "elsewhere", dir + "real/.data.phy.kavr-new");
    if (existing) {
      TempFolder::write(dir + "real/data.phy", "the user's file\n");
      fs::permissions(dir + "real/data.phy", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    const auto result = convert_in(dir, PROJECT_FORMAT, dna, PHYLIP_FORMAT, dir + "link.phy");
    ASSERT_EQ(result.ok, 1) << result.log;
    ASSERT_EQ(convert_in(dir, PROJECT_FORMAT, dna, PHYLIP_FORMAT, dir + "plain.phy").ok, 1);
    EXPECT_TRUE(fs::is_symlink(dir + "link.phy"));
    EXPECT_EQ(fs::read_symlink(dir + "link.phy"), "real/data.phy");
    EXPECT_EQ(read_whole_file(dir + "real/data.phy"), read_whole_file(dir + "plain.phy"));
    const fs::perms mode = fs::status(dir + "real/data.phy").permissions() & fs::perms::all;
    if (existing) {
      EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    EXPECT_TRUE(fs::is_symlink(dir + "real/.data.phy.kavr-new"));
    EXPECT_EQ(read_whole_file(dir + "elsewhere"), "not the converter's\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir + "real")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".data.phy.kavr-new", "data.phy"}));
  }
}

// The converter's names in the program folder taken by what no conversion
// left (links, one at the run copies' folder leading to a folder that holds
// a file of that name) are neither followed nor cleared: the conversion takes
// the first set of names that is free, says so in the log, and leaves
// nothing of it. Where every set is taken it fails and says so.
TEST(Conversion, TakenTemporaryNamesStayAndTheFirstFreeSetIsTaken) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  TempFolder::write(dir + "in.phy", "2 4\nnorth     ACGT\nsouth     ACGA\n");
  TempFolder::write(dir + "notes.txt", "the user's notes\n");
  fs::create_directory(dir + "elsewhere");
  TempFolder::write(dir + "elsewhere/dum_kav-2.kzp", "the user's project\n");
  const std::vector<std::pair<std::string, std::string>> links = {
      {"dum_kav.kzp", "notes.txt"}, {"dum_kav-2.res", "elsewhere"}, {"trans_out-3.txt", "notes.txt"}};
  for (const auto& [name, to] : links) fs::create_symlink(dir + to, dir + name);
  const std::vector<std::string> before = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }();

  auto result = convert_in(dir, PHYLIP_FORMAT, dir + "in.phy", PROJECT_FORMAT, dir + "out.kzp");
  EXPECT_EQ(result.ok, 1) << result.log;
  EXPECT_NE(result.log.find("\tThe temporary files of this conversion are \"<TMP>/dum_kav-4.kzp\", "
                            "\"<TMP>/dum_kav-4.res/\" and \"<TMP>/trans_out-4.txt\": the usual names are taken"),
            std::string::npos)
      << result.log;
  EXPECT_NE(read_whole_file(dir + "out.kzp").find("north"), std::string::npos);
  EXPECT_EQ(read_whole_file(dir + "notes.txt"), "the user's notes\n");
  EXPECT_EQ(read_whole_file(dir + "elsewhere/dum_kav-2.kzp"), "the user's project\n");
  for (const auto& [name, to] : links) EXPECT_EQ(fs::read_symlink(dir + name), dir + to) << name;
  std::vector<std::string> after;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "out.kzp") after.push_back(entry.path().filename());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << "nothing of its own stays";

  for (int n = 4; n <= 100; ++n) fs::create_symlink(dir + "notes.txt", dir + "dum_kav-" + std::to_string(n) + ".kzp");
  result = convert_in(dir, PHYLIP_FORMAT, dir + "in.phy", PROJECT_FORMAT, dir + "none.kzp");
  EXPECT_EQ(result.ok, 0);
  EXPECT_NE(result.log.find("\tError: the temporary project cannot be made: \"<TMP>/dum_kav.kzp\" and every other "
                            "name it may take, to \"<TMP>/dum_kav-100.kzp\", are taken, with their folders and "
                            "results (File exists).\n"),
            std::string::npos)
      << result.log;
  EXPECT_FALSE(fs::exists(dir + "none.kzp"));
  EXPECT_EQ(read_whole_file(dir + "notes.txt"), "the user's notes\n");

  result = convert_in(dir + "missing/", PHYLIP_FORMAT, dir + "in.phy", PROJECT_FORMAT, dir + "none.kzp");
  EXPECT_EQ(result.ok, 0);
  EXPECT_NE(result.log.find("\tError: the temporary file \"<TMP>/dum_kav.kzp\" cannot be made (No such file or "
                            "directory).\n"),
            std::string::npos)
      << result.log;
}

// A MEMORY report thrown through the export (every array allocated after
// the header of the import fails) leaves the existing target, and no new
// file beside it.
TEST(Conversion, AMemoryFailureLeavesTheExistingTarget) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  TempFolder::write(dir + "in.phy", "2 4\nnorth     ACGT\nsouth     ACGA\n");
  TempFolder::write(dir + "mine.kzp", "the user's project\n");
  Project project;
  imp_exp converter;
  converter.project = &project;
  converter.program_folder = dir;
  converter.clock = [] {
    kavr_test::failing_nothrow_allocations = 1 << 30;
    return kavr_test::fixed_header_time();
  };
  kavr_test::LogCapture log;
  EXPECT_THROW(convert_file(converter, PHYLIP_FORMAT, dir + "in.phy", PROJECT_FORMAT, dir + "mine.kzp"), ExceptionType);
  kavr_test::failing_nothrow_allocations = 0;
  EXPECT_EQ(read_whole_file(dir + "mine.kzp"), "the user's project\n");
  const std::string logged = masked_paths(log.renumbered(), dir);
  // Thrown in the export, while the new file stood beside the target.
  EXPECT_NE(logged.find("\tReading  <TMP>/in.phy ...\tdone.\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("#[MEMORY # 1]"), std::string::npos) << logged;
  EXPECT_NE(logged.find("\tThe existing file \"<TMP>/mine.kzp\" is left unchanged.\n"), std::string::npos) << logged;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"in.phy", "mine.kzp"}));
}

// DNA characters that a run takes as no difference against a base ("N", an
// ambiguity letter) are alleles of their own in a GenePop or Biosys file: the
// log says so, where the file holds them and the run would not take them as
// missing data.
TEST(Conversion, CharactersARunTakesAsNoDifferenceAreSaidWhereAFileHoldsThemAsAlleles) {
  const std::string example = read_whole_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzp");
  const std::string with_n = replace_all(example, "n2 3 ACGTTACGGATCCTGG", "n2 3 ACGTTACGGATCCNGG");
  const std::string genotypes = read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_phased_separator.kzp");
  const std::string said_n =
      "\tWarning in \"<TMP>/p.kzp\", line 19: the DNA data hold \"N\" (first in the entry \"n2\" of the sample "
      "\"North harbour\"), which a run takes as no difference against a base it may stand for; a GenePop file holds "
      "it as an allele of its own, a difference, so figures of the file read back differ from the run's (written as "
      "the MissingData character, it is missing data there, 0).\n";
  const struct {
    const char* what;
    std::string project;
    int code;
    std::string said;  // empty: no such warning
  } rows[] = {
      {"N into GenePop", with_n, GENEPOP_FORMAT, said_n},
      {"N as the missing data", replace_all(with_n, "MissingData = '?'", "MissingData = 'N'"), GENEPOP_FORMAT, ""},
      {"N into Phylip, which holds it as written", with_n, PHYLIP_FORMAT, ""},
      {"the example without N", example, GENEPOP_FORMAT, ""},
      {"n in lower case", replace_all(example, "n2 3 ACGTTACGGATCCTGG", "n2 3 ACGTTACGGATCCngg"), GENEPOP_FORMAT,
       said_n},
      {"N and, in a later sample, R",
       replace_all(with_n, "s3 3 ACCTTTCGGATGCTAG", "s3 3 ACCTTTCGGATGCRAG"), GENEPOP_FORMAT,
       "\tWarning in \"<TMP>/p.kzp\", line 19: the DNA data hold \"N\" and \"R\" (first in the entry \"n2\" of the "
       "sample \"North harbour\"), which a run takes as no difference against a base each may stand for; a GenePop "
       "file holds each as an allele of its own, a difference, so figures of the file read back differ from the "
       "run's (written as the MissingData character, they are missing data there, 0).\n"},
      {"ambiguity letters in genotypes into Biosys",
       replace_all(replace_all(genotypes, "i1 1 A,C,G,T", "i1 1 R,C,G,T"), "j1 1 G,C,G,T", "j1 1 G,Y,G,T"),
       BIOSYS_FORMAT,
       "\tWarning in \"<TMP>/p.kzp\", line 17: the DNA data hold \"R\" and \"Y\" (first in the entry \"i1\" of the "
       "sample \"one\"), which a run takes as no difference against a base each may stand for; a Biosys file holds "
       "each as an allele of its own, a difference, so figures of the file read back differ from the run's (written "
       "as the MissingData character, they are missing data there, \"?\").\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder tmp;
    TempFolder::write(tmp.at("p.kzp"), row.project);
    const Converted result = convert_in(tmp.at(""), PROJECT_FORMAT, tmp.at("p.kzp"), row.code, tmp.at("out"));
    ASSERT_EQ(result.ok, 1) << result.log;
    const std::string log = replace_all(result.log, tmp.at(""), "<TMP>/");
    if (row.said.empty()) {
      EXPECT_EQ(log.find("which a run takes as no difference"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(row.said), std::string::npos) << log;
    }
  }
}

// A target that is no file is not replaced, nor written through.
TEST(Conversion, TargetsThatAreNoFilesStay) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  const std::string dna = (fs::path(KAVR_TEST_DATA) / "token" / "both" / "dna_regions.kzp").string();
  fs::create_directory(dir + "folder.phy");
  ASSERT_EQ(mkfifo((dir + "pipe.phy").c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* said;
  } cases[] = {{"folder.phy", "it is a folder.\n\tThe existing folder \"<TMP>/folder.phy\" is left unchanged.\n"},
               {"pipe.phy", "it is not a regular file but a pipe or a device.\n\tThe existing file \"<TMP>/pipe.phy\" is "
                            "left unchanged.\n"}};
  for (const auto& c : cases) {
    const auto result = convert_in(dir, PROJECT_FORMAT, dna, PHYLIP_FORMAT, dir + c.name);
    EXPECT_EQ(result.ok, 0);
    EXPECT_NE(result.log.find("\tError: the target \"<TMP>/" + std::string(c.name) + "\" cannot be written: " + c.said),
              std::string::npos)
        << result.log;
  }
  EXPECT_TRUE(fs::is_directory(dir + "folder.phy"));
  EXPECT_TRUE(fs::is_fifo(dir + "pipe.phy"));
  EXPECT_TRUE(fs::is_empty(dir + "folder.phy"));
}

TEST(Conversion, LongSequencesKeepEverySite) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  const std::string sites(20000, 'A');
  TempFolder::write(dir + "long.phy", "2 20000\nfirst     " + sites + "\nsecond    " + sites + "\n");
  const auto again = convert_in(dir, PHYLIP_FORMAT, dir + "long.phy", PROJECT_FORMAT, dir + "long.kzp");
  ASSERT_EQ(again.ok, 1) << again.log;
  EXPECT_NE(read_whole_file(dir + "long.kzp").find("second     1 " + sites + "\n"), std::string::npos);
}

}  // namespace
