#pragma once

#include "FileProgress.h"
#include "Rebuild.h"
#include "TextureRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The references a table lists, each with its entry's path, for a rebuild with explicit paths.
// The table must come from a listing of the same bytes: an entry whose reference does not lie
// after the one before, or whose length field or string does not lie in the input, is Invalid.
// Each entry whose path differs from the file's is logged "  old => new"; the entry's offset is
// reported after it.
class CTableSource final : public IReferenceSource {
public:
    CTableSource(const CByteBuffer& input, const std::vector<TextureRef>& table,
                 const CFileProgress& progress)
        : m_input(input), m_table(table), m_progress(progress) {}

    Step Next(uint32_t from, RebuildReference& reference) override;
    bool Accept(const RebuildReference& reference) override;

private:
    const CByteBuffer& m_input;
    const std::vector<TextureRef>& m_table;
    const CFileProgress& m_progress;
    size_t m_next = 0;
    std::string m_oldPath;
};
