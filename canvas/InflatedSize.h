#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The number of bytes a zlib stream inflates to, counted without making them: each code
// of the compressed data is read, and a literal counts one byte, a copy its length. A
// picture's image data must be counted to the end before a codec inflates them, and its
// compressed text and colour profiles as far as their bounds. Counting
// decodes every code as inflating does but writes and copies no bytes: it takes half to
// two thirds of the time of inflating for a detailed picture, whose codes are mostly
// literals, and a tenth for a flat one, whose codes are mostly long copies.
//
// The count goes as far as an inflater goes: to the end of the final block, to the end of
// the data, or to data that no inflater can go on with (an unknown block type, a stored
// block whose length and its complement disagree, a code of lengths that overfill it, a
// code that is not in its table). Where an inflater would refuse more (a wrong header or
// checksum, a code that leaves codes unused, a copy from before the start), the count
// goes on: it is never less than what an inflater makes of the same bytes.
class InflatedSize {
public:
    // Writes up to `capacity` further bytes of the stream to `out` and says how many; 0 at
    // the end of the stream.
    using Source = std::function<std::size_t(unsigned char* out, std::size_t capacity)>;

    struct Count {
        uint64_t bytes = 0;
        // The blocks that bring codes of their own: an inflater builds its tables anew for
        // each, whatever the block makes.
        uint64_t codedBlocks = 0;
    };

    // What the stream inflates to, or, as soon as the bytes pass `byteLimit` (by at most
    // 65,535) or the coded blocks pass `blockLimit` (by one, whose codes are not read),
    // the count so far.
    static Count count(const Source& source, uint64_t byteLimit, uint64_t blockLimit);
};
