/*
 * Routes a thread's log text into the innermost open capture string, or to the output sink when
 * there is none. Captures nest, each restoring the one before it, so they must end in reverse
 * order on the thread that began them.
 */
#include "LogCapture.h"

namespace {

thread_local std::string* t_pCapture = nullptr;

} // namespace

CLogCapture::CLogCapture(std::string& text) : m_pPrevious(t_pCapture) {
    t_pCapture = &text;
}

CLogCapture::~CLogCapture() {
    t_pCapture = m_pPrevious;
}

void CScopedLogRouting::CRoutingLogSink::Append(const char* text) {
    if (t_pCapture != nullptr) {
        t_pCapture->append(text);
    } else {
        m_output.Append(text);
    }
}

void CScopedLogRouting::CRoutingLogSink::AppendTextureText(const char* text) {
    if (t_pCapture != nullptr) {
        HoldTextureText(*t_pCapture, text);
    } else {
        m_output.AppendTextureText(text);
    }
}

CScopedLogRouting::CScopedLogRouting() : m_pInstalled(CurrentLogSink()), m_router(Output()) {
    SetLogSink(&m_router);
}

CScopedLogRouting::~CScopedLogRouting() {
    SetLogSink(m_pInstalled);
}
