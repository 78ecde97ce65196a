// The styles' widgets in a process of their own, for tests and looks that need a desktop.
//
//   editorstyles_probe drag-handle <file>   a window at 40,40 (200 x 200) with the handle's
//                                           button at its centre, handing out the file
//   editorstyles_probe window [tool]        a window at 40,40 (900 x 560) as an editor window
//                                           lays them out: the marks toolbar, an empty canvas
//                                           and the bottom bar, over a session with that tool;
//                                           "style <x> <y>" tells where the style button is;
//                                           once the popover shows, "field <x> <y>" where the
//                                           counter's number field is (counter tool) and
//                                           "swatch <x> <y>" where the blue swatch is; then
//                                           "start <n>", "color <r> <g> <b> <a>" and
//                                           "closed" as they happen
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Editor/Styles/Bars/BottomBar.h"
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/DragHandle.h"
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"
#include "Tarnwick/Editor/Styles/Popover/CounterNumber.h"
#include "Tarnwick/Editor/Styles/Popover/Popover.h"
#include "Tarnwick/Editor/Styles/Popover/StylePopover.h"
#include "Tarnwick/Editor/Styles/Popover/StyleResources.h"
#include "Tarnwick/Editor/Styles/Popover/Swatch.h"
#include "Tarnwick/Editor/Styles/Popover/Swatches.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/ProbeSide.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

using namespace tarnwick;

namespace {

using brackwen::testing::say;

QByteArray at(QWidget* widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    return QByteArray::number(centre.x()) + ' ' + QByteArray::number(centre.y());
}

// Tells where the popover's controls are each time it shows.
class PopoverWatch : public QObject {
public:
    explicit PopoverWatch(EditorToolbarController& toolbar) : m_toolbar(toolbar) { }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            QTimer::singleShot(100, this, [this] {
                QWidget* content = m_toolbar.stylePopover()->content();
                if (auto* counter = content->findChild<CounterNumber*>())
                    say("field " + at(counter->field()));
                if (auto* swatches = content->findChild<Swatches*>())
                    say("swatch " + at(swatches->swatches()[4]));
            });
        return false;
    }

private:
    EditorToolbarController& m_toolbar;
};

int dragHandle(const QString& file)
{
    QImage picture(123, 45, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QWidget window;
    DragHandle handle(picture);
    handle.fileProvider = [file] { return std::optional<QString>(file); };
    handle.button()->setParent(&window);
    handle.button()->move(100 - 15, 100 - 13);
    window.setGeometry(40, 40, 200, 200);
    window.show();
    brackwen::testing::say("window " + QByteArray::number(quint64(window.winId())));
    return QApplication::exec();
}

int editorWindow(EditorTool tool)
{
    QImage picture(800, 450, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 90, 160));
    kestrin::UserDefaults defaults;
    ToolStyleStore store(defaults);
    AnnotationClipboard clipboard;
    EditorSession session(picture, 1, std::nullopt, std::nullopt, store, clipboard, nullptr,
                          kestrin::Sleeper::monotonic());
    session.setTool(tool);
    StyleResources resources;
    EditorToolbarController toolbar(session, resources);
    QMainWindow window;
    window.addToolBar(toolbar.toolbar());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(true);
    QPalette grey = canvas->palette();
    grey.setColor(QPalette::Window, QColor(90, 90, 90));
    canvas->setPalette(grey);
    column->addWidget(canvas, 1);
    auto* bar = new BottomBar(session, EditorActions{});
    column->addWidget(bar);
    window.setCentralWidget(body);
    const auto sync = [&] {
        toolbar.sync();
        bar->sync();
    };
    for (const auto signal : {&EditorSession::documentChanged, &EditorSession::selectionChanged,
                              &EditorSession::modeChanged, &EditorSession::revisionChanged})
        QObject::connect(&session, signal, &window, sync);
    QObject::connect(&session, qOverload<>(&EditorSession::toolChanged), &window, sync);
    session.showStylePopover = [&] { toolbar.showStylePopover(); };
    PopoverWatch watch(toolbar);
    toolbar.popover()->installEventFilter(&watch);
    QObject::connect(toolbar.popover(), &Popover::closed, [] { say("closed"); });
    QObject::connect(&session, &EditorSession::counterStartChanged,
                     [&] { say("start " + QByteArray::number(session.counterStart())); });
    QObject::connect(&store, &ToolStyleStore::stylesChanged, [&] {
        const RGBA color = store.style(session.tool()).color;
        say("color " + QByteArray::number(color.red) + ' ' + QByteArray::number(color.green) + ' '
            + QByteArray::number(color.blue) + ' ' + QByteArray::number(color.alpha));
    });
    window.setGeometry(40, 40, 900, 560);
    window.show();
    say("window " + QByteArray::number(quint64(window.winId())));
    QTimer::singleShot(300, &window, [&] {
        const QPoint style = toolbar.styleButton()->mapToGlobal(toolbar.styleButton()->rect().center());
        say("style " + QByteArray::number(style.x()) + ' ' + QByteArray::number(style.y()));
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const brackwen::testing::QuitWhenInputCloses endOnClosedInput;
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == u"drag-handle")
        return dragHandle(arguments[1]);
    if (!arguments.isEmpty() && arguments[0] == u"window")
        return editorWindow(arguments.size() > 1 ? fromRawValue<EditorTool>(arguments[1]).value_or(EditorTool::arrow)
                                                 : EditorTool::arrow);
    return 2;
}
