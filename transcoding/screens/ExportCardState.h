#pragma once
#include <QLocale>
#include <QString>

#include <optional>

namespace lumo {

// What the export card over a running batch shows, recomputed by the screen
// on every change: the heading (the depth model's download, then its loading,
// then the export itself), the "i/n" counter, the tip for movie batches and
// the percentage of the same progress that drives the bar.
class ExportCardState {
public:
    struct Inputs {
        bool downloadingModel = false;
        bool loadingModel = false;
        bool videoBatch = false;
        float progress = 0;
        int index = 0;  // zero-based item being worked on
        int count = 0;
    };

    ExportCardState(float progress, QString title, bool showTips, std::optional<int> index, std::optional<int> count);
    // The batch screen's card: the model's download beats its loading, which
    // beats the export; the counter only while exporting; tips only for movies.
    static ExportCardState forBatch(const Inputs& inputs);

    float progress() const { return m_progress; }
    const QString& title() const { return m_title; }
    bool showTips() const { return m_showTips; }
    // "2/5" for index 1 of 5; empty when either is absent.
    QString counterText() const;
    // "45.7%" for 0.4567, in the locale's way.
    QString percentText(const QLocale& locale = QLocale()) const;

    static QString downloadingTitle() { return QStringLiteral("Downloading AI Models"); }
    static QString loadingTitle() { return QStringLiteral("Loading AI Models"); }
    static QString exportingTitle() { return QStringLiteral("Exporting..."); }

private:
    float m_progress;
    QString m_title;
    bool m_showTips;
    std::optional<int> m_index;
    std::optional<int> m_count;
};

}  // namespace lumo
