// amova_results: the figures of one AMOVA carried out of the engine (component rows, totals, fixation indices
// and their P-values, null distributions, per-population indices), and the results codes of the designs. The
// caller creates and owns the record; the design fills it through store, its tests add P-values and null
// distributions, and the engine writes the results code last.
#pragma once

#include "foundation/array_vector.h"

// One row of the table: degrees of freedom, sum of squared deviations, variance component (or total variance).
struct amova_row {
    int df = 0;
    double ssd = 0.0;
    double component = 0.0;
};

class amova_results {
public:
    int locus_index;
    int results_code;
    // The d.f. and component of rows[k] belong to the design's k-th level from the top, its SSD to a fixed
    // level: among groups, among populations, within populations (or among individuals), within individuals.
    amova_row rows[4];
    amova_row total;
    double FST, FSC, FCT, FIT, FIS;
    double P_FST, P_FSC, P_FCT, P_FIT, P_FIS;
    // One value per permutation of the component's test, in permutation order.
    MY_TArrayAsVector<double> null_Va;
    MY_TArrayAsVector<double> null_Vb;
    MY_TArrayAsVector<double> null_Vc;
    MY_TArrayAsVector<double> null_Vd;
    MY_TArrayAsVector<double> pop_specific_FST;
    MY_TArrayAsVector<double> pop_specific_FIS;  // -9.99999 where a population's FIS cannot be computed
    MY_TArrayAsVector<double> third_pop_values;  // no design fills it

    amova_results();
    amova_results(const amova_results&) = delete;
    amova_results& operator=(const amova_results&) = delete;

    // Copies the figures (the five indices and P-values in the order FST, FSC, FCT, FIT, FIS), appends the first
    // `count` values of every per-population array given, and sets the results code to 0.
    void store(const amova_row (&level_rows)[4], const amova_row& total_row, const double (&indices)[5],
               const double (&p_values)[5], const double* fst_values, const double* fis_values,
               const double* third_values, int count);
};
