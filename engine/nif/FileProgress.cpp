/*
 * Turns a byte position into the fraction passed, position 49 of 99 bytes giving 0.5, and hands
 * back the sink's answer.
 */
#include "FileProgress.h"

bool CFileProgress::Report(float fraction) const {
    return m_pSink == nullptr || m_pSink->OnProgress(m_current, m_total, fraction);
}

bool CFileProgress::ReportPosition(uint64_t position, uint32_t length) const {
    const double fraction =
        length > 1 ? static_cast<double>(position) / static_cast<double>(length - 1) : 1.0;
    return Report(static_cast<float>(fraction));
}
