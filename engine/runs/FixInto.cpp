#include "FixInto.h"

#include "FixPlan.h"
#include "FixWrite.h"

#include <filesystem>

namespace {

// The plans of a check's models that have proposals, in the check's order.
class CPlanCollector : public ICheckObserver {
public:
    explicit CPlanCollector(FixSummary& summary) : m_summary(summary) {}

    void OnModel(int32_t, int32_t, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        std::vector<const CheckedTexture*> all;
        all.reserve(textures.size());
        for (const CheckedTexture& texture : textures) {
            all.push_back(&texture);
        }
        FixPlan plan = PlanFix(model, all, m_summary.unfixed);
        if (!plan.table.empty()) {
            plans.push_back(std::move(plan));
        }
    }

    std::vector<FixPlan> plans;

private:
    FixSummary& m_summary;
};

} // namespace

bool FolderInside(const std::string& folder, const std::string& dataDir) {
    std::error_code error;
    const std::filesystem::path inner = std::filesystem::weakly_canonical(folder, error);
    const std::filesystem::path outer = std::filesystem::weakly_canonical(dataDir, error);
    if (error) {
        return false;
    }
    auto at = inner.begin();
    for (auto part = outer.begin(); part != outer.end(); ++part, ++at) {
        if (part->empty()) {
            continue;
        }
        if (at == inner.end() || *at != *part) {
            return false;
        }
    }
    return true;
}

RunResult RunFixInto(const std::string& dataDir, const std::string& outDir,
                     const FixOptions& options, IProgressSink* progress, CheckSummary& check,
                     FixSummary& summary, Failure* failure) {
    CPlanCollector plans(summary);
    const RunResult checked =
        RunTextureCheck(dataDir, options.check, progress, &plans, check, failure);
    if (checked != RunDone) {
        return checked;
    }
    return RunFixPlans(plans.plans, outDir, {options.check.jobs, options.dryRun}, progress, summary,
                       failure);
}
