// The frame of the phase files (see phase_files.h).
#include "samplepass/phase_files.h"

#include <fstream>
#include <functional>
#include <string>

#include "foundation/errors.h"
#include "foundation/paths.h"
#include "project/popgenetics.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "settings/settings.h"

namespace {

// Creates and fills the frame of the phase files. The constructor names the files, writes their
// profiles and then the list; afterwards begin_sample and end_sample must enclose the records of
// each sample in turn, and finish adds the structure once at the end. Names and streams live in
// the settings at matching indices, where file 0 holds the best phase and file j the state j - 1.
// As every later write appends, the order of the calls is the order of the text in the files.
const char* const best_phase_name = "GSP_Best_Phases.kzp";
const char* const list_name = "GSP_PhaseDistribution.kzb";

std::string estimated_phase_name(int state) { return "GSP_EstimatedPhase#" + std::to_string(state) + ".kzp"; }

void report_unwritable(const char* what, const char* path)
{
    log_line(std::string("\tUnable to write the ") + what + " \"" + path + "\"");
}

// Appends to phase file j through its stream; false when the file could not be written.
bool append_to(settings& s, int j, const std::function<void(std::ostream&)>& write)
{
    std::ofstream& file = s.PhaseStreams[j];
    // The stream is reused for every append, so error flags left by an earlier failure are dropped
    // first; the result then speaks for this write alone.
    file.clear();
    open_output(file, s.PhaseFileNames[j].text, std::ios::out | std::ios::app);
    write(file);
    // Closing comes before the check because buffered text may reach the disk only now, and a
    // failure there also sets the fail flag.
    file.close();
    return !file.fail();
}

// The sample size of a block: the individuals of genotypes, the gene copies of haplotypes.
int block_size(const Population& sample)
{
    if (sample.profile.GenotypicData) return sample.phenotypes.sample_size();
    return static_cast<int>(sample.sample_size);
}

}  // namespace

void write_profile_header(my_string title, int sample_count, int data_type, char missing_data, std::ostream& out)
{
    out << "\n"
        << "[Profile]\n"
        << "\tTitle=\"" << title << "\"\n"
        << "\tNbSamples=" << sample_count << "\n"
        << "\tGenotypicData=1\n"
        << "\tGameticPhase=1\n"
        << "\tRecessiveData=0\n"
        << "\tDataType=";
    static const char* const types[] = {"DNA", "RFLP", "MICROSAT", "STANDARD"};
    // The type is an index into the table. For example, 2 gives MICROSAT with tabs between loci,
    // while 0 and 1 are written without a separator. A value outside 0 to 3 leaves the type empty
    // and writes no separator line.
    if (data_type >= 0 && data_type <= 3) {
        out << types[data_type] << "\n"
            << (data_type <= 1 ? "\tLocusSeparator=NONE\n" : "\tLocusSeparator=TAB\n");
    } else {
        out << "\n";
    }
    out << "\tMissingData='" << missing_data << "'\n"
        << "\n"
        << "[Data]\n"
        << "\t[[Samples]]\n"
        << "\n";
}

// Leaves the brace of SampleData open for the individuals' records; write_sample_footer closes it.
void write_sample_header(const my_string& sample_name, int sample_size, std::ostream& out)
{
    out << "\t\tSampleName=\"" << sample_name << "\"\n"
        << "\t\tSampleSize=" << sample_size << "\n"
        << "\t\tSampleData= {\n";
}

void write_sample_footer(std::ostream& out) { out << "\n\t\t}" << std::endl; }

void write_phase_structure(const Samples& samples, std::ostream& out)
{
    out << "[[Structure]]\n"
        << "StructureName=\"Simulated data\"\n"
        << "NbGroups=1\n"
        << "Group={\n";
    // The names must match those written by write_sample_header, since the group refers to its
    // samples by name.
    for (int k = 0; k < samples.populations.item_count; ++k)
        out << "    \"" << samples.populations[k]->name << "\"\n";
    out << "\t}\n";
}

PhaseFiles::PhaseFiles(settings& run_settings, const Samples& samples) : s_(run_settings)
{
    settings& s = s_;
    // Leaves count_ at 0, so the loops of the other methods run no rounds and the settings' arrays
    // are not touched.
    if (!s.GibbsOutputGamPhase) return;
    // A negative number of states counts as none. With 5 states there are 6 files; with none, the
    // best-phase file is still written.
    const int states = s.GibbsNumSamples > 0 ? s.GibbsNumSamples : 0;
    count_ = states + 1;
    s.PhaseFileNames = new my_string[count_];
    s.PhaseStreams = new std::ofstream[count_];

    my_string folder(path_folder(s.ResultFileName).c_str());
    folder += kPhaseFolder;
    // A failure is reported but does not end the set-up: the names and streams must exist for
    // every file, because later calls use them by index.
    const bool folder_made = make_directory(folder.text) != 0;
    if (!folder_made) report_unwritable("folder of the phase files", folder.text);

    const int data_type = s.DataType;
    const char missing = samples.profile.MissingData;
    std::string list;
    for (int j = 0; j < count_; ++j) {
        const std::string name = j == 0 ? best_phase_name : estimated_phase_name(j - 1);
        s.PhaseFileNames[j] = my_string((std::string(folder.text) + "/" + name).c_str());
        const my_string title(j == 0 ? "Modal phase estimated with the GSP algorithm"
                                     : "Genotypic data with phase estimated with the GSP algorithm");
        std::ofstream& file = s.PhaseStreams[j];
        // Truncating removes what an earlier run left under the same name; from here on the file
        // is only appended to.
        open_output(file, s.PhaseFileNames[j].text, std::ios::out | std::ios::trunc);
        write_profile_header(title, samples.populations.item_count, data_type, missing, file);
        file.close();
        // Inside a folder that could not be made every file fails: the folder is reported once.
        if (file.fail() && folder_made) report_unwritable("phase file", s.PhaseFileNames[j].text);
        // Only the bare name is listed, without the folder, as the list lies in the same folder as
        // the files.
        list += name + "\n";
    }

    // The list is written once all its files exist, so that no two files are open at a time.
    const std::string list_path = std::string(folder.text) + "/" + list_name;
    std::ofstream list_file;
    open_output(list_file, list_path, std::ios::out | std::ios::trunc);
    list_file << list;
    list_file.close();
    if (list_file.fail()) {
        report_unwritable("list of the phase files", list_path.c_str());
        // The window opens this list after the run: never a missing one, nor an earlier run's.
        phase_batch_file_name = my_string("none");
    } else {
        phase_batch_file_name = my_string(list_path.c_str());
    }
}

void PhaseFiles::begin_sample(const Population& sample)
{
    // Every file gets the same block header, as each holds all samples, only with differently
    // estimated phases.
    for (int j = 0; j < count_; ++j)
        append_to(s_, j, [&](std::ostream& out) { write_sample_header(sample.name, block_size(sample), out); });
}

void PhaseFiles::end_sample()
{
    for (int j = 0; j < count_; ++j) append_to(s_, j, write_sample_footer);
}

void PhaseFiles::finish(const Samples& samples)
{
    for (int j = 0; j < count_; ++j)
        append_to(s_, j, [&](std::ostream& out) { write_phase_structure(samples, out); });
}
