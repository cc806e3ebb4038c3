// The frequency-configuration tests and tables on one core: 10^5 Ewens samples of n = 500 genes in k = 50 alleles
// (target: under a second), the locus table of 20,000 diploids at 30 microsatellite loci (under 50 ms), and the
// haplotype and allele listing of 5,000 sequences of 1,000 sites (under 0.2 s).
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "popstats/hapl_freq.h"
#include "popstats/stirling.h"
#include "project/phen_table.h"
#include "project/popgenetics.h"
#include "settings/settings.h"
#include "support/sample_builder.h"

namespace {

// Takes every character and keeps none: the cost of formatting without that of storing.
class Discard : public std::streambuf {
protected:
    // No buffer is set, so single characters arrive here; returning the character rather than EOF
    // reports success and keeps the stream good.
    int overflow(int c) override { return c; }
    // Claiming all n characters as written matters: a smaller count would set the stream's badbit,
    // and later formatted output would be skipped.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A negative argument makes ran3 restart its sequence, so each benchmark builds the same data on
// every run.
void seed(int s)
{
    int idum = -s;
    ran3(&idum);
}

// The positive argument lets ran3 continue the sequence that seed started; the state lives inside
// ran3, so a fresh local each call is enough. Truncation picks the index: a deviate of 0.37 with n
// = 20 gives 7.
int draw(int n)
{
    int seed_copy = 1;
    return static_cast<int>(ran3(&seed_copy) * n);
}

void BM_ewens_samples(benchmark::State& state)
{
    PopulStandard sample;
    sample.sample_size = 500;
    sample.entry_count = 50;
    AHaplFreqList observed(50, 0);
    // The counts must add up to sample_size: 25 * 15 + 25 * 5 = 500.
    for (int i = 0; i < 50; ++i) observed.Add(new AHaplFreq(i < 25 ? 15 : 5));
    settings run;
    run.NumIterationsNeutralityTests = 100000;
    init_stirling_table();
    Discard sink;
    std::ostream out(&sink);
    seed(31);
    for (auto _ : state) {
        sample.neutrality_tests(run, out, observed);
        benchmark::DoNotOptimize(sample.WattersonP);
    }
}
BENCHMARK(BM_ewens_samples)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_locus_table(benchmark::State& state)
{
    const int individuals = 20000, loci = 30;
    TAlleleDB db(0, 10);
    std::vector<std::vector<TAllele*>> alleles(loci);
    // Loci differ in allele number, from 10 to 20: locus 29 gets 10 + 29 % 11 = 17 alleles, named
    // 100 to 132 in steps of 2.
    for (int l = 0; l < loci; ++l)
        for (int a = 0; a < 10 + l % 11; ++a) {
            const int k = db.add_allele_count(l, std::to_string(100 + 2 * a).c_str(), 0.0);
            // The haplotypes below point at the database's own alleles; db is declared before
            // sample and so is destroyed after it.
            alleles[l].push_back((*db[l])[k]);
        }
    PopulMicrosat sample;
    sample.allele_db = &db;
    seed(7);
    for (int i = 0; i < individuals; ++i) {
        TPopHaplotype h1, h2;
        for (int l = 0; l < loci; ++l) {
            const int n = static_cast<int>(alleles[l].size());
            h1.alleles.Add(alleles[l][draw(n)]);
            h2.alleles.Add(alleles[l][draw(n)]);
        }
        sample.phenotypes.phenotypes.Add(new TPhenotype(&h1, &h2));
    }
    sample.compare_phenotypes();
    db.create_pop_freq_vector(1);
    sample.number = 0;
    settings run;
    run.DataType = 2;
    Discard sink;
    std::ostream out(&sink);
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied off the clock, so every iteration starts from the same global database.
        GlobalAlleleDB.clear();
        state.ResumeTiming();
        sample.locus_summary(sample.phenotypes, out, run);
    }
    GlobalAlleleDB.clear();
}
BENCHMARK(BM_locus_table)->Unit(benchmark::kMillisecond);

void BM_frequency_listing(benchmark::State& state)
{
    const int sequences = 5000, sites = 1000, distinct = 1500;
    seed(11);
    std::vector<std::string> haplotypes(distinct);
    const char bases[] = "ACGT";
    std::string ancestor(sites, 'A');
    for (char& c : ancestor) c = bases[draw(4)];
    for (std::string& h : haplotypes) {
        h = ancestor;
        // At most 20 sites change: a draw can hit a site twice or pick the base already there.
        for (int m = 0; m < 20; ++m) h[draw(sites)] = bases[draw(4)];
    }
    std::vector<kavr_test::HaplotypeRow> rows;
    // Drawn with replacement, so haplotypes recur among the rows, about 3.3 times each on average.
    for (int i = 0; i < sequences; ++i) rows.push_back({haplotypes[draw(distinct)], 1});
    kavr_test::SampleBuilder b;
    auto sample = b.make<PopulDNA>(rows, 0);
    settings run;
    Discard sink;
    std::ostream out(&sink);
    run.ResultStream = &out;
    run.AlleleDB = &b.alleles;
    run.ComputeAllAllelesEM = 1;
    for (auto _ : state) sample->calc_hapl_dat_hapl_freq(run);
}
BENCHMARK(BM_frequency_listing)->Unit(benchmark::kMillisecond);

}  // namespace
