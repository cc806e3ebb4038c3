// Construction, initial values and destruction of the population class tree; the unit's shared objects; the
// choice of class from a data type code.
#include "project/popgenetics.h"
#include "project/gsp_sample.h"

// Each object is built in two stages: the constructors first give the statistics starting values
// and set owned pointers to null or fresh memory, then the constructors taking a read sample
// assign the Population part alone over that. Because init is not virtual, building a DNA or RFLP
// object runs PopGenetics::init twice, once from the base constructor and once from the derived
// init. Destruction goes the other way, the derived class's arrays first and the common analysis
// arrays last. Callers choose a class by numeric code and get back a PopGenetics pointer.
TAlleleDB GlobalAlleleDB(0, 100);
MY_TArrayAsVector<bool> GlobalSiteFlags(0, 100);

PopGenetics::PopGenetics()
    : LocusGeneCopies(0, 10), LocusNumAlleles(0, 10), LocusObsHet(0, 10), LocusExpHet(0, 10), LocusRange(0, 10),
      LocusGW(0, 10), LocusReserved(0, 10), LocusMinSize(0, 10), LocusMaxSize(0, 10)
{
    init();
}

// The per-locus vectors, IdentityClasses, Genealogy and the flags whose names start with Distances
// are not touched here; they keep what their own constructors or in-class initializers gave them.
void PopGenetics::init()
{
    // This resets the inherited sample as well, so a read sample has to be assigned after init, as
    // the constructors do.
    Population::reset();
    NumPolySites = 0;
    TajimaD = 0.0;
    // A D of 0 is also a possible result, so it is the P value of -1, outside the range 0 to 1,
    // that marks the test as not computed.
    TajimaP = -1.0;
    // Fu's test leaves these unset when it cannot run; FS 0 and its P value "not computed" suit every reader.
    FuFs = 0.0;
    FuFsP = -1.0;
    Homozygosity = 0.0;
    ThetaK = ThetaKLow = ThetaKHigh = -1.0;
    ThetaS = ThetaSsd = -1.0;
    ThetaH = ThetaHsd = -1.0;
    ThetaPi = ThetaPisd = -1.0;
    SlatkinFlag = 1;
    GeneHomozygosity = -1.0;
    GeneDiversity = -1.0;
    GeneDiversitySD = 0.0;
    SlatkinP = -1.0;
    EwensF = -1.0;
    EwensFExpected = -1.0;
    WattersonP = -1.0;
    ChakrabortyP = -1.0;
    SlatkinStatistic = 0.0;
    MissingFraction = nullptr;
    AllowedMissing = 0.0;
    UsableSite = nullptr;
    NumUsableSites = 0;
    SiteFlagCount = 0;
    NumLoci = 0;
    MaxPairDiff = 0;
    DistMatrix = nullptr;
    DistMatrixComplete = 0;
    NumSimMutations = 0;
    MeanPairDiff = 0.0;
    MeanPairDiffSD = 0.0;
    PhaseSample = nullptr;
    // The mismatch statistics can be read after a mismatch analysis that stopped early; 0 suits every reader.
    MismatchLastClass = 0;
    MismatchMean = MismatchVariance = MismatchTheta0 = MismatchTau = 0.0;
    MismatchRaggedness = MismatchChi2 = MismatchChi2P = 0.0;
    MismatchChi2DF = 0;
    MismatchObserved = nullptr;
    MismatchExpected = nullptr;
    MeanExpHet = MeanExpHetSD = 0.0;
    MeanRange = MeanRangeSD = 0.0;
    MeanGW = MeanGWSD = 0.0;
    MeanReserved = MeanReservedSD = 0.0;
    MeanNumAlleles = MeanNumAllelesSD = 0.0;
    MeanGeneCopies = MeanGeneCopiesSD = 0.0;
    ExpectedNumAlleles = 0.0;
    FuExpectedNumAlleles = 0.0;
    ChakrabortyPCopy = -1.0;
    NumPrivateSites = 0;
    // Assigning a fresh object also zeroes the quantile arrays, through the struct's member
    // initializers.
    sudden_expansion_results = SuddenExpansionResults();
    spatial_expansion_results = SpatialExpansionResults();
}

PopGenetics::~PopGenetics()
{
    // The class header only forward-declares TGenotSample; the full type must be visible here for
    // its destructor to run.
    delete PhaseSample;
    PhaseSample = nullptr;
    delete[] MissingFraction;
    MissingFraction = nullptr;
    delete[] UsableSite;
    UsableSite = nullptr;
    delete DistMatrix;
    DistMatrix = nullptr;
    IdentityClasses.clear();
    delete[] MismatchObserved;
    MismatchObserved = nullptr;
    delete[] MismatchExpected;
    MismatchExpected = nullptr;
    // A sample sized for simulations leaves the shared hits table empty, so the next series sizes it anew.
    if (Genealogy.n > 0) SiteHits.Flush();
}

PopulDNA::PopulDNA() : AmbiguityCodes(10, 10) { init(); }

// The delegated constructor has finished before the assignment starts, so if the copy throws, the
// destructor still runs and frees PairTable and NuclFreq.
PopulDNA::PopulDNA(const Population& read_sample) : PopulDNA() { Population::operator=(read_sample); }

// Must run once per object: a second call would append the ambiguity codes again and lose the
// PairTable and NuclFreq memory already allocated.
void PopulDNA::init()
{
    PopGenetics::init();
    NuclDiversity = NuclDiversitySD = 0.0;
    MeanPairDiff = MeanPairDiffSD = 0.0;
    DeletionWeight = TransitionWeight = TransversionWeight = 1.0;
    NumTransitions = NumTransversions = NumSubstitutions = NumIndels = 0;
    NumTransitionSites = NumTransversionSites = NumSubstitutionSites = NumIndelSites = 0;
    NumSites = 0;
    for (char code : {'R', 'Y', 'M', 'K', 'S', 'W', 'H', 'B', 'V', 'D', 'N'}) AmbiguityCodes.Add(code);
    SiteTransition = SiteTransversion = SiteIndel = SiteAmbiguous = nullptr;
    PairTable = new double*[4];
    // The trailing parentheses zero the row; without them its four values would be indeterminate.
    for (int row = 0; row < 4; ++row) PairTable[row] = new double[4]();
    NuclFreq = new double[4]();
    for (int& count : DistCounts) count = 0;
    PairDistance = PairVariance = 0.0;
    for (double& value : DistValues) value = 0.0;
    GcContent = 0.0;
    GammaA = 0.0;
    DistanceFunction = nullptr;
    DistMethod = 0;
}

PopulDNA::~PopulDNA()
{
    delete[] SiteTransition;
    delete[] SiteTransversion;
    delete[] SiteIndel;
    delete[] SiteAmbiguous;
    SiteTransition = SiteTransversion = SiteIndel = SiteAmbiguous = nullptr;
    delete[] NuclFreq;
    NuclFreq = nullptr;
    // The rows go first, because their addresses are read from the outer array that is freed next.
    for (int row = 0; row < 4; ++row) delete[] PairTable[row];
    delete[] PairTable;
    PairTable = nullptr;
}

PopulRFLP::PopulRFLP() { init(); }

PopulRFLP::PopulRFLP(const Population& read_sample) : PopulRFLP() { Population::operator=(read_sample); }

// Nothing is allocated here, unlike for DNA; both site arrays may still be null at destruction,
// which delete[] accepts.
void PopulRFLP::init()
{
    PopGenetics::init();
    RflpDiversity = RflpDiversitySD = 0.0;
    MeanPairDiff = 0.0;
    DeletionWeight = 1.0;
    SiteDifference = SiteIndel = nullptr;
    for (int& count : DistCounts) count = 0;
    PairDistance = PairVariance = 0.0;
    DistMethod = 0;
    DistanceFunction = nullptr;
    NumSites = NumIndels = NumIndelSites = NumDifferenceSites = 0;
}

PopulRFLP::~PopulRFLP()
{
    delete[] SiteIndel;
    delete[] SiteDifference;
    SiteIndel = SiteDifference = nullptr;
}

// No init of its own is needed: the base constructor has already run PopGenetics::init, and this
// class adds no owned memory.
PopulMicrosat::PopulMicrosat()
    : MsatDiversity(0.0), MsatDiversitySD(0.0), DistMethod(1)
{
    MeanPairDiff = MeanPairDiffSD = 0.0;
}

PopulMicrosat::PopulMicrosat(const Population& read_sample) : PopulMicrosat()
{
    Population::operator=(read_sample);
}

// The diversity analysis fills these; 0 until then, as the other classes' diversities.
PopulStandard::PopulStandard()
    : StdDiversity(0.0), StdDiversitySD(0.0), StdMeanPairDiff(0.0), StdMeanPairDiffSD(0.0)
{
}

PopulStandard::PopulStandard(const Population& read_sample) : PopulStandard()
{
    Population::operator=(read_sample);
}

// Codes 3 and 4 have no case of their own and reach the default, so code 4 gives a PopulStandard.
// The result can be deleted through the base pointer because the destructor is virtual.
PopGenetics* make_population_of_data_type(int data_type, const Population& read_sample)
{
    switch (data_type) {
        case 0: return new PopulDNA(read_sample);
        case 1: return new PopulRFLP(read_sample);
        case 2: return new PopulMicrosat(read_sample);
        default: return new PopulStandard(read_sample);
    }
}
