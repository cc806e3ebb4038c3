// Independent readings of our files: adegenet's read.genepop (2- and 3-digit
// codes, haplotypes, samples ending with the same haplotype or individual
// name, DNA given in lower case, genotypes missing at one gene copy),
// Biopython's GenePop reader and ape's read.dna read the GenePop and Phylip
// files the converter writes; their findings, stored by crosscheck.R and
// biopython.py beside the files, must be what our own reading of the same
// files finds. Phylip files that ape wrote
// must read to the sequences they hold. (written_files.sh beside crosscheck.R
// reads the files kavrcore writes with ape and adegenet themselves.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert/imp_exp.h"
#include "support/converter.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace kavr_test;

namespace {

const fs::path kCross = convert_data() / "crosscheck";

// The lines of a stored reading (r_readings.txt: R's) that follow "file <name>".
std::string r_reading(const std::string& name, const char* readings = "r_readings.txt") {
  std::istringstream in(read_whole_file(kCross / readings));
  std::string line, block;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("file ", 0) == 0) {
      inside = line == "file " + name;
      continue;
    }
    if (inside) block += line + "\n";
  }
  return block;
}

class CrossCheck : public ::testing::Test {
 protected:
  TempFolder tmp;
  const std::string dir = tmp.at("");

  // The stored file is what the converter writes now from `project`.
  void expect_written(const fs::path& project, int code, const std::string& stored) {
    const auto result = convert_in(dir, PROJECT_FORMAT, project.string(), code, dir + stored);
    ASSERT_EQ(result.ok, 1) << result.log;
    EXPECT_EQ(read_whole_file(dir + stored), read_whole_file(kCross / stored)) << stored;
  }
  // The stored foreign file read into a project.
  void read_stored(const std::string& stored, int code, Project& p, bool diploid = false) {
    const auto result = convert_in(dir, code, (kCross / stored).string(), PROJECT_FORMAT, dir + "read.kzp",
                                   [&](imp_exp& c) { c.genepop_genotypic = diploid; });
    ASSERT_EQ(result.ok, 1) << result.log;
    ASSERT_EQ(open_project(p, dir + "read.kzp"), 1);
  }
};

std::string join(const std::vector<long>& values) {
  std::string text;
  for (long v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  return text;
}

TEST_F(CrossCheck, GenePopFilesReadAsAdegenetReadsThem) {
  const struct {
    fs::path project;
    const char* stored;
  } cases[] = {{fs::path(KAVR_TEST_DATA) / "run" / "microsat_islands.kzp", "islands.gen"},
               {kCross / "many_alleles.kzp", "many.gen"},
               // Two samples ending with the same haplotype; haplotypes are
               // read as adegenet reads them, diploid with a second allele 0.
               {kCross / "same_last.kzp", "same_last.gen"},
               // Individuals numbered afresh in each sample.
               {kCross / "same_last_diploid.kzp", "same_last_diploid.gen"},
               // DNA in lower case in part and "n" for the missing "N", written as a run reads them.
               {kCross / "lower_diploid.kzp", "lower_diploid.gen"},
               // Genotypes missing at one gene copy and at both.
               {kCross / "half_missing.kzp", "half_missing.gen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    expect_written(c.project, GENEPOP_FORMAT, c.stored);
    // No two individuals share a name in the file.
    std::istringstream written(read_whole_file(kCross / c.stored));
    std::set<std::string> names;
    long lines_with_names = 0;
    for (std::string line; std::getline(written, line);)
      if (const std::size_t comma = line.find(','); comma != std::string::npos) {
        ++lines_with_names;
        names.insert(line.substr(0, comma));
      }
    EXPECT_EQ(static_cast<long>(names.size()), lines_with_names);
    Project p;
    read_stored(c.stored, GENEPOP_FORMAT, p, true);
    std::vector<long> individuals;
    std::vector<std::set<std::string>> alleles;
    // adegenet takes a genotype missing at both copies as missing data, but the
    // code 0 of a genotype missing at one copy as one more allele.
    for (const auto& sample : gene_copies(p)) {
      individuals.push_back(static_cast<long>(sample.size() / 2));
      for (std::size_t k = 0; k + 1 < sample.size(); k += 2)
        for (std::size_t l = 0; l < sample[k].size() && l < sample[k + 1].size(); ++l) {
          if (alleles.size() <= l) alleles.resize(l + 1);
          if (sample[k][l] == "?" && sample[k + 1][l] == "?") continue;
          alleles[l].insert(sample[k][l]);
          alleles[l].insert(sample[k + 1][l]);
        }
    }
    std::vector<long> per_locus;
    for (const auto& locus : alleles) per_locus.push_back(static_cast<long>(locus.size()));
    EXPECT_EQ("populations " + std::to_string(individuals.size()) + "\nindividuals per population " +
                  join(individuals) + "\nalleles per locus " + join(per_locus) + "\n",
              r_reading(c.stored));
  }
}

// A genotype missing at one gene copy is written "0200": adegenet reads the
// 0 as an allele "00", Biopython as missing (None), as our reader does; one
// missing at both ("0000") is missing to all three. Each individual's
// alleles, locus by locus, from our reading of the stored file, against what
// crosscheck.R and biopython.py stored (adegenet's sorted, NA where missing).
TEST_F(CrossCheck, AGenotypeMissingAtOneCopyReadsAsAdegenetAndBiopythonReadIt) {
  expect_written(kCross / "half_missing.kzp", GENEPOP_FORMAT, "half_missing.gen");
  Project p;
  read_stored("half_missing.gen", GENEPOP_FORMAT, p, true);
  std::string adegenet, biopython;
  auto drop_names = [](const std::string& block) {
    std::istringstream in(block);
    std::string kept;
    for (std::string line; std::getline(in, line);) kept += line.substr(line.find(' ') + 1) + "\n";
    return kept;
  };
  for (const auto& sample : gene_copies(p))
    for (std::size_t k = 0; k + 1 < sample.size(); k += 2) {
      std::string as_adegenet, as_biopython;
      for (std::size_t l = 0; l < sample[k].size(); ++l) {
        const std::string separator = l == 0 ? "" : " | ";
        std::vector<std::string> codes{sample[k][l], sample[k + 1][l]};
        as_biopython += separator + (codes[0] == "?" ? "None" : codes[0]) + " " + (codes[1] == "?" ? "None" : codes[1]);
        if (codes[0] == "?" && codes[1] == "?") {
          as_adegenet += separator + "NA";
          continue;
        }
        for (std::string& code : codes) code = code == "?" ? "00" : (code.size() < 2 ? "0" : "") + code;
        std::sort(codes.begin(), codes.end());
        as_adegenet += separator + codes[0] + " " + codes[1];
      }
      adegenet += as_adegenet + "\n";
      biopython += as_biopython + "\n";
    }
  EXPECT_EQ(adegenet, drop_names(r_reading("half_missing.gen alleles")));
  EXPECT_EQ(biopython, drop_names(r_reading("half_missing.gen alleles", "biopython_readings.txt")));
  // What the docs say of the two: the half-missing genotype, as each reads it.
  EXPECT_NE(adegenet.find("00 02 | 00 02\n"), std::string::npos) << adegenet;
  EXPECT_NE(biopython.find("2 None | None 2\n"), std::string::npos) << biopython;
}

TEST_F(CrossCheck, PhylipFileReadsAsApeReadsIt) {
  expect_written(convert_data() / "project" / "matrix_once.kzp", PHYLIP_FORMAT, "once.phy");
  Project p;
  read_stored("once.phy", PHYLIP_FORMAT, p);
  std::string names, sites;
  const Population& sample = *p.samples.populations.slots[0];
  for (int k = 0; k < sample.haplotypes.item_count; ++k) {
    const HaploDef& d = *sample.haplotypes.slots[k]->definition;
    names += std::string(names.empty() ? "" : " ") + d.id.text;
    sites += std::string(sites.empty() ? "" : " ") + std::to_string(d.data.length);
  }
  EXPECT_EQ("sequences " + names + "\nsites " + sites + "\n", r_reading("once.phy"));
}

// Names padded to 10 characters and sites without blanks; then ape's
// defaults: names ended by one blank, sites in groups of ten; then names of 8
// characters that ape pads to 9 columns; sequential as ape wraps it with
// the first sequence joined on one line; last, each name alone on its line,
// padded to 10 columns, the sites on the lines below (phangorn's seqfile.txt).
TEST_F(CrossCheck, PhylipFilesWrittenByApe) {
  for (const char* written :
       {"ape_written", "ape_default", "ape_names_of_8", "first_on_one_line", "names_on_own_lines"}) {
    SCOPED_TRACE(written);
    Project p;
    ASSERT_NO_FATAL_FAILURE(read_stored(std::string(written) + ".phy", PHYLIP_FORMAT, p));
    std::string sequences;
    const Population& sample = *p.samples.populations.slots[0];
    for (int k = 0; k < sample.haplotypes.item_count; ++k) {
      const HaploDef& d = *sample.haplotypes.slots[k]->definition;
      std::string data = d.data.text;
      std::transform(data.begin(), data.end(), data.begin(), [](unsigned char c) { return std::toupper(c); });
      sequences += std::string(d.id.text) + " " + data + "\n";
    }
    EXPECT_EQ(sequences, read_whole_file(kCross / (std::string(written) + ".txt")));
  }
}

// The names of 8 padded to 9 columns with one base too many on a line, which
// only a name of 10 columns holding that base would leave with the sites
// declared: ape refuses the file, and so do we, at that line. The same with
// names of 9 and one blank, which read both ways, the base too many at the
// end of the sequence and, the line first, at its start.
TEST_F(CrossCheck, PhylipNameThatWouldTakeABaseIsRefusedAsByApe) {
  const struct {
    const char* stem;
    const char* refusal;
  } cases[] = {
      {"base_in_name",
       "line 3: the names of this file end at a blank (line 2: \"CY012160\"), and so this line holds 11 sites where "
       "the first line declares 10; a name of 10 characters, \"CY012161 a\", would leave 10 but hold a blank and a "
       "site.\n"},
      {"base_too_many_end",
       "line 3: the names of this file end at a blank (line 2: \"AJ5119871\"), and so this line holds 41 sites "
       "where the first line declares 40; a name of 10 characters, \"L32687.1 A\", would leave 40 but hold a blank "
       "and a site.\n"},
      {"base_too_many_start",
       "line 2: the names of this file end at a blank (line 3: \"AJ5119871\"), and so this line holds 41 sites "
       "where the first line declares 40; a name of 10 characters, \"L32687.1 A\", would leave 40 but hold a blank "
       "and a site.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    EXPECT_EQ(read_whole_file(kCross / (std::string(c.stem) + ".txt")), "refused\n");
    const auto result = convert_in(dir, PHYLIP_FORMAT, (kCross / (std::string(c.stem) + ".phy")).string(),
                                   PROJECT_FORMAT, dir + "read.kzp");
    EXPECT_EQ(result.ok, 0);
    EXPECT_NE(result.log.find("\tError in \"<DATA>/crosscheck/" + std::string(c.stem) + ".phy\", " + c.refusal),
              std::string::npos)
        << result.log;
  }
}

}  // namespace
