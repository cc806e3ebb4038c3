// Test support: a tiny AMOVA input built in memory (haplotype rows, samples given as counts per row, groups of
// samples, a distance matrix) and the construction of the engine on it, for the engine's own tests and oracles.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "amova/amova.h"
#include "project/allele_db.h"
#include "project/dist_mat.h"
#include "project/haplo_def.h"
#include "project/mantel.h"
#include "project/population.h"
#include "project/samples.h"
#include "project/structure.h"
#include "settings/settings.h"

namespace kavr_test {

class AmovaWorld {
public:
    Haplo_DB haplo_db;
    DistMat matrix;
    Samples samples;
    Structure structure;
    TAlleleDB allele_db{10, 10};
    Mantel mantel;
    settings run_settings;
    std::ostringstream result;

    // `rows` haplotype rows, all distances 0 until set.
    explicit AmovaWorld(int rows)
    {
        matrix.set_label_count(rows);
        for (int h = 0; h < rows; ++h) {
            auto* d = new HaploDef();
            d->id = ("h" + std::to_string(h)).c_str();
            d->label_index = h;
            haplo_db.definitions.Add(d);
            matrix.labels[h] = d->id;
        }
        run_settings.ResultStream = &result;
        run_settings.ResultFileName[0] = '\0';
        run_settings.TaskNumber = AMOVA_TASK;
        run_settings.HaplAMOVA = 1;
        run_settings.NumPermutationsAMOVA = 0;
        run_settings.KeepNullDistrib = 0;
        run_settings.ComputeDistanceMatrixAMOVA = 0;
        run_settings.ComputeConventionalFST = 0;
        run_settings.IncludeIndividualLevel = 0;
        run_settings.StopFlag = 0;
    }

    void set_distance(int i, int j, double d) { matrix(i, j) = d; }

    // A sample holding counts[h] gene copies of row h; numbered in the order samples are added.
    Population* add_sample(const std::string& name, const std::vector<int>& counts)
    {
        auto* p = new Population();
        p->name = name.c_str();
        p->number = samples.populations.item_count;
        for (int h = 0; h < static_cast<int>(counts.size()); ++h) {
            if (counts[h] == 0) continue;
            p->haplotypes.Add(new PHaploDef(haplo_db.definitions.slots[h], counts[h]));
            p->sample_size += counts[h];
        }
        samples.populations.Add(p);
        return p;
    }

    // A sample of individuals, each given by the rows of its two gene copies. The data become genotypic of
    // known phase, analysed with the individual level.
    Population* add_individuals(const std::string& name, const std::vector<std::pair<int, int>>& individuals)
    {
        Population* p = add_sample(name, {});
        for (const auto& [a, b] : individuals) {
            p->gene_copy_list.Add(new PHaploDef(haplo_db.definitions.slots[a], 1));
            p->gene_copy_list.Add(new PHaploDef(haplo_db.definitions.slots[b], 1));
            p->sample_size += 2;
        }
        samples.profile.GenotypicData = 1;
        samples.profile.GameticPhase = 1;
        run_settings.IncludeIndividualLevel = 1;
        return p;
    }

    // Groups of sample indices, in structure order; the samples must have been added in that order.
    void set_groups(const std::vector<std::vector<int>>& groups)
    {
        structure.clear();
        structure.NbGroups = static_cast<int>(groups.size());
        structure.GroupSizes = new int[groups.size()];
        structure.Groups = new TGroup[groups.size()];
        structure.NbSamplesInGroups = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            structure.GroupSizes[g] = static_cast<int>(groups[g].size());
            for (int i : groups[g]) structure.Groups[g].Add(samples.populations[i]);
            structure.NbSamplesInGroups += static_cast<int>(groups[g].size());
        }
    }

    // Runs the engine with the print flag given; the caller keeps the record.
    std::unique_ptr<Amova> run(amova_results& record, int print_results = 1)
    {
        return std::make_unique<Amova>(run_settings, structure, samples, matrix, haplo_db, allele_db, mantel,
                                       print_results, 0, record);
    }
};

}  // namespace kavr_test
