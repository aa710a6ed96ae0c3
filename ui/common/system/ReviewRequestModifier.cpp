/*
 * Counts screen appearances in the settings store and triggers the review action once the
 * threshold is met and no prompted version is stored. appear() drives it: it writes the count,
 * checks both conditions against the store, records the version, then calls this instance's action
 * or else the shared default. The count and version live in the store, so instances using the same
 * one share them; the default action is process-wide, behind a mutex.
 */
#include "system/ReviewRequestModifier.h"

#include "system/SettingsStore.h"

#include "files/Bundle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace lumo {
namespace {

struct DefaultAction {
    std::mutex mutex;
    ReviewRequestModifier::Action action;
};

DefaultAction& defaultAction() {
    static DefaultAction instance;
    return instance;
}

}  // namespace

ReviewRequestModifier::ReviewRequestModifier(QObject* parent) : ReviewRequestModifier(nullptr, 0, parent) {}

ReviewRequestModifier::ReviewRequestModifier(SettingsStore* store, int64_t appLaunchThreshold, QObject* parent)
    : QObject(parent), m_store(store), m_appLaunchThreshold(appLaunchThreshold) {}

SettingsStore& ReviewRequestModifier::store() const {
    return m_store ? *m_store : SettingsStore::shared();
}

void ReviewRequestModifier::setAppLaunchThreshold(int64_t threshold) {
    if (threshold == m_appLaunchThreshold)
        return;
    m_appLaunchThreshold = threshold;
    emit appLaunchThresholdChanged();
}

void ReviewRequestModifier::setAppLaunchThresholdNumber(double threshold) {
    // Out of range or not a number: the nearest whole threshold (NaN asks never).
    constexpr double kLimit = 9.2e18;
    // NaN has to go first: it would come out of std::clamp unchanged, and casting it to int64_t is
    // undefined. The limit lies just under 2^63, about 9.223e18, so the cast fits. 2.7 becomes 2,
    // infinity 9.2e18.
    if (std::isnan(threshold))
        threshold = kLimit;
    setAppLaunchThreshold(static_cast<int64_t>(std::clamp(std::trunc(threshold), -kLimit, kLimit)));
}

int64_t ReviewRequestModifier::appLaunchCount() const {
    return store().integer(QLatin1String(kAppLaunchCountKey), 0);
}

QString ReviewRequestModifier::lastVersionPromptedForReview() const {
    return store().text(QLatin1String(kLastVersionPromptedKey));
}

void ReviewRequestModifier::setRequestReview(Action action) {
    m_requestReview = std::move(action);
}

void ReviewRequestModifier::setVersionProvider(VersionProvider provider) {
    m_versionProvider = std::move(provider);
}

void ReviewRequestModifier::setDefaultRequestReview(Action action) {
    DefaultAction& shared = defaultAction();
    std::lock_guard lock(shared.mutex);
    shared.action = std::move(action);
}

void ReviewRequestModifier::requestDefaultReview() {
    Action action;
    {
        DefaultAction& shared = defaultAction();
        std::lock_guard lock(shared.mutex);
        // Copied so that it runs outside the lock; an action that called setDefaultRequestReview()
        // would otherwise deadlock.
        action = shared.action;
    }
    if (action)
        action();
}

bool ReviewRequestModifier::appear() {
    // The count stops at the largest value rather than wrapping round.
    const int64_t count = appLaunchCount();
    const int64_t next = count < std::numeric_limits<int64_t>::max() ? count + 1 : count;
    store().setValue(QLatin1String(kAppLaunchCountKey), QVariant::fromValue<qlonglong>(next));
    emit bookkeepingChanged();
    // With threshold 3 and an empty store, the first two appearances return false and the third
    // goes on. A threshold of 0 or less holds nothing back.
    if (appLaunchCount() < m_appLaunchThreshold)
        return false;
    if (!lastVersionPromptedForReview().isEmpty())
        return false;
    const QString version = m_versionProvider ? m_versionProvider() : Bundle::appVersionWithBuild();
    // Stored before the action runs, so with a non-empty version an action that leads back into
    // appear() does not ask twice.
    store().setValue(QLatin1String(kLastVersionPromptedKey), version);
    emit bookkeepingChanged();

    if (Action action = m_requestReview)  // a copy: the action may replace ours
        action();
    else
        requestDefaultReview();
    emit reviewRequested();
    return true;
}

}  // namespace lumo
