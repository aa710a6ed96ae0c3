#pragma once
#include <QString>

#include <cstdint>
#include <functional>

namespace lumo {

class SettingsStore;

// The rating request a conversion screen makes when it appears: once the
// application has been opened at least three times ("appLaunchCount", kept
// by the home screen's prompt) and the version last asked for
// ("lastVersionPromptedForReview") is not this one, it stores this version
// first and then asks, so it asks at most once per version. The count is
// only read.
class ReviewPromptRule {
public:
    ReviewPromptRule() = delete;

    static constexpr int64_t kMinimumLaunchCount = 3;

    static bool shouldRequest(int64_t appLaunchCount, const QString& lastVersionPrompted, const QString& version);
    // Returns whether it asked.
    static bool apply(SettingsStore& store, const QString& version, const std::function<void()>& requestReview);
};

}  // namespace lumo
