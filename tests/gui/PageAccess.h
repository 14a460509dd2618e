#pragma once

#include "CheckPage.h"
#include "MultiPage.h"
#include "Question.h"
#include "SinglePage.h"
#include "TextureRef.h"

#include <vector>

// The window tests' view of what a page keeps that no control shows: the flags of its
// questions and notices, and the Single page's table of references.
struct PageAccess {
    static CQuestion& SameFolder(CMultiPage& page) { return page.m_sameFolder; }
    static CQuestion& CreateFolder(CMultiPage& page) { return page.m_createFolder; }
    static CQuestion& Completion(CMultiPage& page) { return page.m_completion; }
    static CQuestion& Completion(CSinglePage& page) { return page.m_completion; }
    static CQuestion& Extract(CCheckPage& page) { return page.m_extract; }
    static CQuestion& OpenLoose(CCheckPage& page) { return page.m_openLoose; }
    static const std::vector<TextureRef>& Textures(const CSinglePage& page) {
        return page.m_textures;
    }
};
