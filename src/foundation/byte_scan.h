// Counting and comparing the characters of long texts (sequences of thousands of sites) sixteen bytes at a time
// where the processor has SSE2; one byte at a time elsewhere, with the same results.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

// Adds to out[i] how often wanted[i] occurs among the n characters from `text` on.
template <std::size_t N>
void count_characters(const char* text, std::size_t n, const std::array<char, N>& wanted,
                      std::array<std::int64_t, N>& out)
{
    std::size_t k = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const std::size_t whole = n / 16 * 16;
    // Byte counters hold 255 hits each before they are summed.
    constexpr std::size_t most_rounds = 255;
    __m128i needles[N];
    for (std::size_t i = 0; i < N; ++i) needles[i] = _mm_set1_epi8(wanted[i]);
    while (k < whole) {
        const std::size_t end = std::min(whole, k + 16 * most_rounds);
        __m128i hits[N];
        for (__m128i& h : hits) h = _mm_setzero_si128();
        for (; k < end; k += 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
            // Spelt out for each wanted character, so that the counters stay in registers.
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                ((hits[I] = _mm_sub_epi8(hits[I], _mm_cmpeq_epi8(sixteen, needles[I]))), ...);
            }(std::make_index_sequence<N>{});
        }
        for (std::size_t i = 0; i < N; ++i) {
            const __m128i sums = _mm_sad_epu8(hits[i], _mm_setzero_si128());
            out[i] += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        }
    }
#endif
    for (; k < n; ++k)
        for (std::size_t i = 0; i < N; ++i) out[i] += text[k] == wanted[i];
}

// Bit k set where a[k] and b[k] differ, for the n <= 64 bytes from a and b on.
inline std::uint64_t unequal_bytes(const void* a, const void* b, int n)
{
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
#if defined(__SSE2__) && defined(__x86_64__)
    if (n == 64) {
        std::uint64_t equal = 0;
        for (int q = 0; q < 4; ++q) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 16 * q));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16 * q));
            equal |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(p, r))))
                     << (16 * q);
        }
        return ~equal;
    }
#endif
    std::uint64_t differ = 0;
    for (int k = 0; k < n; ++k) differ |= static_cast<std::uint64_t>(x[k] != y[k]) << k;
    return differ;
}

// A few bytes looked for in a line (a line of the project, of a copy of it), sixteen bytes at a time where the
// processor has SSE2 (every x86-64 does), else one at a time.
class ByteSet {
public:
    void add(char c)
    {
        if (table_[static_cast<unsigned char>(c)]) return;
        table_[static_cast<unsigned char>(c)] = true;
#if defined(__SSE2__) && defined(__x86_64__)
        if (count_ < kMost) wanted_[count_] = _mm_set1_epi8(c);
        ++count_;
#endif
    }

    // The first place from `from` holding one of the bytes; text.size() for none.
    std::size_t next(std::string_view text, std::size_t from) const
    {
        const std::size_t size = text.size();
#if defined(__SSE2__) && defined(__x86_64__)
        for (; count_ > 0 && count_ <= kMost && from + 16 <= size; from += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
            __m128i hits = _mm_cmpeq_epi8(block, wanted_[0]);
            for (int k = 1; k < count_; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted_[k]));
            if (const int mask = _mm_movemask_epi8(hits); mask != 0)
                return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
#endif
        while (from < size && !table_[static_cast<unsigned char>(text[from])]) ++from;
        return from;
    }

private:
    bool table_[256] = {};
#if defined(__SSE2__) && defined(__x86_64__)
    static constexpr int kMost = 8;  // its users look for six at most
    __m128i wanted_[kMost] = {};
    int count_ = 0;
#endif
};

// Whether `text` holds the byte `c` twice in a row, sixteen places at a time where the processor has SSE2.
inline bool holds_twice_in_a_row(std::string_view text, char c)
{
    std::size_t k = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; k + 17 <= text.size(); k += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k + 1));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, wanted), _mm_cmpeq_epi8(next, wanted))) != 0)
            return true;
    }
#endif
    for (; k + 1 < text.size(); ++k)
        if (text[k] == c && text[k + 1] == c) return true;
    return false;
}

// Copies the n bytes from `from` to `to` (n bytes of room) with every blank and tab written as `with`, and returns
// how many words they hold: runs of bytes that are neither, each counted where it starts (at the first byte, or
// after a blank or tab). Sixteen bytes at a time where the processor has SSE2.
inline int copy_words_separated(const char* from, std::size_t n, char with, char* to)
{
    int words = 0;
    bool after_blank = true;  // the place before the first byte counts as a blank
    std::size_t k = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), separator = _mm_set1_epi8(with);
    for (; k + 16 <= n; k += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(sixteen, blank), _mm_cmpeq_epi8(sixteen, tab));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                         _mm_or_si128(_mm_and_si128(blanks, separator), _mm_andnot_si128(blanks, sixteen)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blanks));
        unsigned starts = ~mask & (mask << 1 | static_cast<unsigned>(after_blank)) & 0xFFFFu;
        // Counted in the register: without the processor's popcnt the builtin is a library call.
        starts -= starts >> 1 & 0x5555u;
        starts = (starts & 0x3333u) + (starts >> 2 & 0x3333u);
        starts = (starts + (starts >> 4)) & 0x0F0Fu;
        words += static_cast<int>((starts + (starts >> 8)) & 0x1Fu);
        after_blank = (mask >> 15) != 0;
    }
#endif
    for (; k < n; ++k) {
        const bool is_blank = from[k] == ' ' || from[k] == '\t';
        to[k] = is_blank ? with : from[k];
        words += !is_blank && after_blank;
        after_blank = is_blank;
    }
    return words;
}
