// The GSP phase sampler's data: one gamete (TGamete), one diploid individual with the sampler's state around each
// of its heterozygous sites (TGenotIndividual), and a whole sample built from an exploded phenotype table
// (TGenotSample), which owns the values every part of one sampler shares (GibbsContext).
//
// Alleles are coded by their index in their locus of the allele database, -1 for a missing allele. The sampler
// compares the "match view" of the gametes: microsatellite sizes for microsatellite data, allele indices
// otherwise. The classes are declared beside the sample classes, which own a TGenotSample; the sampler itself is in
// phase/ (gsp_model.cpp, gsp_steps.cpp, gsp_run.cpp, gsp_report.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/array_vector.h"
#include "project/allele_db.h"
#include "project/phen_table.h"

class settings;

// The values set while one sampler is built and run, read by the individuals and the steps.
struct GibbsContext {
    int dataType = 0;        // 2 (microsatellites) gives the gametes their sizes
    int numUsedLoci = 0;     // also the gametes' length
    int influenceZone = 0;   // GibbsHetSiteInfluenceZone
    std::vector<double> siteWeights;  // one per used locus, while a run lasts
    double alpha = 0.0;
    double epsilon = 0.0;
    double gamma = 0.0;
};

class TGamete {
public:
    std::vector<int> alleles;  // one per used locus, -1 missing
    int haplotypeId = 0;       // row of the sample's haplotype list, set when the list is collected
    std::vector<int> sizes;    // microsatellite data only: allele size per used locus, -1 missing
    int count = 0;             // entries of the haplotype list: gametes of the best phases carrying it

    // Same alleles at every used locus; sizes are not compared.
    bool operator==(const TGamete& other) const { return alleles == other.alleles; }
};

class TGenotIndividual {
public:
    TGamete gamete[2];            // the current phase
    int count = 0;                // entries of a phase list: retained states showing this phase
    bool ambiguous = true;        // two or more heterozygous sites
    std::vector<int> hetSites;    // window position of each heterozygous site, in locus order
    std::vector<int> siteMap;     // used locus of each window position, -1 where unset
    int windowLength = 0;
    const int* matchView[2] = {nullptr, nullptr};  // what the window counts compare (not owned)
    std::vector<int> windowStartA, windowStartB;   // per heterozygous site, -1 until its first visit
    std::vector<int> windowLengthA, windowLengthB;
    std::vector<int> windowHetA, windowHetB;
    std::vector<int> hetOrder;    // visiting order of the heterozygous sites, shuffled by every step
    int hetCount = 0;
    std::vector<std::uint8_t> isHetPosition;
    std::vector<double> spreadA, spreadB;
    bool hasMissing = false;

    TGenotIndividual() = default;
    TGenotIndividual(const TGenotIndividual&) = delete;
    // Copies the phase: count, gametes, flags, heterozygous sites and window map. The window state and the match
    // views belong to the working individual and stay as they are.
    TGenotIndividual& operator=(const TGenotIndividual& other);

    // Fresh arrays for n used loci (gamete sizes only with sizes set); the window state is reset.
    void allocate(int n, bool sizes);
    // Same pair of gametes in either order, at the used loci where this individual has no missing allele.
    bool same_phase(const TGenotIndividual& other) const;
    // Sets the heterozygous sites, the window positions around them and the match views; the result is
    // `ambiguous`.
    bool find_heterozygous_sites(const GibbsContext& context);
    // The context's site weights become a copy of the n given ones.
    static void createAndFillSiteWeight(GibbsContext& context, const double* weights, int n);
};

// What one evaluation of a window gives the steps.
struct WindowScore {
    double keep = 0.0;
    double swap = 0.0;
    double ratio = 0.0;
    double info = 0.0;
    double spread = 0.0;
};

// Shuffles a[0..n-1] in place: for k = n down to 1, entry floor(u k) changes places with entry k - 1.
void random_permutation(int* a, int n);

class TGenotSample {
public:
    TPhenDB* phenotypes;                 // the exploded table, not owned; entry i is individual i
    TAlleleDB* alleleDB;                 // not owned
    settings* runSettings;               // not owned
    std::vector<TAllele*> referenceAlleles;  // per locus of the allele database: its first observed allele, or null
    std::vector<std::uint8_t> usedLoci;      // per locus of the allele database
    int numUsedLoci = 0;
    int numLoci = 0;
    std::unique_ptr<TGenotIndividual[]> individuals;  // the working states
    std::unique_ptr<TGenotIndividual[]> bestPhases;   // each individual's most frequent retained phase
    int dataType = 0;
    int numIndividuals = 0;
    double exactCounts[4] = {};  // last window counts: (a0, gamete 0), (a1, gamete 0), (a0, gamete 1), (a1, gamete 1)
    double nearCounts[4] = {};   // the same for matches with one mismatching site
    double postAlphaSum = 0.0;
    int numAmbiguous = 0;
    MY_TArrayAsVector<TGamete> haplotypes{0, 10};  // distinct haplotypes of the best phases
    char missingChar;
    int missingCode = -1;
    bool anyMissing = false;
    GibbsContext context;
    std::vector<int> ambiguousList;  // indices of the ambiguous individuals, set by begin_run

    TGenotSample(TPhenDB* phenotypes_, TAlleleDB* allele_db, settings* run_settings, char missing_char);
    TGenotSample(const TGenotSample&) = delete;
    TGenotSample& operator=(const TGenotSample&) = delete;
    ~TGenotSample();

    int constructReferenceHaplotype();

    // The sampler (phase/gsp_run.cpp): random initial phases, burn-in, retained states, best phases and the
    // sampled phase files.
    void performGibbs();
    // The run's start: settings into the context, heterozygous sites, the ambiguous list and the random initial
    // phases. False after a MEMORY report.
    bool begin_run();
    // One sampler step on a randomly chosen ambiguous individual; recombination steps with probability
    // `recombination_share` (no second draw when it is not positive).
    void one_step(double recombination_share);
    void collect_haplotypes();

    // The steps and their window counts (phase/gsp_steps.cpp). `individual` is I's index.
    void update_step(TGenotIndividual& I, int individual);
    void recombination_step(TGenotIndividual& I, int individual);
    void window_counts(int start, const int* site_map, int individual, int length, int focal);
    void window_counts_missing(int start, const int* site_map, int individual, int length, int focal);
    // The window counts, then the scores of keeping or swapping the focal site's phase.
    WindowScore evaluate(TGenotIndividual& I, int individual, int start, int length, int focal);
    // Exchanges I's two alleles (and sizes) at used locus u.
    void swap_at(TGenotIndividual& I, int individual, int u);

    // The report and the best-phase records (phase/gsp_report.cpp).
    void write_results(std::ostream& out);
    // The allele texts of one gamete (alleles per used locus), each followed by a blank. With `own` the loci the
    // sampler does not use show that phenotype's own allele of gamete g, else the locus's reference allele. On
    // the result `page` the names are escaped for HTML.
    void write_allele_texts(std::ostream& out, const int* alleles, const TPhenotype* own, int g,
                            bool page = false) const;
    // Individual i's record in the best-phase file, names in width `width`, and in a sampled phase file.
    void write_best_phase_record(std::ostream& out, int i, const int* gamete0, const int* gamete1, int width) const;
    void write_sampled_record(std::ostream& out, int i, const int* gamete0, const int* gamete1) const;
    // Length of the longest individual name, at least 11.
    int name_width() const;

    // The distinct phases of one individual's retained states, counted as the states are retained. A phase is
    // kept as the orientation of the individual's gametes relative to a fixed reference orientation, one bit per
    // locus whose two alleles (or sizes) differ; `same_phase` then only depends on the bits of the loci where
    // both alleles are present and differ, read up to complement.
    struct PhaseTally {
        std::vector<int> flipLoci;       // used loci whose two gamete values differ
        std::vector<int> flipIndex;      // per used locus, its position in flipLoci or -1
        std::vector<int> keyBits;        // positions in flipLoci of the loci same_phase compares
        std::vector<int> reference[2];   // alleles of the reference orientation
        std::vector<int> referenceSizes[2];
        int stateWords = 0;
        int keyWords = 0;
        std::vector<std::uint64_t> states;  // per entry, stateWords words
        std::vector<std::uint64_t> keys;    // per entry, keyWords words, first compared bit 0
        std::vector<int> counts;            // per entry
        std::vector<int> order;             // entries in list order (after sort_by_count)
    };

    // Allele and size of gamete g of entry e at used locus u.
    static int tally_allele(const PhaseTally& tally, int e, int g, int u);
    static int tally_size(const PhaseTally& tally, int e, int g, int u);
    // Index of the entry in list order that a weighted draw picks (one draw).
    static int pick_weighted(const PhaseTally& tally, int total);
    // Orders the list by decreasing count: the first greatest count first, the rest by the heap sort.
    static void sort_by_count(PhaseTally& tally);
    // The alleles of entry e's two gametes.
    void tally_gametes(const PhaseTally& tally, int e, std::vector<int>& gamete0, std::vector<int>& gamete1) const;
    const PhaseTally& tally(int i) const { return tallies_[i]; }

private:
    // Every gamete's match value per used locus coded small (0..k-1, k missing), row-major by gamete, and for
    // every code of every locus the set of gametes carrying it, one bit per gamete (gamete 2i + g).
    std::vector<int> codes_;
    std::vector<int> missingCodes_;     // per used locus
    std::vector<int> rowStart_;         // per used locus, its first row
    std::vector<std::uint64_t> bits_;
    int words_ = 0;  // per row, a multiple of 4
    // Per-window work masks, kept so that evaluations allocate nothing.
    std::vector<std::uint64_t> any_[2], two_[2];
    std::vector<std::uint64_t> allOnes_;
    std::vector<const std::uint64_t*> rowScratch_;
    std::vector<PhaseTally> tallies_;
    std::vector<std::uint64_t> stateScratch_, keyScratch_;

    void build_match_codes();
    const std::uint64_t* row(int u, int code) const { return bits_.data() + static_cast<std::size_t>(rowStart_[u] + code) * words_; }
    std::uint64_t* row(int u, int code) { return bits_.data() + static_cast<std::size_t>(rowStart_[u] + code) * words_; }
    void mismatch_masks(int start, const int* site_map, int individual, int length, int focal, bool with_missing);

    void start_tallies();
    void tally_states();
    void set_best_phase(int i);
    void write_sampled_phase_files();
    void write_unambiguous_phase_files();
    void free_work_lists();
};
