// Token reader of the "[[Structure]]" section for the older project reader: "keyword =" tokens in any layout, the
// groups listing sample names (quoted or not) between braces, other project keywords handed to the profile copy.
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "foundation/paths.h"
#include "foundation/errors.h"
#include "foundation/lexer.h"
#include "project/project.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "project/structure.h"
#include "project/line_rules.h"
#include "project/token_sections.h"
#include "settings/settings.h"

namespace {

const char* const open_name = "Structure::open()";
const char* const content_name = "Structure::read_id_content()";

bool same(const my_string& a, const char* b) { return std::strcmp(a.text, b) == 0; }

// The first sample of that name, in the order of the array.
Population* find_sample(Samples& samples, std::string_view name)
{
    const auto& populations = samples.populations;
    for (int k = 0; k < populations.item_count; ++k)
        if (Population* sample = populations[k]; sample && std::string_view(sample->name.text) == name)
            return sample;
    return nullptr;
}

}  // namespace

int Structure::read_group_lines(std::istream& in, int group, const char* function,
                                const std::function<int(const my_string& name)>& take,
                                const std::function<void(const BesideBraces& words, int line)>& beside)
{
    const std::string detail = std::string(function) + " (group#" + std::to_string(group + 1) + ")";
    bool opened = false;
    for (bool first = true;; first = false) {
        const std::streampos start = in.tellg();
        std::string line;
        if (!std::getline(in, line) && line.empty()) {
            // As the run reads it, a list opened runs to the end of the section.
            if (opened) {
                in.clear();
                return 1;
            }
            message_log.print_message(ERROR, detail.c_str(), 50);
            return 0;
        }
        line = line.substr(0, line.find('#'));
        my_string upper(line.c_str());
        upper.upper_in_place();
        if (!first && structure_line_kind(std::string_view(upper.text)) == StructureLine::END) {
            // The run ends the group at a Mantel header, which begins the next section.
            in.clear();
            in.seekg(start);
            return 1;
        }
        const GroupLine names = group_line(
            line, first ? GroupLinePlace::OWN_LINE : opened ? GroupLinePlace::IN_LIST : GroupLinePlace::BEFORE_BRACE,
            group + 1);
        opened = opened || names.list.opens;
        if (names.list.closes && !opened) {
            message_log.print_message(ERROR, detail.c_str(), 50);
            return 0;
        }
        if (!names.refusal.empty()) {
            in.clear();
            in.seekg(start);
            report_token_line(nullptr, line_at(in), names.refusal);
            message_log.print_message(ERROR, detail.c_str(), 55);
            return 0;
        }
        for (const std::string& text : names.names)
            if (!take(my_string(text.c_str()))) return 0;
        if (!names.beside.empty()) {
            const bool ended = in.eof();
            in.clear();
            const std::streampos after = in.tellg();
            in.seekg(start);
            const int number = line_at(in);
            in.seekg(after);
            if (ended) in.setstate(std::ios::eofbit);
            for (const BesideBraces& words : names.beside) beside(words, number);
        }
        if (names.list.closes) return 1;
    }
}

int Structure::read_nb_groups_token(std::istream& in, const char* function, int& groups)
{
    int line = 0;
    const RunKeyword run{"NbGroups", [&](const my_string& text, int at) {
                             return read_nb_groups_line(text, at, function, groups) > 0 ? 1 : 0;
                         }};
    return read_keyword_as_the_run(in, run, line);
}

int Structure::open(std::istream& in, Project& project, Samples& samples)
{
    clear();
    profile = project.profile;
    token_groups_read = 0;
    token_beside.clear();
    // Once the groups are read, as the run judges them: a line whose words beside its group's braces name only
    // samples, one of them a sample that no group holds.
    const auto beside_judged = [&] {
        const SampleGrouping grouping = [&](std::string_view word) {
            const Population* sample = find_sample(samples, word);
            if (!sample) return SampleOf::NO_SAMPLE;
            for (int g = 0; Groups && g < NbGroups; ++g)
                for (int k = 0; k < GroupSizes[g]; ++k)
                    if (Groups[g][k] == sample) return SampleOf::GROUPED;
            return SampleOf::UNGROUPED;
        };
        for (const TokenBeside& beside : token_beside) {
            const std::string words = ungrouped_beside_refusal(beside.words, beside.group, grouping);
            if (words.empty()) continue;
            report_token_line(nullptr, beside.line, words);
            message_log.print_message(ERROR, (std::string(content_name) + " (group#" +
                                              std::to_string(beside.group) + ")").c_str(), 55);
            clear();
            return 0;
        }
        return 1;
    };

    my_string keyword;
    for (;;) {
        next_visible_past_notes(in);
        // A line without "=", which a run passes over: refused at its line, saying what to write.
        if (const std::string text = keyword_line_without_equal(in); !text.empty()) {
            refuse_line_without_equal(line_at(in), text);
            message_log.print_message(ERROR, open_name, 54);
            return 0;
        }
        const std::streampos at = in.tellg();
        if (!get_keyword(in, keyword)) break;
        if (!is_project_keyword(keyword)) {
            refuse_section_keyword(in, at, Section::STRUCTURE, open_name, {ERROR, 54});
            return 0;
        }
        if (same(keyword, "group") && NbGroups > 0 && token_groups_read >= NbGroups) {
            // As the run reads it: said, and passed over with the lines after it up to the next section.
            int line = line_at(in);
            read_as_the_run(nullptr, line, [&] {
                say_group_beyond_count(line, NbGroups, open_name);
                return 1;
            });
            for (int c = 0; c != EOF && c != '['; c = next_visible(in)) skip_line(in);
            return beside_judged();
        }
        if (!read_id_content(in, samples, keyword)) {
            clear();
            message_log.print_message(ERROR, (std::string(open_name) + " (\"" + keyword.text + "\")").c_str(), 55);
            return 0;
        }
    }
    if (!beside_judged()) return 0;
    if (token_groups_read == NbGroups) return 1;
    message_log.print_message(ERROR, open_name, 47);
    return 0;
}

int Structure::read_id_content(std::istream& in, Samples& samples, const my_string& keyword)
{
    if (same(keyword, "structurename")) {
        my_string value;
        if (!get_quoted_as_the_run(in, value)) {
            message_log.print_message(ERROR, content_name, 46);
            return 0;
        }
        my_string file_name;
        if (same(value, "EXTERN") && get_quoted_as_the_run(in, file_name)) {
            unquote_file_name(file_name);
            // The file is only looked for; it is never read.
            my_string path;
            std::ifstream external;
            if (token_extern_path(profile.RunSettings ? profile.RunSettings->ResultFolder : nullptr, file_name, path))
                open_input(external, path.text);
            if (!external.is_open()) {
                message_log.print_message(ERROR, content_name, 45);
                return 0;
            }
            log_text("\t\tMust read External AMOVA Group file...\n");
            value = file_name;
        }
        StructureName = value;
        return 1;
    }

    if (same(keyword, "nbgroups")) {
        // The number by the run's rule ("2.0" is 2), or refused at its line in the run's words.
        int value = NbGroups;
        if (!read_nb_groups_token(in, content_name, value)) {
            message_log.print_message(ERROR, content_name, 47);
            return 0;
        }
        // Groups already made are sized by the number they were made with: another number cannot apply to them.
        if (Groups && value != NbGroups) {
            message_log.print_message(ERROR, content_name, 47);
            return 0;
        }
        NbGroups = value;
        return 1;
    }

    if (same(keyword, "distmatlabel")) {
        if (get_quoted_as_the_run(in, profile.DistMatLabel)) return 1;
        message_log.print_message(ERROR, content_name, 48);
        return 0;
    }

    if (!same(keyword, "group")) {
        if (profile.read_profile_id_content(in, keyword)) return 1;
        message_log.print_message(ERROR, content_name, 54);
        return 0;
    }

    if (NbGroups == 0) {
        message_log.print_message(ERROR, content_name, 49);
        return 0;
    }
    if (token_groups_read == 0 && !Groups) {
        // As the run counts groups: more than the samples are refused at the first group, in its words, before
        // any is made.
        GroupCount count;
        count.declare(0, [&](double& value) {
            value = NbGroups;
            return 1;
        });
        const int line = line_at(in);
        const int held = samples.populations.item_count;
        if (const GroupCount::Outcome turn = count.next_group(line, held); turn != GroupCount::Outcome::TAKEN) {
            report_token_line(nullptr, line, count.said(turn, line, held).words);
            message_log.print_message(ERROR, content_name, 47);
            return 0;
        }
        Groups = new (std::nothrow) TGroup[NbGroups];
        GroupSizes = new (std::nothrow) int[NbGroups]();
        NbSamplesInGroups = 0;
        if (!Groups || !GroupSizes) {
            clear();
            message_log.print_message(MEMORY, content_name, 0);
            return 0;
        }
    }
    if (token_groups_read >= NbGroups) {
        clear();
        message_log.print_message(ERROR, content_name, 53);
        return 0;
    }
    const int group = token_groups_read;

    GroupSizes[group] = 0;
    const int read = read_group_lines(in, group, content_name, [&](const my_string& name) {
        Population* sample = find_sample(samples, std::string_view(name.text));
        if (!sample) {
            message_log.print_message(ERROR, (std::string(content_name) + " (\"" + name.text + "\")").c_str(), 51);
            clear();
            token_groups_read = 0;
            return 0;
        }
        if (!Groups[group].Add(sample)) {
            message_log.print_message(MEMORY, content_name, 0);
            return 0;
        }
        ++GroupSizes[group];
        ++NbSamplesInGroups;
        return 1;
    }, [&](const BesideBraces& words, int line) { token_beside.push_back({line, group + 1, words}); });
    if (!read) return 0;
    ++token_groups_read;
    return 1;
}
