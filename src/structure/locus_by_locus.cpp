// Project::locus_by_locus_AMOVA: one AMOVA per usable locus, each on a copy of the data that keeps only that
// locus (its samples, haplotype list and structure), the records collected in a Project::AMOVA_table and the
// section written with the table's printers.
#include "structure/locus_by_locus.h"

#include <algorithm>
#include <iomanip>
#include <string>
#include <vector>

#include "amova/amova.h"
#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "output/result_pages.h"
#include "project/project.h"
#include "project/section_io.h"
#include "structure/structure_steps.h"

namespace {

// What one locus's run changes in the settings, put back however the locus ends.
class LocusSettings {
public:
    // Remembers only those of the two task bits that were set, and the null-distribution flag,
    // before the body clears them. The samples and the list are held by address in the settings,
    // so they must outlive this object.
    LocusSettings(Project& project, Samples& samples, Haplo_DB& list)
        : project_(project), s_(project.calc_settings), tasks_(s_.TaskNumber & (PAIRWISE_FST_TASK | MANTEL_TASK)),
          keep_(s_.KeepNullDistrib)
    {
        s_.TaskNumber &= ~(PAIRWISE_FST_TASK | MANTEL_TASK);
        s_.KeepNullDistrib = 0;
        // From here the settings name the one-locus copies, while the matrix and the alleles stay
        // those of the project.
        s_.AmovaSamples = &samples;
        s_.AmovaHaploDB = &list;
        s_.AmovaDistMat = &project.distance_matrix;
        s_.AmovaAlleleDB = &project.allele_db;
    }
    ~LocusSettings()
    {
        // Or-ing back only the remembered bits keeps a task that was off before the locus off
        // after it, and leaves the other bits as they are.
        s_.TaskNumber |= tasks_;
        s_.KeepNullDistrib = keep_;
        // Back to the project's own data, because the one-locus copies die at the end of the loop
        // pass. The matrix and allele pointers already name project members and need no change.
        s_.AmovaSamples = &project_.samples;
        s_.AmovaHaploDB = &project_.haplotype_list;
    }
    LocusSettings(const LocusSettings&) = delete;
    LocusSettings& operator=(const LocusSettings&) = delete;

private:
    Project& project_;
    settings& s_;
    int tasks_;
    int keep_;
};

// Puts the AMOVA distance method back when its scope ends, by whatever way, including the early
// return of locus_by_locus_AMOVA.
class MethodRestore {
public:
    explicit MethodRestore(settings& s) : s_(s), method_(s.DistanceMethodAMOVA) {}
    ~MethodRestore() { s_.DistanceMethodAMOVA = method_; }
    MethodRestore(const MethodRestore&) = delete;
    MethodRestore& operator=(const MethodRestore&) = delete;

private:
    settings& s_;
    int method_;
};

void end_line(std::ostream& out) { out << std::endl; }

// The loci the section leaves out, named in the log: those with only one allele, which the section lists, and
// the others, each with why. (A numbered warning would echo into the section, which lists the former only.)
void log_left_out_loci(const MY_TArrayAsVector<int>& one_allele, const std::vector<SkippedLocus>& skipped)
{
    if (one_allele.item_count > 0) {
        std::string line = "\tLoci with only one allele, not analysed:";
        // Loci are stored from 0 and shown from 1: a stored 4 is logged as locus 5.
        for (int k = 0; k < one_allele.item_count; ++k) line += " " + std::to_string(one_allele[k] + 1);
        log_line(line);
    }
    for (const SkippedLocus& locus : skipped)
        log_line("\tLocus " + std::to_string(locus.locus + 1) + " is not analysed: " + locus.why);
}

void write_method_line(std::ostream& out, const settings& s, int data_type)
{
    // Conventional F-statistics take precedence over the distance method, so the method is named
    // only when they are off and the matrix is to be computed.
    if (s.ComputeConventionalFST) {
        out << "Computing conventional F-Statistics from haplotype frequencies";
        end_line(out);
    } else if (s.ComputeDistanceMatrixAMOVA) {
        const char* name = nullptr;
        switch (data_type) {
            case DNA_DATA:
            case RFLP_DATA: name = "Pairwise difference"; break;
            case MICROSAT_DATA:
                // Only methods 0 and 1 have a name for microsatellites. Any other value leaves
                // `name` null and the line is left out, as it is for data types not listed here.
                if (s.DistanceMethodAMOVA == 0) name = "No. of different alleles (FST)";
                if (s.DistanceMethodAMOVA == 1) name = "Sum of squared size difference (RST)";
                break;
            case STANDARD_DATA: name = "Pairwise differences"; break;
            default: break;
        }
        if (name) {
            out << "Distance method for locus-by-locus analysis: " << name;
            end_line(out);
        }
    }
    end_line(out);
}

void write_pop_table_header(std::ostream& out, const char* average, const std::vector<const Population*>& pops,
                            int width)
{
    // These two columns take 7 + 14 = 21 characters, the fixed 21 in the rule's length in
    // write_pop_tables. A change here has to be made there too.
    out << std::right << std::setw(7) << "Locus" << std::setw(14) << average;
    for (const Population* p : pops) out << std::setw(width) << html_escape(p->name.text);
    out << "\n";
}

// The absolute and the relative table of one population-specific index.
template <class Print>
void write_pop_tables(std::ostream& out, const char* index, const std::vector<const Population*>& pops, Print print)
{
    int longest = 0;
    for (const Population* p : pops) longest = std::max(longest, p->name.length);
    // Two characters more than the longest name, but at least 10. With a longest name of 12 and
    // three samples the columns are 14 wide and the rule is 14 * 3 + 21 = 63 dashes.
    const int width = std::max(longest + 2, 10);
    const std::string rule(static_cast<std::size_t>(width * static_cast<int>(pops.size()) + 21), '-');
    const std::string average = std::string("Average ") + index;
    out << "\n\n" << std::string(71, '-') << "\nPopulation specific " << index
        << " indices per polymorphic locus (absolute values)\n"
        << rule << "\n";
    write_pop_table_header(out, average.c_str(), pops, width);
    out << rule << "\n";
    // The same printer serves both tables: false asks for absolute values, true below for those
    // relative to the average.
    print(out, width, false);
    out << rule << "\n";
    out << "\n" << std::string(99, '-') << "\nPopulation specific " << index
        << " indices per polymorphic locus (relative values (%) compared to average " << index << ")\n"
        << rule << "\n";
    write_pop_table_header(out, average.c_str(), pops, width);
    out << rule << "\n";
    print(out, width, true);
    out << rule << "\n";
}

}  // namespace

void write_locus_by_locus_tables(Project& project, const Project::AMOVA_table& table, std::ostream& out)
{
    settings& s = project.calc_settings;
    html_add_result_doc(s, 2, "Loc_by_Loc_AMOVA", "Locus by locus AMOVA");
    out << "\n----------------------------------------"
        << "\nAMOVA Results for polymorphic loci only:"
        << "\n----------------------------------------\n\n";
    table.print_header(out);
    log_text("\tPrinting locus-by_locus AMOVA results in table...");
    table.print_locus_rows(out);
    log_text(" done!\n");
    // The first record's code stands for the whole table. An empty table gives 0, which matches
    // none of the codes below, so records[0] is not touched in that case.
    const int code = table.records.item_count > 0 ? table.records[0]->results_code : 0;
    Structure& st = project.structure;
    if (s.PopSpecificFST && (code == 1 || code == 7) && st.NbGroups > 0 && st.Groups) {
        std::vector<const Population*> pops;
        // The first row's degrees of freedom plus one give the number of samples compared: 3 stand
        // for four columns. The size of group 0 limits the loop, so it cannot run past the
        // structure.
        for (int k = 0; k < table.records[0]->rows[0].df + 1 && k < st.Groups[0].item_count; ++k)
            pops.push_back(st.Groups[0][k]);
        write_pop_tables(out, "FST", pops,
                         [&](std::ostream& o, int w, bool rel) { table.print_pop_specific_FST(o, w, rel); });
    }
    table.print_table(out, s);
    if (s.PopSpecificFIS && (code == 2 || code == 4 || code == 6)) {
        add_comp_sum_link(project.samples, 2, s, my_string("LBL_AMOVA_FIS"), my_string("FIS per pop per locus"));
        // The columns run through the groups in order and through the samples within each, unlike
        // the FST tables, which use group 0 only.
        std::vector<const Population*> pops;
        for (int g = 0; g < st.NbGroups && st.Groups; ++g)
            for (int k = 0; k < st.Groups[g].item_count; ++k) pops.push_back(st.Groups[g][k]);
        write_pop_tables(out, "FIS", pops,
                         [&](std::ostream& o, int w, bool rel) { table.print_pop_specific_FIS(o, w, rel); });
    }
    end_line(out);
}

// Each locus passes a fixed chain: allele check, stop check, copies of samples and structure,
// settings, distance matrix, group numbers, engine. Leaving the chain early puts the locus into
// `left_out` or `skipped`, or ends the run. Only a locus that completes it adds a record, so the
// records stay in locus order.
int analyse_loci(Project& project, Project::AMOVA_table& table, MY_TArrayAsVector<int>& left_out, int& stopped_at,
                 std::vector<SkippedLocus>* skipped)
{
    settings& s = project.calc_settings;
    stopped_at = -1;
    const HaploDefList& defs = project.haplotype_list.definitions;
    // The first definition tells the number of loci for all. An empty list gives 0, and the method
    // then returns 1 with an empty table.
    const int loci = defs.item_count > 0 && defs.slots[0] ? defs.slots[0]->locus_count() : 0;
    for (int i = 0; i < loci; ++i) {
        // The index is tested first, so a locus beyond the allele list counts as having too few
        // alleles instead of being read out of range.
        if (i >= project.allele_db.item_count ||
            !project.allele_db[i]->has_three_or_more_alleles(project.profile.MissingData)) {
            left_out.Add(i);
            continue;
        }
        // Tested after the allele check, so `stopped_at` names a locus that was due for analysis,
        // not one that would have been left out anyway.
        if (s.StopFlag) {
            stopped_at = i;
            return 1;
        }
        // Declared before LocusSettings, so these copies are destroyed after it: the settings
        // point back to the project before the data go away.
        Samples one_locus;
        Haplo_DB one_locus_list;
        Structure one_locus_structure;
        if (!one_locus.build_one_loci_sample(i, project.samples, project.structure, one_locus_list,
                                            s.IncludeIndividualLevel)) {
            // The copy of the sample that kept no gene copy is the last one made.
            const MY_TIArrayAsVector<Population>& copies = one_locus.populations;
            const Population* last = copies.item_count > 0 ? copies[copies.item_count - 1] : nullptr;
            // An entry count of 0 tells a sample emptied by missing data from any other failure,
            // which gets the general reason below.
            if (skipped && last && last->entry_count == 0)
                skipped->push_back({i,
                                    "the sample \"" + std::string(last->name.text) +
                                        "\" keeps no gene copy there once its missing data are left out"});
            else if (skipped)
                skipped->push_back({i, "its one-locus copy of the data cannot be built"});
            continue;
        }
        one_locus_structure.build_one_loci_str(one_locus, project.structure);
        // The question concerns the project's structure, not the locus. A no therefore ends the
        // whole analysis with 0, and the caller then writes no tables.
        if (!project.IsAmovaStructure()) {
            message_log.print_message(WARNING, "Project::AMOVA()", 134);
            return 0;
        }
        // From here to the end of the pass the settings describe this locus; `continue`, `return`
        // and normal completion all undo that through the destructor.
        LocusSettings locus_settings(project, one_locus, one_locus_list);
        // A locus without its matrix has nothing to analyse.
        if (!project.calc_dist_matrix(one_locus_list, s.DistanceMethodAMOVA, s.GammaAValueAMOVA)) {
            if (skipped) skipped->push_back({i, "its distance matrix could not be computed"});
            continue;
        }
        number_samples_by_group(one_locus, one_locus_structure);
        // This function owns the record until it is added to the table, which is why the stopped
        // case below must delete it.
        auto* record = new amova_results();
        record->locus_index = i;
        {
            // The braces end the engine's life before the record it writes to is deleted or handed
            // on.
            Amova engine(s, one_locus_structure, one_locus, project.distance_matrix, one_locus_list,
                         project.allele_db, project.mantel, 0, 1, *record);
        }
        // A stopped locus has unfinished tests: it is left out and no later locus runs.
        if (s.StopFlag) {
            delete record;
            stopped_at = i;
            return 1;
        }
        table.records.Add(record);
    }
    return 1;
}

// Computes first and writes the tables afterwards. When the structure cannot serve an AMOVA only
// the title and the method line appear. After a stop the tables still come out, with the loci
// finished so far.
void Project::locus_by_locus_AMOVA(std::ostream& out)
{
    settings& s = calc_settings;
    Project::AMOVA_table table;
    MY_TArrayAsVector<int> left_out(0, 10);
    std::vector<SkippedLocus> skipped;
    out << "\n********************"
        << "\nLocus by locus AMOVA:"
        << "\n********************\n";
    end_line(out);

    {
        // The block limits the changed distance method to the computation; the tables at the end
        // are written with the project's own setting in force again.
        MethodRestore method(s);
        // DNA and RFLP data are analysed with method 0 here, in keeping with the "Pairwise
        // difference" that write_method_line prints for them. The change must come before that
        // line and before analyse_loci, which reads the setting.
        if ((profile.DataType == DNA_DATA || profile.DataType == RFLP_DATA) && s.DistanceMethodAMOVA != 0)
            s.DistanceMethodAMOVA = 0;
        write_method_line(out, s, profile.DataType);
        int stopped_at = -1;
        if (!analyse_loci(*this, table, left_out, stopped_at, &skipped)) return;
        log_line("\tEnd of locus-by-locus computations");
        log_left_out_loci(left_out, skipped);
        if (stopped_at >= 0)
            out << "Stopped by the user at locus " << stopped_at + 1 << ": it and the loci after it are not analysed"
                << std::endl;
    }

    out << "List of loci with only one allele:\n"
        << "----------------------------------\n\n";
    for (int k = 0; k < left_out.item_count; ++k) {
        out << left_out[k] + 1 << " ";
        // Breaks the list after the 30th, 60th and so on, to keep the lines short.
        if ((k + 1) % 30 == 0) out << "\n";
    }
    out << "\n";
    write_locus_by_locus_tables(*this, table, out);
}
