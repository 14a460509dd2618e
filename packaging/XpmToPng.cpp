// Writes the program's own icon (res/AppIcon.xpm.h) as a PNG file for the desktop's icon
// theme, so that the installed icon is always the one the window shows. Standard C++ only:
// the image data goes into stored (uncompressed) deflate blocks, which every PNG reader takes.
//
//   varnhold_xpm_png SIZE OUTPUT.png      SIZE is 32 or 16

#include "AppIcon.xpm.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

uint32_t Adler32(const Bytes& data) {
    uint32_t a = 1;
    uint32_t b = 0;
    for (const uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutBe32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void PutChunk(Bytes& png, std::string_view type, const Bytes& data) {
    PutBe32(png, static_cast<uint32_t>(data.size()));
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, Crc32(body.data(), body.size()));
}

// A zlib stream of stored blocks.
Bytes Zlib(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    size_t at = 0;
    do {
        const size_t size = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + size == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(static_cast<uint8_t>(size >> 8));
        out.push_back(static_cast<uint8_t>(~size));
        out.push_back(static_cast<uint8_t>(~size >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < raw.size());
    PutBe32(out, Adler32(raw));
    return out;
}

// Decodes an XPM of "c #RRGGBB" and "c None" colours into RGBA rows.
bool DecodeXpm(const char* const* xpm, int& width, int& height, Bytes& rgba) {
    int colours = 0;
    int perPixel = 0;
    std::istringstream header(xpm[0]);
    if (!(header >> width >> height >> colours >> perPixel) || width <= 0 || height <= 0 ||
        perPixel <= 0) {
        return false;
    }
    std::map<std::string, std::array<uint8_t, 4>> palette;
    for (int i = 1; i <= colours; ++i) {
        const std::string line = xpm[i];
        const std::string key = line.substr(0, static_cast<size_t>(perPixel));
        const size_t c = line.find(" c ", static_cast<size_t>(perPixel));
        if (c == std::string::npos) {
            return false;
        }
        const std::string value = line.substr(c + 3);
        if (value == "None") {
            palette[key] = {0, 0, 0, 0};
        } else if (value.size() == 7 && value[0] == '#') {
            const unsigned long rgb = std::strtoul(value.c_str() + 1, nullptr, 16);
            palette[key] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                            static_cast<uint8_t>(rgb), 255};
        } else {
            return false;
        }
    }
    rgba.clear();
    for (int y = 0; y < height; ++y) {
        const std::string_view row = xpm[1 + colours + y];
        if (row.size() != static_cast<size_t>(width * perPixel)) {
            return false;
        }
        for (int x = 0; x < width; ++x) {
            const auto found = palette.find(std::string(
                row.substr(static_cast<size_t>(x * perPixel), static_cast<size_t>(perPixel))));
            if (found == palette.end()) {
                return false;
            }
            rgba.insert(rgba.end(), found->second.begin(), found->second.end());
        }
    }
    return true;
}

Bytes EncodePng(int width, int height, const Bytes& rgba) {
    Bytes raw;
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        const auto row =
            rgba.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(y));
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(stride));
    }
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBe32(header, static_cast<uint32_t>(width));
    PutBe32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits per channel, RGBA
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", Zlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace

int main(int argc, char** argv) {
    const std::string size = argc == 3 ? argv[1] : "";
    if (size != "32" && size != "16") {
        std::fputs("usage: varnhold_xpm_png 32|16 OUTPUT.png\n", stderr);
        return 2;
    }
    int width = 0;
    int height = 0;
    Bytes rgba;
    if (!DecodeXpm(size == "32" ? kAppIcon32 : kAppIcon16, width, height, rgba)) {
        std::fputs("varnhold_xpm_png: the icon is not an XPM this tool reads\n", stderr);
        return 1;
    }
    const Bytes png = EncodePng(width, height, rgba);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "varnhold_xpm_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
