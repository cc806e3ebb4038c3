// The Samples record (construction, destruction, emptying) and its reader of the "[[Samples]]" section: one
// sample per "SampleName" / "SampleSize" / "SampleData" block, its data read inline or from an external file,
// its name made unique, its object made for the project's data type.
#include "project/samples.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>

#include "foundation/paths.h"
#include "foundation/errors.h"
#include "foundation/line_readers.h"
#include "foundation/said.h"
#include "project/line_rules.h"
#include "project/popgenetics.h"
#include "project/sample_blocks.h"
#include "project/sample_data.h"
#include "project/section_io.h"
#include "settings/settings.h"

namespace {

const char* const reader_name = "Samples::NewRead()";

}  // namespace

int add_read_sample(Samples& set, Population& sample, std::unordered_set<std::string>& names,
                    const char* function_name)
{
    int tries = 0;
    const std::string unique = unique_sample_name(names, sample.name.text, tries);
    for (int k = 0; k < tries; ++k) message_log.print_message(WARNING, function_name, 65);
    sample.name = unique.c_str();
    // The individuals go to the sample's object as they are, where a copy of each would be made and the read one
    // deleted.
    TPhenDB individuals;
    individuals.take(sample.phenotypes);
    std::unique_ptr<PopGenetics> object(make_population_of_data_type(set.profile.DataType, sample));
    if (!object || !set.populations.Add(object.get())) {
        message_log.print_message(MEMORY, function_name, 0);
        return 0;
    }
    object.release()->phenotypes.take(individuals);
    names.insert(unique);
    return 1;
}

Samples::Samples() : populations(19, 20) { profile.set_defaults(); }

Samples::~Samples() { flush_populations(); }

void Samples::flush_populations() { populations.Flush(); }

int Samples::NewRead(std::istream& in, const ProfileSettings& project_profile, Haplo_DB& haplo_db, int& line,
                     my_string& line_buffer, bool& sample_name_found, bool& sample_size_found,
                     bool& sample_data_found, ReadScope scope)
{
    flush_populations();
    profile = project_profile;
    const bool outline = scope == ReadScope::OUTLINE;
    my_string pending_name;
    // A name was read since the last sample's data: without one the data
    // would be computed under the sample's before, renamed, or no name.
    bool named = false;
    double pending_size = 0.0;
    int pending_size_line = 0;
    // The line of the closing brace of the last sample's data in the project's lines (0: none).
    long closed_at = 0;
    // Names of the samples held, for the uniqueness test.
    std::unordered_set<std::string> names;
    // Of the samples held, which the analyses index (kMostGeneCopies).
    double gene_copies = 0.0;

    // The samples read, as the analyses compute them.
    auto samples_count_sentence = [&](const char* middle, const char* tail) {
        message_log.print_message(WARNING, reader_name, 95);
        log_line("Warning: " + std::to_string(populations.item_count) +
                 " samples are actually listed in project file, while " + middle + std::to_string(profile.NbSamples) +
                 tail);
    };

    while (in.good()) {
        line_buffer.getline(in);
        if (in.fail() && in.gcount() == 0) break;  // no further line
        ++line;
        if (line_was_cut(in, line, reader_name, 63)) return 0;
        strip_comment(line_buffer);
        my_string upper = line_buffer;
        upper.upper_in_place();

        const SamplesLine kind = samples_line_kind(std::string_view(upper.text));
        if (kind == SamplesLine::END) {
            if (profile.NbSamples != populations.item_count)
                samples_count_sentence("", " are defined in the [Profile] section\n");
            return 1;
        }

        // A closing brace outside the blocks of data closes none: the data before it would be no sample's.
        if (kind != SamplesLine::SAMPLE_DATA &&
            brace_closing_nothing(std::string_view(line_buffer.text)) != std::string_view::npos) {
            const int held = populations.item_count;
            say_project_error(line, stray_data_brace_refusal(held > 0 ? populations[held - 1]->name.text : nullptr,
                                                               closed_at));
            message_log.print_message(ERROR, reader_name, 67);
            return 0;
        }
        // "SampleSize_2018 = 70" is read as the sample's size all the same: said at its line.
        warn_keyword_in_word(line_buffer.text, line, Section::SAMPLES,
                             run_keyword_of_line(Section::SAMPLES, std::string_view(upper.text)), reader_name);

        if (kind == SamplesLine::SAMPLE_NAME) {
            sample_name_found = true;
            if (!checkForPresenceOfEqualSign(line_buffer, "SampleName", line)) continue;
            const std::string given_before = named ? pending_name.text : "";
            if (!readStringContent(line_buffer, pending_name, "SampleName", line)) {
                // The samples after this one and the rest of the project would be lost: the read fails.
                end_reading(in);
                say_project_error(line, kSampleNameRefusal);
                message_log.print_message(ERROR, reader_name, 62);
                return 0;
            }
            if (named) {
                say_project_warning_on_page(line,
                                            repeated_sample_name_warning(given_before.c_str(), pending_name.text));
                message_log.print_message(WARNING, reader_name, 67);
            }
            named = true;
            continue;
        }

        if (kind == SamplesLine::SAMPLE_SIZE) {
            sample_size_found = true;
            if (!checkForPresenceOfEqualSign(line_buffer, "SampleSize", line)) continue;
            double size = 0.0;
            if (!read_sample_size_line(line_buffer, line, reader_name, size)) {
                end_reading(in);
                return 0;
            }
            pending_size = size;
            pending_size_line = line;
            continue;
        }

        if (kind != SamplesLine::SAMPLE_DATA) {
            // A header of a section that cannot follow the samples is refused here, never passed over.
            if (refuses_section_header(std::string_view(upper.text), std::string_view(line_buffer.text),
                                       Section::SAMPLES, line, reader_name))
                return 0;
            // Data whose keyword is misspelt would be passed over, and their name given to the next sample's data.
            if (opens_data_without_keyword(std::string_view(line_buffer.text))) {
                say_project_error(line, dataless_block_refusal(named ? pending_name.text : nullptr));
                message_log.print_message(ERROR, reader_name, 67);
                return 0;
            }
            warn_unknown_keyword(line_buffer.text, line, Section::SAMPLES, reader_name);
            continue;
        }
        sample_data_found = true;
        if (!named) {
            const int held = populations.item_count;
            say_project_error(line, unnamed_sample_refusal(held > 0 ? populations[held - 1]->name.text : nullptr));
            message_log.print_message(ERROR, reader_name, 61);
            return 0;
        }
        named = false;

        Population sample;
        sample.reset();
        sample.profile = profile;
        // Its place among the samples kept: the analyses index their per-sample arrays by it.
        sample.number = populations.item_count;
        sample.sample_size = std::trunc(pending_size);
        sample.stated_size = sample.sample_size;
        sample.size_line = pending_size_line;
        sample.name = pending_name;

        std::ifstream external_file;
        // Stands for an external file that cannot be opened: no data lines.
        std::istringstream no_data;
        const bool external = line_buffer.contains("EXTERN");
        // The data begin on the line below: what stands after the brace would be passed over.
        if (const std::string_view data = data_after_opening_brace(std::string_view(line_buffer.text));
            !external && !data.empty()) {
            say_project_error(line, data_on_keyword_line_refusal(data));
            message_log.print_message(ERROR, reader_name, 63);
            return 0;
        }
        my_string file_name;
        if (external) {
            message_log.print_message(INFO, reader_name, 191);
            if (!readStringContent(line_buffer, file_name, "Extern sample data", line)) {
                const std::string words = "No file name between double quotation marks after EXTERN on line " +
                                          std::to_string(line) + ". Aborting reading project";
                say_error({}, line, words, "\t" + words);
                message_log.print_message(ERROR, reader_name, 63);
                return 0;
            }
            // A name outside the project folder, or one the run writes itself, is refused.
            if (!extern_name_usable(file_name, line, 63)) return 0;
        }
        // An outline reads no external file: it holds only the sample's data.
        if (external && !outline) {
            const settings* run = profile.RunSettings;
            // The data are read from the run's copy, whose lines are normalised as the project's own: with a
            // separator of loci, "120/204/33" reads as it would inline. The file itself, judged and read when
            // the copy was made, is looked at only where there is none, to say why.
            const bool copied = extern_copy_made(file_name);
            std::string refusal;
            errno = 0;
            if (!copied) open_extern_input(external_file, run ? run->ProjectFolder : "", file_name.text, refusal);
            const int open_error = errno;
            std::string copy;
            if ((copied || external_file.is_open()) &&
                !open_extern_copy(external_file, file_name, line, 63, copy, reader_name))
                return 0;
            if (external_file.is_open()) {
                log_line(std::string("\tReading sample data for population \"") + sample.name.text +
                         "\" in external file\"" + file_name.text + "\"");
            } else {
                // The sample is read empty; the verification of the samples refuses it.
                const std::string words = extern_not_opened(file_name, line, open_error, refusal) + "...";
                say_warning({}, line, words, "\tWarning: " + words + "\n");
            }
        }

        if (!outline) log_line(std::string("\tReading ") + sample.name.text + " ... ");
        const auto started = std::chrono::steady_clock::now();
        int data_line = external ? 0 : line;
        std::istream& source = !external                  ? in
                               : external_file.is_open() ? static_cast<std::istream&>(external_file)
                                                         : static_cast<std::istream&>(no_data);
        const char* const file = external ? file_name.text : nullptr;
        if (file) sample.data_file = file;
        // An outline passes over the data of the project's lines block by block.
        const int read = outline               ? external || sample.pass_over_data(in, data_line, line_buffer)
                         : profile.GenotypicData ? sample.New_read_genotypic_data(source, external, data_line,
                                                                                  line_buffer, file)
                                                 : sample.New_read_gametic_data(source, haplo_db, external, data_line,
                                                                                line_buffer, file);
        if (!read) {
            // The data reader named the line and the entry; the sample whose data they are is named here.
            say_project_error(line, std::string("the data of the sample \"") + sample.name.text + "\" (\"SampleData\"" +
                                        (file ? std::string(", in the file \"") + file + "\"" : std::string()) +
                                        ") cannot be read, for the reason said above. Aborting reading project.");
            message_log.print_message(ERROR, reader_name, 63);
            return 0;
        }
        if (!external) line = data_line;
        closed_at = external ? 0 : line;
        if (!outline) {
            const long long elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - started)
                                             .count();
            log_line("\tdone ! (" + std::to_string(elapsed_ms) + " ms)\n");
            if (!gene_copies_within_limit(sample, gene_copies, reader_name)) return 0;
            gene_copies += sample.sample_size;
        }
        if (!add_read_sample(*this, sample, names, reader_name)) return 0;
    }

    if (profile.NbSamples != populations.item_count) {
        samples_count_sentence("\n", " are defined in the [Profile] section. Adjusting no. of samples...\n");
        profile.NbSamples = populations.item_count;
    }
    return 1;
}
