#include "FixInto.h"

#include "FixPlan.h"
#include "FixWrite.h"
#include "Log.h"
#include "WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include <filesystem>

namespace {

// The plans of a check's models that have proposals, in the check's order, handed to the fix
// while the check goes on.
class CStreamedPlans final : public ICheckObserver, public IFixPlans {
public:
    CStreamedPlans(size_t& unfixed, std::function<void()> first)
        : m_unfixed(unfixed), m_first(std::move(first)) {}

    void OnModel(int32_t, int32_t total, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        std::vector<const CheckedTexture*> all;
        all.reserve(textures.size());
        for (const CheckedTexture& texture : textures) {
            all.push_back(&texture);
        }
        FixPlan plan = PlanFix(model, all, m_unfixed);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bound = static_cast<size_t>(total);
            if (!plan.table.empty()) {
                m_plans.push_back(std::move(plan));
            }
        }
        m_added.notify_all();
        if (m_first) {
            std::exchange(m_first, nullptr)();
        }
    }
    // Every plan is known.
    void Close() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_added.notify_all();
    }

    const FixPlan* Plan(size_t index) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_added.wait(lock, [&] { return index < m_plans.size() || m_closed; });
        return index < m_plans.size() ? &m_plans[index] : nullptr;
    }
    size_t Total() const override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed ? m_plans.size() : std::max(m_bound, m_plans.size());
    }

private:
    size_t& m_unfixed;
    std::function<void()> m_first; // called once the first model is checked
    mutable std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<FixPlan> m_plans; // a plan stays where it is as others are added
    size_t m_bound = 0;
    bool m_closed = false;
};

// The writing's lines, held while the check still logs its own, then passed on as they come.
class CHeldLog final : public ILogSink {
public:
    void Append(const char* text) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pTarget != nullptr) {
            m_pTarget->Append(text);
        } else {
            m_held += text;
        }
    }
    void AppendTextureText(const char* text) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pTarget != nullptr) {
            m_pTarget->AppendTextureText(text);
        } else {
            HoldTextureText(m_held, text);
        }
    }
    void Clear() override {}
    // What was held goes to target (may be null), and so does whatever comes later.
    void Release(ILogSink* target) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (target != nullptr) {
            AppendHeldText(*target, m_held);
        }
        m_held.clear();
        m_pTarget = target != nullptr ? target : &m_dropped;
    }

private:
    // Where the lines go when there is no sink to release them to.
    class CDropped final : public ILogSink {
    public:
        void Append(const char*) override {}
        void Clear() override {}
    };

    std::mutex m_mutex;
    std::string m_held;
    ILogSink* m_pTarget = nullptr;
    CDropped m_dropped;
};

// The writing's progress: its own while the check reports, the caller's once the check is done;
// false once the check was stopped or failed.
class CWritingProgress final : public IProgressSink {
public:
    explicit CWritingProgress(IProgressSink* progress) : m_pProgress(progress) {}
    bool OnProgress(int32_t current, int32_t total, float fraction) override {
        if (m_stopped.load()) {
            return false;
        }
        return !m_live.load() || m_pProgress == nullptr ||
               m_pProgress->OnProgress(current, total, fraction);
    }
    void GoLive() { m_live = true; }
    void Stop() { m_stopped = true; }

private:
    IProgressSink* m_pProgress;
    std::atomic<bool> m_live{false};
    std::atomic<bool> m_stopped{false};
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
    // The models are written while the check goes on, on a thread of their own; their lines
    // follow the check's.
    const FixWriteOptions writeOptions{options.check.jobs, options.dryRun};
    CHeldLog held;
    CWritingProgress writingProgress(progress);
    RunResult written = RunFailed;
    Failure writeFailure;
    CWorkerThread writer;
    bool started = false;
    CStreamedPlans plans(summary.unfixed, [&] {
        started = writer.Start([&] {
            const CThreadLogSink sink(&held);
            written =
                RunFixPlans(plans, outDir, writeOptions, &writingProgress, summary, &writeFailure);
        });
    });
    const RunResult checked =
        RunTextureCheck(dataDir, options.check, progress, &plans, check, failure);
    plans.Close();
    if (checked != RunDone) {
        writingProgress.Stop();
        writer.Join();
        // What was written while the check went on is shown, never kept quiet.
        held.Release(started && summary.models > 0 && !options.dryRun ? CurrentLogSink() : nullptr);
        return checked;
    }
    held.Release(CurrentLogSink());
    writingProgress.GoLive();
    writer.Join();
    if (!started) {
        // No thread could be had, or there was no model: the writing is done here.
        return RunFixPlans(plans, outDir, writeOptions, progress, summary, failure);
    }
    if (failure != nullptr) {
        *failure = writeFailure;
    }
    return written;
}
