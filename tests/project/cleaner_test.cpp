// Tests of the project-file cleaner: golden copies of a project and its
// external files (LF and CRLF), line normalisation of any length, the
// separator declaration, and copies that stay inside the result folder.
#include "project/cleaner.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/file_size_limited.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::TempFolder;

const fs::path kData = fs::path(KAVR_TEST_DATA) / "cleaner";

std::string normalised(char separator, const std::string& line) {
  cleaner c;
  c.LocusSeparator = separator;
  c.Line = line;
  c.normalise_line();
  return c.Line;
}

// Every entry of the folder, files and sub-folders, relative to it, sorted.
std::string listing(const fs::path& folder) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    entries.insert(fs::relative(entry.path(), folder).string());
  std::string names;
  for (const std::string& name : entries) names += name + ";";
  return names;
}

// The project file and its haplotype list begin with a byte-order mark, which no copy holds.
TEST(Cleaner, CopiesProjectAndExternalFilesAsTheGoldensShow) {
  const char* const sources[] = {"p.kzp", "haplos_list.txt", "samples/pop_2.txt"};
  const char* const goldens[] = {"p.clean.kzp", "haplos_list.clean.txt", "pop_2.clean.txt"};
  for (const bool crlf : {false, true}) {
    TempFolder tmp;
    const fs::path folder = tmp.at("project");
    fs::create_directories(folder / "samples");
    for (const char* name : sources) {
      if (crlf)
        kavr_test::write_crlf_copy(kData / "project" / name, folder / name);
      else
        fs::copy_file(kData / "project" / name, folder / name);
    }
    fs::create_directory(folder / "p.res");
    TempFolder::write((folder / "p.res" / "Kavrelin_log.txt").string(), "log\n");

    cleaner c;
    // A blank is what a run hands in for its first project; the project's
    // own comma decides.
    ASSERT_EQ(c.clean(' ', (folder / "p.kzp").string().c_str()), 1);
    const fs::path result = folder / "p.res";
    EXPECT_EQ(std::string(c.get_result_folder()), (folder / "p").string() + ".res/");
    ASSERT_NE(c.get_clean_project_file(), nullptr);
    EXPECT_EQ(fs::path(c.get_clean_project_file()), result / "p.kzp");
    const fs::path copies[] = {result / "p.kzp", result / "haplos_list.txt", result / "samples" / "pop_2.txt"};
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(kavr_test::read_whole_file(copies[k]), kavr_test::read_whole_file(kData / goldens[k]))
          << goldens[k] << (crlf ? " from CRLF" : " from LF");

    c.delete_copies();
    EXPECT_EQ(listing(result), "Kavrelin_log.txt;");
    EXPECT_EQ(c.get_clean_project_file(), nullptr);
    // The sources are untouched.
    EXPECT_TRUE(fs::exists(folder / "p.kzp"));
    EXPECT_TRUE(fs::exists(folder / "samples" / "pop_2.txt"));

    // The same text made in memory, with the separator the copy was cleaned
    // with; nothing is written, no result folder made.
    fs::remove_all(result);
    cleaner in_memory;
    std::string text = "left over";
    ASSERT_EQ(in_memory.clean_text((folder / "p.kzp").string().c_str(), text), 1);
    EXPECT_EQ(text, kavr_test::read_whole_file(kData / goldens[0])) << (crlf ? "from CRLF" : "from LF");
    EXPECT_EQ(in_memory.LocusSeparator, ',');
    EXPECT_TRUE(in_memory.SeparatorDeclared);
    EXPECT_FALSE(fs::exists(result));
    EXPECT_EQ(in_memory.get_clean_project_file(), nullptr);
  }
  cleaner none;
  std::string text = "left over";
  EXPECT_EQ(none.clean_text((kData / "no_such.kzp").string().c_str(), text), 0);
  EXPECT_EQ(text, "");
}

TEST(Cleaner, NormalisesLines) {
  struct Case {
    char separator;
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {0, "\tSampleSize=10\t# comment\r", " SampleSize=10"},
      {',', "A,B,,C", "A B C"},
      {',', "A,B,,C\r", "A B C"},
      {0, "A,B", "A,B"},
      {0, "   three  blanks   ", " three blanks"},
      {0, "\t \t", ""},
      {0, "# only a comment", ""},
      {0, "", ""},
      // Quoted names keep the separator; loci outside the quotes lose it.
      {'_', "SampleName=\"pop_1\" a_b", "SampleName=\"pop_1\" a b"},
      {'/', "SampleData= EXTERN \"data/pop.txt\"", "SampleData= EXTERN \"data/pop.txt\""},
      // A separator '#' is a separator, not a comment.
      {'#', "A#B", "A B"},
      // A separator '"' opens no quoted text; a comment begins inside one too.
      {'"', "A\"B \"C", "A B C"},
      // A quoted text ends before its line's comment: a mark closed only in the comment quotes nothing.
      {'_', "SampleName=\"a_b # c\" x_y", "SampleName=\"a b"},
      // Single quotation marks quote on a line whose value holds no double one (a comment's aside), as the
      // readers take a value; beside double ones, or never closed (a prime in the data), they quote nothing.
      {'-', "SampleName = 'north-x'", "SampleName = 'north-x'"},
      {'-', "SampleData = EXTERN 'north-data.txt' # the \"north\" file", "SampleData = EXTERN 'north-data.txt'"},
      {'-', "SampleName = \"it's-x\" 'a-b'", "SampleName = \"it's-x\" 'a b'"},
      {'-', "h1 1 5'-3-7", "h1 1 5' 3 7"},
      // A separator that is the line's quotation mark quotes nothing.
      {'\'', "A'B 'C' D", "A B C D"},
      // Runs of other characters are kept as they are, a NUL byte among them.
      {0, std::string("ACGT\0ACGT\xff-?", 13) + "\tN", std::string("ACGT\0ACGT\xff-?", 13) + " N"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalised(c.separator, c.line), c.expected) << "[" << c.line << "]";
}

TEST(Cleaner, NormalisesLinesOfAnyLength) {
  // One long sequence line: 40,000 loci with tabs and commas, a CR and a
  // comment at its end.
  std::string line = "h1\t";
  std::string expected = "h1 ";
  for (int k = 0; k < 40000; ++k) {
    line += (k % 2 ? "A,," : "C,\t");
    expected += (k % 2 ? "A " : "C ");
  }
  line += "\r# end";
  expected.pop_back();
  ASSERT_GT(line.size(), 100000u);
  EXPECT_EQ(normalised(',', line), expected);
  // A character that takes a decision at every place of the blocks a line is searched in.
  for (std::size_t at = 0; at < 40; ++at)
    for (const char c : {'\t', '\r', ' ', '"', '\'', ',', '#'}) {
      const std::string before(at + 1, 'A'), after(20, 'C');
      const bool mark = c == '"' || c == '\'';
      const std::string copied = c == '#' ? "h " + before : "h " + before + (mark ? std::string(1, c) : " ") + after;
      EXPECT_EQ(normalised(',', "h " + before + c + after), copied) << at << " " << int{c};
    }
}

TEST(Cleaner, RewritesTheSeparatorDeclaration) {
  struct Case {
    char separator;
    const char* line;
    const char* expected;
    bool read_by_project_reader = true;
  };
  const Case cases[] = {
      {0, "LocusSeparator=TAB", "LocusSeparator=TAB"},
      {' ', " LocusSeparator=TAB", "LocusSeparator=WHITESPACE"},
      {',', "locusseparator=' '", "LocusSeparator=WHITESPACE"},
      {',', "LocusSeparator=NONE", "LocusSeparator=NONE"},
      {' ', "Title=\"x\"", "Title=\"x\""},
      // The word in any letter case, and only the word.
      {' ', "LoCuSsEpArAtOr = TAB", "LocusSeparator=WHITESPACE"},
      {' ', "x llocusseparator", "LocusSeparator=WHITESPACE"},
      {' ', "Locus Separator=TAB", "Locus Separator=TAB"},
      {' ', "LOCUSSEPARATO", "LOCUSSEPARATO"},
      {' ', "LOCUS\xF3" "EPARATOR=TAB", "LOCUS\xF3" "EPARATOR=TAB"},
      {' ', "LOCUS\x13" "EPARATOR=TAB", "LOCUS\x13" "EPARATOR=TAB"},
      // Only a line the reader takes for the keyword's: not a title that holds the word, nor any line of the
      // samples and the sections after them, whose readers take their own keywords.
      {' ', "Title = \"LocusSeparator study\"", "Title = \"LocusSeparator study\""},
      {' ', "SampleName = \"locusseparator north\"", "SampleName = \"locusseparator north\"", false},
      {' ', "LocusSeparator = TAB", "LocusSeparator = TAB", false},
  };
  for (const Case& c : cases) {
    cleaner cl;
    cl.LocusSeparator = c.separator;
    cl.Line = c.line;
    cl.rewrite_locus_separator(c.read_by_project_reader);
    EXPECT_EQ(cl.Line, c.expected) << c.line;
  }
}

// A run hands in the previous project's separator: the project's own
// declaration decides what is turned into blanks, and so what the copy
// declares.
TEST(Cleaner, CleansWithTheProjectsOwnSeparator) {
  struct Case {
    char handed_in;
    std::string declaration;  // empty: no declaration
    std::string data;
    std::string copied_declaration;
    std::string copied_data;
  };
  const Case cases[] = {
      {' ', "LocusSeparator=','", "A,B,,C", "LocusSeparator=WHITESPACE", "A B C"},
      {0, "LocusSeparator=TAB", "A\tB", "LocusSeparator=WHITESPACE", "A B"},
      {',', "LocusSeparator=WHITESPACE", "A,B C", "LocusSeparator=WHITESPACE", "A,B C"},
      {',', "LocusSeparator=NONE", "A,B", "LocusSeparator=NONE", "A,B"},
      {'.', "", "h1 0.25", "", "h1 0.25"},
      // A one-character word, as the reader takes it.
      {' ', "LocusSeparator = /", "A/B/C", "LocusSeparator=WHITESPACE", "A B C"},
      // A value the reader refuses stays for its warning; the reader's blank is kept.
      {',', "LocusSeparator = x", "A,B x", "LocusSeparator = x", "A,B x"},
      {' ', "LocusSeparator = 'ab'", "A/B", "LocusSeparator = 'ab'", "A/B"},
      // A title or a sample's name that holds the word declares nothing and is copied as written.
      {' ', "Title=\"LocusSeparator study\"\nLocusSeparator=','", "A,B",
       "Title=\"LocusSeparator study\"\nLocusSeparator=WHITESPACE", "A B"},
      {' ', "LocusSeparator=','\n[Data]\n[[Samples]]\nSampleName=\"locusseparator, north\"", "A,B",
       "LocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\nSampleName=\"locusseparator, north\"", "A B"},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    std::string project = "[Profile]\n";
    if (!c.declaration.empty()) project += c.declaration + "\n";
    project += c.data + "\n";
    TempFolder::write(tmp.at("q.kzp"), project);
    cleaner cl;
    cl.clean(c.handed_in, tmp.at("q.kzp").c_str());
    ASSERT_NE(cl.get_clean_project_file(), nullptr);
    std::string expected = "[Profile]\n";
    if (!c.copied_declaration.empty()) expected += c.copied_declaration + "\n";
    expected += c.copied_data + "\n\n\n";
    EXPECT_EQ(TempFolder::read(cl.get_clean_project_file()), expected) << c.declaration << " " << c.data;
    cl.delete_copies();
  }
}

// EXTERN names may only produce copies inside the result folder, and only
// what the cleaner wrote is deleted: neither the project nor any file beside
// it or in the result folder may be overwritten or lost.
TEST(Cleaner, CopiesOnlyInsideTheResultFolderAndDeletesOnlyItsOwnCopies) {
  TempFolder tmp;
  const fs::path folder = tmp.at("project");
  const fs::path result = folder / "p.res";
  fs::create_directories(result);
  TempFolder::write(tmp.at("outside.txt"), "outside\n");
  TempFolder::write(tmp.at("p.kzp"), "a project one level up\n");
  TempFolder::write((folder / "x.txt").string(), "beside the project\n");
  TempFolder::write((folder / "inside.txt").string(), "A\tB\n");
  TempFolder::write((result / "Kavrelin_log.txt").string(), "the log\n");
  TempFolder::write((result / "kept.txt").string(), "a file of an earlier run\n");
  // Files beside the project that bear the names of files the run writes.
  for (const char* name : {"Kavrelin_log.txt", "p.htm", "ld_dis.xl", "AllFreqLocus_2.txt"})
    TempFolder::write((folder / name).string(), "beside the project\n");
  fs::create_directories(folder / "tree-menu");
  TempFolder::write((folder / "tree-menu" / "ua.js").string(), "beside the project\n");
  const std::string project_text =
      "[Profile]\n"
      "A = EXTERN \"../p.kzp\"\n"
      "B = EXTERN \"../x.txt\"\n"
      "C = EXTERN \"sub/../../outside.txt\"\n"
      "D = EXTERN \"" + tmp.at("outside.txt") + "\"\n"
      "E = EXTERN \"p.kzp\"\n"
      "F = EXTERN \"Kavrelin_log.txt\"\n"
      "G = EXTERN \"kept.txt\"\n"
      "H = EXTERN\n"
      "I = EXTERN \"inside.txt\"\n"
      "J = EXTERN \"inside.txt\"\n"
      "K = EXTERN \"long.txt\" " + std::string(1001, 'x') + "\n"
      "L = EXTERN \"p.htm\"\n"
      "M = EXTERN \"LD_DIS.XL\"\n"
      "N = EXTERN \"AllFreqLocus_2.txt\"\n"
      "O = EXTERN \"tree-menu/ua.js\"\n";
  TempFolder::write((folder / "p.kzp").string(), project_text);
  TempFolder::write((folder / "long.txt").string(), "never copied\n");

  cleaner c;
  c.clean(' ', (folder / "p.kzp").string().c_str());
  // Only the project and the one file inside the project folder are copied.
  EXPECT_EQ(listing(result), "Kavrelin_log.txt;inside.txt;kept.txt;p.kzp;");
  EXPECT_EQ(TempFolder::read((result / "inside.txt").string()), "A B\n");
  EXPECT_FALSE(fs::exists(result / "long.txt"));
  EXPECT_EQ(TempFolder::read((result / "Kavrelin_log.txt").string()), "the log\n");
  const std::string copy = TempFolder::read((result / "p.kzp").string());
  EXPECT_EQ(copy.substr(0, 32), "[Profile]\nA = EXTERN \"../p.kzp\"\n");

  c.delete_copies();
  EXPECT_EQ(listing(result), "Kavrelin_log.txt;kept.txt;");
  EXPECT_EQ(TempFolder::read((result / "Kavrelin_log.txt").string()), "the log\n");
  EXPECT_EQ(TempFolder::read((folder / "p.kzp").string()), project_text);
  EXPECT_EQ(TempFolder::read((folder / "x.txt").string()), "beside the project\n");
  EXPECT_EQ(TempFolder::read(tmp.at("outside.txt")), "outside\n");
  EXPECT_EQ(TempFolder::read(tmp.at("p.kzp")), "a project one level up\n");
}

// A reader of the copies learns from the cleaners alive which copies are complete, which of their lines held
// only a comment and where the first NUL byte outside a comment stands (its column as written, the word before it
// as copied); an external file's copy holds its lines one for one, the last one too when no line end follows.
TEST(Cleaner, TellsItsCopiesAndTheirCommentLines) {
  using namespace std::string_literals;
  TempFolder tmp;
  TempFolder::write(tmp.at("m.dis"), "a b\n  # the\0 rows\n \t\n0\t\t\0\n1 0\0 # last"s);
  TempFolder::write(tmp.at("p.kzp"), "[Profile]\n# a comment\0\nMatrixData = EXTERN \"m.dis\"\n"s);
  const std::string matrix_copy = tmp.at("p.res/m.dis");
  std::string project_copy;
  {
    cleaner c;
    c.clean(' ', tmp.at("p.kzp").c_str());
    ASSERT_NE(c.get_clean_project_file(), nullptr);
    project_copy = c.get_clean_project_file();
    EXPECT_EQ(TempFolder::read(matrix_copy), "a b\n\n\n0 \0\n1 0\0\n"s);
    for (const std::string& copy : {project_copy, matrix_copy}) {
      const std::optional<cleaner::NulByte> nul = cleaner::nul_byte_of(copy);
      ASSERT_TRUE(nul.has_value());
      EXPECT_EQ(nul->file, "m.dis");
      EXPECT_EQ(nul->line, 4);
      EXPECT_EQ(nul->column, 4);
      EXPECT_EQ(nul->holds(), "holds a NUL byte (\\x00) after \"0\", at column 4: the line's text would end there, the "
                              "words after it lost. Aborting reading project.");
    }
    EXPECT_FALSE(cleaner::nul_byte_of(tmp.at("m.dis")).has_value());
    EXPECT_TRUE(cleaner::made_copy(project_copy));
    EXPECT_TRUE(cleaner::made_copy(matrix_copy));
    EXPECT_FALSE(cleaner::made_copy(tmp.at("m.dis")));
    EXPECT_TRUE(cleaner::emptied_comment_line(project_copy, 2));
    EXPECT_FALSE(cleaner::emptied_comment_line(project_copy, 3));
    for (int line = 1; line <= 5; ++line)
      EXPECT_EQ(cleaner::emptied_comment_line(matrix_copy, line), line == 2) << line;
    c.delete_copies();
    EXPECT_FALSE(cleaner::made_copy(project_copy));
    EXPECT_FALSE(cleaner::made_copy(matrix_copy));
    EXPECT_FALSE(cleaner::emptied_comment_line(matrix_copy, 2));
    EXPECT_FALSE(cleaner::nul_byte_of(project_copy).has_value());

    // A cleaner that ends forgets the copies it has not deleted.
    cleaner left;
    left.clean(' ', tmp.at("p.kzp").c_str());
    EXPECT_TRUE(cleaner::made_copy(matrix_copy));
  }
  EXPECT_FALSE(cleaner::made_copy(project_copy));
  EXPECT_FALSE(cleaner::made_copy(matrix_copy));
}

// What the cleaner tells the readers of its copies of a file it cannot give
// them to read: an EXTERN name in single quotation marks is taken as the
// project reader takes it; a file in UTF-16 is named by its byte-order mark;
// a matrix's or a sample's file that holds nothing (or only a UTF-8
// byte-order mark) by the line that names it, where a haplotype list may be
// empty.
TEST(Cleaner, TellsWhatItsCopiesCannotBeReadAs) {
  using namespace std::string_literals;
  const std::string head = "[Profile]\n  DataType = DNA\n[Data]\n";
  const std::string utf16 = "\xFF\xFEh\0001\0 \0003\0\n\0"s;
  const struct {
    const char* what;
    std::string project;
    std::vector<std::pair<std::string, std::string>> files;
    std::string registered;  // the names of the external files, ";" after each
    std::string nul;         // "<file>:<line>:<holds>", or empty
    std::string empty;       // EmptyFile::said(), or empty
    // The file whose lines end with a carriage return alone, quoted ("\"\"": the project), or "none".
    std::string old_mac = "none";
  } cases[] = {
      {"a name in single quotation marks", head + "    MatrixData = EXTERN 'm.txt'\n", {{"m.txt", "a b\n0\n1 0\n"}},
       "m.txt;", "", ""},
      {"a name in double quotation marks holding a single one",
       head + "    SampleData = EXTERN \"it's.txt\"\n", {{"it's.txt", "h1 3\n"}}, "it's.txt;", "", ""},
      {"an empty matrix file", head + "\n    MatrixData = EXTERN \"m.txt\"\n", {{"m.txt", ""}}, "m.txt;", "",
       "External file \"m.txt\" listed on line 5 is empty: it must hold the lines that the block of MatrixData "
       "would hold between its braces. Aborting reading project."},
      {"a Mantel matrix file of a byte-order mark", head + "    DistMatMantel = EXTERN 'x.txt'\n",
       {{"x.txt", "\xEF\xBB\xBF"}}, "x.txt;", "",
       "External file \"x.txt\" listed on line 4 holds nothing but a byte-order mark: it must hold the lines that the "
       "block of DistMatMantel would hold between its braces. Aborting reading project."},
      {"an empty sample file after an empty haplotype list",
       head + "    HaplList = EXTERN \"h.txt\"\n    SampleData = EXTERN \"s.txt\"\n", {{"h.txt", ""}, {"s.txt", ""}},
       "h.txt;s.txt;", "",
       "External file \"s.txt\" listed on line 5 is empty: it must hold the lines that the block of SampleData "
       "would hold between its braces. Aborting reading project."},
      {"a sample file in UTF-16", head + "    SampleData = EXTERN \"s.txt\"\n", {{"s.txt", utf16}}, "s.txt;",
       "s.txt:1:begins with the bytes FF FE, which mark a text written in UTF-16: a run reads UTF-8 or ASCII text "
       "only, and takes a NUL byte, half of every such character, for the end of a line's text. Save the file as "
       "UTF-8. Aborting reading project.",
       ""},
      {"a project in UTF-16 of big-endian order", "\xFE\xFF\0[\0P"s, {}, "",
       ":1:begins with the bytes FE FF, which mark a text written in UTF-16: a run reads UTF-8 or ASCII text only, "
       "and takes a NUL byte, half of every such character, for the end of a line's text. Save the file as UTF-8. "
       "Aborting reading project.",
       ""},
      // Its copy would be one line.
      {"a project with old Mac line ends", "[Profile]\r  DataType = DNA\r[Data]\r", {}, "", "", "", "\"\""},
      {"a sample file with old Mac line ends", head + "    SampleData = EXTERN \"s.txt\"\n", {{"s.txt", "h1 3\rh2 1\r"}},
       "s.txt;", "", "", "\"s.txt\""},
      {"a sample file with CR LF line ends written again in text mode", head + "    SampleData = EXTERN \"s.txt\"\n",
       {{"s.txt", "h1 3\r\r\nh2 1\r\r\n"}}, "s.txt;", "", ""},
      // The project's line ends are weighed over every line, past the first block read.
      {"a project of old Mac line ends holding one line feed", "[Profile]\r  DataType = DNA\n[Data]\r  x\r", {}, "",
       "", "", "\"\""},
      {"a project with carriage returns inside lines ended by line feeds", "[Profile]\n  Title = \"a\rb\"\n  NbSamples = 1\r\n",
       {}, "", "", ""},
      {"a project whose old Mac lines come after a long one", head + std::string(300000, 'a') + "\rb\rc\rd\re\r",
       {}, "", "", "", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    TempFolder::write(tmp.at("p.kzp"), c.project);
    for (const auto& [name, text] : c.files) TempFolder::write(tmp.at(name), text);
    cleaner copies;
    copies.clean(' ', tmp.at("p.kzp").c_str());
    const char* const project_copy = copies.get_clean_project_file();
    ASSERT_NE(project_copy, nullptr);
    std::string registered;
    for (int i = 1; i < copies.SourceFiles.item_count; ++i) {
      registered += std::string(copies.SourceFiles[i].text) + ";";
      EXPECT_TRUE(cleaner::made_copy(copies.CopyFiles[i].text)) << copies.CopyFiles[i].text;
    }
    EXPECT_EQ(registered, c.registered);
    const std::optional<cleaner::NulByte> nul = cleaner::nul_byte_of(project_copy);
    EXPECT_EQ(nul ? nul->file + ":" + std::to_string(nul->line) + ":" + nul->holds() : "", c.nul);
    const std::optional<cleaner::EmptyFile> empty = cleaner::empty_file_of(project_copy);
    EXPECT_EQ(empty ? empty->said() : "", c.empty);
    const std::optional<std::string> old_mac = cleaner::old_mac_file_of(project_copy);
    EXPECT_EQ(old_mac ? "\"" + *old_mac + "\"" : "none", c.old_mac);
    copies.delete_copies();
    // Made in memory, of the project file alone: what the project's own lines hold is told alike.
    cleaner in_memory;
    std::string text;
    ASSERT_EQ(in_memory.clean_text(tmp.at("p.kzp").c_str(), text), 1);
    const bool own = nul && nul->file.empty();
    EXPECT_EQ(in_memory.FirstNul.has_value(), own);
    if (own) {
      EXPECT_EQ(in_memory.FirstNul->holds(), nul->holds());
    }
    EXPECT_EQ(in_memory.FirstOldMacFile.has_value(), old_mac && old_mac->empty());
  }
}

// A last line without a line end is copied once, as one with a line end:
// twice, a one-line group at the end of a structure would be read as a group
// beyond its count.
TEST(Cleaner, ALastLineWithoutALineEndIsCopiedOnce) {
  const std::string text = "[[Structure]]\n  NbGroups = 1\n  Group = { \"a\" }";
  std::string copies[2];
  for (int ended = 0; ended < 2; ++ended) {
    TempFolder tmp;
    TempFolder::write(tmp.at("p.kzp"), text + (ended ? "\n" : ""));
    cleaner c;
    c.clean(' ', tmp.at("p.kzp").c_str());
    ASSERT_NE(c.get_clean_project_file(), nullptr);
    copies[ended] = TempFolder::read(c.get_clean_project_file());
  }
  EXPECT_EQ(copies[0], "[[Structure]]\n NbGroups = 1\n Group = { \"a\" }\n\n\n");
  EXPECT_EQ(copies[0], copies[1]);
}

// The cleaner tells the header its copy's reader refuses, from the lines it
// wrote: the same line and words as the rule finds reading the copy.
TEST(Cleaner, TellsTheFirstRefusedHeaderOfItsCopyAsItsReaderFindsIt) {
  const std::string head = "[Profile]\n  DataType = DNA\n[Data]\n  [[Samples]]\n";
  const struct {
    const char* what;
    std::string project;
    long line;
  } cases[] = {
      {"no refused header", head + "  [[ Structure ]]  # moved\r\n", 0},
      {"a misspelt header", head + "    SampleName = \"a\"\n  [[Structur]] # x\n  [[Mantel]]\n", 6},
      {"a header after a closing brace", head + "    SampleData = {\n      h 1 A\n    }\t[[Structure]]\n", 7},
      {"a quoted header below the samples", head + "    SampleName = \"N [[Structure]]\"\n", 5},
      {"a misspelt header after a long line", head + "      h 1 " + std::string(300000, 'A') + "\n[[Mantl]]\n", 6},
      {"a misspelt header on a last line without its end", head + "[[Structure", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    TempFolder::write(tmp.at("p.kzp"), c.project);
    cleaner copies;
    copies.clean(' ', tmp.at("p.kzp").c_str());
    const char* const copy = copies.get_clean_project_file();
    ASSERT_NE(copy, nullptr);
    const std::optional<RefusedHeader> told = cleaner::refused_header_of(copy);
    ASSERT_TRUE(told.has_value());
    std::ifstream in(copy, std::ios::binary);
    const RefusedHeader read = first_refused_header(in);
    EXPECT_EQ(told->line, c.line) << told->why;
    EXPECT_EQ(told->line, read.line);
    EXPECT_EQ(told->why, read.why);
    EXPECT_EQ(told->line == 0, told->why.empty());
    copies.delete_copies();
    cleaner in_memory;
    std::string text;
    ASSERT_EQ(in_memory.clean_text(tmp.at("p.kzp").c_str(), text), 1);
    EXPECT_EQ(in_memory.FirstRefusedHeader.line, told->line);
    EXPECT_EQ(in_memory.FirstRefusedHeader.why, told->why);
  }
}

// The lines of a copy made in memory (CopiedLines) are those of the copy the
// cleaner writes, each with its line as written, and tell the same refused
// header: a byte-order mark, CRLF line ends, the project's own separator, a
// last line without its end, a refused header.
TEST(Cleaner, MakesTheLinesOfItsCopyInMemory) {
  const std::string head = "[Profile]\n  DataType = DNA\n";
  const std::string projects[] = {
      kavr_test::read_whole_file(kData / "project" / "p.kzp"),
      "\xEF\xBB\xBF" + head +
          "  LocusSeparator = ','  # loci\r\n[Data]\r\n  [[Samples]]\r\n    SampleName = \"a,b\"\r\n"
          "    SampleData = {\r\n\th1\t1  A,C,,G\r\n    }\r\n",
      head + "  Title = \"LocusSeparator study\"\n  LocusSeparator = /\n[Data]\n  A/B/C",
      head + "[Data]\n  [[Samples]]\n    SampleName = \"a\"\n  [[Structur]] # x\n  [[Mantel]]\n",
      head + "[Data]\n  [[ Structure ]]  # moved\n",
      "",
  };
  for (const std::string& project : projects) {
    SCOPED_TRACE(project.substr(0, 60));
    TempFolder tmp;
    TempFolder::write(tmp.at("p.kzp"), project);
    cleaner copies;
    copies.clean(' ', tmp.at("p.kzp").c_str());
    ASSERT_NE(copies.get_clean_project_file(), nullptr);

    std::ifstream in(tmp.at("p.kzp"), std::ios::binary);
    CopiedLines lines(in);
    std::string made;
    std::vector<std::string> written;
    long count = 0;
    while (lines.next()) {
      EXPECT_EQ(lines.number(), ++count);
      made += lines.copied() + "\n";
      written.push_back(lines.as_written());
    }
    EXPECT_EQ(made, TempFolder::read(copies.get_clean_project_file()));
    std::istringstream as_written(project.starts_with("\xEF\xBB\xBF") ? project.substr(3) : project);
    std::vector<std::string> expected;
    for (std::string line; std::getline(as_written, line);)
      expected.push_back(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
    expected.resize(static_cast<std::size_t>(count));
    EXPECT_EQ(written, expected);
    const std::optional<RefusedHeader> told = cleaner::refused_header_of(copies.get_clean_project_file());
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(lines.first_refused_header().line, told->line);
    EXPECT_EQ(lines.first_refused_header().why, told->why);
    copies.delete_copies();
  }
}

// The copy is written in blocks: a write that fails in any of them, the
// first, one between or the last, leaves no copy that passes for made.
TEST(Cleaner, AWriteFailingPartwayLeavesNoCopyCalledMade) {
  TempFolder tmp;
  std::string project = "[Profile]\n  DataType = DNA\n[Data]\n";
  for (int h = 0; h < 200; ++h) project += "  h" + std::to_string(h) + " 1 " + std::string(5000, "ACGT"[h % 4]) + "\n";
  TempFolder::write(tmp.at("p.kzp"), project);
  std::uintmax_t whole = 0;
  {
    cleaner c;
    c.clean(' ', tmp.at("p.kzp").c_str());
    ASSERT_NE(c.get_clean_project_file(), nullptr);
    whole = fs::file_size(c.get_clean_project_file());
    c.delete_copies();
  }
  ASSERT_GT(whole, 3u * 256 * 1024);
  const std::string copy = tmp.at("p.res/p.kzp");
  for (const std::uintmax_t room : {std::uintmax_t{100}, std::uintmax_t{300000}, whole - 1, whole}) {
    SCOPED_TRACE(room);
    const bool made_whole = room == whole;
    const int status = kavr_test::wait_for_file_size_limited(
        [&] {
          cleaner c;
          c.clean(' ', tmp.at("p.kzp").c_str());
          const bool made = c.get_clean_project_file() != nullptr && cleaner::made_copy(copy);
          if (made != made_whole) return 1;
          if (!made && c.WriteError != EFBIG) return 2;
          return 0;
        },
        static_cast<rlim_t>(room));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST(Cleaner, GivesNoCopyWhenNoneCanBeMade) {
  TempFolder tmp;
  {
    cleaner c;
    EXPECT_EQ(c.clean(' ', tmp.at("absent.kzp").c_str()), 1);
    EXPECT_EQ(c.get_clean_project_file(), nullptr);
    EXPECT_EQ(c.CopyFiles.item_count, 0);
    c.delete_copies();
  }
  // A file where the result folder should be: the copy cannot be written.
  TempFolder::write(tmp.at("p.kzp"), "[Profile]\n");
  TempFolder::write(tmp.at("p.res"), "not a folder\n");
  cleaner c;
  EXPECT_EQ(c.clean(' ', tmp.at("p.kzp").c_str()), 1);
  EXPECT_EQ(c.get_clean_project_file(), nullptr);
  c.delete_copies();
  EXPECT_EQ(TempFolder::read(tmp.at("p.res")), "not a folder\n");
  // A path too long for the cleaner's buffer is not cut to another name.
  cleaner too_long;
  const std::string path = tmp.at(std::string(400, 'q') + ".kzp");
  too_long.clean(' ', path.c_str());
  EXPECT_EQ(too_long.get_clean_project_file(), nullptr);
  EXPECT_EQ(too_long.SourceFiles.item_count, 0);
}

}  // namespace
