/*
 * Formats log text and hands it to the calling thread's sink, as plain or as texture text. The
 * sink pointer is thread-local, so each thread has to install its own. Held text keeps both kinds
 * in one string, which AppendHeldText later splits and replays in order.
 */
#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

thread_local ILogSink* t_pLogSink = nullptr;

void FormatTo(void (ILogSink::*append)(const char*), const char* format, va_list args) {
    char text[4096];
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(text, sizeof text, format, args);
    // The count leaves out the final NUL: 4095 characters still fit, 4096 do not.
    if (needed >= static_cast<int>(sizeof text)) {
        // A replacement line with two long paths does not fit on the stack: format it whole.
        std::string longText(static_cast<size_t>(needed) + 1, '\0');
        std::vsnprintf(longText.data(), longText.size(), format, again);
        va_end(again);
        (t_pLogSink->*append)(longText.c_str());
        return;
    }
    va_end(again);
    // A negative count means formatting failed, and nothing is logged.
    if (needed >= 0) {
        (t_pLogSink->*append)(text);
    }
}

} // namespace

ILogSink* SetLogSink(ILogSink* sink) {
    t_pLogSink = sink;
    return sink;
}

ILogSink* CurrentLogSink() {
    return t_pLogSink;
}

void LogPrintf(const char* format, ...) {
    if (t_pLogSink == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    FormatTo(&ILogSink::Append, format, args);
    va_end(args);
}

void LogTexturePrintf(const char* format, ...) {
    if (t_pLogSink == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    FormatTo(&ILogSink::AppendTextureText, format, args);
    va_end(args);
}

void ClearLog() {
    if (t_pLogSink != nullptr) {
        t_pLogSink->Clear();
    }
}

void HoldTextureText(std::string& held, const char* text) {
    held += '\0';
    held += text;
    held += '\0';
}

void AppendHeldText(ILogSink& sink, const std::string& held) {
    // Each NUL switches the kind, even after an empty piece: "a", NUL, "b", NUL, "c" gives plain
    // a, texture b, plain c.
    bool texture = false;
    size_t start = 0;
    while (start <= held.size()) {
        size_t end = held.find('\0', start);
        if (end == std::string::npos) {
            end = held.size();
        }
        if (end > start) {
            // Each piece ends at the NUL byte after it, or at the end of the text.
            const char* piece = held.c_str() + start;
            if (texture) {
                sink.AppendTextureText(piece);
            } else {
                sink.Append(piece);
            }
        }
        texture = !texture;
        start = end + 1;
    }
}
