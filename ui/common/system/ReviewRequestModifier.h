#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>

namespace lumo {

class SettingsStore;

// Asks for a rating once a screen has come on screen often enough. Each
// appearance (appear()) adds one to "appLaunchCount" in the user defaults;
// once the count reaches `appLaunchThreshold` and no version was prompted
// yet ("lastVersionPromptedForReview" is empty), it stores the application's
// version ("1.2.3_45", Bundle::appVersionWithBuild) there and calls the review
// action. So it asks at most once per installation: a later version finds the
// text filled and does not ask again. Other screens may read and write the
// same two keys.
//
// There is no application store here: the default review action does
// nothing until the shell installs one (setDefaultRequestReview), and
// reviewRequested() is emitted either way.
//
// QML: `ReviewRequestModifier { id: review; appLaunchThreshold: 3 }` and
// `review.appear()` when the screen shows.
class ReviewRequestModifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // QML numbers are doubles: whole values within +-2^53 pass unchanged.
    Q_PROPERTY(double appLaunchThreshold READ appLaunchThresholdNumber WRITE setAppLaunchThresholdNumber NOTIFY appLaunchThresholdChanged)
    Q_PROPERTY(double appLaunchCount READ appLaunchCountNumber NOTIFY bookkeepingChanged)
    Q_PROPERTY(QString lastVersionPromptedForReview READ lastVersionPromptedForReview NOTIFY bookkeepingChanged)
public:
    static constexpr const char* kAppLaunchCountKey = "appLaunchCount";
    static constexpr const char* kLastVersionPromptedKey = "lastVersionPromptedForReview";

    using Action = std::function<void()>;
    using VersionProvider = std::function<QString()>;

    // Bookkeeping in `store` (the shared store when null).
    explicit ReviewRequestModifier(QObject* parent = nullptr);
    ReviewRequestModifier(SettingsStore* store, int64_t appLaunchThreshold, QObject* parent = nullptr);

    int64_t appLaunchThreshold() const { return m_appLaunchThreshold; }
    void setAppLaunchThreshold(int64_t threshold);
    double appLaunchThresholdNumber() const { return static_cast<double>(m_appLaunchThreshold); }
    void setAppLaunchThresholdNumber(double threshold);
    double appLaunchCountNumber() const { return static_cast<double>(appLaunchCount()); }
    // The stored values (0 and the empty text when absent).
    int64_t appLaunchCount() const;
    QString lastVersionPromptedForReview() const;

    // This modifier's review action; an empty one uses the default action.
    void setRequestReview(Action action);
    // Where the version text comes from; Bundle::appVersionWithBuild by default.
    void setVersionProvider(VersionProvider provider);

    // The review action of every modifier that has none of its own; the shell
    // installs the platform's here. Nothing (a no-op) by default.
    static void setDefaultRequestReview(Action action);
    // Calls that default action (other screens ask for a rating by their own rules).
    static void requestDefaultReview();

    // One appearance of the screen: counts it, and asks when it is time.
    // Returns whether it asked.
    Q_INVOKABLE bool appear();

signals:
    void appLaunchThresholdChanged();
    void bookkeepingChanged();
    // The review action was called.
    void reviewRequested();

private:
    SettingsStore& store() const;

    SettingsStore* m_store = nullptr;
    int64_t m_appLaunchThreshold = 0;
    Action m_requestReview;
    VersionProvider m_versionProvider;
};

}  // namespace lumo
