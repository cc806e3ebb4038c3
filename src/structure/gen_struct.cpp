// The genetic-structure section (GenStructCalculations), its microsatellite step and the whole-data AMOVA
// (Project::AMOVA).
#include "structure/gen_struct.h"

#include <iostream>
#include <memory>
#include <string>

#include "amova/amova.h"
#include "foundation/errors.h"
#include "foundation/millisecond_clock.h"
#include "output/result_pages.h"
#include "project/project.h"
#include "project/section_io.h"
#include "settings/run_globals.h"
#include "structure/diff_inter_pop.h"
#include "structure/structure_steps.h"

namespace {

// Runs the genetic-structure part of an analysis, deciding from the task bits and data type which
// steps are possible and in what order. GenStructCalculations first clears the tasks the data
// cannot support, then prepares haplotypes and distances, passes them to whole_data_amova, and
// ends with the Mantel test that needs no FST and the exact tests. The project's settings are the
// shared state: clearing a bit in TaskNumber switches off the later steps that read it. The order
// matters, because the distances are prepared before the engine that receives them is built.
void clear_task(int& mask, int bit)
{
    // Subtraction clears the bit only if it is a single bit and is set, which the test ensures: a
    // mask of 5 loses bit 4 and becomes 1, while bit 2 leaves it at 5.
    if (mask & bit) mask -= bit;
}

std::string elapsed_since(long long start) { return std::to_string(kavr::milliseconds_now() - start); }

// Both texts to the result page, then to the log.
void write_refusal(std::ostream& out, const std::string& text)
{
    out << text << std::endl;
    log_text(text + "\n");
}

}  // namespace

// Changes no data: for microsatellites it only reports on the console and in the log that the step
// is skipped, and for other types it does nothing.
void Project::detect_microsat_repeat_length()
{
    if (profile.DataType != MICROSAT_DATA) return;
    std::cout << "\nSkipping microsat repeat length detection" << std::endl;
    log_line("\nSkipping microsat repeat length detection");
}

// Works on the project's own settings, so tasks cleared here stay cleared after the call. A
// refused AMOVA does not end the section: the exact tests and a Mantel test with a given Y can
// still run.
void GenStructCalculations(Project& project, std::ostream& out)
{
    settings& s = project.calc_settings;
    const ProfileSettings& profile = project.profile;

    if (profile.GenotypicData && !profile.RecessiveData) {
        if (profile.GameticPhase == 0 && s.ComputeConventionalFST) {
            write_refusal(out,
                          "\n\nThe computation of AMOVA with the option \"CONVENTIONAL FST\" is"
                          "\nnot possible with unknown gametic phase data.\n"
                          "SKIPPING COMPUTATION OF GENETIC STRUCTURE\n");
            message_log.print_message(WARNING, "GenStructCalculations()", 202);
            clear_task(s.TaskNumber, AMOVA_TASK);
            clear_task(s.TaskNumber, PAIRWISE_FST_TASK);
        }
        log_text("\tConverting phenotypic to haplotypic data ...\n");
        const long long start = kavr::milliseconds_now();
        // The flags make each conversion happen once per project, so another call goes on with the
        // gametic lists and allele database already there.
        if (project.gametic_lists_made == 0) {
            project.samples.genotypes_to_gametic_lists(project.haplotype_list, project, s);
            project.drop_separator_of_gametes(&out);
            project.gametic_lists_made = 1;
        }
        if (project.allele_db_built == 0) {
            project.build_allele_db(project.allele_db);
            project.allele_db_built = 1;
        }
        log_text("\tdone ! (" + elapsed_since(start) + " ms)\n");
    }

    project.detect_microsat_repeat_length();

    if (profile.GenotypicData && profile.RecessiveData) {
        clear_task(s.TaskNumber, AMOVA_TASK);
        clear_task(s.TaskNumber, PAIRWISE_FST_TASK);
        out << "\n\nThe computation of AMOVA and PAIRWISE FST is"
            << "\nnot implemented yet with recessive data, sorry\n"
            << std::endl;
    }

    // Copied after the refusals above, so the blocks below see only the tasks that remain.
    const int tasks = s.TaskNumber;
    const bool amova = s.amova_asked();
    const bool pairwise = tasks & PAIRWISE_FST_TASK;
    const bool mantel = tasks & MANTEL_TASK;
    if (tasks & (AMOVA_TASK | PAIRWISE_FST_TASK | MANTEL_TASK | DIFFERENTIATION_TASK)) {
        if (amova || pairwise || (tasks & DIFFERENTIATION_TASK))
            html_add_result_folder(s, 2, "_gen_struct", "Genetic structure");
        if (amova || pairwise) {
            const std::string rule(79, '=');
            out << rule << "\n== GENETIC STRUCTURE ANALYSIS\n" << rule << "\n" << std::endl;
        }
    }

    // Holds the count sums until the function ends, because whole_data_amova receives only a raw
    // pointer to them. It stays null when the distances come from a matrix.
    std::unique_ptr<AlleleCountSums> allele_counts;
    // Distances are prepared for haplotype AMOVA, pairwise FST or a Mantel test; a locus-by-locus
    // AMOVA alone does not ask for them.
    if ((s.ComputeDistanceMatrixAMOVA || s.ComputeConventionalFST) &&
        (((tasks & AMOVA_TASK) && s.HaplAMOVA) || pairwise || mantel)) {
        // As the task check says the opposite case, a matrix computed because the file gave none. FREQUENCY data
        // get conventional distances whichever key set the matrix aside.
        if (!project.matrix_set_aside_by.empty())
            log_text("    !!!The matrix specified in input file is set aside (" + project.matrix_set_aside_by +
                     "), Kavrelin will compute " +
                     (s.ComputeConventionalFST
                          ? "conventional 0/1 distances (0 between identical haplotypes, 1 otherwise)\n"
                          : "pairwise distances from the data\n"));
        const long long start = kavr::milliseconds_now();
        allele_counts = allele_counts_for_structure(project);
        // With count sums no matrix is computed here, so the options to print the matrix or the
        // spanning network have no effect on this path.
        if (allele_counts) {
            log_text("\t\tDistances summed from allele counts, no distance matrix ...\n");
        } else {
            log_text(s.ComputeConventionalFST ? "\t\tComputing conventional FST distance matrix ...\n"
                                              : "\t\tComputing distance matrix ...\n");
            project.calc_dist_matrix(s.DistanceMethodAMOVA, s.GammaAValueAMOVA);
            if (s.PrintDistanceMatrix || s.PrintMinSpannNetworkGlob) project.print_dist_matrix_and_msn();
        }
        log_line("\t\tdone ! (" + elapsed_since(start) + " ms)\n");
    }

    if (tasks & (AMOVA_TASK | PAIRWISE_FST_TASK | MANTEL_TASK)) {
        if (s.HaplAMOVA || s.LocByLocAMOVA) log_text("\t\tComputing F statistics ...\n");
        const long long start = kavr::milliseconds_now();
        StatusText.set("Computing population genetic structure...");
        if (tasks & (AMOVA_TASK | PAIRWISE_FST_TASK)) {
            // Pairwise FST and the Mantel test are done by the same engine, so it runs for them
            // even without haplotype AMOVA; only the AMOVA page is then left out.
            if (s.HaplAMOVA || pairwise || mantel) {
                if (s.HaplAMOVA) html_add_result_doc(s, 2, "_amova", "AMOVA");
                whole_data_amova(project, allele_counts.get());
            }
            if (s.LocByLocAMOVA) project.locus_by_locus_AMOVA(out);
        }
        log_text("\t\tdone ! (" + elapsed_since(start) + " ms)\n");
    }

    // Without AMOVA and pairwise FST the engine does not run, so neither does the Mantel test inside it: a given
    // Y needs no FST and is tested here; a Y derived from FST cannot be.
    if ((s.TaskNumber & MANTEL_TASK) && !(s.TaskNumber & (AMOVA_TASK | PAIRWISE_FST_TASK))) {
        Mantel& mantel = project.mantel;
        if (mantel.UsedLabels.item_count == 0 || std::string(mantel.YMatrixType.text) == "custom") {
            // An empty matrix fills the FST argument, as no FST has been computed on this path.
            const TriMat no_fst(0);
            mantel.do_mantel_test(no_fst, nullptr, 0, out, s.NumPermMantel);
        } else {
            write_refusal(out, "\nThis Mantel test needs the pairwise FST (task 1024), which was not computed: "
                               "Mantel test not run");
        }
    }

    if (s.TaskNumber & DIFFERENTIATION_TASK) {
        html_add_result_doc(s, 2, "_exct_tests", "Exact tests");
        // The object keeps pointers to the settings and samples, not copies; both outlive it, as
        // it exists only for this block.
        DiffInterPop tests(s, project.samples);
        tests.make_all_tests();
    }
}

// Passes no allele count sums, so the engine is given the distance matrix alone.
int Project::AMOVA() { return whole_data_amova(*this, nullptr); }

// Links haplotypes to the distance matrix, numbers the samples by group and runs the engine.
// Returns 1 once the engine has run, and 0 after a message when the link fails or when AMOVA lacks
// a group structure and no pairwise FST was asked for.
int whole_data_amova(Project& project, const AlleleCountSums* allele_counts)
{
    static const char* const name = "Project::AMOVA()";
    settings& s = project.calc_settings;
    Haplo_DB& haplotype_list = project.haplotype_list;
    DistMat& distance_matrix = project.distance_matrix;
    if (s.amova_asked() && !project.IsAmovaStructure()) {
        message_log.print_message(WARNING, name, 134);
        // A missing group structure rules out AMOVA only; pairwise FST compares samples directly,
        // so the work goes on for it.
        if (!(s.TaskNumber & PAIRWISE_FST_TASK)) return 0;
    }
    if (s.TaskNumber & (AMOVA_TASK | PAIRWISE_FST_TASK)) {
        // A matrix that was not computed here is linked by associate_with1, and a failure is a
        // warning; a computed one uses associate_with2, where failure is an error, and gets its
        // haplotype labels afterwards.
        if (s.ComputeDistanceMatrixAMOVA == 0) {
            if (!haplotype_list.associate_with1(distance_matrix)) {
                message_log.print_message(WARNING, name, 135);
                return 0;
            }
        } else {
            if (!haplotype_list.associate_with2(distance_matrix)) {
                message_log.print_message(ERROR, name, 135);
                return 0;
            }
            label_with_haplotypes(distance_matrix, haplotype_list);
        }
        number_samples_by_group(project.samples, project.structure);
    }
    // The settings receive pointers to the project's members before the engine is built from them;
    // they are not cleared afterwards, so the project must outlive their use.
    s.AmovaSamples = &project.samples;
    s.AmovaStructure = &project.structure;
    s.AmovaDistMat = &distance_matrix;
    s.AmovaHaploDB = &haplotype_list;
    s.AmovaAlleleDB = &project.allele_db;
    amova_results record;
    {
        // No method is called on the engine: its work is done by its construction, and the block
        // destroys it before the function returns. `record` is declared outside so that it
        // outlives the engine that refers to it.
        Amova engine(s, project.structure, project.samples, distance_matrix, haplotype_list, project.allele_db,
                     project.mantel, 1, 0, record, allele_counts);
    }
    return 1;
}
