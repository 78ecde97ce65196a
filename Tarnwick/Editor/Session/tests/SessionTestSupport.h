#pragma once

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/RunUntil.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

namespace tarnwick::testing {

class FakePasteboard : public Pasteboarding {
public:
    void copyImage(const QByteArray& pngData) override { images.push_back(pngData); }
    void copyPendingImage(const QFuture<QByteArray>&) override { }
    void copyText(const QString&) override { }
    void copyFile(const QString&) override { }
    std::optional<ImageDecoder::Decoded> readImage() const override { return onClipboard; }

    std::vector<QByteArray> images;
    std::optional<ImageDecoder::Decoded> onClipboard;
};

// A picture of one colour with a differently coloured square in it, so that picked and moved
// pixels can be told apart.
inline QImage squarePicture(QSize size, QColor background, QRect square, QColor inside)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.fillRect(square, inside);
    return image;
}

inline Annotation mark(Shape shape, RGBA color = rgba::red, double lineWidth = 8)
{
    return Annotation{QUuid::createUuid(), std::move(shape), color, lineWidth};
}

inline Annotation rectangleMark(Rect rect, bool filled = false, RGBA color = rgba::red)
{
    return mark(Shape::Rectangle{rect, filled}, color);
}

inline Annotation counterMark(Point center, qint64 number)
{
    return mark(Shape::Counter{center, number});
}

// A session over a picture, with its own defaults file, style store, clipboard, pasteboard
// and a clock that moves only when the test says so.
struct SessionFixture {
    explicit SessionFixture(QImage picture = squarePicture({400, 300}, Qt::white, {100, 100, 50, 50}, Qt::blue),
                            double scale = 1, std::optional<AnnotationDocument> document = std::nullopt)
        : store(std::make_unique<ToolStyleStore>(defaults))
        , session(std::make_unique<EditorSession>(std::move(picture), scale, std::move(document), std::nullopt, *store,
                                                  clipboard, &pasteboard, sleeper))
    {
        session->announce = [this](const PictureNotice& notice) { notices.push_back(notice); };
    }

    // Lets the style settle delay pass.
    void settle()
    {
        sleeper.wake();
        brackwen::testing::runUntil([this] { return sleeper.waiting() == 0; });
    }

    QString undoText() { return session->undoStack().undoText(); }
    int steps() { return session->undoStack().count(); }

    kestrin::UserDefaults defaults;
    ManualSleeper sleeper;
    AnnotationClipboard clipboard;
    FakePasteboard pasteboard;
    std::unique_ptr<ToolStyleStore> store;
    std::unique_ptr<EditorSession> session;
    std::vector<PictureNotice> notices;
};

} // namespace tarnwick::testing
