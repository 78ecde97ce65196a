// Runs one piece of the shared UI on the display it is started on, so that a test can
// drive it with the real pointer on a private desktop. Reports one line per event on its
// standard output and quits when its standard input closes.
//
//   sharedui_probe countdown <seconds>   "window <id>", then "result true|false"
//   sharedui_probe drag-source <file>    a window at 40,40 (200 x 200) that drags the file
//                                        when pressed: "dropped" when it was dropped, then
//                                        "ended"; a second window of its own at 40,400
//                                        (200 x 200) reports "own-drop" for a drop it gets
//   sharedui_probe drop-target           a window at 700,300 (300 x 300) that takes drops:
//                                        "formats <types>", "uri <urls>", "png <width>x<height>"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/SharedUI/CountdownWindow.h"
#include "Tarnwick/SharedUI/FileDragging.h"
#include "tests/support/ProbeSide.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTimer>

using namespace tarnwick;

namespace {

using brackwen::testing::say;

void placeAt(QWidget& window, const QRect& frame)
{
    window.setGeometry(frame);
    window.show();
    say("window " + QByteArray::number(quint64(window.winId())));
}

class DragSource : public QWidget {
public:
    explicit DragSource(QString path) : m_path(std::move(path)) { }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkGreen); }
    void mousePressEvent(QMouseEvent*) override
    {
        QPixmap picture(64, 64);
        picture.fill(Qt::green);
        FileDragging::begin(m_path, picture, this, [] { say("dropped"); });
        say("ended");
    }

private:
    QString m_path;
};

class DropTarget : public QWidget {
public:
    explicit DropTarget(QByteArray prefix) : m_prefix(std::move(prefix)) { setAcceptDrops(true); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkBlue); }
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        const QMimeData* data = event->mimeData();
        if (!m_prefix.isEmpty()) {
            say(m_prefix);
            event->acceptProposedAction();
            return;
        }
        say("formats " + data->formats().join(QLatin1Char(' ')).toUtf8());
        QByteArrayList urls;
        for (const QUrl& url : data->urls())
            urls.append(url.toEncoded());
        say("uri " + urls.join(' '));
        const QImage picture = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
        say("png " + QByteArray::number(picture.width()) + 'x' + QByteArray::number(picture.height()));
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    QByteArray m_prefix;
};

int countdown(int seconds)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    DisplayInfo display;
    display.frame = GlobalRect(0, 0, screen.width(), screen.height());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&watch] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<kestrin::FloatingPanel*>(widget) && widget->isVisible()) {
                say("window " + QByteArray::number(quint64(widget->winId())));
                watch.stop();
            }
        }
    });
    watch.start(5);
    auto counting = CountdownWindow::run(seconds, display);
    counting.then([](bool finished) {
        say(finished ? "result true" : "result false");
        QApplication::quit();
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const brackwen::testing::QuitWhenInputCloses endOnClosedInput;
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    if (mode == u"countdown" && arguments.size() == 2)
        return countdown(arguments[1].toInt());
    if (mode == u"drag-source" && arguments.size() == 2) {
        DragSource source(arguments[1]);
        DropTarget own("own-drop");
        placeAt(source, QRect(40, 40, 200, 200));
        placeAt(own, QRect(40, 400, 200, 200));
        return QApplication::exec();
    }
    if (mode == u"drop-target") {
        DropTarget target({});
        placeAt(target, QRect(700, 300, 300, 300));
        return QApplication::exec();
    }
    return 2;
}
