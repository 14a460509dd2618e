#pragma once

#include "ProgressSink.h"

#include <chrono>
#include <cstdint>
#include <string>

// One status line on a terminal, updated in place: files done of the total, the current file
// and the files per second of a batch, or the position in the file of a single-file run. It
// draws only when its descriptor is a terminal, at most once per interval, and clears the line
// again, so that a pipe or a file never sees it. Every report is passed on to the sink it
// wraps, whose answer stops the run.
class CTerminalProgress : public IProgressSink {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        Clock::duration firstDraw{0};                             // nothing drawn before this
        Clock::duration interval{std::chrono::milliseconds(100)}; // between two draws
    };

    // Draws on fd when it is a terminal; inner may be null (always continue).
    CTerminalProgress(IProgressSink* inner, int fd, Options options);
    ~CTerminalProgress();
    CTerminalProgress(const CTerminalProgress&) = delete;
    CTerminalProgress& operator=(const CTerminalProgress&) = delete;

    bool OnProgress(int32_t current, int32_t total, float fraction) override;

    // A batch: file index (counted from 0) of total begins under name, or has been finished.
    void BeginFile(int32_t index, int32_t total, const std::string& name);
    void EndFile();
    // A single-file run: the file whose position the reports carry.
    void SetSingleFile(const std::string& name);

    // Takes the line away before other text goes to the same terminal; it comes back at the
    // next draw. While the log there stands in the middle of a line, nothing is drawn.
    void Hide();
    void SetLogMidLine(bool midLine) { m_bLogMidLine = midLine; }
    // Clears the line for good (also done by the destructor).
    void Finish();

    bool Enabled() const { return m_bEnabled; }

private:
    void MaybeDraw();
    std::string Line() const;
    void Write(const std::string& text);

    IProgressSink* m_pInner;
    int m_fd;
    bool m_bEnabled;
    Options m_options;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw;
    bool m_bDrawn = false;
    bool m_bDrewOnce = false;
    bool m_bLogMidLine = false;
    bool m_bBatch = false;
    int32_t m_done = 0;
    int32_t m_total = 0;
    float m_fraction = 0.0f;
    std::string m_strFile;
};
