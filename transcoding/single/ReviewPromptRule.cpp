/*
 * Decides from a launch count and the version last prompted whether to ask for a rating: apply()
 * reads both from the store and hands them to shouldRequest(), which touches no state.
 */
#include "single/ReviewPromptRule.h"

#include "system/ReviewRequestModifier.h"
#include "system/SettingsStore.h"

namespace lumo {

bool ReviewPromptRule::shouldRequest(int64_t appLaunchCount, const QString& lastVersionPrompted,
                                     const QString& version) {
    return appLaunchCount >= kMinimumLaunchCount && lastVersionPrompted != version;
}

bool ReviewPromptRule::apply(SettingsStore& store, const QString& version,
                             const std::function<void()>& requestReview) {
    const QString countKey = QString::fromLatin1(ReviewRequestModifier::kAppLaunchCountKey);
    const QString versionKey = QString::fromLatin1(ReviewRequestModifier::kLastVersionPromptedKey);
    if (!shouldRequest(store.integer(countKey, 0), store.text(versionKey), version))
        return false;
    store.setValue(versionKey, version);
    // An empty callback still uses up the version: it is already stored, and true is returned.
    if (requestReview)
        requestReview();
    return true;
}

}  // namespace lumo
