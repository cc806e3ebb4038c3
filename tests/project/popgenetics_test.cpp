// Tests of the population class tree: the class chosen from each data type, the copy of a read sample into each
// class, the initial value of every result, the DNA, RFLP and microsatellite specifics, destruction of samples
// that hold their working arrays (the sanitizer build checks for leaks), and the unit's shared objects.
#include "project/popgenetics.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A freshly read sample: two haplotype entries over definitions the test owns, and one phenotype.
struct ReadSample {
    // Members are destroyed in reverse order of declaration, so the sample goes first, then the
    // definitions its entries point at, and last the allele whose address the definitions were
    // given.
    TAllele allele;
    HaploDef first;
    HaploDef second;
    Population sample;

    // Builds a sample whose numbers agree with each other: the two entries count 4 and 2 copies,
    // which makes the sample size 6.0 and its inverse 1/6, and both definitions have five loci to
    // match the five flags.
    ReadSample()
    {
        // The same allele is appended at every locus, five times to each definition. The tests
        // need the number of loci, not different alleles.
        for (HaploDef* def : {&first, &second})
            for (int k = 0; k < 5; ++k) def->append_allele(&allele);
        first.id = "h1";
        second.id = "h2";
        sample.name = "North";
        sample.number = 1;
        sample.entry_count = 2;
        sample.sample_size = 6.0;
        sample.inverse_sample_size = 1.0 / 6.0;
        sample.profile.DataType = 0;
        sample.profile.Title = "Lakes";
        // The sample's list owns its entries, so they are allocated here and not deleted by this
        // struct. The definitions behind them are plain members and must not be freed by the
        // sample.
        sample.haplotypes.Add(new PHaploDef(&first, 4));
        sample.haplotypes.Add(new PHaploDef(&second, 2));
        // The array carries no length of its own. Its five values have to match the locus count of
        // the first definition, because assigning a sample sizes the copied array from that count.
        sample.polymorphic_loci = new int[5]{0, 1, 0, 1, 1};
        auto* phen = new TPhenotype();
        phen->text1 = "A C";
        phen->text2 = "A G";
        sample.phenotypes.phenotypes.Add(phen);
    }
};

// One data type with the class expected for it. The predicate does the check; the class name is
// only text for failure messages and traces.
struct ClassCase {
    int data_type;
    const char* class_name;
    std::function<bool(const PopGenetics*)> is_class;
};

const std::vector<ClassCase>& class_cases()
{
    // Types 0, 1 and 2 each have a class of their own. The rows for 3, 4, 5 and -1 pin down the
    // fallback: a value outside 0 to 2, even a negative one, gives PopulStandard rather than a
    // null pointer.
    static const std::vector<ClassCase> cases = {
        {0, "PopulDNA", [](const PopGenetics* p) { return dynamic_cast<const PopulDNA*>(p) != nullptr; }},
        {1, "PopulRFLP", [](const PopGenetics* p) { return dynamic_cast<const PopulRFLP*>(p) != nullptr; }},
        {2, "PopulMicrosat", [](const PopGenetics* p) { return dynamic_cast<const PopulMicrosat*>(p) != nullptr; }},
        {3, "PopulStandard", [](const PopGenetics* p) { return dynamic_cast<const PopulStandard*>(p) != nullptr; }},
        {4, "PopulStandard", [](const PopGenetics* p) { return dynamic_cast<const PopulStandard*>(p) != nullptr; }},
        {5, "PopulStandard", [](const PopGenetics* p) { return dynamic_cast<const PopulStandard*>(p) != nullptr; }},
        {-1, "PopulStandard", [](const PopGenetics* p) { return dynamic_cast<const PopulStandard*>(p) != nullptr; }},
    };
    return cases;
}

TEST(PopGenetics, ClassChosenFromDataType)
{
    for (const ClassCase& c : class_cases()) {
        ReadSample read;
        // The object is declared after the sample it was built from, so it is destroyed first,
        // while the definitions it refers to still exist.
        std::unique_ptr<PopGenetics> p(make_population_of_data_type(c.data_type, read.sample));
        EXPECT_TRUE(c.is_class(p.get())) << "data type " << c.data_type << " should give " << c.class_name;
    }
}

// The object keeps every part of the read sample after the reader changes and frees it.
TEST(PopGenetics, CopyOfReadSampleIsDeepAndIndependent)
{
    for (const ClassCase& c : class_cases()) {
        SCOPED_TRACE(c.class_name + std::string(" from data type ") + std::to_string(c.data_type));
        // Held on the heap so that the whole source, definitions included, can be destroyed in the
        // middle of the test while the built object lives on.
        auto read = std::make_unique<ReadSample>();
        std::unique_ptr<PopGenetics> p(make_population_of_data_type(c.data_type, read->sample));
        // The source is altered before it is released. If a part were shared, the checks below
        // would see the new value, for example a count of 40 instead of 4 or a flag of 9 instead
        // of 0.
        read->sample.name = "Changed";
        read->sample.haplotypes[0]->count = 40;
        read->sample.polymorphic_loci[0] = 9;
        read->sample.phenotypes.phenotypes[0]->text1 = "T T";
        read->sample.profile.Title = "Changed";
        // These addresses stay valid after the sample is reset, because the definitions are
        // members of the surrounding struct. They serve below to compare identity.
        HaploDef* first = &read->first;
        HaploDef* second = &read->second;
        // Frees the source's entries, flags and phenotypes, so an object that had only copied
        // pointers would now read released memory.
        read->sample.reset();

        EXPECT_STREQ(p->name.text, "North");
        EXPECT_EQ(p->number, 1);
        EXPECT_EQ(p->entry_count, 2);
        EXPECT_EQ(p->sample_size, 6.0);
        EXPECT_STREQ(p->profile.Title.text, "Lakes");
        ASSERT_EQ(p->haplotypes.item_count, 2);
        // The copy is deep down to the entry but not beyond it: each entry is new, yet it points
        // at the same definition as the source's entry did.
        EXPECT_EQ(p->haplotypes[0]->definition, first);
        EXPECT_EQ(p->haplotypes[0]->count, 4);
        EXPECT_EQ(p->haplotypes[1]->definition, second);
        EXPECT_EQ(p->haplotypes[1]->count, 2);
        ASSERT_NE(p->polymorphic_loci, nullptr);
        EXPECT_EQ(p->polymorphic_loci[0], 0);
        EXPECT_EQ(p->polymorphic_loci[4], 1);
        ASSERT_EQ(p->phenotypes.phenotypes.item_count, 1);
        EXPECT_STREQ(p->phenotypes.phenotypes[0]->text1.text, "A C");
        // This pointer has to lead to the new object's own list. Carried over from the source, it
        // would dangle once the source is gone.
        EXPECT_EQ(p->amova_list, &p->haplotypes);
        EXPECT_EQ(p->allele_db, nullptr);
        // Now the definitions and the allele are gone too, and the definition pointers in the
        // object dangle. Only the item count may still be read, and the object's destructor, which
        // runs at the end of this pass, must not follow those pointers.
        read.reset();
        EXPECT_EQ(p->haplotypes.item_count, 2);
    }
}

// One row per result field of PopGenetics with its initial value; checked on every class, default-built and
// built from a read sample.
struct RealField {
    const char* name;
    double PopGenetics::*field;
    double initial;
};
struct IntField {
    const char* name;
    int PopGenetics::*field;
    int initial;
};

// The initial value cannot be told from the kind of result: TajimaP starts at -1.0 but
// MismatchChi2P at 0.0, and GeneDiversity at -1.0 but GeneDiversitySD at 0.0. A new field is
// checked only once it has a row here; nothing detects a missing one.
const RealField real_fields[] = {
    {"TajimaD", &PopGenetics::TajimaD, 0.0},
    {"TajimaP", &PopGenetics::TajimaP, -1.0},
    {"FuFs", &PopGenetics::FuFs, 0.0},
    {"FuFsP", &PopGenetics::FuFsP, -1.0},
    {"Homozygosity", &PopGenetics::Homozygosity, 0.0},
    {"ThetaK", &PopGenetics::ThetaK, -1.0},
    {"ThetaKLow", &PopGenetics::ThetaKLow, -1.0},
    {"ThetaKHigh", &PopGenetics::ThetaKHigh, -1.0},
    {"ThetaS", &PopGenetics::ThetaS, -1.0},
    {"ThetaSsd", &PopGenetics::ThetaSsd, -1.0},
    {"ThetaH", &PopGenetics::ThetaH, -1.0},
    {"ThetaHsd", &PopGenetics::ThetaHsd, -1.0},
    {"ThetaPi", &PopGenetics::ThetaPi, -1.0},
    {"ThetaPisd", &PopGenetics::ThetaPisd, -1.0},
    {"GeneHomozygosity", &PopGenetics::GeneHomozygosity, -1.0},
    {"GeneDiversity", &PopGenetics::GeneDiversity, -1.0},
    {"GeneDiversitySD", &PopGenetics::GeneDiversitySD, 0.0},
    {"SlatkinP", &PopGenetics::SlatkinP, -1.0},
    {"EwensF", &PopGenetics::EwensF, -1.0},
    {"EwensFExpected", &PopGenetics::EwensFExpected, -1.0},
    {"WattersonP", &PopGenetics::WattersonP, -1.0},
    {"ChakrabortyP", &PopGenetics::ChakrabortyP, -1.0},
    {"SlatkinStatistic", &PopGenetics::SlatkinStatistic, 0.0},
    {"AllowedMissing", &PopGenetics::AllowedMissing, 0.0},
    {"MeanPairDiff", &PopGenetics::MeanPairDiff, 0.0},
    {"MeanPairDiffSD", &PopGenetics::MeanPairDiffSD, 0.0},
    {"MismatchMean", &PopGenetics::MismatchMean, 0.0},
    {"MismatchVariance", &PopGenetics::MismatchVariance, 0.0},
    {"MismatchTheta0", &PopGenetics::MismatchTheta0, 0.0},
    {"MismatchTau", &PopGenetics::MismatchTau, 0.0},
    {"MismatchRaggedness", &PopGenetics::MismatchRaggedness, 0.0},
    {"MismatchChi2", &PopGenetics::MismatchChi2, 0.0},
    {"MismatchChi2P", &PopGenetics::MismatchChi2P, 0.0},
    {"MeanExpHet", &PopGenetics::MeanExpHet, 0.0},
    {"MeanExpHetSD", &PopGenetics::MeanExpHetSD, 0.0},
    {"MeanRange", &PopGenetics::MeanRange, 0.0},
    {"MeanRangeSD", &PopGenetics::MeanRangeSD, 0.0},
    {"MeanGW", &PopGenetics::MeanGW, 0.0},
    {"MeanGWSD", &PopGenetics::MeanGWSD, 0.0},
    {"MeanReserved", &PopGenetics::MeanReserved, 0.0},
    {"MeanReservedSD", &PopGenetics::MeanReservedSD, 0.0},
    {"MeanNumAlleles", &PopGenetics::MeanNumAlleles, 0.0},
    {"MeanNumAllelesSD", &PopGenetics::MeanNumAllelesSD, 0.0},
    {"MeanGeneCopies", &PopGenetics::MeanGeneCopies, 0.0},
    {"MeanGeneCopiesSD", &PopGenetics::MeanGeneCopiesSD, 0.0},
    {"ExpectedNumAlleles", &PopGenetics::ExpectedNumAlleles, 0.0},
    {"ChakrabortyPCopy", &PopGenetics::ChakrabortyPCopy, -1.0},
};

// The second row is the only integer that starts at 1 instead of 0.
const IntField int_fields[] = {
    {"NumPolySites", &PopGenetics::NumPolySites, 0},
    {"SlatkinFlag", &PopGenetics::SlatkinFlag, 1},
    {"NumUsableSites", &PopGenetics::NumUsableSites, 0},
    {"NumLoci", &PopGenetics::NumLoci, 0},
    {"MaxPairDiff", &PopGenetics::MaxPairDiff, 0},
    {"MismatchLastClass", &PopGenetics::MismatchLastClass, 0},
    {"NumSimMutations", &PopGenetics::NumSimMutations, 0},
    {"MismatchChi2DF", &PopGenetics::MismatchChi2DF, 0},
};

// Takes the base class by reference, so the same checks serve each derived class. Values are
// compared exactly, since they are assigned constants and not results of arithmetic.
void expect_initial_results(const PopGenetics& p)
{
    for (const RealField& f : real_fields) EXPECT_EQ(p.*f.field, f.initial) << f.name;
    for (const IntField& f : int_fields) EXPECT_EQ(p.*f.field, f.initial) << f.name;

    // The text must be an empty string and not a null pointer, because EXPECT_STREQ treats the two
    // as different.
    EXPECT_STREQ(p.RefHaplotypeName.text, "");
    EXPECT_STREQ(p.RefHaplotype.text, "");
    EXPECT_EQ(p.MissingFraction, nullptr);
    EXPECT_EQ(p.UsableSite, nullptr);
    EXPECT_EQ(p.DistMatrix, nullptr);
    EXPECT_EQ(p.PhaseSample, nullptr);
    EXPECT_EQ(p.MismatchObserved, nullptr);
    EXPECT_EQ(p.MismatchExpected, nullptr);

    // The integer and the real vectors are separate instantiations of the template with no common
    // element type, so each kind needs its own list and loop.
    const MY_TArrayAsVector<int>* int_vectors[] = {&p.LocusGeneCopies, &p.LocusNumAlleles, &p.LocusRange,
                                                   &p.LocusMinSize, &p.LocusMaxSize};
    for (const auto* v : int_vectors) {
        EXPECT_EQ(v->item_count, 0);
        EXPECT_EQ(v->limit, 1);
        EXPECT_EQ(v->delta, 10);
    }
    const MY_TArrayAsVector<double>* real_vectors[] = {&p.LocusObsHet, &p.LocusExpHet, &p.LocusGW,
                                                       &p.LocusReserved};
    for (const auto* v : real_vectors) {
        EXPECT_EQ(v->item_count, 0);
        EXPECT_EQ(v->limit, 1);
        EXPECT_EQ(v->delta, 10);
    }

    const SuddenExpansionResults& s = p.sudden_expansion_results;
    const SpatialExpansionResults& e = p.spatial_expansion_results;
    // The scalar results are gathered first, seven from each of the two expansion models. The
    // quantile arrays are appended after them, so one loop can check the lot.
    std::vector<double> expansion = {s.tau, s.theta0, s.theta1, s.ssd, s.ssd_p_value, s.raggedness,
                                     s.raggedness_p_value, e.tau, e.theta, e.M, e.ssd, e.ssd_p_value,
                                     e.raggedness, e.raggedness_p_value};
    for (const double* q : {s.tau_quantiles, s.theta0_quantiles, s.theta1_quantiles, e.tau_quantiles,
                            e.theta_quantiles, e.M_quantiles})
        expansion.insert(expansion.end(), q, q + 4);
    // 14 scalars plus 6 quantile arrays of 4 values make 38. The count guards the lists above:
    // dropping or adding an entry by mistake fails here instead of quietly changing what is
    // checked.
    ASSERT_EQ(expansion.size(), 38u);
    for (double v : expansion) EXPECT_EQ(v, 0.0);
}

TEST(PopGenetics, EveryResultStartsAtItsInitialValue)
{
    // PopGenetics itself is in this list because the data type cases below never name it as the
    // expected class. Each lambda returns its object as a base pointer that the loop takes over.
    const std::vector<std::pair<const char*, std::function<PopGenetics*()>>> makers = {
        {"PopGenetics", [] { return new PopGenetics(); }},
        {"PopulDNA", [] { return new PopulDNA(); }},
        {"PopulRFLP", [] { return new PopulRFLP(); }},
        {"PopulMicrosat", [] { return new PopulMicrosat(); }},
        {"PopulStandard", [] { return new PopulStandard(); }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        std::unique_ptr<PopGenetics> p(make());
        expect_initial_results(*p);
        // Name, number and entries are checked only for default-built objects. An object built
        // from the read sample has "North", 1 and two entries instead, so the second loop leaves
        // these out.
        EXPECT_STREQ(p->name.text, "");
        EXPECT_EQ(p->number, -1);
        EXPECT_EQ(p->haplotypes.item_count, 0);
    }
    for (const ClassCase& c : class_cases()) {
        SCOPED_TRACE(c.class_name);
        ReadSample read;
        std::unique_ptr<PopGenetics> p(make_population_of_data_type(c.data_type, read.sample));
        expect_initial_results(*p);
    }
}

TEST(PopGenetics, DnaSpecifics)
{
    ReadSample read;
    // Both constructors have to give the same start state, so the default-built and the
    // sample-built object go through identical checks. The two exist before the first pass, and
    // each is freed at the end of its own.
    for (auto* p : {new PopulDNA(), new PopulDNA(read.sample)}) {
        std::unique_ptr<PopulDNA> owner(p);
        ASSERT_EQ(p->AmbiguityCodes.item_count, 11);
        // The string is built with an explicit length, so the check does not depend on a
        // terminator after the eleventh code. The order of the codes is checked as well as the
        // set.
        EXPECT_EQ(std::string(p->AmbiguityCodes.slots, 11), "RYMKSWHBVDN");
        EXPECT_EQ(p->AmbiguityCodes.limit, 11);
        EXPECT_EQ(p->AmbiguityCodes.delta, 10);
        EXPECT_EQ(p->DeletionWeight, 1.0);
        EXPECT_EQ(p->TransitionWeight, 1.0);
        EXPECT_EQ(p->TransversionWeight, 1.0);
        EXPECT_EQ(p->DistMethod, 0);
        EXPECT_EQ(p->GammaA, 0.0);
        EXPECT_EQ(p->DistanceFunction, nullptr);
        const int counters[] = {p->NumTransitions,       p->NumTransversions,     p->NumSubstitutions,
                                p->NumIndels,            p->NumTransitionSites,   p->NumTransversionSites,
                                p->NumSubstitutionSites, p->NumIndelSites,        p->NumSites};
        for (int v : counters) EXPECT_EQ(v, 0);
        EXPECT_EQ(p->NuclDiversity, 0.0);
        EXPECT_EQ(p->NuclDiversitySD, 0.0);
        // These two tables exist from construction on, unlike the site arrays below, which start
        // as null. The checks are fatal because the loop indexes both.
        ASSERT_NE(p->NuclFreq, nullptr);
        ASSERT_NE(p->PairTable, nullptr);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(p->NuclFreq[k], 0.0);
            for (int j = 0; j < 4; ++j) EXPECT_EQ(p->PairTable[k][j], 0.0);
        }
        EXPECT_EQ(p->SiteTransition, nullptr);
        EXPECT_EQ(p->SiteTransversion, nullptr);
        EXPECT_EQ(p->SiteIndel, nullptr);
        EXPECT_EQ(p->SiteAmbiguous, nullptr);
    }
}

TEST(PopGenetics, RflpMicrosatStandardSpecifics)
{
    ReadSample read;
    for (auto* p : {new PopulRFLP(), new PopulRFLP(read.sample)}) {
        std::unique_ptr<PopulRFLP> owner(p);
        EXPECT_EQ(p->DistMethod, 0);
        EXPECT_EQ(p->DeletionWeight, 1.0);
        EXPECT_EQ(p->RflpDiversity, 0.0);
        // The counters are added up so that one comparison covers the four of them.
        EXPECT_EQ(p->NumSites + p->NumIndels + p->NumIndelSites + p->NumDifferenceSites, 0);
        EXPECT_EQ(p->SiteDifference, nullptr);
        EXPECT_EQ(p->SiteIndel, nullptr);
        EXPECT_EQ(p->DistanceFunction, nullptr);
    }
    for (auto* p : {new PopulMicrosat(), new PopulMicrosat(read.sample)}) {
        std::unique_ptr<PopulMicrosat> owner(p);
        // The distance method starts at 1 here, while the DNA and RFLP classes start at 0.
        EXPECT_EQ(p->DistMethod, 1);
        EXPECT_EQ(p->MsatDiversity, 0.0);
        EXPECT_EQ(p->MsatDiversitySD, 0.0);
    }
    for (auto* p : {new PopulStandard(), new PopulStandard(read.sample)}) {
        std::unique_ptr<PopulStandard> owner(p);
        EXPECT_EQ(p->StdDiversity, 0.0);
        EXPECT_EQ(p->StdDiversitySD, 0.0);
        EXPECT_EQ(p->StdMeanPairDiff, 0.0);
        EXPECT_EQ(p->StdMeanPairDiffSD, 0.0);
    }
}

// Samples deleted through the base pointer, as the project's sample array does, holding every working array an
// analysis can leave: the sanitizer build reports any leak or double release.
TEST(PopGenetics, DestructionThroughBaseReleasesWorkingArrays)
{
    // The test states no expectation of its own: it fills the object and deletes it, and the
    // sanitizer build judges the result.
    for (const ClassCase& c : class_cases()) {
        SCOPED_TRACE(c.class_name);
        ReadSample read;
        PopGenetics* p = make_population_of_data_type(c.data_type, read.sample);
        // The allocation form matters to the destructors: the arrays come from new[] and need
        // delete[], while the distance matrix is a single object and needs plain delete.
        p->MissingFraction = new double[5]();
        p->UsableSite = new int[5]();
        p->DistMatrix = new RectMat(2, 2);
        p->MismatchObserved = new std::int64_t[3]();
        p->MismatchExpected = new double[3]();
        p->LocusExpHet.Add(0.5);
        p->RefHaplotype = "ACGT";
        // Site arrays exist only in the DNA and RFLP classes, and each of the two has its own
        // SiteIndel. For the other classes both casts give null and only the common arrays are
        // filled.
        if (auto* dna = dynamic_cast<PopulDNA*>(p)) {
            dna->SiteTransition = new int[5]();
            dna->SiteTransversion = new int[5]();
            dna->SiteIndel = new int[5]();
            dna->SiteAmbiguous = new int[5]();
        }
        if (auto* rflp = dynamic_cast<PopulRFLP*>(p)) {
            rflp->SiteDifference = new int[5]();
            rflp->SiteIndel = new int[5]();
        }
        // Deleting through Population is defined only if its destructor is virtual. That is also
        // what makes the derived destructors run and free the site arrays set above.
        Population* base = p;
        delete base;
    }
}

// Copying a whole sample object would share its owned arrays; only the read sample's part can be assigned.
static_assert(!std::is_copy_assignable_v<PopulDNA> && !std::is_copy_constructible_v<PopulDNA>);
static_assert(!std::is_copy_assignable_v<PopulStandard> && !std::is_copy_constructible_v<PopulStandard>);
// Assignment from a plain sample has to stay reachable in PopGenetics, although an assignment
// operator declared in a derived class hides the one it inherits.
static_assert(std::is_assignable_v<PopGenetics&, const Population&>);

// These objects are shared by the whole process, so the test holds only as long as no test that
// ran before it in the same process has added an allele or a flag.
TEST(PopGenetics, SharedObjectsStartEmpty)
{
    EXPECT_EQ(GlobalAlleleDB.item_count, 0);
    EXPECT_EQ(GlobalAlleleDB.limit, 1);
    EXPECT_EQ(GlobalAlleleDB.delta, 100);
    EXPECT_TRUE(GlobalAlleleDB.owns_items);
    EXPECT_EQ(GlobalAlleleDB.blanks_registered, 0);
    EXPECT_STREQ(GlobalAlleleDB.not_found.name.text, "Allele not found");
    EXPECT_EQ(GlobalSiteFlags.item_count, 0);
    EXPECT_EQ(GlobalSiteFlags.limit, 1);
    EXPECT_EQ(GlobalSiteFlags.delta, 100);
}

}  // namespace
