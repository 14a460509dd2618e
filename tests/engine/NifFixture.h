#pragma once

#include "ByteBuffer.h"
#include "Log.h"
#include "ProgressSink.h"
#include "TempFolder.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Hand-made model bytes: filler, length fields and length-prefixed paths, joined as strings.
namespace fixture {

// A signed 32-bit little-endian field, as it stands in front of a path.
inline std::string Le32(int32_t value) {
    const auto raw = static_cast<uint32_t>(value);
    return {static_cast<char>(raw & 0xFF), static_cast<char>(raw >> 8 & 0xFF),
            static_cast<char>(raw >> 16 & 0xFF), static_cast<char>(raw >> 24 & 0xFF)};
}

// A texture reference: the path's byte count, then its bytes.
inline std::string Ref(std::string_view path) {
    return Le32(static_cast<int32_t>(path.size())) + std::string(path);
}

// Bytes between references. 0xEE is no path character, so a walk back never runs over it.
inline std::string Filler(size_t count, char byte = '\xEE') {
    return std::string(count, byte);
}

inline void Load(CByteBuffer& buffer, std::string_view bytes) {
    if (!buffer.Resize(static_cast<uint32_t>(bytes.size()))) {
        throw std::runtime_error("cannot hold the fixture bytes");
    }
    std::copy(bytes.begin(), bytes.end(), buffer.GetData());
}

inline std::string Bytes(const CByteBuffer& buffer) {
    return {reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength()};
}

// The fraction the engine reports for a position in a buffer of length bytes.
inline float Fraction(uint64_t position, uint64_t length) {
    return static_cast<float>(static_cast<double>(position) / static_cast<double>(length - 1));
}

// Names the first offset where two byte strings differ, or says they are equal.
inline std::string FirstDifference(const std::string& expected, const std::string& actual) {
    const auto mismatch =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (mismatch.first == expected.end() && mismatch.second == actual.end()) {
        return "identical";
    }
    return "first difference at offset " +
           std::to_string(std::distance(expected.begin(), mismatch.first)) + " (expected " +
           std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) + ")";
}

// The shared temporary folder, under the name the engine's tests know.
using ::CTempFolder;

// Installs itself as the log sink for its lifetime and keeps everything it was given.
class CLogRecorder final : public ILogSink {
public:
    CLogRecorder() { SetLogSink(this); }
    ~CLogRecorder() { SetLogSink(nullptr); }
    CLogRecorder(const CLogRecorder&) = delete;
    CLogRecorder& operator=(const CLogRecorder&) = delete;

    void Append(const char* text) override {
        m_calls.emplace_back(text);
        m_text += text;
    }
    void AppendTextureText(const char* text) override {
        m_textureText += text;
        Append(text);
    }
    void Clear() override {
        ++m_clears;
        m_text.clear();
        m_textureText.clear();
    }

    const std::string& Text() const { return m_text; }
    // The part of Text() logged as text with texture paths.
    const std::string& TextureText() const { return m_textureText; }
    const std::vector<std::string>& Calls() const { return m_calls; }
    int Clears() const { return m_clears; }

private:
    std::string m_text;
    std::string m_textureText;
    std::vector<std::string> m_calls;
    int m_clears = 0;
};

struct ProgressReport {
    int32_t current = 0;
    int32_t total = 0;
    float fraction = 0.0f;
    bool operator==(const ProgressReport&) const = default;
};

inline void PrintTo(const ProgressReport& report, std::ostream* out) {
    *out << "(" << report.current << ", " << report.total << ", " << report.fraction << ")";
}

// Records every report and answers false to the one numbered stopAt (counted from 1).
class CScriptedProgress final : public IProgressSink {
public:
    explicit CScriptedProgress(size_t stopAt = 0) : m_stopAt(stopAt) {}

    bool OnProgress(int32_t current, int32_t total, float fraction) override {
        m_reports.push_back({current, total, fraction});
        return m_reports.size() != m_stopAt;
    }

    const std::vector<ProgressReport>& Reports() const { return m_reports; }

private:
    size_t m_stopAt; // 0: never stops
    std::vector<ProgressReport> m_reports;
};

} // namespace fixture
