#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarnwick {

// A deflate compressor for rows of screen text and UI, where a general one spends
// most of its time: runs of one colour, rows like the row above, the same glyph slice again
// and again. Matches are looked for along a short hash chain of eight-byte keys, at the latest
// place with the same pixel, and then at the distances such rows repeat at (the last match's,
// a pixel, a row); the inside of a long match is not indexed. Codes are fitted to each block's
// symbols; a block that would not shrink is stored.
class ScreenDeflater {
public:
    // How many earlier places with the same eight bytes are tried. On a terminal's text 32 kept
    // the file as small as libdeflate's level 7 makes it, in a third of the time; 16 made it
    // 4 % larger.
    static constexpr int textChainDepth = 32;

    // rowBytes and bytesPerPixel describe the data (a row's filter byte included); they only
    // guide the search, any bytes compress.
    ScreenDeflater(qsizetype rowBytes, int bytesPerPixel, int chainDepth = textChainDepth);
    ~ScreenDeflater();
    ScreenDeflater(const ScreenDeflater&) = delete;
    ScreenDeflater& operator=(const ScreenDeflater&) = delete;

    // Room for the stream of any data of that size.
    static size_t bound(size_t size);

    // A raw deflate stream of the data into out: a complete one when `last`, otherwise one that
    // another may follow (no final block, ending on a byte boundary). Its size; 0 when it does
    // not fit in capacity.
    size_t compress(const uchar* data, size_t size, uchar* out, size_t capacity, bool last);

private:
    struct State;
    std::unique_ptr<State> m_state;
    qsizetype m_rowBytes;
    int m_bytesPerPixel;
    int m_chainDepth;
};

} // namespace tarnwick
