// The "Settings used for Calculations" block of a result page: the general
// settings, then one paragraph per task of the task mask with the options
// that task will use, worded by the data type and phase of the project.
#include <cmath>
#include <ostream>

#include "project/profile.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

// Prints the settings of a run as plain text, reading the settings object without changing it.
// print_settings writes the general values and then tests the task mask bit by bit, so the order
// of the tests is the order of the paragraphs and several can appear together. Within a paragraph
// the data type and the gametic phase decide which options are listed and how they are worded.
// Where a molecular distance is named, print_distance_method turns the stored number into a name
// and ends the line that the caller began.
const char* yes_no(int flag) { return flag ? "Yes" : "No"; }

}  // namespace

// The method number has a meaning only together with DataType: 1 picks entry 1 of
// DistanceMethodNames for DNA, entry 3 for RFLP and entry 8 for microsatellites. The line end is
// written with the name, so callers print their label without one. A number or data type that
// matches no case writes nothing.
void settings::print_distance_method(std::ostream& out, int method) const {
    const char* name = nullptr;
    switch (DataType) {
        case DNA_DATA:
            // The bounds keep the index inside the DNA part of the table; entries 7 and 8 after it
            // are the microsatellite names.
            if (method >= 0 && method <= 6) name = DistanceMethodNames[method];
            break;
        case RFLP_DATA:
            // RFLP data has two choices, numbered 0 and 1, which are not neighbours in the table,
            // hence the explicit mapping.
            if (method == 0) name = DistanceMethodNames[0];
            if (method == 1) name = DistanceMethodNames[3];
            break;
        case MICROSAT_DATA:
            if (method == 0) name = DistanceMethodNames[7];
            if (method == 1) name = DistanceMethodNames[8];
            break;
        case STANDARD_DATA:
            // Standard data has a single distance, so the method number is ignored.
            name = "Pairwise differences";
            break;
        default:
            break;
    }
    if (name) out << name << "\n";
}

// The count of significant digits comes from the frequency threshold: 0.001 gives log10 = -3, less
// 0.1 is -3.1, and the absolute value cut to an integer is 3. The 0.1 guards against a logarithm
// that lands just short of a whole number, such as -2.9999, which would be cut to 2. A threshold
// of 0.5 gives 0.401 and so 0 digits.
void settings::print_settings(std::ostream& out) const {
    // True only for genotypes whose phase is unknown. Haplotypic data counts as not unphased
    // whatever GameticPhase holds, so the `!unphased` branches below cover both haplotypes and
    // phased genotypes.
    const bool unphased = GenotypicData != 0 && GameticPhase == 0;

    out << "==============================\n"
           "Settings used for Calculations\n"
           "==============================\n"
           "\n"
           " General settings:\n"
           " -----------------\n";
    out << "        Deletion Weight                = " << DeletionWeight << "\n";
    out << "        Transition Weight              = " << TransitionWeight << "\n";
    out << "        Transversion Weight            = " << TranversionWeight << "\n";
    out << "        Epsilon Value                  = " << EpsilonValue << "\n";
    // Guarded so that an infinite threshold read from a file cannot make the
    // digit count overflow.
    if (FrequencyThreshold > 0 && std::isfinite(FrequencyThreshold))
        out << "        Significant digits for output  = "
            << static_cast<int>(std::fabs(std::log10(FrequencyThreshold) - 0.1)) << "\n";
    else
        out << "        Significant digits for output  = unspecified\n";
    out << (InferHaplotypeDefinitionFromDistanceMatrix
                ? "        Infer haplotype definition from distance matrix"
                : "        Use original haplotype definition")
        << "\n";
    out << "        Allowed level of missing data  = " << AllowedLevelOfMissingData << "\n\n";
    out << " Active Tasks:\n"
           " -------------\n\n";

    if (TaskNumber & STANDARD_INDICES_TASK)
        out << "    Standard indices:\n"
               "    -----------------\n\n";

    if (TaskNumber & MOLECULAR_DIVERSITY_TASK) {
        out << "    Molecular Diversity:\n"
               "    --------------------\n"
               "        Molecular Distance :";
        print_distance_method(out, DistanceMethod);
        out << "        GammaA Value       = " << GammaAValue << "\n";
        out << "        Theta estimators   : \n";
        // ComputeTheta is a set of bits, one for each estimator: 5 (1 + 4) lists Theta(Hom) and
        // Theta(k), and 0 leaves the heading without entries.
        if (ComputeTheta & 1) out << "            Theta(Hom)\n";
        if (ComputeTheta & 2) out << "            Theta(S)\n";
        if (ComputeTheta & 4) out << "            Theta(k)\n";
        if (ComputeTheta & 8) out << "            Theta(Pi)\n";
        out << "\n";
        if (PrintMinSpannNetworkPop)
            out << "        Compute minimum spanning network between haplotypes\n";
        if (PrintHaplDistMat) out << "        Print out inter-haplotypic distance matrix\n";
    }

    if (TaskNumber & MISMATCH_TASK) {
        out << "    Mismatch Distribution:\n"
               "    ----------------------\n";
        // For unphased genotypes the paragraph is just its title and a blank line, with no
        // distance or bootstrap options.
        if (!unphased) {
            out << "        Molecular Distance             : ";
            // The mismatch distribution has its own method and gamma value, separate from those of
            // the molecular diversity paragraph, so the two may name different distances.
            print_distance_method(out, MismatchDistanceMethod);
            out << "        GammaA Value                   = " << MismatchGammaAValue << "\n";
            out << "        Number of bootstrap replicates : " << NumBootExpDem << "\n";
        }
        out << "\n";
    }

    if (TaskNumber & HAPLOTYPE_FREQ_TASK) {
        out << "    Haplotypic Frequency estimation:\n"
               "    --------------------------------\n";
        out << "        Make estimations at the:\n";
        // The options of the EM estimation are listed for unphased genotypes only.
        if (unphased) {
            if (ComputeAllHaplotypesEM) out << "            Haplotypic level\n";
            if (ComputeAllSubHaplotypesEM) out << "            Pairs of loci\n";
            if (ComputeAllAllelesEM) out << "            Locus level\n";
            if (!ComputeAllAllelesEM && !ComputeAllHaplotypesEM)
                out << "            no Estimation selected\n";
            out << "        Initial Conditions               = " << InitialConditionsEM << "\n";
            out << "        Maximum No. Of Iterations        = " << MaximumNumOfIterationsEM << "\n";
            out << "        Bootstrap Replicates             = " << NumBootstrapReplicatesEM << "\n";
            out << "        Initial Conditions for Bootstrap = " << NumInitCondBootstrapEM << "\n";
            out << (RecessiveAllelesEM ? "        Recessive Data" : "        No recessive Data")
                << "\n";
            out << (CompactHaplotypeDataBaseEM ? "        Compact Haplotypes"
                                               : "        Do not Compact Haplotypes")
                << "\n";
        } else {
            // Outside the unphased case the haplotypic level is listed without a test of
            // ComputeAllHaplotypesEM; just the locus level remains optional.
            out << "            Haplotypic level\n";
            if (ComputeAllAllelesEM) out << "            Locus level\n";
        }
        out << "\n";
    }

    if (TaskNumber & LD_TASK) {
        out << "    Linkage disequilibrium test:\n"
               "    ----------------------------\n";
        if (unphased) {
            // MarkovChainStepsLD serves two tests: it is shown as the number of permutations for
            // unphased genotypes and as the number of Markov chain steps otherwise. A change to
            // this field therefore shows in both wordings.
            out << "        No. of permutations          = " << MarkovChainStepsLD << "\n";
            out << "        No. of Initial conditions    = " << InitialCondEMLD << "\n";
        } else {
            out << "        No. of steps in Markov chain      = " << MarkovChainStepsLD << "\n";
            out << "        No. of Dememorisation Steps       = " << MarkovChainDememorisationStepsLD
                << "\n";
            out << "        Required precision on Probability = " << PrecisionOnPValueLD << "\n";
            out << "        D and D' coefficients for all pairs of alleles : "
                << yes_no(ComputeDvalues) << "\n";
        }
        // The significance level is listed only together with the histogram and table.
        if (PrintFlagHistogramLD) {
            out << "        Print Histogram and table : Yes\n";
            out << "        Significance level        = " << SignificanceLevelLD << "\n";
        } else {
            out << "        Print Histogram and table : No\n";
        }
        out << "\n";
    }

    if (TaskNumber & HW_TASK) {
        out << "    Hardy-Weinberg equilibrium test:\n"
               "    --------------------------------\n";
        // The test here is on GenotypicData alone, so phased and unphased genotypes list the same
        // options. Haplotypic data gets the title and a blank line.
        if (GenotypicData) {
            out << "        No. of steps in Markov chain      = " << MarkovChainStepsHW << "\n";
            out << "        No. of Dememorisation Steps       = " << MarkovChainDememorisationStepsHW
                << "\n";
            out << "        Required precision on Probability = " << PrecisionOnPValueHW << "\n";
            // The values 0, 1 and 2 exclude one another, so at most one of these lines is printed;
            // another value prints none.
            if (TypeOfTestHW == 0) out << "        Test association at the Locus level\n";
            if (TypeOfTestHW == 1) out << "        Test association at the Haplotype level\n";
            if (TypeOfTestHW == 2)
                out << "        Test association at the Locus and Haplotype levels\n";
        }
        out << "\n";
    }

    if (TaskNumber & TAJIMA_TASK)
        out << "    Tajima's selective neutrality test\n"
               "    -----------------------------------\n\n";

    if (TaskNumber & EWENS_WATTERSON_TASK) {
        out << "    Ewens-Watterson neutrality test\n"
               "    --------------------------------\n";
        // The number of simulated samples is left out for unphased genotypes, as it is in the
        // paragraph for Fu's test.
        if (!unphased)
            out << "        No. of Simulated Samples = " << NumIterationsNeutralityTests << "\n";
        out << "\n";
    }

    if (TaskNumber & CHAKRABORTY_TASK)
        out << "    Chakraborty's amalgamation test\n"
               "    -------------------------------\n\n";

    if (TaskNumber & FU_FS_TASK) {
        out << "    Fu's Neutrality test:\n"
               "    ---------------------\n";
        if (!unphased) out << "        No. of Simulated Samples = " << NumSimulFuTest << "\n";
        out << "\n";
    }

    // Kept in a variable because it is needed twice: for the paragraph that follows and for the
    // distance matrix paragraph shared with the pairwise Fst values. Unlike the other tasks, this
    // one is decided by amova_asked() and not by a mask test written here.
    const bool amova = amova_asked();
    if (amova) {
        out << "    Analysis of Molecular Variance:\n"
               "    -------------------------------\n";
        out << "        No. of Permutations = " << NumPermutationsAMOVA << "\n";
        // The individual level takes three conditions at once: genotypic data, known phase and the
        // option itself. With one of them missing the line is left out.
        if (GenotypicData && GameticPhase && IncludeIndividualLevel)
            out << "        Include Individual level\n";
        if (PrintMinSpannNetworkGlob)
            out << "        Compute minimum spanning network between all haplotypes in the sample\n";
        if (PrintDistanceMatrix) out << "        Print out inter-haplotypic distance matrix\n";
        out << "\n";
    }

    if (TaskNumber & PAIRWISE_FST_TASK) {
        out << "    Population pairwise Fst values:\n"
               "    -------------------------------\n";
        if (PrintMissIntermatchs) out << "        Compute pairwise differences\n";
        if (UnequalPopSizeDiv) out << "        Compute relative population sizes\n";
        if (PrintConcestryCoeff) out << "        Compute coancestry coefficients\n";
        if (PrintSlatkinsDist) out << "        Compute Slatkin's distances\n";
        out << "        No. of permutations for significance = " << NumPermutationsFST << "\n";
        // The same NumPermMantel is printed again in the Mantel paragraph at the end, so the two
        // figures agree when both tasks are active.
        out << "        No. of permutations for Mantel test  = " << NumPermMantel << "\n";
        out << "\n";
    }

    // AMOVA and the pairwise Fst values use the same distance settings, so this paragraph appears
    // once even when both are asked for.
    if (amova || (TaskNumber & PAIRWISE_FST_TASK)) {
        out << "       Distance matrix:\n";
        // The three cases are tried in order of precedence. Conventional F-statistics come first,
        // so with both flags set no molecular distance or gamma value is listed; with neither set
        // the pre-defined matrix is reported.
        if (ComputeConventionalFST) {
            out << "            Compute F-statistics on haplotype frequencies only\n";
        } else if (ComputeDistanceMatrixAMOVA) {
            out << "            Compute distance matrix\n";
            out << "            Molecular distance : ";
            print_distance_method(out, DistanceMethodAMOVA);
            out << "            Gamma a value      = " << GammaAValueAMOVA << "\n";
        } else {
            out << "            Use pre-defined distance matrix\n";
        }
        out << "\n";
    }

    if (TaskNumber & DIFFERENTIATION_TASK) {
        out << "    Exact test of population differentiation:\n"
               "    -----------------------------------------\n";
        out << "        No. of steps in Markov chain      = " << NumPermutPopDiff << "\n";
        out << "        No. of Dememorisation Steps       = " << NumDememoPopDiff << "\n";
        out << "        Required precision on Probability = " << PrecProbPopDiff << "\n";
        out << "        Print Histogram and table : " << yes_no(PrintHistoPopDiff) << "\n";
        // Printed whatever PrintHistoPopDiff holds, unlike the linkage disequilibrium paragraph,
        // where the level depends on the histogram flag.
        out << "        Significance level        = " << SignLevelPopDiff << "\n";
        out << "\n";
    }

    if (TaskNumber & GENOTYPE_ASSIGNMENT_TASK) {
        out << "\n    Assignment of individual genotypes to populations\n"
               "    -------------------------------------------------\n\n";
        // For haplotypes and phased genotypes the task stays in the list, with a notice that it is
        // skipped. This method only reports that and does not clear the bit in TaskNumber.
        if (!unphased)
            out << "\n      Test is only possible for genotypic data with unknown gametic phase, "
                   "skipping task...\n\n";
    }

    if (TaskNumber & MANTEL_TASK) {
        out << "\n    Correlation between distance matrices.\n"
               "    --------------------------------------------------------\n\n";
        // The paragraph ends right after this line, without the closing blank line that the Fst
        // and differentiation paragraphs write.
        out << "        No. of Permutations for significance = " << NumPermMantel << "\n";
    }
}
