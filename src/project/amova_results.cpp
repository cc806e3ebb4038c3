// The AMOVA results record: construction and the store of a design's observed figures.
#include "project/amova_results.h"

// The rows and the total are missing from this list because amova_row's member initialisers
// already zero them; the plain doubles have none and would start indeterminate.
amova_results::amova_results()
    : locus_index(0), results_code(0), FST(0.0), FSC(0.0), FCT(0.0), FIT(0.0), FIS(0.0), P_FST(0.0), P_FSC(0.0),
      P_FCT(0.0), P_FIT(0.0), P_FIS(0.0), null_Va(0, 1000), null_Vb(0, 1000), null_Vc(0, 1000),
      null_Vd(0, 1000), pop_specific_FST(0, 10), pop_specific_FIS(10, 10), third_pop_values(10, 10)
{
}

// Scalars are overwritten but per-population values are appended, so a second call on one record
// would put its values after the first call's.
void amova_results::store(const amova_row (&level_rows)[4], const amova_row& total_row,
                          const double (&indices)[5], const double (&p_values)[5], const double* fst_values,
                          const double* fis_values, const double* third_values, int count)
{
    for (int k = 0; k < 4; ++k) rows[k] = level_rows[k];
    total = total_row;
    FST = indices[0];
    FSC = indices[1];
    FCT = indices[2];
    FIT = indices[3];
    FIS = indices[4];
    P_FST = p_values[0];
    P_FSC = p_values[1];
    P_FCT = p_values[2];
    P_FIT = p_values[3];
    P_FIS = p_values[4];
    // Both lists run in parallel and must keep the same order; with count 3 and a null
    // third_values, the first two arrays gain three values each and the third none.
    const double* given[3] = {fst_values, fis_values, third_values};
    MY_TArrayAsVector<double>* kept[3] = {&pop_specific_FST, &pop_specific_FIS, &third_pop_values};
    for (int a = 0; a < 3; ++a)
        if (given[a])
            for (int i = 0; i < count; ++i) kept[a]->Add(given[a][i]);
    // Any code set before this call is lost, so a design's own code has to be written afterwards.
    results_code = 0;
}
