// Decoding a whole file's bytes into UTF-16 text in one pass.
//
// Plain ASCII is widened sixteen bytes at a time; only the runs holding
// other bytes go through the system's converter, in pieces that end after
// a run of ASCII, so the text reads the same as one conversion of the whole
// would give. The bytes may lie inside the output's own room
// (see DecodeBytes), which spares a large read a second buffer of its size.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes count bytes in codePage (any but UTF-16) into out, which has room
// for count units. The bytes lie outside out's room or anywhere in it at or
// after byte offset count, as when they fill the room's end. Returns the
// units made, or -1 when the code page cannot be decoded (GetLastError
// tells why).
ptrdiff_t DecodeBytes(wchar_t* out, const uint8_t* in, size_t count, uint32_t codePage);

// How many of the first `count` bytes in codePage may be decoded on their
// own, the rest joining the bytes that follow, with the same text as one
// decoding of everything: all of them for a single-byte code page; for
// UTF-8, up to the end of the last run of ASCII (or, with none, up to the
// last character's first byte); 0 when the code page gives no such place.
size_t DecodableCut(const uint8_t* in, size_t count, uint32_t codePage);

// Whether DecodableCut finds such places in text of this code page.
bool HasDecodableCuts(uint32_t codePage);
