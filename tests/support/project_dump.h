// Test support for the readers of the project file: everything a read put
// into a Project, one item a line, so that the readers can be compared with
// golden texts and with each other; the log with its varying timings masked;
// CRLF copies of a fixtures folder.
#pragma once

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

#include "project/popgenetics.h"
#include "project/project.h"
#include "support/log_capture.h"
#include "support/sample_dump.h"
#include "support/time_masks.h"

namespace kavr_test {

// Renders a Project as text in a fixed order, so that two reads can be compared as strings.
// `describe` walks the profile, haplotype list, distance matrix, samples, group structure and
// Mantel settings in turn, and hands matrices to `print_matrix`, which writes the lower triangle
// with its diagonal: a matrix of dimension 3 gives rows of 1, 2 and 3 values, one of dimension 0
// gives nothing. `copy_as_crlf` stands apart from the dump and prepares input folders instead.
inline void print_matrix(std::ostream& out, const TriMat& m)
{
    for (int i = 0; i < m.dim; ++i) {
        out << "   ";
        for (int j = 0; j <= i; ++j) out << ' ' << m(i, j);
        out << '\n';
    }
}

// Everything a read put into the project, one item a line.
inline std::string describe(Project& p)
{
    // The stream keeps its default precision of six significant digits, so floating-point values
    // that differ only beyond that give the same text.
    std::ostringstream out;
    const ProfileSettings& f = p.profile;
    // The separator goes out as its character code: a tab shows as 9 and a zero as 0, where the
    // raw character would be invisible in the text. Quotes around the titles and names make empty
    // texts and outer blanks show.
    out << "profile: Title \"" << f.Title << "\" NbSamples " << f.NbSamples << " DataType " << f.DataType
        << " GenotypicData " << f.GenotypicData << " GameticPhase " << f.GameticPhase << " LocusSeparator "
        << static_cast<int>(f.LocusSeparator) << " MissingData '" << f.MissingData << "' Frequency "
        << f.Frequency << " RecessiveData " << f.RecessiveData << " RecessiveAllele \"" << f.RecessiveAllele
        << "\" FrequencyThreshold " << f.FrequencyThreshold << " EpsilonValue " << f.EpsilonValue << '\n';

    out << "haplotype list \"" << p.haplotype_list.list_name << "\", "
        << p.haplotype_list.definitions.item_count << " definitions\n";
    for (int i = 0; i < p.haplotype_list.definitions.item_count; ++i) {
        const HaploDef& d = *p.haplotype_list.definitions[i];
        out << "  " << d.id << " \"" << d.data << "\" copies " << d.total_count << '\n';
    }

    const DistMat& m = p.distance_matrix;
    out << "distance matrix \"" << m.matrix_name << "\", " << m.label_count << " labels, position "
        << m.label_position << ':';
    for (int i = 0; i < m.label_count; ++i) out << ' ' << m.labels[i];
    out << '\n';
    // Emptying keeps the dimension with zeros; only a labelled matrix is content.
    if (m.label_count > 0) print_matrix(out, m);

    out << "samples: " << p.samples.populations.item_count << '\n';
    for (int s = 0; s < p.samples.populations.item_count; ++s) {
        Population* sample = p.samples.populations[s];
        out << "  #" << sample->number << " \"" << sample->name << "\" " << class_of(sample) << " size "
            << sample->sample_size << " entries " << sample->entry_count << '\n';
        // Entries name their definition by id only; its data stands once, in the haplotype list
        // above.
        for (int h = 0; h < sample->haplotypes.item_count; ++h)
            out << "    " << sample->haplotypes[h]->definition->id << " x" << sample->haplotypes[h]->count << '\n';
        for (int g = 0; g < sample->phenotypes.phenotypes.item_count; ++g) {
            const TPhenotype& ph = *sample->phenotypes.phenotypes[g];
            out << "    " << ph.name << " x" << ph.count << " \"" << ph.text1 << "\" / \"" << ph.text2 << "\"\n";
        }
    }

    const Structure& st = p.structure;
    out << "structure \"" << st.StructureName << "\": " << st.NbGroups << " groups, " << st.NbSamplesInGroups
        << " samples placed\n";
    // The test of `Groups` covers a structure that has a group count but no array yet: the header
    // line still gives the count, and no group is listed. Groups are numbered from 1 in the text.
    for (int g = 0; g < st.NbGroups && st.Groups; ++g) {
        out << "  group " << g + 1 << " (" << st.GroupSizes[g] << "):";
        for (int k = 0; k < st.Groups[g].item_count; ++k) out << " \"" << st.Groups[g][k]->name << '"';
        out << '\n';
    }

    const Mantel& mt = p.mantel;
    out << "mantel: Y \"" << mt.YMatrixType << "\" MatrixNumber " << mt.MatrixNumber << " read "
        << mt.matrices_read << " MatrixSize " << mt.MatrixSize << ", labels:";
    // As with the groups, a size without a label array prints no labels.
    for (int i = 0; i < mt.MatrixSize && mt.YMatrixLabels; ++i) out << " \"" << mt.YMatrixLabels[i] << '"';
    out << ", used:";
    for (int i = 0; i < mt.UsedLabels.item_count; ++i) out << " \"" << mt.UsedLabels[i] << '"';
    out << '\n';
    if (mt.YMatrixType.contains("custom")) {
        out << "  custom Y\n";
        print_matrix(out, mt.CustomY);
    }
    // An empty X1 leaves out its heading too, whereas the custom Y and X2 headings depend on the
    // type text and the matrix number, not on the dimension.
    if (mt.X1.dim) out << "  X1\n";
    print_matrix(out, mt.X1);
    if (mt.MatrixNumber == 3) {
        out << "  X2\n";
        print_matrix(out, mt.X2);
    }
    // The one item taken from `calc_settings`; differences in its other fields do not show in the
    // dump.
    out << "compute AMOVA distances " << p.calc_settings.ComputeDistanceMatrixAMOVA << '\n';
    return out.str();
}

// A copy of a fixtures folder, subfolders included, with CRLF line ends.
inline void copy_as_crlf(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // The iterator yields a folder before what it holds, so each subfolder exists in the copy
    // before its files are written. It does not yield `from` itself.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(from)) {
        const std::filesystem::path target = to / std::filesystem::relative(entry.path(), from);
        if (entry.is_directory())
            std::filesystem::create_directories(target);
        else
            write_crlf_copy(entry.path(), target);
    }
}

}  // namespace kavr_test
