// The summary's heterozygosity and theta(H) tables recomputed from the gene copies of the fixtures by the closed
// forms: H = n/(n-1) (1 - sum p^2) per sample and of the pooled copies ("Tot. Het."), theta = H/(1-H) under the
// infinite-allele model and 0.5((1-H)^-2 - 1) under the stepwise model, "N.A." where a value is not finite (or, for
// the stepwise cells, H is 0 or 1), the "Mean" and "s.d." columns over the cells shown. The allele-frequency files
// against adegenet's makefreq (tests/data/summary/crosscheck). The frequency files' layout on a small example, and
// the per-locus cells of samples that a stop left without their tables.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "project/popgenetics.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::read_whole_file;
using Copy = std::vector<std::string>;  // one allele per locus
using Copies = std::vector<Copy>;       // the gene copies of one sample

Copies times(int count, const Copy& copy) { return Copies(static_cast<std::size_t>(count), copy); }

Copies joined(std::initializer_list<Copies> parts)
{
    Copies all;
    for (const Copies& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// n/(n-1) (1 - sum p^2) of the copies' alleles at locus l.
double heterozygosity(const std::vector<const Copies*>& samples, std::size_t l)
{
    std::map<std::string, int> counts;
    int n = 0;
    for (const Copies* copies : samples)
        for (const Copy& copy : *copies) {
            ++counts[copy[l]];
            ++n;
        }
    double squares = 0.0;
    for (const auto& [allele, count] : counts) squares += (static_cast<double>(count) / n) * (static_cast<double>(count) / n);
    return n / (n - 1.0) * (1.0 - squares);
}

double theta_of(double H, bool stepwise) { return stepwise ? 0.5 * (std::pow(1.0 - H, -2.0) - 1.0) : H / (1.0 - H); }

// The rows of the summary table titled `title`: first word (locus number, "Mean", "s.d.") to the other words.
std::map<std::string, std::vector<std::string>> table_rows(const std::string& page, const std::string& title)
{
    std::map<std::string, std::vector<std::string>> rows;
    const std::size_t at = page.find("\n" + title + "\n");
    if (at == std::string::npos) return rows;
    std::istringstream in(page.substr(at + title.size() + 2));
    std::string line;
    while (std::getline(in, line) && line.rfind("<A NAME", 0) != 0 && !line.empty()) {
        std::istringstream words(line);
        std::string label, word;
        words >> label;
        if (label.empty() || label[0] == '-' || label == "Locus#") continue;
        while (words >> word) rows[label].push_back(word);
    }
    return rows;
}

// A printed cell against its value: "N.A." for a value that is not finite, else the value to 5 decimals.
void expect_cell(const std::string& printed, double value, const std::string& where)
{
    if (!std::isfinite(value)) {
        EXPECT_EQ(printed, "N.A.") << where;
        return;
    }
    EXPECT_NEAR(std::stod(printed), value, 5.01e-6) << where << ": " << printed;
}

// Mean and s.d. (n - 1 in the denominator) of the finite values; N.A. and 0 when there is none.
std::pair<double, double> mean_sd(const std::vector<double>& values)
{
    double sum = 0.0, squares = 0.0;
    int count = 0;
    for (double x : values)
        if (std::isfinite(x)) {
            sum += x;
            squares += x * x;
            ++count;
        }
    if (count == 0) return {NAN, 0.0};
    const double mean = sum / count;
    const double var = count < 2 ? 0.0 : (squares - count * mean * mean) / (count - 1);
    return {mean, var > 0.0 ? std::sqrt(var) : 0.0};
}

// One row of cells (a value per sample) followed by its Mean and s.d. columns, and `extra` when given.
void expect_row(const std::vector<std::string>& printed, const std::vector<double>& cells, const std::string& where,
                const double* extra = nullptr)
{
    ASSERT_EQ(printed.size(), cells.size() + 2 + (extra ? 1 : 0)) << where;
    for (std::size_t i = 0; i < cells.size(); ++i) expect_cell(printed[i], cells[i], where + " sample " + std::to_string(i + 1));
    const auto [mean, sd] = mean_sd(cells);
    expect_cell(printed[cells.size()], mean, where + " Mean");
    expect_cell(printed[cells.size() + 1], sd, where + " s.d.");
    if (extra) expect_cell(printed[cells.size() + 2], *extra, where + " total");
}

// The expected-heterozygosity and theta(H) tables of `page` against the closed forms over `samples`.
void expect_heterozygosity_tables(const std::string& page, const std::vector<Copies>& samples, bool stepwise)
{
    const std::size_t L = samples[0][0].size();
    std::vector<const Copies*> all;
    for (const Copies& s : samples) all.push_back(&s);
    const auto het = table_rows(page, "Expected heterozygosity");
    const auto theta = table_rows(page, stepwise ? "Theta(H) under the stepwise mutation model"
                                                 : "Theta(H) under the infinite-allele model");
    std::vector<double> mean_H(samples.size(), 0.0), totals;
    for (std::size_t l = 0; l < L; ++l) {
        const std::string label = std::to_string(l + 1);
        std::vector<double> H, thetas;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            H.push_back(heterozygosity({&samples[i]}, l));
            mean_H[i] += H.back() / L;
            // The stepwise cells need 0 < H < 1; a locus without variation has no estimate there.
            thetas.push_back(stepwise && H.back() == 0.0 ? NAN : theta_of(H.back(), stepwise));
        }
        totals.push_back(heterozygosity(all, l));
        ASSERT_TRUE(het.count(label) && theta.count(label)) << "locus " << label;
        expect_row(het.at(label), H, "H locus " + label, &totals.back());
        expect_row(theta.at(label), thetas, "theta locus " + label);
    }
    std::vector<double> thetas_of_mean;
    for (double H : mean_H) thetas_of_mean.push_back(theta_of(H, stepwise));
    const double mean_total = mean_sd(totals).first;
    ASSERT_TRUE(het.count("Mean") && theta.count("Mean"));
    expect_row(het.at("Mean"), mean_H, "H Mean", &mean_total);
    expect_row(theta.at("Mean"), thetas_of_mean, "theta Mean");
}

// A haplotypic project of `samples`, one line per gene copy.
std::string haplotypic_project(const char* data_type, const std::vector<Copies>& samples)
{
    std::ostringstream text;
    text << "[Profile]\n  Title = \"t\"\n  NbSamples = " << samples.size() << "\n  DataType = " << data_type
         << "\n  GenotypicData = 0\n  LocusSeparator = WHITESPACE\n  MissingData = '?'\n\n[Data]\n  [[Samples]]\n";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        text << "    SampleName = \"s" << i + 1 << "\"\n    SampleSize = " << samples[i].size() << "\n    SampleData = {\n";
        int id = 0;
        for (const Copy& copy : samples[i]) {
            text << "      c" << i + 1 << "_" << ++id << " 1";
            for (const std::string& allele : copy) text << " " << allele;
            text << "\n";
        }
        text << "    }\n";
    }
    return text.str();
}

class SummaryOracle : public ::testing::Test, public kavr_test::ProgramFolder {
public:
    SummaryOracle() : ProgramFolder(fs::path(KAVR_TEST_DATA) / "summary") { fixture_dir = fs::path(KAVR_TEST_DATA) / "pass"; }

    void run_projects(const std::vector<std::string>& names, const std::function<void(settings&)>& edit = nullptr)
    {
        std::vector<std::string> lines = {dir, "use_ass_settings"};
        for (const std::string& name : names) {
            write_settings(dir + "projects/" + name + ".kzs", [&](settings& s) {
                s.TaskNumber = STANDARD_INDICES_TASK;
                s.ComputeAllAlleleFreqs = 1;
                if (edit) edit(s);
            });
            lines.insert(lines.end(), {dir + "projects/" + name + ".kzp", "0", "0"});
        }
        lines.push_back("end");
        write_run_file(lines);
        ASSERT_EQ(run(), 0) << err();
    }
};

// The gene copies of tests/data/pass/microsat_unphased.kzp (each individual's two lines) and standard.kzp.
const std::vector<Copies> kMicrosat = {
    {{"120", "204", "88"}, {"122", "206", "88"}, {"120", "204", "90"}, {"120", "204", "88"},
     {"124", "206", "90"}, {"122", "208", "92"}, {"120", "204", "88"}, {"124", "204", "88"}},
    joined({times(2, {"122", "204", "88"}), times(2, {"122", "206", "90"}), {{"126", "210", "92"}, {"120", "204", "90"}}})};
const std::vector<Copies> kStandard = {
    joined({times(4, {"A", "B", "C"}), times(3, {"A", "B", "D"}), times(2, {"E", "B", "C"})}),
    joined({times(1, {"A", "B", "C"}), times(3, {"B", "B", "D"})})};
// Loci without variation and loci whose copies all differ: theta cells and a "Mean" cell (s3, H = 1 at every
// locus) without a finite value.
const std::vector<Copies> kEdges = {
    {{"100", "200", "300"}, {"102", "200", "300"}, {"104", "200", "302"}},
    {{"100", "200", "300"}, {"100", "202", "302"}},
    {{"100", "200", "300"}, {"102", "202", "302"}}};

TEST_F(SummaryOracle, HeterozygosityAndThetaHAgreeWithTheClosedForms)
{
    project("microsat_unphased");
    project("standard");
    kavr_test::TempFolder::write(dir + "projects/edges_microsat.kzp", haplotypic_project("MICROSAT", kEdges));
    kavr_test::TempFolder::write(dir + "projects/edges_standard.kzp", haplotypic_project("STANDARD", kEdges));
    run_projects({"microsat_unphased", "standard", "edges_microsat", "edges_standard"});
    const struct {
        const char* project;
        const std::vector<Copies>& samples;
        bool stepwise;
    } cases[] = {{"microsat_unphased", kMicrosat, true},
                 {"standard", kStandard, false},
                 {"edges_microsat", kEdges, true},
                 {"edges_standard", kEdges, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        expect_heterozygosity_tables(page_of(c.project), c.samples, c.stepwise);
    }
}

// Every row of the frequency files against adegenet's frequencies, stored beside its script.
TEST_F(SummaryOracle, AlleleFrequenciesAgreeWithAdegenet)
{
    project("microsat_unphased");
    run_projects({"microsat_unphased"});
    std::map<std::string, double> expected;  // "sample locus allele"
    std::istringstream stored(read_whole_file(fs::path(KAVR_TEST_DATA) / "summary/crosscheck/makefreq.txt"));
    std::string sample, locus, allele;
    double freq = 0.0;
    while (stored >> sample >> locus >> allele >> freq) expected[sample + " " + locus + " " + allele] = freq;
    ASSERT_EQ(expected.size(), 22u);
    const char* const samples[] = {"hill", "vale"};
    std::size_t rows = 0;
    for (int l = 1; l <= 3; ++l) {
        std::istringstream file(read_whole_file(result_folder("microsat_unphased") + "AllFreqLocus_" + std::to_string(l) + ".txt"));
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line)) {
            std::istringstream words(line);
            words >> allele;
            for (const char* name : samples) {
                ASSERT_TRUE(words >> freq) << line;
                const std::string key = std::string(name) + " " + std::to_string(l) + " " + allele;
                ASSERT_TRUE(expected.count(key)) << key;
                EXPECT_NEAR(freq, expected[key], 5.01e-6) << key;
                ++rows;
            }
        }
    }
    EXPECT_EQ(rows, expected.size());
}

// Two samples named "pop A" and "pop B"; alleles named 10, 9 and A (byte order) and one of 12 characters that fills
// its column. With the append flag a second run adds a second block to each locus file, while PopNames.txt is
// written anew.
TEST_F(SummaryOracle, FrequencyFilesOfTheTwoSampleExample)
{
    fixture_dir = data_dir;
    project("freq_example");
    run_projects({"freq_example"});
    const std::string folder = result_folder("freq_example");
    expect_golden(read_whole_file(folder + "PopNames.txt"), "freq_example.PopNames.txt");
    expect_golden(read_whole_file(folder + "AllFreqLocus_1.txt"), "freq_example.AllFreqLocus_1.txt");
    expect_golden(read_whole_file(folder + "AllFreqLocus_2.txt"), "freq_example.AllFreqLocus_2.txt");
    EXPECT_FALSE(fs::exists(folder + "AllFreqLocus_3.txt"));

    write_run_file({dir, "use_ass_settings", dir + "projects/freq_example.kzp", "1", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
    EXPECT_EQ(read_whole_file(folder + "PopNames.txt"), read_whole_file(data_dir / "golden/freq_example.PopNames.txt"));
    const std::string once = read_whole_file(data_dir / "golden/freq_example.AllFreqLocus_1.txt");
    EXPECT_EQ(read_whole_file(folder + "AllFreqLocus_1.txt"), once + once);
}

// A stop after the first sample: the second one holds no locus tables, so its per-locus cells show "N.A." and the
// row's Mean and s.d. are those of the first sample alone.
TEST(SummaryAfterStop, CellsOfAStoppedSampleShowNA)
{
    Project project;
    ASSERT_TRUE(kavr_test::prepare_project_file(project, fs::path(KAVR_TEST_DATA) / "pass/microsat_unphased.kzp",
                                                STANDARD_INDICES_TASK));
    settings& s = project.calc_settings;
    std::ostringstream out;
    s.ResultStream = &out;
    kavr_test::LogCapture log;
    GlobalAlleleDB.clear();
    s.AlleleDB->create_pop_freq_vector(project.samples.populations.item_count);
    project.samples.populations[0]->test_methods(s);
    s.StopFlag = 1;
    project.samples.populations[1]->test_methods(s);
    project.samples.print_within_samples_summary(s);
    s.ResultStream = nullptr;
    s.StopFlag = 0;

    const auto het = table_rows(out.str(), "Expected heterozygosity");
    for (std::size_t l = 0; l < 3; ++l) {
        const std::string label = std::to_string(l + 1);
        SCOPED_TRACE(label);
        ASSERT_TRUE(het.count(label));
        const double H = heterozygosity({&kMicrosat[0]}, l);
        // The pooled alleles are the first sample's only.
        expect_row(het.at(label), {H, NAN}, "H locus " + label, &H);
    }
    project.clean_up();
}

}  // namespace
