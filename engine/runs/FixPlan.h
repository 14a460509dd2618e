#pragma once

#include "TextureCheck.h"

#include <cstddef>
#include <string>
#include <vector>

// The proposals to write into one model, as the check read it.
struct FixPlan {
    CheckedModel model;
    std::vector<TextureRef> table; // the new paths at the checked offsets, in file order
    std::vector<std::string> old;  // the checked paths, entry by entry
};

// Whether a texture path leads nowhere the game looks: the paths the check proposes fixes for.
bool LeadsNowhere(const CheckedTexture& texture);

// The plan that writes the proposals among textures (results of model); those that lead
// nowhere and have none are added to unfixed, the others passed over. The table is empty when
// there is nothing to write.
FixPlan PlanFix(const CheckedModel& model, const std::vector<const CheckedTexture*>& textures,
                size_t& unfixed);
