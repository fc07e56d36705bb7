#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velquin {

// Byte searches for the short distances between separators and line ends,
// inline: there a call to memchr costs more than the search. Nothing past end
// is read, as end may be the end of a mapped file.

// The first byte in [p, end) for which hit(byte) holds, or end; hits(block)
// gives the 16 bytes at block as a bit mask of hits.
template <class Hit, class Hits>
const char* FindFirst(const char* p, const char* end, Hit hit, [[maybe_unused]] Hits hits) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (const unsigned mask = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
            return p + __builtin_ctz(mask);
#endif
    while (p < end && !hit(*p))
        ++p;
    return p;
}

// Calls found(at) for every position at which sep occurs in text, overlapping
// occurrences too, in order, until it returns false; sep is not empty. The
// scan runs on sep's middle byte: in "\",\"" the comma is rarer than the quotes.
template <class Found>
void ForEachOccurrence(std::string_view text, std::string_view sep, Found found) {
    if (text.size() < sep.size()) return;
    const std::size_t anchor = sep.size() / 2;
    const char* const begin = text.data();
    const char* p = begin + anchor;
    const char* const stop = begin + text.size() - sep.size() + anchor + 1; // past the last anchor
    // Separators are a few bytes long: a plain loop beats a call to memcmp.
    const auto at = [&](const char* a) -> bool {
        const char* start = a - anchor;
        for (std::size_t i = 0; i < sep.size(); ++i)
            if (start[i] != sep[i]) return true;
        return found(static_cast<std::size_t>(start - begin));
    };
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(sep[anchor]);
    const auto hits = [needle](const char* block) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), needle)));
    };
    for (; stop - p >= 16; p += 16)
        for (unsigned mask = hits(p); mask; mask &= mask - 1)
            if (!at(p + __builtin_ctz(mask))) return;
    if (p < stop && stop - begin >= 16) {
        // The rest as the last 16 bytes before stop, without those seen.
        const char* last = stop - 16;
        for (unsigned mask = hits(last) >> (p - last) << (p - last); mask; mask &= mask - 1)
            if (!at(last + __builtin_ctz(mask))) return;
        return;
    }
#endif
    for (; p < stop; ++p)
        if (*p == sep[anchor] && !at(p)) return;
}

inline const char* FindByte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    const auto hits = [needle](__m128i block) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, needle)));
    };
#else
    const int hits = 0;
#endif
    return FindFirst(
        p, end, [c](char b) { return b == c; }, hits);
}

inline const char* FindEitherByte(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a), second = _mm_set1_epi8(b);
    const auto hits = [first, second](__m128i block) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(block, second))));
    };
#else
    const int hits = 0;
#endif
    return FindFirst(
        p, end, [a, b](char c) { return c == a || c == b; }, hits);
}

// The first of four bytes: an unquoted CSV value ends at its separator, a
// quote or a line end.
inline const char* FindAnyOfFour(const char* p, const char* end, char a, char b, char c, char d) {
#if defined(__SSE2__)
    const __m128i na = _mm_set1_epi8(a), nb = _mm_set1_epi8(b), nc = _mm_set1_epi8(c),
                  nd = _mm_set1_epi8(d);
    const auto hits = [na, nb, nc, nd](__m128i block) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, na), _mm_cmpeq_epi8(block, nb)),
                         _mm_or_si128(_mm_cmpeq_epi8(block, nc), _mm_cmpeq_epi8(block, nd)))));
    };
#else
    const int hits = 0;
#endif
    return FindFirst(
        p, end, [a, b, c, d](char x) { return x == a || x == b || x == c || x == d; }, hits);
}

// Whether any byte in [p, end) has its high bit set (is no ASCII).
inline bool AnyHighByte(const char* p, const char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))) return true;
#endif
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    return false;
}

} // namespace velquin
