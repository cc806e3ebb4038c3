// The preparation of the samples that the per-sample pass makes when its task
// mask is exactly SAMPLE_PREPARATION_TASK: the recessive-allele name at every
// locus of the allele database when recessive alleles are asked for, then the
// two gametic haplotypes of every genotype. Nothing is computed or written.
// The file converter prepares a project's samples this way before writing
// their genotypes; the sample's own analyses run the same step last.
#pragma once

class Population;
class Samples;
class settings;

// One sample; nothing unless the task mask is exactly SAMPLE_PREPARATION_TASK.
void prepare_sample_data(Population& sample, const settings& run_settings);

// Every sample of the set, in project order.
void prepare_all_samples(Samples& samples, const settings& run_settings);
