/*
 * Parts one model's checked textures into paths to rewrite and paths to count as unfixed, then
 * builds the plan from the former in offset order.
 */
#include "FixPlan.h"

#include <algorithm>

bool LeadsNowhere(const CheckedTexture& texture) {
    return texture.status == TextureStatus::Missing || texture.status == TextureStatus::Prefixed ||
           texture.status == TextureStatus::Unloaded;
}

FixPlan PlanFix(const CheckedModel& model, const std::vector<const CheckedTexture*>& textures,
                size_t& unfixed) {
    std::vector<const CheckedTexture*> fixes;
    for (const CheckedTexture* texture : textures) {
        if (!LeadsNowhere(*texture)) {
            continue;
        }
        if (texture->fix.path.empty()) {
            // Added to, never reset: CStreamedPlans passes the same counter for every model.
            ++unfixed;
        } else {
            fixes.push_back(texture);
        }
    }
    FixPlan plan;
    if (fixes.empty()) {
        // model is still unset here; CStreamedPlans drops a plan whose table is empty.
        return plan;
    }
    // The wide scan's paths are numbered after the strict scan's: the table goes by offset.
    std::sort(fixes.begin(), fixes.end(), [](const CheckedTexture* a, const CheckedTexture* b) {
        return a->ref.offset < b->ref.offset;
    });
    plan.model = model;
    // One pass fills both lists, so old[i] is the path that table[i] replaces.
    for (const CheckedTexture* texture : fixes) {
        plan.table.push_back({texture->fix.path, texture->ref.offset, texture->ref.block});
        plan.old.push_back(texture->ref.path);
    }
    return plan;
}
