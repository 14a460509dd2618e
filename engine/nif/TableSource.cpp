/*
 * Hands the rebuild the entries of a texture table in table order, checking each against the
 * input's own bytes. Next moves m_next past the entry it gives out, and Accept looks back at that
 * entry, so Accept is valid only after a Next that returned Found.
 */
#include "TableSource.h"

#include "ByteOrder.h"
#include "Log.h"
#include "TextureScanner.h"

IReferenceSource::Step CTableSource::Next(uint32_t from, RebuildReference& reference) {
    if (m_next == m_table.size()) {
        return Step::End;
    }
    const TextureRef& entry = m_table[m_next++];
    int32_t oldLength = -1;
    // The old length comes from the file, as the table has none. An entry out of order or listed
    // twice fails the first test.
    if (entry.offset < from ||
        !ReadLe32(m_input.GetData(), m_input.GetLength(), entry.offset, oldLength) ||
        oldLength < 0 || !ReadTexturePath(entry.offset, oldLength, m_input, m_oldPath)) {
        return Step::Invalid;
    }
    reference = {entry.offset, static_cast<uint32_t>(oldLength), entry.path};
    return Step::Found;
}

bool CTableSource::Accept(const RebuildReference& reference) {
    const std::string& newPath = m_table[m_next - 1].path;
    if (m_oldPath != newPath) {
        LogTexturePrintf("  %s => %s\n", m_oldPath.c_str(), newPath.c_str());
    }
    return m_progress.ReportPosition(reference.offset, m_input.GetLength());
}
