// Shows one floating panel or toast on the display it is started on, so that a test can
// look at it from outside (another X client) on a private desktop. Writes "window <id>"
// once the panel is up, "press" and "key" for what reaches the panel, "announce <text>"
// for what a toast tells assistive technologies and "gone" when a toast has ended. Quits when its standard input closes or a toast has gone.
//
//   kestrin_panel_probe panel <x> <y> <width> <height> <clickable 0|1> <focusable 0|1> [corner radius]
//   dbus-run-session -- kestrin_panel_probe toast <title> <detail>
//   kestrin_panel_probe menu <x> <y>   (drawn by a style that makes menus translucent)
//   kestrin_panel_probe frontmost      (writes "screen <index>" of the front-most window's screen, then ends)
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/MenuBackground.h"
#include "KestrinKit/KestrinSystem/ScreenLookup.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "tests/support/ProbeSide.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>

#include <memory>

namespace {

using brackwen::testing::say;

// Solid content that reports what reaches it; with a corner radius it paints its rounded
// outline and leaves the corners transparent, as the panels' own views do.
class Recorder : public QWidget {
public:
    explicit Recorder(qreal radius) : m_radius(radius) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), m_radius > 0 ? QColor(Qt::transparent) : QColor(0x33, 0x66, 0xcc));
        painter.setBrush(QColor(0x33, 0x66, 0xcc));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), m_radius, m_radius);
    }
    void mousePressEvent(QMouseEvent*) override { say("press"); }
    void keyPressEvent(QKeyEvent*) override { say("key"); }

private:
    qreal m_radius;
};

QIcon checkmark()
{
    QPixmap image(40, 40);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.drawEllipse(image.rect());
    return QIcon(image);
}

int showPanel(const QStringList& arguments)
{
    if (arguments.size() != 6 && arguments.size() != 7)
        return 2;
    const qreal radius = arguments.value(6).toDouble();
    const QRect frame(arguments[0].toInt(), arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt());
    kestrin::FloatingPanel panel(frame, kestrin::WindowLevel::floating,
                                 {.focusable = arguments[5] == u"1", .clickable = arguments[4] == u"1"});
    auto* recorder = new Recorder(radius);
    panel.setContent(recorder);
    panel.setCornerRadius(radius);
    recorder->setFocus();
    panel.orderFront();
    say("window " + QByteArray::number(quint64(panel.winId())));
    return QApplication::exec();
}

// Menus with a faint glass as their background, as styles draw them for a compositor to
// blur what lies beneath.
class TranslucentMenuStyle : public QProxyStyle {
public:
    TranslucentMenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { }

    void polish(QWidget* widget) override
    {
        QProxyStyle::polish(widget);
        if (qobject_cast<QMenu*>(widget))
            widget->setAttribute(Qt::WA_TranslucentBackground);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_PanelMenu || element == PE_FrameMenu) {
            painter->fillRect(option->rect, QColor(255, 255, 255, 40));
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

int showMenu(const QStringList& arguments)
{
    if (arguments.size() != 2)
        return 2;
    QApplication::setStyle(new TranslucentMenuStyle);
    QMenu menu;
    QMenu* more = menu.addMenu(QStringLiteral("More"));
    more->addAction(QStringLiteral("Capture Area & Pin"));
    menu.addAction(QStringLiteral("Copy"));
    menu.addAction(QStringLiteral("Close All Pins"));
    kestrin::MenuBackground::keepOpaque(menu);
    menu.popup(QPoint(arguments[0].toInt(), arguments[1].toInt()));
    say("window " + QByteArray::number(quint64(menu.winId())));
    return QApplication::exec();
}

// Stands in for a desktop session's accessibility bus launcher: Qt asks it where the
// accessibility bus is, and it names the probe's own session bus (dbus-run-session).
class AccessibilityBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public slots:
    QString GetAddress() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }
};

void announced(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Alert && event->accessibleInterface())
        say("announce " + event->accessibleInterface()->text(QAccessible::Name).toUtf8());
}

int showToast(const QStringList& arguments)
{
    if (arguments.size() != 2)
        return 2;
    // Qt posts accessibility events only while assistive technologies listen: with the
    // launcher above and QT_LINUX_ACCESSIBILITY_ALWAYS_ON it believes they do. The handler
    // stands in for them.
    AccessibilityBus bus;
    QDBusConnection session = QDBusConnection::sessionBus();
    session.registerObject(QStringLiteral("/org/a11y/bus"), &bus, QDBusConnection::ExportAllSlots);
    session.registerService(QStringLiteral("org.a11y.Bus"));
    QAccessible::installUpdateHandler(announced);
    QElapsedTimer waited;
    waited.start();
    // On a busy machine the bridge can take seconds to find the bus.
    while (!QAccessible::isActive() && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!QAccessible::isActive())
        say("accessibility off");
    kestrin::Toast::show(arguments[0], arguments[1], QStringLiteral("checkmark.circle.fill"), checkmark());
    say("window " + QByteArray::number(quint64(kestrin::Toast::current()->panel().winId())));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (!kestrin::Toast::current()) {
            say("gone");
            QApplication::quit();
        }
    });
    poll.start(10);
    return QApplication::exec();
}

int sayFrontmostScreen()
{
    const qsizetype index = QGuiApplication::screens().indexOf(kestrin::ScreenLookup::withFrontmostWindow());
    say("screen " + QByteArray::number(index));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const brackwen::testing::QuitWhenInputCloses endOnClosedInput;
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == u"panel")
        return showPanel(arguments.mid(1));
    if (arguments.value(0) == u"toast")
        return showToast(arguments.mid(1));
    if (arguments.value(0) == u"menu")
        return showMenu(arguments.mid(1));
    if (arguments.value(0) == u"frontmost")
        return sayFrontmostScreen();
    return 2;
}

#include "main.moc"
