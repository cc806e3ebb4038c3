// Test support: a locus-by-locus AMOVA of a fixture project the way the genetic-structure section will run it.
// Every locus with three alleles or more gets its one-locus samples, haplotype list and structure, a distance
// matrix of its alleles (1 between different alleles), and one run of the engine with print flag 0, locus flag
// 1, no null-distribution files and no pairwise comparisons; its record joins the table. Then the section is
// written with the table's printers in their fixed order. The generator is seeded once, before the first locus.
#pragma once

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/markup_escape.h"
#include "output/result_pages.h"
#include "project/section_io.h"
#include "project/amova_table.h"
#include "structure/locus_by_locus.h"
#include "support/amova_run.h"

namespace kavr_test {

struct AmovaLociOutput {
    int loci = 0;         // records in the table
    std::string section;  // from the anchor to the end of the section
    std::string log;
    std::string tree;
};

// The distances between the one-locus haplotypes: 0 for the same allele, 1 otherwise.
inline void make_one_locus_matrix(Haplo_DB& list, DistMat& m)
{
    HaploDefList& defs = list.definitions;
    const int h = defs.item_count;
    m.reset();
    m.set_label_count(h);
    for (int i = 0; i < h; ++i) {
        m.labels[i] = defs.slots[i]->id;
        for (int j = 0; j <= i; ++j) m(i, j) = std::string(defs.slots[i]->data.text) == defs.slots[j]->data.text ? 0.0 : 1.0;
    }
    list.associate_with2(m);
}

// Sample numbers of the one-locus copies: group after group, then the others in sample order.
inline void number_one_locus_samples(Samples& samples, Structure& st)
{
    for (int i = 0; i < samples.populations.item_count; ++i) samples.populations[i]->number = -1;
    int next = 0;
    for (int g = 0; g < st.NbGroups; ++g)
        for (int k = 0; k < st.Groups[g].item_count; ++k)
            if (st.Groups[g][k]->number == -1) st.Groups[g][k]->number = next++;
    for (int i = 0; i < samples.populations.item_count; ++i)
        if (samples.populations[i]->number == -1) samples.populations[i]->number = next++;
}

// Fills the table with one record per analysed locus.
inline void analyse_loci(Project& project, Project::AMOVA_table& table)
{
    settings& s = project.calc_settings;
    const HaploDefList& defs = project.haplotype_list.definitions;
    const int loci = defs.item_count > 0 ? defs.slots[0]->locus_count() : 0;
    for (int i = 0; i < loci; ++i) {
        if (i >= project.allele_db.item_count ||
            !project.allele_db[i]->has_three_or_more_alleles(project.profile.MissingData))
            continue;
        Samples one_locus;
        Haplo_DB one_locus_list;
        Structure one_locus_structure;
        if (!one_locus.build_one_loci_sample(i, project.samples, project.structure, one_locus_list,
                                            s.IncludeIndividualLevel))
            continue;
        one_locus_structure.build_one_loci_str(one_locus, project.structure);
        const int saved_tasks = s.TaskNumber;
        const int saved_keep = s.KeepNullDistrib;
        s.TaskNumber &= ~(1024 | 65536);
        s.KeepNullDistrib = 0;
        make_one_locus_matrix(one_locus_list, project.distance_matrix);
        number_one_locus_samples(one_locus, one_locus_structure);
        auto* record = new amova_results();
        record->locus_index = i;
        {
            Amova amova(s, one_locus_structure, one_locus, project.distance_matrix, one_locus_list,
                        project.allele_db, project.mantel, 0, 1, *record);
        }
        table.records.Add(record);
        s.TaskNumber = saved_tasks;
        s.KeepNullDistrib = saved_keep;
    }
}

// The section's tables, printers in their fixed order, as the genetic-structure section writes them.
inline void write_loci_section(Project& project, const Project::AMOVA_table& table, std::ostream& out)
{
    write_locus_by_locus_tables(project, table, out);
}

// Runs the whole locus-by-locus AMOVA of a fixture; the table keeps the records for the caller.
inline AmovaLociOutput run_loci_amova(const std::string& project_path, const std::string& settings_text, int seed,
                                      Project::AMOVA_table& table)
{
    TempFolder folder;
    AmovaLociOutput output;
    Project project;
    std::ostringstream result;
    if (!read_amova_inputs(project, project_path, settings_text, folder, result)) return output;
    LogCapture log;
    prepare_for_amova(project);
    log.clear();
    result.str("");

    int lidum = -seed;
    kavr::ran3_seed(&lidum);
    analyse_loci(project, table);
    result.str("");
    write_loci_section(project, table, result);

    const std::string dir = folder.at("");
    output.loci = table.records.item_count;
    output.section = mask_amova_text(result.str(), dir);
    output.log = mask_amova_text(log.renumbered(), dir);
    output.tree = mask_amova_text(TempFolder::read(folder.at("tree.js")), dir);
    return output;
}

}  // namespace kavr_test
