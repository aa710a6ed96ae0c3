#pragma once
#include "batch/TranscodingListViewModel.h"
#include "image/ImageParamModel.h"
#include "video/VideoParamModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class TranscodingTaskModel;

// The batch-modify sheet: one parameter set for the list's kind of media,
// all "No Change" each time the sheet is presented, and the work of "Done",
// which writes the chosen parameters into every task's input and output.
// Dismissing the sheet any other way applies nothing. GUI thread only.
class BatchModifyTranscodingParamModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* transcodingListViewModel READ listModelObject WRITE setListModelObject
                   NOTIFY transcodingListViewModelChanged)
    Q_PROPERTY(bool isVideo READ isVideo NOTIFY transcodingListViewModelChanged)
    Q_PROPERTY(QObject* batchImageParamModel READ batchImageParamModel NOTIFY paramModelsChanged)
    Q_PROPERTY(QObject* batchVideoParamModel READ batchVideoParamModel NOTIFY paramModelsChanged)
    // Photos: every task a spatial photo; movies: every task MV-HEVC. False
    // for an empty list.
    Q_PROPERTY(bool isAllTwoView READ isAllTwoView NOTIFY isAllTwoViewChanged)
public:
    explicit BatchModifyTranscodingParamModel(QObject* parent = nullptr);

    TranscodingListViewModel* transcodingListViewModel() const { return m_listModel; }
    void setTranscodingListViewModel(TranscodingListViewModel* model);
    bool isVideo() const;
    ImageParamModel* batchImageParamModel() const { return m_imageParams; }
    VideoParamModel* batchVideoParamModel() const { return m_videoParams; }
    bool isAllTwoView() const;

    // A new presentation: fresh parameter sets with every field absent.
    Q_INVOKABLE void present();
    // "Done": the chosen parameters into every task of the list.
    Q_INVOKABLE void applyBatchModify();

    // For every task in list order, whatever its status: an input layout
    // correction only for sources that are not two-view; an output layout
    // that is two-view (or a two-view source) is taken as chosen, otherwise
    // the source keeps its own layout; the other fields as chosen. Absent
    // fields write nothing.
    static void applyBatchModify(const QList<TranscodingTaskModel*>& tasks, const VideoParamModel& parameters);
    static void applyBatchModify(const QList<TranscodingTaskModel*>& tasks, const ImageParamModel& parameters);
    static bool isAllTwoView(const QList<TranscodingTaskModel*>& tasks);

signals:
    void transcodingListViewModelChanged();
    void paramModelsChanged();
    void isAllTwoViewChanged();

private:
    QObject* listModelObject() const;
    void setListModelObject(QObject* model);

    QPointer<TranscodingListViewModel> m_listModel;
    QPointer<ImageParamModel> m_imageParams;
    QPointer<VideoParamModel> m_videoParams;
};

}  // namespace lumo
