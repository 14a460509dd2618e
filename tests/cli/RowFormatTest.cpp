#include "RowFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string Plain(std::string_view bytes) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    PrintPlainField(out, bytes);
    std::fclose(out);
    std::string shown(text, size);
    std::free(text);
    return shown;
}

int EscapeDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reads a field back as its documentation says: each \xHH is the byte HH, every other byte
// stands for itself.
std::string ReadBack(std::string_view shown) {
    std::string bytes;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x' &&
            EscapeDigit(shown[i + 2]) >= 0 && EscapeDigit(shown[i + 3]) >= 0) {
            bytes += static_cast<char>(EscapeDigit(shown[i + 2]) * 16 + EscapeDigit(shown[i + 3]));
            i += 3;
        } else {
            bytes += shown[i];
        }
    }
    return bytes;
}

TEST(RowFormat, OrdinaryPathsShowUnchangedAndEscapesAreUnambiguous) {
    const std::pair<std::string, std::string> cases[] = {
        {"textures\\x.dds", "textures\\x.dds"},
        {"textures\\xbox\\a.dds", "textures\\xbox\\a.dds"},
        {"textures\\xab.dds", "textures\\xab.dds"}, // escapes use upper-case digits only
        {"a\nb.nif", "a\\x0Ab.nif"},
        {"a\\x0Ab.nif", "a\\x5Cx0Ab.nif"},
        {"\\\\x7F", "\\\\x5Cx7F"},
        {"tab\there\x7F", "tab\\x09here\\x7F"},
        {"end\\x4", "end\\x4"},
        {"end\\", "end\\"},
        {"\xE9t\xE9.dds", "\xE9t\xE9.dds"},
        {std::string("nul\0.dds", 8), "nul\\x00.dds"},
    };
    for (const auto& [bytes, shown] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(Plain(bytes), shown);
        EXPECT_EQ(ReadBack(Plain(bytes)), bytes);
    }
}

// Every text of up to five bytes from the bytes that make escapes reads back as itself, so no two
// show alike, and none shows a control byte.
TEST(RowFormat, EveryShortTextReadsBackAsItself) {
    const std::string alphabet = "\\xA0a\n";
    std::vector<std::string> texts = {""};
    for (size_t first = 0; first < texts.size(); ++first) {
        if (texts[first].size() == 5) {
            continue;
        }
        for (const char c : alphabet) {
            texts.push_back(texts[first] + c);
        }
    }
    for (const std::string& text : texts) {
        const std::string shown = Plain(text);
        ASSERT_EQ(ReadBack(shown), text) << shown;
        ASSERT_EQ(shown.find('\n'), std::string::npos) << shown;
    }
}

} // namespace
