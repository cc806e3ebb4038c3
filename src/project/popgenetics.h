// The population class tree of the within-population statistics: PopGenetics, a sample (Population) with every
// result and working array of the per-sample analyses, and the four data-type classes PopulDNA, PopulRFLP,
// PopulMicrosat and PopulStandard. Also the unit's shared objects (GlobalAlleleDB, GlobalSiteFlags) and the choice
// of class from a data type code, which the sample readers use.
//
// Every result starts at its "not computed" value: -1 for a statistic, 0 for a count or a sum. The classes sit
// with the project's data because the samples reader makes them; the analyses that fill the fields define their
// operations in the layers above (popstats/, phase/, samplepass/).
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <vector>

#include "foundation/array_vector.h"
#include "foundation/my_string.h"
#include "foundation/rect_mat.h"
#include "project/allele_db.h"
#include "project/genealogy.h"
#include "project/population.h"

class settings;
class TGenotSample;
struct DnaPairCounts;
struct DnaPairResult;
class AHaplFreq;
template <class T>
class MY_TISArrayAsVector;
struct EwensDraws;

// Results of the sudden-expansion fit of the mismatch distribution and of its bootstrap, in the order the fit
// hands them over; quantiles are the 2.5 %, 5 %, 95 % and 97.5 % percentiles.
struct SuddenExpansionResults {
    double tau = 0.0;
    double theta0 = 0.0;
    double theta1 = 0.0;
    double ssd = 0.0;
    double ssd_p_value = 0.0;
    double raggedness = 0.0;
    double raggedness_p_value = 0.0;
    double tau_quantiles[4] = {};
    double theta0_quantiles[4] = {};
    double theta1_quantiles[4] = {};
};

// The same for the spatial-expansion fit.
struct SpatialExpansionResults {
    double tau = 0.0;
    double theta = 0.0;
    double M = 0.0;
    double ssd = 0.0;
    double ssd_p_value = 0.0;
    double raggedness = 0.0;
    double raggedness_p_value = 0.0;
    double tau_quantiles[4] = {};
    double theta_quantiles[4] = {};
    double M_quantiles[4] = {};
};

class PopGenetics : public Population {
public:
    int NumPolySites;
    double TajimaD;
    double TajimaP;
    double FuFs;
    double FuFsP;
    double Homozygosity;
    double ThetaK;
    double ThetaKLow;
    double ThetaKHigh;
    double ThetaS;
    double ThetaSsd;
    double ThetaH;
    double ThetaHsd;
    double ThetaPi;
    double ThetaPisd;
    int SlatkinFlag;
    double GeneHomozygosity;
    double GeneDiversity;
    double GeneDiversitySD;
    double SlatkinP;
    double EwensF;
    double EwensFExpected;
    double WattersonP;
    double ChakrabortyP;
    double SlatkinStatistic;
    my_string RefHaplotypeName;
    my_string RefHaplotype;
    double* MissingFraction;  // owned, one per site or locus, or null
    double AllowedMissing;
    int* UsableSite;  // owned, one per site or locus, or null
    int NumUsableSites;
    int NumLoci;
    int MaxPairDiff;
    int MismatchLastClass;
    RectMat* DistMatrix;  // owned, or null
    int DistMatrixComplete;  // 1 when the last build of DistMatrix finished; 0 after a failure or a stop
    // Set by a caller that reads the matrix only to tell which haplotypes are at distance 0 (the search for
    // shared haplotypes): then, when every locus is usable and no allele is missing, the standard builder finds
    // them by identity and makes no matrix: IdentityClasses gives the class of each haplotype (equal classes,
    // distance 0), numbered in order of first members.
    bool DistancesTellIdentityOnly = false;
    // The distance builders keep the lower triangle of the matrix only (RectMat::lower_only), without the
    // standard deviations above the diagonal: the genetic-structure matrix, which needs no more.
    bool DistancesLowerOnly = false;
    // Set by a caller for the builds whose distances it reads only through the sum S = Σ_{j<i} d_ij n_i n_j (the
    // molecular diversity): then the builders keep no matrix, DistMatrix is null, and DistancesSum holds S, added
    // in the order in which the molecular diversity adds the cells of a matrix (or exactly, where its terms are
    // whole numbers); MaxPairDiff stays 0, only the mismatch distribution reading it, from a matrix of its own.
    // Any build that keeps a matrix empties DistancesSum.
    bool DistancesSummedOnly = false;
    std::optional<double> DistancesSum;
    std::vector<int> IdentityClasses;
    TTree Genealogy;      // sized once per series of simulated samples
    int NumSimMutations;
    double MeanPairDiff;
    double MeanPairDiffSD;
    TGenotSample* PhaseSample;  // made by the phase estimation, or null
    double MismatchMean;
    double MismatchVariance;
    double MismatchTheta0;
    double MismatchTau;
    double MismatchRaggedness;
    double MismatchChi2;
    double MismatchChi2P;
    int MismatchChi2DF;
    std::int64_t* MismatchObserved;  // owned, or null; pair counts pass 2^31 beyond about 65,000 gene copies
    double* MismatchExpected;    // owned, or null
    MY_TArrayAsVector<int> LocusGeneCopies;
    MY_TArrayAsVector<int> LocusNumAlleles;
    MY_TArrayAsVector<double> LocusObsHet;
    MY_TArrayAsVector<double> LocusExpHet;
    MY_TArrayAsVector<int> LocusRange;
    MY_TArrayAsVector<double> LocusGW;
    MY_TArrayAsVector<double> LocusReserved;  // kept in the table's layout; nothing fills it
    MY_TArrayAsVector<int> LocusMinSize;
    MY_TArrayAsVector<int> LocusMaxSize;
    double MeanExpHet;
    double MeanExpHetSD;
    double MeanRange;
    double MeanRangeSD;
    double MeanGW;
    double MeanGWSD;
    double MeanReserved;  // these two are never set
    double MeanReservedSD;
    double MeanNumAlleles;
    double MeanNumAllelesSD;
    double MeanGeneCopies;
    double MeanGeneCopiesSD;
    double ExpectedNumAlleles;    // E[k] of Chakraborty's test
    double FuExpectedNumAlleles;  // E[k] of Fu's test
    double ChakrabortyPCopy;
    int NumPrivateSites;  // substitution sites at which this sample alone shows a transition
    SuddenExpansionResults sudden_expansion_results;
    SpatialExpansionResults spatial_expansion_results;

    PopGenetics();
    // A member-wise copy would share the owned arrays; only the Population part is ever copied into a sample.
    PopGenetics(const PopGenetics&) = delete;
    PopGenetics& operator=(const PopGenetics&) = delete;
    using Population::operator=;
    ~PopGenetics() override;

    void test_methods(settings& run_settings) override {}
    // Shrinks the shared Stirling table to 5 x 5 after a project's pass (popstats/stirling.cpp).
    void reset_BMat() override;
    virtual int check_data() { return 0; }
    virtual int compute_distance_matrix(std::ostream* result_stream, settings& run_settings, int scale_flag)
    {
        return 0;
    }
    virtual int find_haplotypes(settings& run_settings) { return 0; }

    // Haplotype frequencies of unphased genotypes (phase/em_sample.cpp): the conventional or zipper EM with its
    // report, bootstrap standard deviations and the pair and locus runs. 1, or -1000 when stopped.
    int comp_gam_phase_EM(settings& run_settings);
    // Gametic phase by the GSP sampler (phase/gsp_report.cpp): runs it on an exploded copy of the phenotype
    // table, keeps it in PhaseSample and writes its report and phase-file records. 0 when stopped, else 1.
    int comp_gam_phase_Gibbs(settings& run_settings);

    // Linkage-disequilibrium exact test of known-phase data on the haplotype list (phase/ld_exact.cpp,
    // ld_coefficients.cpp, ld_tables.cpp). A pair selection is {2, first locus, second locus}; the table builder
    // overwrites its first two ints with the numbers of rows and columns, the chains put them back.
    void calc_all_gam_des(std::ostream& out, int chain_length, settings& run_settings);
    // 1 when a table with two or more alleles at both loci is stored in the sample; 0 otherwise (short_table
    // tells a short table from an error).
    int make_all_table(int* selection);
    // The chain for up to 100,000 steps (interleaved batches) and beyond (independent batches of 20,000 with a
    // stopping precision): the P-value (also in CurrentPValueLD, its s.d. in PrecisionOnPValueLD), 1.0 for a
    // short table, -1000 when stopped.
    long double calc_gam_des_prob2(int* selection, int* chain_length, settings& run_settings, int* steps_done);
    long double calc_gam_des_prob3(int* selection, int* chain_length, settings& run_settings, int* steps_done);
    // One chain step: the probability ratio of the new and the old table, 1.0 when the table did not change.
    long double swap_in_table(const int* selection, int* seed);
    // The pair's contingency, expected and (with ComputeDvalues) coefficient tables, and the rest of its
    // "l_d_val.sum" row. 1, or 0 after an error.
    int calc_d_sd_values(int* selection, settings& run_settings);
    // Counts of loci linked to each polymorphic locus by minimum allele count, in the result, "ld_dis.xl" and
    // "link_dis.sum".
    void print_ld_histo(int polymorphic, const int* loci, const TriMat& p_values, settings& run_settings,
                        std::ostream& out);
    // Count of the second most frequent allele at each polymorphic locus.
    void init_all_min_allele(const int* polymorphic, const int* loci, int* min_allele);

    // Gives the results their initial values; pointer fields become null without being freed, so only
    // constructors call it.
    void init();

    // --- Gene diversity and theta estimators (popstats/theta.cpp). n is the sample size; relative frequencies
    // are formed as x / n for an entry x >= 1, x itself below 1. The pointers lead to the stored results.
    double* homozygosity();
    double* gene_diversity();     // -> GeneHomozygosity
    double* gene_diversity_sd();
    double vector_homozygosity(const double* values, int count);
    double vector_gene_homozygosity(const double* values, int count);
    double* theta_H();            // -> ThetaH, ThetaHsd
    double vector_theta_H(const double* values, int count);
    double expected_num_alleles(double theta, int n);
    double* theta_k(int n, int k, double alpha);  // -> ThetaK, ThetaKLow, ThetaKHigh
    double* theta_S(int n, int S);                // -> ThetaS, ThetaSsd
    double* theta_pi_sd(double pi);               // -> ThetaPi, ThetaPisd

    // --- Ewens sampling probabilities of the number of alleles K among n genes, formed in logarithms
    // (popstats/stirling.cpp); they need no Stirling table.
    double prob_fewer_alleles(const int& k, const int& n, const double& theta);
    double prob_exact_alleles(const int& k, const int& n, const double& theta);

    // --- Tajima's D and Fu's FS (popstats/neutrality_stats.cpp).
    double* Tajima_D(const int& n, const double& pi, const double& S);          // simulated samples
    double* Tajima_D_checked(const int& n, const double& pi, const double& S);  // the observed sample
    // FS of this sample's size for theta(pi) and k haplotypes into `out`; 1 when computed. Reports only when
    // verbose. A member of every data type, since DNA and RFLP samples both call it.
    int Fu_Fs(const double& theta, const int& k, double& out, int verbose);

    // --- Coalescent simulation of samples like this one, on Genealogy (popstats/coalescent.cpp). The trees are
    // built for the sample size truncated; Genealogy.set_sample_size must have made that many nodes.
    void build_constant_size_tree();
    void build_sudden_expansion_tree(double T, double f, int s);
    void build_spatial_expansion_tree(double T, double M, int s);
    // mu: mutations per unit of branch length; L sites; model 0 stepwise, 1 two states, 2 nucleotides,
    // 3 a new allele per hit; a: gamma shape of the site rates (0 none, < 0 two rate classes r0 and 1, the
    // first a share p of the sites); ts: chance that a nucleotide mutation is a transition.
    int sprinkle_mutations(const double* mu, const int* L, const int* model, const double* a, const double* r0,
                           const double* p, const double* ts);
    int simulate_constant_size(const double* mu, const int* L, const int* model, const double* a,
                               const double* r0, const double* p, const double* ts);
    int simulate_sudden_expansion(const double* mu, const int* L, const int* model, const double* a,
                                  const double* r0, const double* p, const double* ts, const double* T,
                                  const double* f, const int* s);
    int simulate_spatial_expansion(const double* mu, const int* L, const int* model, const double* a,
                                   const double* r0, const double* p, const double* ts, const double* T,
                                   const double* M, const int* s);
    // Fills this fresh sample from the leaves of `tree`, one definition of `haplo_db` per distinct sequence.
    int read_simulated(TTree& tree, Haplo_DB& haplo_db, int model);

    // --- Mismatch distribution and its expansion fits (popstats/mismatch.cpp, popstats/expansion_fits.cpp).
    // The distribution of pair differences from the haplotype list and DistMatrix, its moments, raggedness,
    // moment estimates and chi-square fit; with an open, good dump stream also one line of distances per gene
    // copy. 0 for an empty haplotype list, else 1.
    int compute_mm_distr(std::ofstream& dump);
    // The least-squares fits (with their bootstraps) printed into the result stream; their values go into
    // sudden_expansion_results or spatial_expansion_results and the mismatch batch rows. Return the fit's
    // memory-failure flag.
    int fit_sudden_expansion(settings& run_settings, std::ostream& result_stream);
    int fit_spatial_expansion(settings& run_settings, std::ostream& result_stream);

    // --- Site checks, distances between haplotypes and molecular diversity (popstats/site_checks.cpp,
    // distance_matrix.cpp).
    int SiteFlagCount;  // entries of MissingFraction and UsableSite (sites or loci); 0 while they are null
    // Loci of microsatellite and standard haplotypes: missing fractions, usable and polymorphic loci. 1; 0 after
    // ERROR 108 for an empty list.
    int compare_haplotypes();
    // Polymorphic loci of genotypes of unknown phase. 1.
    int compare_phenotypes();
    // The 0/1 matrix of haplotypes that differ, written to `out` when the stream is good. 1; 0 on an empty list
    // or a stop.
    int compute_dist_mat_for_conventional_FST(std::ostream& out, settings& run_settings);

    // --- Tests on the frequency configuration of the allele classes (popstats/hapl_freq.cpp, ewens.cpp,
    // chakraborty.cpp). A frequency list holds one record per class, larger counts first.
    // Merges the haplotypes at distance exactly 0 in `distances` (entry i against j < i at row i, column j)
    // into classes, one record each, into the empty `list`. 1 when the class counts add up to the sample size.
    int check_hapl_freqs(const RectMat& distances, MY_TISArrayAsVector<AHaplFreq>& list);
    // Ewens-Watterson homozygosity and Slatkin exact tests of `observed`, with their report in `out` and the
    // "ewens.sum" row.
    void neutrality_tests(settings& run_settings, std::ostream& out, MY_TISArrayAsVector<AHaplFreq>& observed);
    // Count of one allele of an Ewens configuration of m genes in r alleles, drawn from the Stirling table
    // (which must cover row m and column r); {count, count squared} go into `record`.
    int draw_first_allele_count(AHaplFreq& record, int r, int m);
    // One Ewens sample of the test's n genes in as many alleles as `accumulators` has records: its sorted counts
    // are added into the accumulators and the two counters grow when the sample's F, or its Slatkin statistic, is
    // not above the observed one. Returns F.
    double simulate_ewens_sample(MY_TISArrayAsVector<AHaplFreq>& accumulators, double F_obs, int& watterson_count,
                                 EwensDraws& work, int& slatkin_count);
    void print_expected_hapl_freqs(std::ostream& out, MY_TISArrayAsVector<AHaplFreq>& accumulators);
    // Chakraborty's test of the number of alleles against theta(H): on the haplotype list as read, or on the
    // classes of a frequency list.
    void Chakraborty_test(std::ostream& out);
    void Chakraborty_test_haplotypes(std::ostream& out, MY_TISArrayAsVector<AHaplFreq>& list);

    // --- Locus-by-locus table of genotypes (`genotypes`) or haplotypes, with the per-locus vectors, their
    // means, this sample's allele frequencies in the project's database and the pooled GlobalAlleleDB
    // (popstats/locus_table.cpp). Nothing at all for FREQUENCY data.
    void locus_summary(TPhenDB& genotypes, std::ostream& out, settings& run_settings);
    void locus_summary_haploid(TPhenDB& genotypes, std::ostream& out, settings& run_settings);

    // --- Counted haplotype frequencies and, with ComputeAllAllelesEM, the allele frequencies of every locus,
    // into the result stream and the "allele_freqs.sum" row (popstats/freq_listing.cpp).
    void calc_hapl_dat_hapl_freq(settings& run_settings);

    // --- The per-sample pass (samplepass/). Writes the sample's anchor into the result stream and a document
    // entry of `level` linked to it into the navigation-tree script; the anchor is named after the run,
    // `prefix` and the sample number.
    void write_html_link(settings& run_settings, int level, const char* prefix);
    // Heterozygotes, homozygotes and observed and expected heterozygosity of the genotypes of known phase in
    // `genotypes`, printed into the result stream.
    void print_heterozygosity(settings& run_settings, const TPhenDB& genotypes);
    // The sample's distance matrix, haplotype list and minimum spanning network, as PrintHaplDistMat and
    // PrintMinSpannNetworkPop ask.
    void write_distance_matrix(std::ostream& out, settings& run_settings);
};

class PopulDNA : public PopGenetics {
public:
    // Every DNA distance method compares the data texts of two haplotypes.
    typedef int (PopulDNA::*DistanceMethod)(const my_string& first, const my_string& second);

    double NuclDiversity;
    double NuclDiversitySD;
    double DeletionWeight;
    double TransitionWeight;
    double TransversionWeight;
    int NumTransitions;
    int NumTransversions;
    int NumSubstitutions;
    int NumIndels;
    int NumTransitionSites;
    int NumTransversionSites;
    int NumSubstitutionSites;
    int NumIndelSites;
    int NumSites;
    MY_TArrayAsVector<char> AmbiguityCodes;
    double** PairTable;  // owned, four rows of four
    double* NuclFreq;    // owned, four
    int DistCounts[4];
    double PairDistance;
    double PairVariance;
    double DistValues[6];
    double GcContent;
    double GammaA;
    DistanceMethod DistanceFunction;
    int DistMethod;
    int* SiteTransition;    // owned, one per site, or null
    int* SiteTransversion;  // likewise
    int* SiteIndel;
    int* SiteAmbiguous;

    PopulDNA();
    explicit PopulDNA(const Population& read_sample);
    ~PopulDNA() override;

    void init();

    // Site checks (popstats/site_checks.cpp).
    int check_data() override;
    int find_haplotypes(settings& run_settings) override;
    virtual int build_arbitrary_haplotype();
    int compare_DNA_sequences();
    // Kind of difference between two unequal characters: 0 none or not classified, 1 transition,
    // 2 transversion, 3 insertion or deletion, 4 undetermined (ambiguity letters); symmetric.
    static int substitution_type(char c1, char c2);

    // Distances between haplotypes (popstats/dna_distances.cpp, distance_matrix.cpp). Each method compares two
    // data texts over the usable sites and leaves its result in PairDistance and PairVariance: 1, or 0 when the
    // distance is not defined (after its report).
    int compute_distance_matrix(std::ostream* result_stream, settings& run_settings, int scale_flag) override;
    int comp_nucl_freq();
    int pairwise_difference(const my_string& first, const my_string& second);
    int proportion_difference(const my_string& first, const my_string& second);
    int jk_dist(const my_string& first, const my_string& second);
    int kim2p_dist(const my_string& first, const my_string& second);
    int tajnei_dist(const my_string& first, const my_string& second);
    int tamura_dist(const my_string& first, const my_string& second);
    int tamnei_dist(const my_string& first, const my_string& second);
    // The method of a distance code (the pairwise difference for an unknown code).
    static DistanceMethod distance_method_of(int code);
    // The distance of a method code from the counts of a pair's sites.
    int distance_from_counts(int code, const DnaPairCounts& counts);
    // Leaves a method's result in the sample as the method would: its reports, PairDistance, PairVariance and
    // PairTable. Returns 1, or 0 for an undefined distance.
    int take_pair_result(const DnaPairResult& result);
    // Counts of the sites of a pair of texts (popstats/pair_sites.h).
    void count_pair_sites(const my_string& first, const my_string& second, DnaPairCounts& counts) const;

    // Mean number of pairwise differences and nucleotide diversity (popstats/molecular_diversity.cpp).
    int compute_molecular_diversity(settings& run_settings);

    // The sample's analyses of the per-sample pass, in their fixed order (samplepass/).
    void test_methods(settings& run_settings) override;
};

class PopulRFLP : public PopGenetics {
public:
    typedef int (PopulRFLP::*DistanceMethod)(const my_string& first, const my_string& second);

    double RflpDiversity;
    double RflpDiversitySD;
    double DeletionWeight;
    int NumSites;
    int NumIndels;
    int NumIndelSites;
    int NumDifferenceSites;
    int* SiteDifference;  // owned, one per site, or null
    int* SiteIndel;       // likewise
    int DistCounts[2];
    double PairDistance;
    double PairVariance;
    int DistMethod;
    DistanceMethod DistanceFunction;

    PopulRFLP();
    explicit PopulRFLP(const Population& read_sample);
    ~PopulRFLP() override;

    void init();

    // Site checks, distances and molecular diversity, as for PopulDNA.
    int check_data() override;
    int find_haplotypes(settings& run_settings) override;
    virtual int build_arbitrary_haplotype();
    int compare_RFLP_haplotypes();
    int compute_distance_matrix(std::ostream* result_stream, settings& run_settings, int scale_flag) override;
    int pairwise_difference(const my_string& first, const my_string& second);
    int proportion_difference(const my_string& first, const my_string& second);
    int compute_molecular_diversity(settings& run_settings);

    // The sample's analyses of the per-sample pass, in their fixed order (samplepass/).
    void test_methods(settings& run_settings) override;
};

class PopulMicrosat : public PopGenetics {
public:
    double MsatDiversity;
    double MsatDiversitySD;
    int DistMethod;  // 1: sum of squared size differences, 0: number of different alleles

    PopulMicrosat();
    explicit PopulMicrosat(const Population& read_sample);
    ~PopulMicrosat() override {}

    // Site checks, distances and molecular diversity, as for PopulDNA.
    int check_data() override;
    int find_haplotypes(settings& run_settings) override;
    int compute_distance_matrix(std::ostream* result_stream, settings& run_settings, int scale_flag) override;
    int compute_molecular_diversity(settings& run_settings);

    // The sample's analyses of the per-sample pass, in their fixed order (samplepass/).
    void test_methods(settings& run_settings) override;
};

class PopulStandard : public PopGenetics {
public:
    double StdDiversity;
    double StdDiversitySD;
    double StdMeanPairDiff;  // standard data keep their mean pairwise difference here, not in MeanPairDiff
    double StdMeanPairDiffSD;

    PopulStandard();
    explicit PopulStandard(const Population& read_sample);
    ~PopulStandard() override {}

    // Site checks, distances and molecular diversity, as for PopulDNA.
    int check_data() override;
    int find_haplotypes(settings& run_settings) override;
    int compute_distance_matrix(std::ostream* result_stream, settings& run_settings, int scale_flag) override;
    int compute_molecular_diversity(settings& run_settings);

    // The sample's analyses of the per-sample pass, in their fixed order (samplepass/).
    void test_methods(settings& run_settings) override;
};

// The sample object of a data type (0 DNA, 1 RFLP, 2 MICROSAT; 3 STANDARD, 4 FREQUENCY and any other code
// STANDARD) made as a copy of a freshly read sample; the caller owns it.
PopGenetics* make_population_of_data_type(int data_type, const Population& read_sample);

// Alleles of every sample analysed in a run, pooled locus by locus; emptied by the run driver at each run start.
extern TAlleleDB GlobalAlleleDB;
// One flag per site, set where any sample of the project is polymorphic; emptied before every per-sample pass.
extern MY_TArrayAsVector<bool> GlobalSiteFlags;
