/*
 * Packs bytes into two kinds of block, literal copies and runs, and unpacks them again. compress
 * scans once, leaving unmatched bytes pending until a run or the end of input flushes them;
 * decompress follows the control bytes and checks both buffers before each block is copied or
 * filled.
 */
#include "platform/nav/NavLayerCompressor.h"

#include <cstring>

namespace kd {

// A control byte below 0x80 starts a literal block of (c + 1) bytes; from 0x80 up it repeats the
// next byte (c - 0x80 + kMinRun) times.
namespace {
constexpr int kMaxLiteral = 128;
constexpr int kMinRun = 3;
// 130, the run whose control byte is 0xff; a longer stretch of equal bytes is split over several
// blocks.
constexpr int kMaxRun = 0x7f + kMinRun;
}  // namespace

// The worst case is all literals, one control byte per 128: 256 such bytes need 258, and 274 are
// allowed. A run of 3 takes 2 bytes, which pays for the extra control byte when it splits a
// literal block.
int NavLayerCompressor::maxCompressedSize(const int bufferSize) { return bufferSize + bufferSize / kMaxLiteral + 16; }

dtStatus NavLayerCompressor::compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                                      const int maxCompressedSize, int* compressedSize) {
    int out = 0;
    int literalStart = 0;
    int i = 0;
    auto flushLiterals = [&](int end) -> bool {
        while (literalStart < end) {
            int n = end - literalStart;
            if (n > kMaxLiteral) n = kMaxLiteral;
            if (out + 1 + n > maxCompressedSize) return false;
            compressed[out++] = static_cast<unsigned char>(n - 1);
            std::memcpy(compressed + out, buffer + literalStart, static_cast<size_t>(n));
            out += n;
            literalStart += n;
        }
        return true;
    };
    while (i < bufferSize) {
        int run = 1;
        while (i + run < bufferSize && run < kMaxRun && buffer[i + run] == buffer[i]) ++run;
        if (run >= kMinRun) {
            // Pending literals precede the run in the input, so they must be written first.
            if (!flushLiterals(i)) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
            if (out + 2 > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
            // A run of 5 is written as 0x82, which decompress turns back into 2 + 3 = 5.
            compressed[out++] = static_cast<unsigned char>(0x80 + run - kMinRun);
            compressed[out++] = buffer[i];
            i += run;
            literalStart = i;
        } else {
            // One or two equal bytes stay pending: literalStart does not move, so they join the
            // next literal block.
            i += run;
        }
    }
    if (!flushLiterals(bufferSize)) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    *compressedSize = out;
    return DT_SUCCESS;
}

dtStatus NavLayerCompressor::decompress(const unsigned char* compressed, const int compressedSize,
                                        unsigned char* buffer, const int maxBufferSize, int* bufferSize) {
    int in = 0;
    int out = 0;
    while (in < compressedSize) {
        const int c = compressed[in++];
        if (c < 0x80) {
            const int n = c + 1;
            if (in + n > compressedSize || out + n > maxBufferSize) return DT_FAILURE | DT_INVALID_PARAM;
            std::memcpy(buffer + out, compressed + in, static_cast<size_t>(n));
            in += n;
            out += n;
        } else {
            const int n = c - 0x80 + kMinRun;
            if (in + 1 > compressedSize || out + n > maxBufferSize) return DT_FAILURE | DT_INVALID_PARAM;
            std::memset(buffer + out, compressed[in++], static_cast<size_t>(n));
            out += n;
        }
    }
    // Only the tail is cleared; bufferSize still reports just the bytes that were decoded.
    if (out < maxBufferSize) std::memset(buffer + out, 0, static_cast<size_t>(maxBufferSize - out));
    *bufferSize = out;
    return DT_SUCCESS;
}

}  // namespace kd
