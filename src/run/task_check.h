// What the task check before a run (Project::make_run_possible, in
// task_check.cpp) leaves of a task mask for the kind of data and the keys of
// the settings: the rule the run decides what it computes by, which the
// window's settings panels show the same way.
#pragma once

class settings;

// The kind of data a task check judges the tasks by, as the project's
// profile gives it.
struct TaskData {
  bool genotypic = false;
  bool phase_known = false;  // haplotypic data count as known
  int data_type = 0;         // 0 DNA, 1 RFLP, 2 MICROSAT, 3 STANDARD, 4 FREQUENCY
};

// The task mask of `s` without the tasks the task check drops for data of
// this kind, or for the keys of their own that `s` lacks (a Hardy-Weinberg
// test on haplotypic data, one without MakeHWExactTest=1, the estimation of
// haplotype frequencies of unknown phase without an EM level or the phase
// sampler, a linkage test without its steps, ...), and the AMOVA's bit
// without an analysis it asks (settings::amova_asked): what a run computes.
int tasks_computed(const settings& s, const TaskData& data);
