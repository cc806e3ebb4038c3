// Project::AMOVA_table: the results records of a locus-by-locus AMOVA, one per analysed locus in locus order,
// with the width of the per-locus table. The locus-by-locus section creates it, adds a record after each locus's
// AMOVA and calls the printers (defined with the AMOVA code, src/amova/amova_over_loci.cpp) in this order:
// print_header, print_locus_rows, the population-specific FST tables, print_table, the population-specific FIS
// tables. No printer changes a record.
#pragma once

#include <ostream>

#include "foundation/ptr_arrays.h"
#include "project/amova_results.h"
#include "project/project.h"

class settings;

class Project::AMOVA_table {
public:
    double tolerance;                           // two permuted averages closer than this count as equal
    MY_TIArrayAsVector<amova_results> records;  // owned
    int column_width;                           // value columns of the per-locus table
    int precision;

    AMOVA_table() : tolerance(1e-10), records(10, 10), column_width(15), precision(4) {}
    ~AMOVA_table() { records.Flush(); }
    AMOVA_table(const AMOVA_table&) = delete;
    AMOVA_table& operator=(const AMOVA_table&) = delete;

    // The layout of every printer follows the results code of the first record. An empty table prints nothing.

    // The two header lines of the per-locus table.
    void print_header(std::ostream& out) const;
    // One row per record whose total variance exceeds 1e-17; a P-value whose test made no permutation at the
    // locus reads "N.A.". Leaves right, fixed, showpoint and precision 5 on the stream, which the
    // population-specific tables rely on.
    void print_locus_rows(std::ostream& out) const;
    // One row per record whose total SSD is positive, one column of width `width` per population: the
    // population's index, or with `relative` its deviation from the locus's index in per cent.
    void print_pop_specific_FST(std::ostream& out, int width, bool relative) const;
    void print_pop_specific_FIS(std::ostream& out, int width, bool relative) const;
    // The AMOVA over loci: summed figures, fixation indices (also into the summary-statistics collector), the
    // bootstrap over loci from six loci on, and the permutation tests from the per-locus null distributions.
    // `run_settings` serve the bootstrap's anchor.
    void print_table(std::ostream& out, settings& run_settings) const;
};
