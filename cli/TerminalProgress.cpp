/*
 * Draws and clears a one-line progress display while passing progress reports on to a wrapped
 * sink. Reports and file changes only update the stored state and then call MaybeDraw, which
 * decides by time whether to build the text and write it. A flag remembers whether a line is on
 * the screen, so that hiding it writes nothing when there is none. One column is kept free, and
 * the file name gets the room that the figures leave.
 */
#include "TerminalProgress.h"

#include "FileCalls.h"
#include "ShownName.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The width to stay within, so that the line never wraps (a wrapped line cannot be taken back
// with a carriage return).
size_t TerminalWidth(int fd) {
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        return size.ws_col - 1u;
    }
    return 79;
}

// Keeps the end of a long name, where the file's own name stands; a control byte in a name
// would move the cursor, so it shows as \xHH.
std::string Shortened(const std::string& name, size_t room) {
    std::string text = ShownName(name);
    if (text.size() <= room) {
        return text;
    }
    // Without this, room - 3 would wrap for a room below 3. With a room of 10, a longer name shows
    // as "..." and its last 7 bytes.
    if (room <= 3) {
        return text.substr(0, room);
    }
    std::string shortened("...");
    shortened.append(text, text.size() - (room - 3), std::string::npos);
    return shortened;
}

} // namespace

CTerminalProgress::CTerminalProgress(IProgressSink* inner, int fd, Options options)
    : m_pInner(inner), m_fd(fd), m_bEnabled(fd >= 0 && ::isatty(fd) == 1), m_options(options),
      m_start(Clock::now()), m_lastDraw(m_start) {}

CTerminalProgress::~CTerminalProgress() {
    Finish();
}

bool CTerminalProgress::OnProgress(int32_t current, int32_t total, float fraction) {
    m_fraction = fraction;
    MaybeDraw();
    return m_pInner == nullptr || m_pInner->OnProgress(current, total, fraction);
}

void CTerminalProgress::BeginFile(int32_t index, int32_t total, const std::string& name) {
    m_bBatch = true;
    // The index counts from 0, so it equals the number of files already finished: index 4 of 10
    // shows as 4/10 until EndFile makes it 5/10.
    m_done = index;
    m_total = total;
    m_fraction = 0.0f;
    m_strFile = name;
    MaybeDraw();
}

void CTerminalProgress::EndFile() {
    ++m_done;
    MaybeDraw();
}

void CTerminalProgress::SetSingleFile(const std::string& name) {
    m_bBatch = false;
    m_strFile = name;
}

void CTerminalProgress::Hide() {
    if (m_bDrawn) {
        Write("\r\033[K");
        m_bDrawn = false;
    }
}

void CTerminalProgress::Finish() {
    Hide();
}

void CTerminalProgress::MaybeDraw() {
    if (!m_bEnabled || m_bLogMidLine) {
        return;
    }
    const Clock::time_point now = Clock::now();
    // The interval counts only from a real draw. With the default options, after a draw at 0 ms a
    // report at 60 ms is skipped and one at 100 ms draws.
    if (now - m_start < m_options.firstDraw ||
        (m_bDrewOnce && now - m_lastDraw < m_options.interval)) {
        return;
    }
    m_lastDraw = now;
    m_bDrewOnce = true;
    std::string text = Line();
    // The carriage return goes back to the line's start, and the erase sequence after the text
    // removes what a longer earlier line left.
    text.insert(0, 1, '\r');
    text.append("\033[K");
    Write(text);
    m_bDrawn = true;
}

std::string CTerminalProgress::Line() const {
    char head[96];
    if (m_bBatch) {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        // The rate is an average since construction: 120 files after 4 seconds give 30 files/s.
        // The test avoids a division by zero.
        const double rate = seconds > 0.0 ? m_done / seconds : 0.0;
        std::snprintf(head, sizeof head, "%d/%d files, %.0f files/s  ", m_done, m_total, rate);
    } else {
        const float percent = m_fraction < 0.0f   ? 0.0f
                              : m_fraction > 1.0f ? 100.0f
                                                  : m_fraction * 100.0f;
        std::snprintf(head, sizeof head, "%3.0f%%  ", static_cast<double>(percent));
    }
    const std::string text = head;
    const size_t width = TerminalWidth(m_fd);
    // This return also keeps width - text.size() below from wrapping.
    if (text.size() >= width) {
        return text.substr(0, width);
    }
    return text + Shortened(m_strFile, width - text.size());
}

void CTerminalProgress::Write(const std::string& text) {
    // A terminal that takes nothing more gets no more lines.
    if (!WriteFully(m_fd, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        m_bEnabled = false;
    }
}
