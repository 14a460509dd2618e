#include "TextureWalk.h"

#include "NifHeader.h"

#include <span>
#include <string>

int32_t FindNextTexture(uint32_t& pos, const CByteBuffer& buffer, const CFileProgress& progress) {
    const uint32_t length = buffer.GetLength();
    if (pos >= length) {
        return ScanEnd;
    }
    const uint32_t hit = FindTextureExtension(buffer, pos);
    // The starting position itself never ticks.
    if (length >= kTickInterval) {
        for (uint64_t tick = (static_cast<uint64_t>(pos) / kTickInterval + 1) * kTickInterval;
             tick <= hit; tick += kTickInterval) {
            if (!progress.ReportPosition(tick, length)) {
                return ScanCancelled;
            }
        }
    }
    if (hit >= length) {
        return ScanEnd;
    }
    uint32_t field = hit;
    const int32_t found = LocateLengthField(field, buffer);
    // A string that ends at or before the hit would send the walk back to the same hit, and a
    // field in front of pos lies inside the string before: either would go back.
    if (found < 0 || field < pos ||
        static_cast<uint64_t>(field) + 4 + static_cast<uint64_t>(found) <= hit) {
        return ScanEnd;
    }
    pos = field;
    return found;
}

TextureScanEnd ScanTextures(const CByteBuffer& buffer, std::vector<TextureRef>& table,
                            uint32_t& stop, const CFileProgress& progress) {
    const CNifHeader header =
        CNifHeader::Read(std::span<const uint8_t>(buffer.GetData(), buffer.GetLength()));
    uint32_t pos = 0;
    std::string texture;
    int32_t found = ScanEnd;
    while ((found = FindNextTexture(pos, buffer, progress)) >= 0) {
        if (!ReadTexturePath(pos, found, buffer, texture)) {
            stop = pos;
            return TextureScanEnd::PastEnd;
        }
        const NifPlace place = header.Locate(pos, 4 + static_cast<uint64_t>(found));
        const int64_t block = place.kind == NifPlace::Kind::Block
                                  ? static_cast<int64_t>(place.index)
                              : place.kind == NifPlace::Kind::HeaderString ? kBlockHeader
                                                                           : kBlockUnknown;
        table.push_back({texture, pos, block});
        pos += 4 + static_cast<uint32_t>(found);
        if (!progress.ReportPosition(pos, buffer.GetLength())) {
            return TextureScanEnd::Cancelled;
        }
    }
    stop = pos;
    // The walk ends at the first extension whose length field is not valid; an extension
    // found again from there says that is where it ended.
    if (found == ScanEnd && pos < buffer.GetLength() &&
        FindTextureExtension(buffer, pos) < buffer.GetLength()) {
        return TextureScanEnd::InvalidField;
    }
    return TextureScanEnd::Complete;
}
