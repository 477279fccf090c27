// Copying runs of UTF-16 units, most of them short (a field of a split
// line, the text between two matches). A copy of unknown size may be
// compiled as a string instruction, whose start-up alone costs more than a
// short copy: short runs are copied here with a few moves of fixed size.
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Runs at least this long go to the C library's copy, whose set-up then
// no longer matters.
inline constexpr size_t kLibraryCopyUnits = 128;

// Copies `count` units, at least one word's worth and at most two, with two
// moves of one word each that may overlap; both are read before either is
// written.
template <typename Word>
inline void CopyTwoWords(wchar_t* out, const wchar_t* from, size_t count) {
  constexpr size_t kUnitsPerWord = sizeof(Word) / sizeof(wchar_t);
  Word head = 0, tail = 0;
  std::memcpy(&head, from, sizeof(head));
  std::memcpy(&tail, from + count - kUnitsPerWord, sizeof(tail));
  std::memcpy(out, &head, sizeof(head));
  std::memcpy(out + count - kUnitsPerWord, &tail, sizeof(tail));
}

// Copies `count` units between buffers that do not overlap.
inline void CopyUnits(wchar_t* out, const wchar_t* from, size_t count) {
  if (count >= kLibraryCopyUnits) {
    std::char_traits<wchar_t>::copy(out, from, count);
    return;
  }
  constexpr size_t kUnitsPerBlock = 8;
  if (count >= kUnitsPerBlock) {
    size_t i = 0;
    for (; i + kUnitsPerBlock <= count; i += kUnitsPerBlock)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    // The last block may overlap the one before it; both hold the same units.
    if (i < count)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - kUnitsPerBlock),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - kUnitsPerBlock)));
    return;
  }
  // Fewer than eight units.
  if (count >= 4) return CopyTwoWords<uint64_t>(out, from, count);
  if (count >= 2) return CopyTwoWords<uint32_t>(out, from, count);
  if (count) *out = *from;
}
