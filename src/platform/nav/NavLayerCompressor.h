#pragma once
// Run-length compression of tile cache layers. Layers are mostly long runs of equal heights and
// areas, so a byte-oriented run-length code keeps them small and is very fast to decode, which
// matters because every carved obstacle decodes the layers it touches.
#include <DetourTileCacheBuilder.h>

namespace kd {

class NavLayerCompressor final : public dtTileCacheCompressor {
public:
    int maxCompressedSize(const int bufferSize) override;
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override;
    // Fails on damaged input instead of reading or writing outside the buffers; a short stream
    // leaves the rest of the output zeroed.
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override;
};

}  // namespace kd
