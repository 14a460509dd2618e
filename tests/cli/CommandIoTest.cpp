/*
 * Checks when log text reaches a stdio stream: at once by default, and after HoldBack at a flush,
 * a limit, a wait or the end of the scoped sink. The output is a stream over memory, so a test can
 * read between two appends what has been written so far.
 */
#include "CommandIo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace std::chrono_literals;

// A stream over memory; Text is what has reached it.
class CMemoryStream {
public:
    CMemoryStream() : m_pStream(::open_memstream(&m_pData, &m_size)) {}
    ~CMemoryStream() {
        // The stream is closed first because fclose may still write to the buffer and move it.
        std::fclose(m_pStream);
        std::free(m_pData);
    }
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    std::FILE* Get() { return m_pStream; }
    std::string Text() {
        // m_pData and m_size are only sure to be current after a flush.
        std::fflush(m_pStream);
        return std::string(m_pData, m_size);
    }

private:
    char* m_pData = nullptr;
    size_t m_size = 0;
    std::FILE* m_pStream;
};

TEST(StreamLogSinkTest, HeldBackTextGoesOutWholeWhenFlushedWhenLargeOrWhenOld) {
    struct Case {
        const char* what;
        std::chrono::milliseconds maxAge;
        size_t maxBytes;
        bool outBeforeFlush;
    };
    const Case cases[] = {
        {"held until flushed", 1h, 1 << 20, false},
        {"out once the bytes are many", 1h, 16, true},
        {"out once the oldest line is old", 0ms, 1 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryStream stream;
        CStreamLogSink sink(stream.Get());
        sink.Append("before\n");
        EXPECT_EQ(stream.Text(), "before\n") << "written at once until held back";
        sink.HoldBack(c.maxAge, c.maxBytes);
        sink.Append("a.nif");
        sink.Append(" copied.\n");
        sink.AppendTextureText("b.nif\n");
        // In the 16-byte case the appends bring 5, 9 and 6 bytes: 14 stay under the limit, 20 pass
        // it.
        EXPECT_EQ(stream.Text(), c.outBeforeFlush ? "before\na.nif copied.\nb.nif\n" : "before\n");
        sink.Flush();
        EXPECT_EQ(stream.Text(), "before\na.nif copied.\nb.nif\n");
    }
}

TEST(StreamLogSinkTest, TheEndOfTheCommandAndAWaitWriteWhatIsHeld) {
    CMemoryStream stream;
    {
        CScopedLogSink log(stream.Get());
        log.Sink().HoldBack(1h, 1 << 20);
        LogPrintf("first\n");
        CurrentLogSink()->BeforeWait();
        EXPECT_EQ(stream.Text(), "first\n");
        LogPrintf("last\n");
        // BeforeWait wrote the first line but did not end the holding back.
        EXPECT_EQ(stream.Text(), "first\n");
    }
    EXPECT_EQ(stream.Text(), "first\nlast\n");
}

} // namespace
