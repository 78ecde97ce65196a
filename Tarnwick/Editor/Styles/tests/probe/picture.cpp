// The picture-mode bars in a window of their own over a real canvas, for the tests that drive
// them with the pointer and the keyboard on a desktop of their own.
//
//   editorpicture_probe window <folder>   a window at 0,0 over a 1000 × 1000 picture at 50 %,
//                                         laid out as an editor window lays them out: the
//                                         toolbar of the mode, the canvas with the picture bar
//                                         over it, the bottom bar or, while cropping, the crop
//                                         bar. It says:
//     "map <x> <y> <scale>"       where picture pixel 0,0 is on the screen, and points per pixel
//     "placed <bar x y w h> <selection x y w h> <trash x y> <size text>"
//                                 the bar over a selection once no button is held (screen)
//     "crop <size text>"          the crop bar's size, each time it shows or changes
//     "ratio <x> <y>"             where the proportions are, when the crop bar shows
//     "step <undo text> <file>"   each undo step, with the picture as exported, saved there
//   editorpicture_probe stepper <value>   a picture bar with the eraser at that width; says
//                                         "field <text>"
#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Canvas/EditorMenu.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Editor/Styles/Bars/BottomBar.h"
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"
#include "Tarnwick/Editor/Styles/PictureBars/BarIcon.h"
#include "Tarnwick/Editor/Styles/PictureBars/CropBar.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureBar.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureBarPlacement.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureToolbarController.h"
#include "Tarnwick/Editor/Styles/PictureBars/PointStepper.h"
#include "Tarnwick/Editor/Styles/Popover/StyleResources.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/ProbeSide.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace tarnwick;
using brackwen::testing::say;

namespace {

QByteArray numbers(std::initializer_list<int> values)
{
    QByteArrayList parts;
    for (const int value : values)
        parts.append(QByteArray::number(value));
    return parts.join(' ');
}

class NoWindowCommands : public EditorWindowCommands {
public:
    bool canPerform(WindowCommand) const override { return false; }
    void perform(WindowCommand) override { }
};

// The canvas with the picture bar floating over it.
class CanvasArea : public QWidget {
public:
    CanvasArea(EditorSession& session, StyleResources& resources)
        : m_session(session)
        , m_canvas(new CanvasView(session, this))
        , m_bar(new PictureBar(session, resources, this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_canvas);
        m_bar->hide();
    }

    CanvasView& canvas() const { return *m_canvas; }
    PictureBar& bar() const { return *m_bar; }

    void place()
    {
        std::optional<QRectF> selection;
        if (const auto rect = m_session.pictureSelectionRect()) {
            const QRectF inView = m_canvas->toViewport().mapRect(QRectF(rect->x, rect->y, rect->width, rect->height));
            selection = inView.translated(m_canvas->viewport()->mapTo(this, QPoint(0, 0)));
        }
        const auto frame = positionPictureBar({m_session.mode() == EditorMode::picture,
                                               PictureBar::showsWithoutSelection(m_session), selection,
                                               m_canvas->geometry(), m_bar->sizeHint()});
        if (!frame) {
            m_bar->hide();
            return;
        }
        m_bar->setGeometry(*frame);
        m_bar->show();
        m_bar->raise();
        if (selection && QGuiApplication::mouseButtons() == Qt::NoButton
            && m_bar->controls() == PictureBar::Controls::actions) {
            const QPoint bar = mapToGlobal(frame->topLeft());
            const QRect chosen = selection->toRect().translated(mapToGlobal(QPoint(0, 0)));
            BarIcon* trash = m_bar->actions()[0];
            const QPoint button = trash->mapToGlobal(trash->rect().center());
            say("placed " + numbers({bar.x(), bar.y(), frame->width(), frame->height()}) + ' '
                + numbers({chosen.x(), chosen.y(), chosen.width(), chosen.height()}) + ' '
                + numbers({button.x(), button.y()}) + ' ' + m_bar->sizeLabel()->text().toUtf8());
        }
    }

private:
    EditorSession& m_session;
    CanvasView* m_canvas;
    PictureBar* m_bar;
};

// Runs a callback after each release of a mouse button anywhere in the application.
class ReleaseWatch : public QObject {
public:
    explicit ReleaseWatch(std::function<void()> onRelease) : m_onRelease(std::move(onRelease)) { }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, m_onRelease);
        return false;
    }

private:
    std::function<void()> m_onRelease;
};

QImage capture()
{
    QImage picture(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 90, 160));
    QPainter painter(&picture);
    painter.fillRect(QRect(400, 400, 200, 100), QColor(250, 200, 30));
    return picture;
}

int window(const QString& folder)
{
    kestrin::UserDefaults defaults;
    ToolStyleStore store(defaults);
    AnnotationClipboard clipboard;
    EditorSession session(capture(), 1, std::nullopt, std::nullopt, store, clipboard, nullptr,
                          kestrin::Sleeper::monotonic());
    session.setTool(EditorTool::select);
    StyleResources resources;
    EditorToolbarController marksToolbar(session, resources);
    std::unique_ptr<PictureToolbarController> pictureToolbar;

    QMainWindow window;
    window.addToolBar(marksToolbar.toolbar());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* area = new CanvasArea(session, resources);
    column->addWidget(area, 1);
    auto* bottom = new BottomBar(session, EditorActions{});
    auto* cropBar = new CropBar(session);
    cropBar->hide();
    column->addWidget(bottom);
    column->addWidget(cropBar, 0, Qt::AlignHCenter);
    window.setCentralWidget(body);

    NoWindowCommands commands;
    EditorMenu menu(area->canvas(), commands, nullptr);
    menu.populate(*window.menuBar());

    QString lastCrop;
    const auto sync = [&] {
        const bool picture = session.mode() == EditorMode::picture;
        if (picture && !pictureToolbar) {
            pictureToolbar = std::make_unique<PictureToolbarController>(session, resources);
            window.addToolBar(pictureToolbar->toolbar());
        }
        marksToolbar.toolbar()->setVisible(!picture);
        if (pictureToolbar) {
            pictureToolbar->toolbar()->setVisible(picture);
            pictureToolbar->sync();
        }
        marksToolbar.sync();
        const bool cropping = session.tool() == EditorTool::crop;
        bottom->setVisible(!cropping);
        cropBar->setVisible(cropping);
        bottom->sync();
        cropBar->sync();
        area->place();
        if (cropping && cropBar->sizeLabel()->text() != lastCrop) {
            lastCrop = cropBar->sizeLabel()->text();
            QComboBox* ratio = cropBar->proportions();
            say("ratio " + numbers({ratio->mapToGlobal(ratio->rect().center()).x(),
                                    ratio->mapToGlobal(ratio->rect().center()).y()}));
            say("crop " + lastCrop.toUtf8());
        }
    };
    bool queued = false;
    const auto later = [&] {
        if (queued)
            return;
        queued = true;
        QTimer::singleShot(0, &window, [&] {
            queued = false;
            sync();
        });
    };
    for (const auto signal : {&EditorSession::documentChanged, &EditorSession::selectionChanged,
                              &EditorSession::modeChanged, &EditorSession::revisionChanged,
                              &EditorSession::pictureToolChanged, &EditorSession::pictureSelectionChanged,
                              &EditorSession::fillColorChanged, &EditorSession::pendingCropChanged,
                              &EditorSession::magnificationChanged})
        QObject::connect(&session, signal, &window, later);
    QObject::connect(&session, qOverload<>(&EditorSession::toolChanged), &window, later);
    QObject::connect(&area->bar(), &PictureBar::contentChanged, &window, later);
    // A release of the pointer may be where a selection ends.
    ReleaseWatch releases(later);
    qApp->installEventFilter(&releases);

    int steps = 0;
    QObject::connect(&session.undoStack(), &QUndoStack::indexChanged, &window, [&] {
        const auto image = session.renderer().exportImage(session.document(), session.base());
        const QString file = QDir(folder).filePath(QStringLiteral("step-%1.png").arg(++steps));
        if (image)
            image->save(file);
        say("step " + session.undoStack().undoText().toUtf8() + ' ' + file.toUtf8());
    });

    window.setGeometry(0, 0, 1100, 760);
    window.show();
    area->canvas().setMagnification(0.5);
    area->canvas().setFocus();
    bool mapped = false;
    QTimer settle;
    settle.setInterval(50);
    QObject::connect(&settle, &QTimer::timeout, &window, [&] {
        if (mapped || !window.isActiveWindow())
            return;
        mapped = true;
        settle.stop();
        const QPointF origin = area->canvas().viewportPoint(Point{0, 0});
        const QPoint global = area->canvas().viewport()->mapToGlobal(origin.toPoint());
        say("map " + numbers({global.x(), global.y()}) + ' ' + QByteArray::number(area->canvas().magnification()));
    });
    settle.start();
    say("window " + QByteArray::number(quint64(window.winId())));
    return QApplication::exec();
}

int stepper(double value)
{
    kestrin::UserDefaults defaults;
    ToolStyleStore store(defaults);
    AnnotationClipboard clipboard;
    QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    EditorSession session(picture, 1, std::nullopt, std::nullopt, store, clipboard, nullptr,
                          kestrin::Sleeper::monotonic());
    session.enterPicture();
    session.setPictureTool(PictureTool::eraser);
    session.setEraserSize(value);
    StyleResources resources;
    PictureBar bar(session, resources);
    bar.sync();
    say("field " + bar.eraserWidth()->field()->text().toUtf8());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const brackwen::testing::QuitWhenInputCloses endOnClosedInput;
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == u"window")
        return window(arguments[1]);
    if (arguments.size() == 2 && arguments[0] == u"stepper")
        return stepper(arguments[1].toDouble());
    return 2;
}
