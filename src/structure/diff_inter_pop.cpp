// The exact test of population differentiation is not built yet: make_all_tests writes nothing.
#include "structure/diff_inter_pop.h"

void DiffInterPop::make_all_tests() {}
