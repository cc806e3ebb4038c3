// Quenzal file sets: a group file (the number of groups and a title, then one
// line of population names per group), one population file per sample (the
// generic prefix, the population's name and ".pop": its size and name, then
// haplotype identifiers with their counts) and a distance-matrix file (the
// haplotype labels, then the lower triangle row by row).
#pragma once

#include <string>

// The prefix of written population files: the first sample's name cut to 5
// characters, anything but letters, digits, "-" and "_" turned into "_", so
// that the files stay in the target's folder.
std::string quenzal_prefix(const std::string& first_sample_name);
