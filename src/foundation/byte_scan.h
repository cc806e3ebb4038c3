// Counting characters of long texts (sequences of thousands of sites) sixteen bytes at a time where the
// processor has SSE2; one byte at a time elsewhere, with the same counts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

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
            for (std::size_t i = 0; i < N; ++i)
                hits[i] = _mm_sub_epi8(hits[i], _mm_cmpeq_epi8(sixteen, needles[i]));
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
