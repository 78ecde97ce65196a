#pragma once

#include "Tarnwick/CaptureLibrary/Background.h"
#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Platform/Result.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace tarnwick {

class CaptureLibrary;

// What the history window asks of the capture library. The live one forwards to
// CaptureLibrary; the tests answer what they are told.
class HistoryLibrary : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Newest first.
    virtual QCoro::Task<QList<CaptureItem>> history() = 0;
    // The newest captures (at least), newest first: what a window shows before the whole history.
    virtual QCoro::Task<QList<CaptureItem>> latestHistory() = 0;
    virtual QCoro::Task<MaybeError> removeFromHistory(CaptureItem item) = 0;
    virtual QCoro::Task<MaybeError> copy(CaptureItem item) = 0;
    virtual QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item) = 0;
    virtual QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QUrl file) = 0;
    virtual QCoro::Task<CaptureResult<QUrl>> shareableFile(CaptureItem item) = 0;
    virtual QCoro::Task<MaybeError> exportGIF(CaptureItem item, QUrl file) = 0;
    virtual QString suggestedFileName(const CaptureItem& item) const = 0;
    virtual QString saveFolder() const = 0;

signals:
    // The set of captures or a stored record changed.
    void historyDidChange();
};

class LiveHistoryLibrary final : public HistoryLibrary {
public:
    explicit LiveHistoryLibrary(CaptureLibrary& library, QObject* parent = nullptr);

    QCoro::Task<QList<CaptureItem>> history() override;
    QCoro::Task<QList<CaptureItem>> latestHistory() override;
    QCoro::Task<MaybeError> removeFromHistory(CaptureItem item) override;
    QCoro::Task<MaybeError> copy(CaptureItem item) override;
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item) override;
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QUrl file) override;
    QCoro::Task<CaptureResult<QUrl>> shareableFile(CaptureItem item) override;
    QCoro::Task<MaybeError> exportGIF(CaptureItem item, QUrl file) override;
    QString suggestedFileName(const CaptureItem& item) const override;
    QString saveFolder() const override;

private:
    CaptureLibrary& m_library;
};

} // namespace tarnwick
