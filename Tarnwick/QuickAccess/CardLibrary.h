#pragma once

#include "Tarnwick/CaptureLibrary/Background.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tarnwick {

class CaptureLibrary;

// What the cards ask of the capture library. The live one forwards to CaptureLibrary; the
// tests count calls and answer what they are told.
class CardLibrary {
public:
    virtual ~CardLibrary() = default;

    virtual QCoro::Task<CaptureResult<QUrl>> shareableFile(CaptureItem item) = 0;
    virtual QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item) = 0;
    virtual QCoro::Task<MaybeError> copy(CaptureItem item) = 0;
    virtual QCoro::Task<MaybeError> trash(CaptureItem item) = 0;
    virtual QCoro::Task<MaybeError> exportTo(CaptureItem item, QUrl file) = 0;
    virtual QString suggestedFileName(const CaptureItem& item) const = 0;
    virtual QString saveFolder() const = 0;
    // The stored picture; none when it cannot be read.
    virtual QCoro::Task<std::optional<QImage>> loadImage(CaptureItem item) = 0;
    // The stored edit data; none when the capture has none.
    virtual QCoro::Task<CaptureResult<std::optional<QByteArray>>> loadProject(CaptureItem item) = 0;
    // Stores a changed picture for the capture, with edit data made for it (else the old ones
    // are set aside), and answers the updated item.
    virtual QCoro::Task<CaptureResult<CaptureItem>> replaceImage(CaptureItem item, QImage image, double scale,
                                                                 std::optional<QByteArray> edits) = 0;
    virtual QCoro::Task<MaybeError> exportGIF(CaptureItem item, QUrl file) = 0;
};

class LiveCardLibrary final : public CardLibrary {
public:
    explicit LiveCardLibrary(CaptureLibrary& library) : m_library(library) { }

    QCoro::Task<CaptureResult<QUrl>> shareableFile(CaptureItem item) override;
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item) override;
    QCoro::Task<MaybeError> copy(CaptureItem item) override;
    QCoro::Task<MaybeError> trash(CaptureItem item) override;
    QCoro::Task<MaybeError> exportTo(CaptureItem item, QUrl file) override;
    QString suggestedFileName(const CaptureItem& item) const override;
    QString saveFolder() const override;
    QCoro::Task<std::optional<QImage>> loadImage(CaptureItem item) override;
    QCoro::Task<CaptureResult<std::optional<QByteArray>>> loadProject(CaptureItem item) override;
    QCoro::Task<CaptureResult<CaptureItem>> replaceImage(CaptureItem item, QImage image, double scale,
                                                         std::optional<QByteArray> edits) override;
    QCoro::Task<MaybeError> exportGIF(CaptureItem item, QUrl file) override;

private:
    CaptureLibrary& m_library;
};

} // namespace tarnwick
