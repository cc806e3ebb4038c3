// IndLikelihood: the genotype assignment test. Every individual's multi-locus genotype is scored, as a
// log-likelihood, in every sample of the project from the allele frequencies that each sample shows locus by
// locus (one-locus EM estimates). The project run creates one on its stack and calls run once.
#pragma once

class settings;
class Samples;
class Population;

class IndLikelihood {
public:
    double absent_allele_frequency;  // recomputed for each scoring sample before use
    int field_width = 10;
    settings* run_settings;
    Samples* samples;

    IndLikelihood(double absent_allele_frequency_, settings& run_settings_, Samples& samples_)
        : absent_allele_frequency(absent_allele_frequency_), run_settings(&run_settings_), samples(&samples_)
    {
    }

    // The whole section. 1.
    int run();
    // Every allele's per-sample vector of estimated frequencies (one-locus EM per sample and locus).
    void calc_alleles_freqs();
    // One line per individual of `sample`: its log-likelihood in every sample.
    void print_likelihoods(Population& sample);

    // The frequency given to an allele that a sample of `entries` individuals lacks: 1 - 0.95^(1/(2 entries)).
    static double absent_frequency(int entries);
    // ln of the genotype probability of individual `individual` in sample `in` (which has `entries` individuals),
    // a sum of logarithms so that many loci with absent alleles stay finite.
    static double log_likelihood(const class TPhenotype& individual, int in, int entries);
};
