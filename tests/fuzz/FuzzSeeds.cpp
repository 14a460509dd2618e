#include "FuzzSeeds.h"

#include "ReplacementRule.h"

#include <string>
#include <string_view>

namespace {

class CSeed {
public:
    // The header the fuzz target reads its rule from; same marks a replacement equal to the
    // pattern. Patterns here hold no extension, so the header never looks like a reference.
    CSeed(RuleLocation location, std::string_view pattern, std::string_view replacement,
          bool same = false) {
        m_bytes.push_back(static_cast<char>(location | (same ? 0x80 : 0)));
        m_bytes.push_back(static_cast<char>(pattern.size() - 1));
        Text(pattern);
        if (!same) {
            m_bytes.push_back(static_cast<char>(replacement.size()));
            Text(replacement);
        }
    }

    // A seed that starts with a NIF header line instead: its rule comes from the line.
    explicit CSeed(std::string_view headerLine) { Text(headerLine); }

    CSeed& Field(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            m_bytes.push_back(static_cast<char>(value >> shift));
        }
        return *this;
    }
    CSeed& Text(std::string_view text) {
        m_bytes += text;
        return *this;
    }
    CSeed& Reference(std::string_view path) {
        return Field(static_cast<uint32_t>(path.size())).Text(path);
    }
    // Bytes of a geometry block: floats near 1.0, a zero and an index.
    CSeed& Geometry(int count) {
        for (int i = 0; i < count; ++i) {
            Field(0x3F800000u + static_cast<uint32_t>(i) * 0x1357u).Field(0).Field(i & 0xFF);
        }
        return *this;
    }
    std::vector<uint8_t> Take() const { return {m_bytes.begin(), m_bytes.end()}; }

private:
    std::string m_bytes;
};

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // A Fallout 3 style header: two blocks, a path in the first and one in the string table,
    // and a trailing table entry that lengthens the string table's path.
    seeds.push_back(CSeed("Gamebryo File Format, Version 20.2.0.7\n")
                        .Field(0x14020007)
                        .Text(std::string_view("\x01", 1))
                        .Field(0)
                        .Field(2)
                        .Text(std::string_view("\x01\x00", 2))
                        .Reference("NiNode")
                        .Text(std::string_view("\x00\x00\x00\x00", 4))
                        .Field(25)
                        .Field(12)
                        .Field(1)
                        .Field(16)
                        .Reference("textures\\sky.dds")
                        .Field(0)
                        .Reference("textures\\meat.dds")
                        .Field(0)
                        .Geometry(1)
                        .Field(1)
                        .Field(0)
                        .Text(std::string_view("\x00\x00\xA5\x01", 4))
                        .Take());
    // A header of more blocks and strings than the header's index steps over at once, with
    // paths in a block and a string past the first step.
    {
        constexpr uint32_t kEntries = 70;
        CSeed seed("Gamebryo File Format, Version 20.2.0.7\n");
        seed.Field(0x14020007).Text(std::string_view("\x01", 1)).Field(0).Field(kEntries);
        seed.Text(std::string_view("\x01\x00", 2)).Reference("NiNode");
        for (uint32_t i = 0; i < kEntries; ++i) {
            seed.Text(std::string_view("\x00\x00", 2));
        }
        for (uint32_t i = 0; i < kEntries; ++i) {
            seed.Field(i == 66 ? 21 : 4);
        }
        seed.Field(kEntries).Field(16);
        for (uint32_t i = 0; i < kEntries; ++i) {
            i == 65 ? seed.Reference("textures\\sky.dds") : seed.Field(0);
        }
        seed.Field(0);
        for (uint32_t i = 0; i < kEntries; ++i) {
            i == 66 ? seed.Reference("textures\\rock.dds") : seed.Field(0);
        }
        seeds.push_back(seed.Field(1).Field(0).Take());
    }
    // A model with three references, two of them back to back.
    seeds.push_back(CSeed(Anywhere, "Textures", "textures")
                        .Geometry(3)
                        .Reference("Textures\\ClutterNew\\Furniture\\Bronze1.dds")
                        .Geometry(2)
                        .Reference("Textures\\ClutterNew\\Furniture\\Bronze1_n.dds")
                        .Reference("textures\\architecture\\rock01.tga")
                        .Geometry(1)
                        .Take());
    // Upper-case extensions are not found; spaces and colons belong to a path.
    seeds.push_back(CSeed(End, "tga", "dds")
                        .Reference("TEXTURES\\ROCK.DDS")
                        .Geometry(1)
                        .Reference("textures\\my rock:1.tga")
                        .Geometry(1)
                        .Take());
    // A forward slash ends the scan, and the reference after it is never seen.
    seeds.push_back(CSeed(Beginning, "textures", "tex")
                        .Reference("textures\\a.dds")
                        .Reference("textures/rock.dds")
                        .Reference("textures\\b.dds")
                        .Field(0)
                        .Take());
    // A byte above 0x7E before the extension ends the scan with a negative length.
    seeds.push_back(
        CSeed(Anywhere, "rock", "stone").Reference("textures\\r\xE9sum\xE9.dds").Field(7).Take());
    // Two extensions in one path: found once, at the first.
    seeds.push_back(CSeed(End, "dds", "png").Reference("a.tga.dds").Field(1).Take());
    // Length 0 in front of an extension: the string ends before the hit.
    seeds.push_back(CSeed(Anywhere, "a", "b").Field(0).Text(".dds").Field(0).Take());
    // A path that starts less than four bytes into the buffer.
    seeds.push_back(std::vector<uint8_t>{'a', 'b', '.', 'd', 'd', 's', 0, 0, 0, 0});
    // An extension in the last four bytes has nothing after it and is not found.
    seeds.push_back(CSeed(Anywhere, "end", "x").Reference("textures\\end.dds").Take());
    // A string that runs past the end of the buffer.
    seeds.push_back(CSeed(Anywhere, "a", "b").Field(100).Text("a.dds").Field(0).Take());
    // A length that takes in bytes after the extension, then a second reference.
    seeds.push_back(CSeed(Anywhere, "rock", "rocks")
                        .Field(20)
                        .Text("rock.dds")
                        .Field(0)
                        .Field(0xFFFFFFFF)
                        .Field(3)
                        .Reference("textures\\b.bmp")
                        .Field(0)
                        .Take());
    // A string that ends in what reads as a length field for the next path: the walk back
    // from that path's extension must not land inside the string already passed.
    seeds.push_back(CSeed(Anywhere, "b", "c")
                        .Field(9)
                        .Text("a.dds")
                        .Field(64)
                        .Text("b.tga")
                        .Geometry(6)
                        .Take());
    // The longest accepted path, and one byte more.
    seeds.push_back(CSeed(Anywhere, "aaaa", "b")
                        .Reference(std::string(2044, 'a') + ".jpg")
                        .Reference(std::string(2045, 'a') + ".jpg")
                        .Field(0)
                        .Take());
    // A rule whose replacement equals its pattern changes the outcome, not the bytes.
    seeds.push_back(CSeed(Anywhere, "textures", "", true)
                        .Reference("textures\\a.dds")
                        .Reference("textures\\b.png")
                        .Field(0x0203)
                        .Take());
    return seeds;
}
