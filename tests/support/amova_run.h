// Test support: runs one whole AMOVA on a fixture project the way the genetic-structure section will: reads the
// project and a settings file, runs the task check, numbers the populations group by group, takes the matrix
// (the project's, the unit matrix of conventional F-statistics, or the numbers of differences between the
// haplotype definitions), opens "amovares.sum" through "glbstreams.txt", seeds the generator and constructs the
// engine. Everything it writes lands in a temporary folder and is handed back with times and dates masked.
#pragma once

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "amova/amova.h"
#include "foundation/random.h"
#include "output/batch_streams.h"
#include "project/project.h"
#include "settings/run_globals.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/time_masks.h"

namespace kavr_test {

struct AmovaRunOptions {
    std::string project;        // path of the project file
    std::string settings_text;  // "[Setting for Calculations]" lines; the rest keeps its defaults
    int print_results = 1;
    bool batch_summary = true;  // "_AMOVA_RES_" listed in "glbstreams.txt"
    bool stop_requested = false;
    // A stop asked for by the window, not yet taken over: the design sees it at its first progress check.
    bool terminate_requested = false;
    int seed = 2024;
};

struct AmovaRunOutput {
    int design = -1;
    std::string result;  // result text, banner to histogram
    std::string batch;   // "amovares.sum"
    std::string log;     // log lines, reports renumbered
    std::string va, vb, vc, vd;
    std::string tree;    // navigation-tree script
    std::string record;  // dump of the results record
    amova_results* record_object = nullptr;
};

inline std::string dump_array(const MY_TArrayAsVector<double>& values)
{
    std::string out = std::to_string(values.item_count) + ":";
    char cell[40];
    for (int i = 0; i < values.item_count; ++i) {
        std::snprintf(cell, sizeof cell, " %.10g", values.slots[i]);
        out += cell;
    }
    return out + "\n";
}

inline std::string dump_record(const amova_results& r)
{
    char line[400];
    std::string out;
    std::snprintf(line, sizeof line, "code %d\n", r.results_code);
    out += line;
    for (int k = 0; k < 4; ++k) {
        std::snprintf(line, sizeof line, "row %d: %d %.12g %.12g\n", k + 1, r.rows[k].df, r.rows[k].ssd,
                      r.rows[k].component);
        out += line;
    }
    std::snprintf(line, sizeof line, "total: %d %.12g %.12g\n", r.total.df, r.total.ssd, r.total.component);
    out += line;
    std::snprintf(line, sizeof line, "FST %.12g FSC %.12g FCT %.12g FIT %.12g FIS %.12g\n", r.FST, r.FSC, r.FCT,
                  r.FIT, r.FIS);
    out += line;
    std::snprintf(line, sizeof line, "P: FST %.10g FSC %.10g FCT %.10g FIT %.10g FIS %.10g\n", r.P_FST, r.P_FSC,
                  r.P_FCT, r.P_FIT, r.P_FIS);
    out += line;
    out += "null Va " + dump_array(r.null_Va) + "null Vb " + dump_array(r.null_Vb) + "null Vc " +
           dump_array(r.null_Vc) + "null Vd " + dump_array(r.null_Vd) + "pop FST " +
           dump_array(r.pop_specific_FST) + "pop FIS " + dump_array(r.pop_specific_FIS) + "third " +
           dump_array(r.third_pop_values);
    return out;
}

// The numbers of differences between the data of every two definitions, labelled in list order: differing
// alleles when the data hold blank-separated alleles, else differing characters.
inline int count_differences(const my_string& a, const my_string& b)
{
    const std::string x = a.text, y = b.text;
    if (x.find(' ') == std::string::npos) {
        int differences = 0;
        for (std::size_t c = 0; c < x.size() && c < y.size(); ++c) differences += x[c] != y[c];
        return differences;
    }
    std::istringstream xs(x), ys(y);
    int differences = 0;
    for (std::string u, v; xs >> u && ys >> v;) differences += u != v;
    return differences;
}

inline void make_difference_matrix(Project& project)
{
    HaploDefList& defs = project.haplotype_list.definitions;
    DistMat& m = project.distance_matrix;
    const int h = defs.item_count;
    m.set_label_count(h);
    for (int i = 0; i < h; ++i) {
        m.labels[i] = defs.slots[i]->id;
        for (int j = 0; j <= i; ++j) m(i, j) = count_differences(defs.slots[i]->data, defs.slots[j]->data);
    }
}

// Sample numbers: group after group, then the samples of no group in project order.
inline void number_populations(Project& project)
{
    Samples& samples = project.samples;
    for (int i = 0; i < samples.populations.item_count; ++i) samples.populations[i]->number = -1;
    int next = 0;
    Structure& st = project.structure;
    for (int g = 0; g < st.NbGroups; ++g)
        for (int m = 0; m < st.Groups[g].item_count; ++m)
            if (st.Groups[g][m]->number == -1) st.Groups[g][m]->number = next++;
    for (int i = 0; i < samples.populations.item_count; ++i)
        if (samples.populations[i]->number == -1) samples.populations[i]->number = next++;
}

// Reads the project and a settings text into it and points its result page, tree script and result stream into
// `folder` and `result`. False when the project cannot be read.
inline bool read_amova_inputs(Project& project, const std::string& project_path, const std::string& settings_text,
                              TempFolder& folder, std::ostringstream& result)
{
    {
        LogCapture quiet;
        if (!read_project_file(project, project_path)) return false;
    }
    settings& s = project.calc_settings;
    TempFolder::write(folder.at("settings.kzs"), "[Setting for Calculations]\n" + settings_text);
    s.read_settings_file(my_string(folder.at("settings.kzs").c_str()));
    std::snprintf(s.ResultFileName, sizeof s.ResultFileName, "%s", folder.at("result.htm").c_str());
    std::snprintf(s.TreeScriptFileName, sizeof s.TreeScriptFileName, "%s", folder.at("tree.js").c_str());
    s.ResultStream = &result;
    return true;
}

// What the run does before the genetic-structure section: the task check, the gametic lists of genotypes that
// it left unconverted, the individual-level rule, and the sample numbers of the AMOVA.
inline void prepare_for_amova(Project& project)
{
    settings& s = project.calc_settings;
    project.profile.RunSettings = &s;
    s.DataType = project.profile.DataType;
    s.GenotypicData = project.profile.GenotypicData;
    s.GameticPhase = project.profile.GameticPhase;
    project.make_run_possible();
    // Genotypes of unknown phase get their gametic lists in the genetic-structure section when the task check
    // did not need them.
    if (project.profile.GenotypicData && !project.profile.RecessiveData && !project.gametic_lists_made) {
        project.samples.genotypes_to_gametic_lists(project.haplotype_list, project, s);
        project.gametic_lists_made = 1;
    }
    if (!(project.profile.GenotypicData && !(project.profile.GameticPhase == 0 && s.ComputeConventionalFST)))
        s.IncludeIndividualLevel = 0;
    number_populations(project);
}

inline AmovaRunOutput run_amova(const AmovaRunOptions& options, amova_results& record)
{
    TempFolder folder;
    AmovaRunOutput output;
    Project project;
    std::ostringstream result;
    if (!read_amova_inputs(project, options.project, options.settings_text, folder, result)) return output;
    settings& s = project.calc_settings;

    const std::string program = folder.at("");
    TempFolder::write(folder.at("glbstreams.txt"),
                      program + "\n" + (options.batch_summary ? "_AMOVA_RES_\n" : ""));
    read_global_flags(program.c_str());
    // Opening the summaries points the log stream at the log file; the other suites keep the one they had.
    std::ostream* const saved_log = log_stream;
    initialize_kavrelin_global_objects();
    log_stream = saved_log;
    // The batch row names the project; its file name keeps the goldens free of the checkout's folder.
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s",
                  std::filesystem::path(options.project).filename().string().c_str());

    LogCapture log;
    prepare_for_amova(project);
    log.clear();
    result.str("");

    DistMat& m = project.distance_matrix;
    if (s.ComputeConventionalFST) {
        const int h = project.haplotype_list.definitions.item_count;
        m.reset();
        m.resize(2);
        m.unit = 1;
        m.label_count = h;
        project.haplotype_list.associate_with2(m);
    } else if (s.ComputeDistanceMatrixAMOVA) {
        make_difference_matrix(project);
        project.haplotype_list.associate_with2(m);
    } else {
        project.haplotype_list.associate_with1(m);
    }

    int seed = -options.seed;
    kavr::ran3_seed(&seed);
    s.StopFlag = options.stop_requested ? 1 : 0;
    const double saved_work_total = WorkTotal.load();
    if (options.terminate_requested) {
        WorkTotal.store(1.0);
        request_stop();
    }
    {
        Amova amova(s, project.structure, project.samples, m, project.haplotype_list, project.allele_db,
                    project.mantel, options.print_results, 0, record);
        output.design = amova.design;
    }
    if (options.terminate_requested) {
        clear_run_requests();
        WorkTotal.store(saved_work_total);
    }
    close_global_streams();

    const std::string dir = folder.at("");
    output.result = mask_amova_text(result.str(), dir);
    output.batch = mask_amova_text(TempFolder::read(folder.at("amovares.sum")), dir);
    output.log = mask_amova_text(log.renumbered(), dir);
    output.va = mask_amova_text(TempFolder::read(folder.at("result.va")), dir);
    output.vb = mask_amova_text(TempFolder::read(folder.at("result.vb")), dir);
    output.vc = mask_amova_text(TempFolder::read(folder.at("result.vc")), dir);
    output.vd = mask_amova_text(TempFolder::read(folder.at("result.vd")), dir);
    output.tree = mask_amova_text(TempFolder::read(folder.at("tree.js")), dir);
    output.record = dump_record(record);
    return output;
}

}  // namespace kavr_test
