// Kinds of DNA character pairs (one 256 x 256 table, built once) and the packed comparison of haplotype pairs.
#include "popstats/pair_sites.h"

#include <algorithm>
#include <cstring>

#include "project/popgenetics.h"

namespace {

// Position of a plain base in the order C, T, A, G; -1 for any other character.
int plain_base(unsigned char c)
{
    switch (c) {
        case 'C': return 0;
        case 'T': return 1;
        case 'A': return 2;
        case 'G': return 3;
        default: return -1;
    }
}

struct KindTable {
    unsigned char kind[256][256];

    KindTable()
    {
        // Cells of the pair table below its diagonal, row the later base.
        static const DnaPairKind plain[4][4] = {{KIND_OTHER, KIND_TC, KIND_AC, KIND_GC},
                                                {KIND_TC, KIND_OTHER, KIND_AT, KIND_GT},
                                                {KIND_AC, KIND_AT, KIND_OTHER, KIND_GA},
                                                {KIND_GC, KIND_GT, KIND_GA, KIND_OTHER}};
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                const int pa = plain_base(static_cast<unsigned char>(a));
                const int pb = plain_base(static_cast<unsigned char>(b));
                DnaPairKind k = KIND_OTHER;
                if (a == b) {
                    k = KIND_OTHER;
                } else if (pa >= 0 && pb >= 0) {
                    k = plain[pa][pb];
                } else {
                    switch (PopulDNA::substitution_type(static_cast<char>(a), static_cast<char>(b))) {
                        // Only plain bases make transitions, handled above.
                        case 1:
                        case 2: k = KIND_TRANSVERSION; break;
                        case 3: k = KIND_INDEL; break;
                        case 4: k = KIND_UNDETERMINED; break;
                        default: k = (a == '-' || b == '-') ? KIND_GAP_OTHER : KIND_OTHER; break;
                    }
                }
                kind[a][b] = k;
            }
    }
};

const KindTable& kind_table()
{
    static const KindTable table;
    return table;
}

const my_string& text_of(const PopGenetics& sample, int h)
{
    static const my_string empty;
    const PHaploDef* entry = sample.haplotypes[h];
    return entry && entry->definition ? entry->definition->data : empty;
}

}  // namespace

DnaPairKind dna_pair_kind(unsigned char c1, unsigned char c2)
{
    return static_cast<DnaPairKind>(kind_table().kind[c1][c2]);
}

std::vector<int> compared_sites(const PopGenetics& sample)
{
    std::vector<int> sites;
    if (sample.UsableSite != nullptr && sample.SiteFlagCount > 0) {
        for (int k = 0; k < sample.SiteFlagCount; ++k)
            if (sample.UsableSite[k]) sites.push_back(k);
    } else if (sample.haplotypes.item_count > 0) {
        const int length = text_of(sample, 0).length;
        for (int k = 0; k < length; ++k) sites.push_back(k);
    }
    return sites;
}

void PackedSites::pack(const PopGenetics& sample, char missing)
{
    const std::vector<int> list = compared_sites(sample);
    haplotypes = sample.haplotypes.item_count;
    sites = static_cast<int>(list.size());
    words = (sites + 7) / 8;
    data_.assign(static_cast<std::size_t>(haplotypes) * words, 0);
    plain_sites.assign(haplotypes, 0);
    base_sites.assign(haplotypes, 0);
    for (int h = 0; h < haplotypes; ++h) {
        const my_string& text = text_of(sample, h);
        unsigned char* bytes = reinterpret_cast<unsigned char*>(data_.data() + static_cast<std::size_t>(h) * words);
        int plain = 0, base = 0;
        for (int s = 0; s < sites; ++s) {
            const int k = list[s];
            const char c = k < text.length ? text.text[k] : missing;
            bytes[s] = static_cast<unsigned char>(c);
            if (c != missing) {
                ++plain;
                if (c != '-') ++base;
            }
        }
        plain_sites[h] = plain;
        base_sites[h] = base;
    }
}

void PackedSites::count_dna(int i, int j, char missing, DnaPairCounts& counts) const
{
    const KindTable& table = kind_table();
    const unsigned char m = static_cast<unsigned char>(missing);
    std::fill(std::begin(counts.kinds), std::end(counts.kinds), 0);
    int lost_plain = 0, lost_base = 0;
    for_each_difference(i, j, [&](unsigned char c1, unsigned char c2) {
        unsigned char kind = table.kind[c1][c2];
        if (kind == KIND_OTHER && (c1 == m || c2 == m)) kind = KIND_MISSING;
        ++counts.kinds[kind];
        if (c1 != m) {
            ++lost_plain;
            if (c1 != '-') ++lost_base;
        }
    });
    counts.equal_sites = plain_sites[i] - lost_plain;
    counts.equal_base_sites = base_sites[i] - lost_base;
}

int PackedSites::count_rflp(int i, int j, char missing, bool gaps) const
{
    const unsigned char m = static_cast<unsigned char>(missing);
    int differences = 0;
    for_each_difference(i, j, [&](unsigned char c1, unsigned char c2) {
        if (c1 == m || c2 == m) return;
        if ((c1 == '-' || c2 == '-') && !gaps) return;
        ++differences;
    });
    return differences;
}
