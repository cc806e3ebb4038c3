// The report of a sample's distance matrix (PopGenetics::write_distance_matrix): the matrix with the standard
// deviations above its diagonal, the haplotype list, and the minimum spanning tree and network.
#include <algorithm>
#include <iomanip>
#include <string>

#include "foundation/markup_escape.h"
#include "foundation/num_format.h"
#include "popstats/min_spanning_network.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "settings/settings.h"

// Writes up to three blocks to the page: the matrix when PrintHaplDistMat is set, the haplotype
// list in every case, and the network when PrintMinSpannNetworkPop is set and the matrix fits. It
// computes no distances, so the caller must have found the haplotypes and filled DistMatrix first.
// One column width, taken from the longest identifier, is shared by all the blocks. entry_count is
// changed on the way: it is set to the length of the haplotype list.
void PopGenetics::write_distance_matrix(std::ostream& out, settings& run_settings)
{
    const int n = haplotypes.item_count;
    entry_count = n;
    // An entry without a definition gives an empty text, which setw still pads to a full column,
    // so the columns stay aligned.
    auto id_of = [this](int h) {
        const PHaploDef* entry = haplotypes[h];
        return html_escape(entry && entry->definition ? entry->definition->id.text : "");
    };
    // The width is at least 8, or the longest identifier plus 4: an identifier of 10 characters
    // gives 14, one of 4 leaves 8.
    int width = 8;
    for (int h = 0; h < n; ++h)
        if (haplotypes[h] && haplotypes[h]->definition && haplotypes[h]->definition->id.length > 4)
            width = std::max(width, haplotypes[h]->definition->id.length + 4);
    const int w = width;
    kavr::set_notation(out, kavr::Notation::fixed);
    out.setf(std::ios::showpoint);
    out.setf(std::ios::right, std::ios::adjustfield);
    // The matrix was built for this list; one that is not (none was built) is not read.
    const bool matrix_fits = DistMatrix && std::min(DistMatrix->nrows, DistMatrix->ncols) == n;

    if (run_settings.PrintHaplDistMat) {
        log_text("\t\t\tWriting matrix to file ...\n");
        out << "\nInter-haplotypic distance matrix (s.d. above diagonal):\n" << std::endl;
        out << std::string(static_cast<std::size_t>(w), ' ');
        for (int h = 0; h < n; ++h) out << std::setw(w) << id_of(h);
        out << "\n" << std::endl;
        // For microsatellite and standard data a row ends before the diagonal, so no deviations
        // are shown.
        const bool upper = profile.DataType != MICROSAT_DATA && profile.DataType != STANDARD_DATA;
        out << std::setprecision(4);
        // When the matrix does not fit, the heading and the identifier line still appear, but no
        // rows follow.
        for (int j = 0; j < n && matrix_fits; ++j) {
            const RectMat& m = *DistMatrix;
            out << std::setw(w) << id_of(j);
            // With n = 4, row 1 shows m(1, 0), then a blank diagonal cell, then m(1, 2) and m(1,
            // 3) as deviations.
            for (int k = 0; k < j; ++k) out << std::setw(w) << m(j, k);
            if (upper) {
                out << std::string(static_cast<std::size_t>(w), ' ');
                for (int k = j + 1; k < n; ++k) out << std::setw(w) << m(j, k);
            }
            out << "\n";
        }
        out << std::endl;
    }

    out << "\nList of Haplotypes:\n" << std::endl;
    for (int h = 0; h < n; ++h) {
        const PHaploDef* entry = haplotypes[h];
        out << std::setw(w) << id_of(h) << " : "
            << html_escape(entry && entry->definition ? entry->definition->data.text : "") << std::endl;
    }
    out << std::endl;

    if (run_settings.PrintMinSpannNetworkPop && matrix_fits) {
        TMinSpaNet network(DistMatrix);
        network.MakeNetwork();
        network.write_listing(out, w, name, haplotypes, true);
    }
}
