// The goodness-of-fit steps of the mismatch distribution (PopGenetics::compute_mm_distr, mismatch.cpp): the
// pooling of sparse classes and the chi-square over the pooled classes.
#pragma once

// Pools classes 0 .. classes-1 in place, walking upwards: a class expecting fewer than 5 pairs opens an
// accumulator or is added into the open one (then zeroed), and the accumulator closes once it expects 5 or
// more; classes still expecting fewer than 5 are zeroed at the end.
void pool_mismatch_classes(double* observed, double* expected, int classes);

// Chi-square over the classes expecting more than 1 pair; degrees_of_freedom gets their number minus 2.
double mismatch_chi_square(const double* observed, const double* expected, int classes, int& degrees_of_freedom);
