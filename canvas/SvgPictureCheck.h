#pragma once

#include "canvas/TileImageLimits.h"

#include <cstddef>
#include <cstdint>
#include <string>

// An SVG symbol, checked before an SVG renderer sees the document. Qt decodes every
// <image> of a document while it loads it, whatever size the picture declares and before
// anyone can ask for the document's size: a picture of 389 KB that declares 20000 x 20000
// pixels costs 400 MB, and a symbol of 4 KB that links one flat PNG of 4096 x 4096 pixels
// 64 times costs 4.2 GB. Qt also builds its document from the text as it reads it, entities
// expanded, at some 150 bytes of memory for each byte of paths, matches every style rule
// against every element, and reads a style sheet file that the document names to its end
// (a device never ends). So the document is bounded as a whole: its bytes, its text once
// expanded, its pictures together and its style matching, each within what one symbol may
// cost, and it may name no style sheet file.
class SvgPictureCheck {
public:
    // The bytes of a symbol file, and of its text once its entities and attribute defaults
    // are expanded. Real symbols are a few KB (the largest of a real theme and of the
    // program has 5.5 KB). Qt holds some 150 bytes for each byte of small paths while it
    // loads them (a file of 1 MiB cost 150 MB, one of 50 MB 7 GB and 11 s): at this bound
    // a symbol costs at most some 40 MB and a few tenths of a second. Qt expands an entity
    // of up to 4096 characters wherever it is named, and a default attribute of the
    // document's type declaration into every element of its name (144 KB of them cost
    // 1.2 GB), so the expanded text is what counts.
    static constexpr std::size_t MAX_DOCUMENT_BYTES = 256 * 1024;

    // The pixels of all the pictures of one document, each reference counted (Qt decodes
    // each into a picture of its own): one picture at the limit of a theme's pictures.
    static constexpr std::uint64_t MAX_PICTURE_PIXELS =
        std::uint64_t{TileImageLimits::MAX_SIDE} * TileImageLimits::MAX_SIDE;
    // What Qt holds of a decoded picture, at most: 4 bytes a pixel.
    static constexpr std::size_t DECODED_BYTES_PER_PIXEL = 4;

    // Qt matches every selector of a document's style sheets against every element, and
    // for a selector that matches it copies the selector list of its rule and applies the
    // rule's declarations: per element, a rule of n selectors and d declarations costs up
    // to n x (n + d) steps of 15 to 300 nanoseconds. Measured, one rule of 1000 selectors
    // and 1000 elements (34 KB) took 15 s, 2000 rules of one selector and 2000 elements
    // (86 KB) 2.5 s. A rule for each of 30 classes over 1000 elements, more than an image
    // editor writes for a symbol, is 90,000 steps; at this bound the matching takes at
    // most some 0.3 s.
    static constexpr std::uint64_t MAX_STYLE_STEPS = std::uint64_t{1} << 20;

    struct Verdict {
        // Empty when the document may be handed to an SVG renderer; otherwise why not, in
        // a few words (such as "picture 2 inside it, data: PNG, larger than 4096 pixels a
        // side").
        std::string refusal;
        // The bytes the renderer decodes for the pictures inside, every reference counted.
        std::size_t pictureBytes = 0;
        // What the renderer reads: the file's bytes, or its text once expanded when more.
        std::size_t textBytes = 0;
    };

    // The document at `path`. A path that is not a regular file is refused without being
    // opened, and a file larger than MAX_DOCUMENT_BYTES without being read.
    static Verdict check(const std::string& path);
    // check(path).refusal.
    static std::string refusal(const std::string& path);
};
