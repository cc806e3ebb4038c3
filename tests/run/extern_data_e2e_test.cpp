// Data blocks of a project moved into EXTERN files (a haplotype list, a sample's data, a Mantel matrix) give the
// figures their lines give inline, through kavrcore's run and through a conversion, with a declared separator of
// loci ('-' between DNA loci, '/' between microsatellite loci) and LF or CR LF line ends; an EXTERN file whose copy
// cannot be written whole (a file-size limit) refuses the project at the line that names it, in the run and in a
// conversion, with the system's words.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::crlf_lines;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

using Files = std::vector<std::pair<std::string, std::string>>;

// `text` with every block "<keyword> = {" of HaplList, SampleData and DistMatMantel moved into a file of its own
// ("<prefix>1.txt" on), the keyword's line naming it with EXTERN; the files go into `files`.
std::string externalised(const std::string& text, const std::string& prefix, Files& files) {
  std::string out, line, block;
  bool in_block = false;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    line = text.substr(from, end - from);
    from = end == std::string::npos ? text.size() : end + 1;
    if (in_block) {
      if (line.find('}') != std::string::npos) {
        in_block = false;
        files.back().second = block;
        continue;
      }
      block += line.substr(line.find_first_not_of(' ')) + "\n";
      continue;
    }
    const std::size_t brace = line.find("= {");
    const bool data = line.find("HaplList") != std::string::npos || line.find("SampleData") != std::string::npos ||
                      line.find("DistMatMantel") != std::string::npos;
    if (data && brace != std::string::npos) {
      const std::string name = prefix + std::to_string(files.size() + 1) + ".txt";
      files.emplace_back(name, "");
      block.clear();
      in_block = true;
      out += line.substr(0, brace) + "= EXTERN \"" + name + "\"\n";
      continue;
    }
    out += line + "\n";
  }
  return out;
}

// The settings of both projects: every analysis they share, a few permutations.
void analyses(settings& s) {
  s.TaskNumber = 1 | 2 | 512 | 1024 | 65536;
  s.NumPermutationsAMOVA = 100;
  s.NumPermutationsFST = 100;
  s.NumPermMantel = 99;
  s.PrintFstVals = 1;
}

// From the project information to the end of the run: what the run computed, with the times masked.
std::string computed_part(const std::string& page) {
  const std::size_t from = page.find("Project information:");
  const std::size_t to = page.find("END OF RUN NUMBER", from);
  if (from == std::string::npos || to == std::string::npos) return "(no run)\n" + page;
  return kavr_test::masked_times(page.substr(from, to - from));
}

class ExternData : public ::testing::Test, public ProgramFolder {
 protected:
  std::string projects() const { return dir + "projects/"; }

  // The project `name` of text `text` and its files in "projects", with the settings of `analyses`.
  std::string add(const std::string& name, const std::string& text, const Files& files) {
    TempFolder::write(projects() + name + ".kzp", text);
    for (const auto& [file, content] : files) TempFolder::write(projects() + file, content);
    write_settings(projects() + name + ".kzs", analyses);
    return projects() + name + ".kzp";
  }

  // The variants of project `fixture` of text `text`: inline and in EXTERN files, with LF, with CR LF, and with the
  // EXTERN files alone in CR LF (as a file saved on Windows beside a project saved elsewhere). Their names, the
  // first inline LF.
  std::vector<std::string> add_variants(const std::string& fixture, const std::string& text) {
    Files files;
    const std::string outside = externalised(text, fixture + "_", files);
    Files crlf_files;
    for (const auto& [file, content] : files) crlf_files.emplace_back(file, crlf_lines(content));
    add(fixture, text, {});
    add(fixture + "_crlf", crlf_lines(text), {});
    add(fixture + "_extern", outside, files);
    add(fixture + "_extern_crlf", crlf_lines(outside), crlf_files);
    add(fixture + "_extern_files_crlf", outside, crlf_files);
    EXPECT_GE(files.size(), 3u) << "the blocks moved out";
    return {fixture, fixture + "_crlf", fixture + "_extern", fixture + "_extern_crlf", fixture + "_extern_files_crlf"};
  }

  std::string err() const { return read_whole_file(dir + "stderr.txt"); }
};

// The microsatellite project with its loci joined by commas, and the rows of its Mantel matrix as R's write.csv
// writes them (without names): "5,0".
std::string with_commas(const std::string& text) {
  const std::size_t mantel = text.find("[[Mantel]]");
  std::string profile_and_samples = text.substr(0, mantel);
  std::replace(profile_and_samples.begin(), profile_and_samples.end(), '/', ',');
  std::string rest = text.substr(mantel);
  const std::size_t open = rest.find("DistMatMantel = {"), close = rest.find('}', open);
  for (std::size_t k = open; k + 2 < close; ++k)
    if (std::isdigit(static_cast<unsigned char>(rest[k])) && rest[k + 1] == ' ' &&
        std::isdigit(static_cast<unsigned char>(rest[k + 2])))
      rest[k + 1] = ',';
  return profile_and_samples + rest;
}

const struct {
  const char* name;
  const char* fixture;
  std::string (*edit)(const std::string&);
  const char* loci;       // as the standard indices of each sample print them
  const char* section;    // a section that reads the blocks of every sample
  const char* converted;  // the format of the conversion compared
  const char* last_locus;  // as the converted file names it
} kFixtures[] = {
    {"dna_dashed_loci", "dna_dashed_loci", nullptr, "No. of loci              : 2\n", "Population pairwise FSTs",
     "Genepop", "Locus_2\nPOP\n"},
    {"microsat_slashed_loci", "microsat_slashed_loci", nullptr, "No. of loci              : 3\n", "(MANTEL TESTS)",
     "Genepop", "Locus_3\nPOP\n"},
    {"microsat_comma_loci", "microsat_slashed_loci", with_commas, "No. of loci              : 3\n",
     "(MANTEL TESTS)", "Genepop", "Locus_3\nPOP\n"},
};

TEST_F(ExternData, BlocksInExternFilesGiveTheFiguresOfTheirLinesInline) {
  std::vector<std::vector<std::string>> variants;
  std::vector<std::string> lines = {dir, "use_ass_settings"};
  for (const auto& f : kFixtures) {
    const std::string text = read_whole_file(data_dir / (std::string(f.fixture) + ".kzp"));
    variants.push_back(add_variants(f.name, f.edit ? f.edit(text) : text));
    for (const std::string& name : variants.back()) lines.insert(lines.end(), {projects() + name + ".kzp", "0", "0"});
  }
  lines.push_back("end");
  write_run_file(lines);
  ASSERT_EQ(run(), 0) << err();
  for (std::size_t k = 0; k < variants.size(); ++k) {
    const std::vector<std::string>& names = variants[k];
    const std::string inline_part = computed_part(page_of(names[0]));
    EXPECT_NE(inline_part.find(kFixtures[k].loci), std::string::npos) << inline_part;
    EXPECT_NE(inline_part.find(kFixtures[k].section), std::string::npos) << inline_part;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(computed_part(page_of(name)), inline_part);
      EXPECT_EQ(log_of(name).find("ERROR"), std::string::npos) << log_of(name);
    }
  }
  // Loci joined by commas, a matrix in rows of commas: the figures of the same data written with blanks.
  EXPECT_EQ(computed_part(page_of("microsat_comma_loci")), computed_part(page_of("microsat_slashed_loci")));

  // The conversions read the same blocks: each variant converts into the same file.
  for (std::size_t k = 0; k < variants.size(); ++k) {
    std::string first;
    for (const std::string& name : variants[k]) {
      SCOPED_TRACE(name);
      const std::string target = projects() + name + ".converted";
      write_run_file({dir, "translate", "Kavrelin", kFixtures[k].converted, projects() + name + ".kzp", target});
      ASSERT_EQ(run(), 0) << err();
      const std::string converted = read_whole_file(target);
      if (first.empty()) {
        first = converted;
        EXPECT_NE(first.find(kFixtures[k].last_locus), std::string::npos) << first;
      }
      EXPECT_EQ(converted, first);
    }
  }
}

// A sample's data in an EXTERN file larger than the file-size limit: its copy cannot be written whole, and the run
// and a conversion refuse the project at the line that names it, with the system's words, where they read the file
// as written before.
TEST_F(ExternData, AnExternFileWhoseCopyCannotBeWrittenRefusesTheProject) {
  std::string data;
  for (int k = 0; data.size() < 100 * 1024; ++k)
    data += "x" + std::to_string(k) + " 1 ACGTTACG-GATCCTA" + "CG"[k % 2] + "\n";
  const std::string text =
      "[Profile]\n  Title = \"big\"\n  NbSamples = 1\n  DataType = DNA\n  GenotypicData = 0\n"
      "  LocusSeparator = '-'\n  MissingData = '?'\n[Data]\n  [[Samples]]\n    SampleName = \"north\"\n"
      "    SampleSize = 1\n    SampleData = EXTERN \"big.txt\"\n";
  add("big", text, {{"big.txt", data}});
  const std::string reason = "External file \"big.txt\" listed on line 12 has no complete copy in the result folder \"" +
                             result_folder("big") + "\", from which the run reads it: the copy could not be written "
                             "there (File too large). Aborting reading project";
  write_run_file({dir, "use_ass_settings", projects() + "big.kzp", "0", "0", "end"});
  EXPECT_EQ(run_limited(RLIMIT_FSIZE, 64 * 1024), 1) << err();
  const std::string log = log_of("big");
  EXPECT_NE(log.find("\t" + reason + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("from function \"Samples::NewRead()\" : unable to read sample data"), std::string::npos) << log;
  EXPECT_EQ(page_of("big").find("No. of loci"), std::string::npos);

  write_run_file({dir, "translate", "Kavrelin", "Genepop", projects() + "big.kzp", projects() + "big.gen"});
  EXPECT_EQ(run_limited(RLIMIT_FSIZE, 64 * 1024), 1) << err();
  EXPECT_NE(err().find("error in \"" + projects() + "big.kzp\", line 12: the external file \"big.txt\" has no "
                       "complete copy in the result folder \"" + result_folder("big") + "\", from which a run reads "
                       "it: the copy could not be written there (File too large).\n"),
            std::string::npos)
      << err();
  EXPECT_FALSE(fs::exists(projects() + "big.gen"));
}

// With a separator of loci, a name between single quotation marks keeps it as one between double ones does: an
// EXTERN file 'north-data.txt' is read, a sample 'north-x' keeps its name on the page and in a conversion's target,
// and every figure is that of the project written with double quotation marks.
TEST_F(ExternData, NamesBetweenSingleQuotationMarksKeepTheSeparatorOfLoci) {
  const std::string text =
      "[Profile]\n  Title = \"Two lakes\"\n  NbSamples = 2\n  DataType = MICROSAT\n  GenotypicData = 1\n"
      "  GameticPhase = 0\n  LocusSeparator = '-'\n  MissingData = '?'\n[Data]\n  [[Samples]]\n"
      "    SampleName = 'north-x'\n    SampleSize = 3\n    SampleData = EXTERN 'north-data.txt'\n"
      "    SampleName = 'south-y'  # the \"south\" lake\n    SampleSize = 2\n    SampleData = {\n"
      "      s1 1 120-204\n           122-206\n      s2 1 124-204\n           120-208\n    }\n";
  const Files files = {{"north-data.txt", "n1 2 120-204\n     122-204\n n2 1 126-206\n     120-208\n"}};
  std::string doubled = text;
  for (const char* name : {"'north-x'", "'north-data.txt'", "'south-y'"}) {
    const std::size_t at = doubled.find(name);
    doubled[at] = doubled[at + std::strlen(name) - 1] = '"';
  }
  add("single", text, files);
  add("double", doubled, files);
  write_run_file({dir, "use_ass_settings", projects() + "single.kzp", "0", "0", projects() + "double.kzp", "0", "0",
                  "end"});
  ASSERT_EQ(run(), 0) << err();
  const std::string page = computed_part(page_of("single"));
  for (const char* name : {"north-x", "south-y"}) EXPECT_NE(page.find(name), std::string::npos) << page;
  EXPECT_EQ(page.find("north x"), std::string::npos) << page;
  EXPECT_NE(page.find("No. of loci              : 2\n"), std::string::npos) << page;
  EXPECT_EQ(page, computed_part(page_of("double")));
  EXPECT_EQ(log_of("single").find("ERROR"), std::string::npos) << log_of("single");

  // Biosys names each sample.
  for (const char* name : {"single", "double"}) {
    write_run_file({dir, "translate", "Kavrelin", "Biosys", projects() + name + ".kzp",
                    projects() + name + ".bio"});
    ASSERT_EQ(run(), 0) << err();
  }
  const std::string target = read_whole_file(projects() + "single.bio");
  for (const char* name : {"north-x", "south-y"}) EXPECT_NE(target.find(name), std::string::npos) << target;
  EXPECT_EQ(target, read_whole_file(projects() + "double.bio"));
}

}  // namespace
