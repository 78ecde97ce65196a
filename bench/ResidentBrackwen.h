#pragma once

// brackwen itself, started as the user starts it on a private desktop with a home of its own,
// driven from outside: its hot keys and a drag pressed through XTest, its log read for the
// lines it writes as it goes.

#include "tests/support/PrivateDesktop.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brackwen::bench {

class ResidentBrackwen {
public:
    // `prepareHome` may write into the home (its settings) before brackwen starts.
    ResidentBrackwen(const testing::PrivateDesktop& desktop, const QString& program,
                     const std::function<void(const QString& home)>& prepareHome = {})
        : m_x(xcb_connect(desktop.name().constData(), nullptr))
    {
        if (prepareHome)
            prepareHome(m_home.path());
        markTourFinished(m_home.path());
        QProcessEnvironment environment = desktop.environment();
        for (const auto& [variable, folder] :
             {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/.config"}, std::pair{"XDG_DATA_HOME", "/.local/share"},
              std::pair{"XDG_STATE_HOME", "/.local/state"}, std::pair{"XDG_CACHE_HOME", "/.cache"},
              std::pair{"XDG_RUNTIME_DIR", "/runtime"}})
            environment.insert(QString::fromLatin1(variable), m_home.path() + QString::fromLatin1(folder));
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(program, {});
        m_symbols = xcb_key_symbols_alloc(m_x);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    }

    // A user who has been through the welcome tour, unless the home's settings say otherwise:
    // its window would stand over what is measured.
    static void markTourFinished(const QString& home)
    {
        const QString path = home + QStringLiteral("/.config/quillmere/defaults.json");
        QFile file(path);
        QJsonObject values;
        if (file.open(QIODevice::ReadOnly))
            values = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        if (values.contains(QStringLiteral("generalSettings")))
            return;
        values.insert(QStringLiteral("generalSettings"), QJsonObject{{QStringLiteral("onboardingFinished"), true}});
        QDir().mkpath(home + QStringLiteral("/.config/quillmere"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(values).toJson());
    }

    ~ResidentBrackwen()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(2000);
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_x);
    }

    QString standardError() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    qint64 processId() const { return m_process.processId(); }

    // The log's lines so far.
    QStringList log() const
    {
        QFile file(m_home.filePath(QStringLiteral(".local/state/Brackwen/brackwen.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The time stamp (ms since the epoch) of the first line from `from` on that matches.
    std::optional<qint64> waitForLine(const QRegularExpression& pattern, qsizetype from, int milliseconds) const
    {
        const QDeadlineTimer deadline(milliseconds);
        do {
            const QStringList lines = log();
            for (qsizetype i = from; i < lines.size(); ++i) {
                if (pattern.match(lines[i]).hasMatch())
                    return QDateTime::fromString(lines[i].section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs)
                        .toMSecsSinceEpoch();
            }
            QThread::msleep(5);
        } while (!deadline.hasExpired());
        return std::nullopt;
    }

    // Presses Alt+Shift and the key, as a hand does; the wall-clock time of the key's press.
    qint64 pressAltShift(xcb_keysym_t key)
    {
        const xcb_keycode_t alt = keycode(XK_Alt_L), shift = keycode(XK_Shift_L), code = keycode(key);
        fake(XCB_KEY_PRESS, alt);
        fake(XCB_KEY_PRESS, shift);
        xcb_flush(m_x);
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_RELEASE, code);
        fake(XCB_KEY_RELEASE, shift);
        fake(XCB_KEY_RELEASE, alt);
        xcb_flush(m_x);
        return pressed;
    }

    // Presses and releases one key; the wall-clock time of the press.
    qint64 pressKey(xcb_keysym_t key)
    {
        const xcb_keycode_t code = keycode(key);
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_RELEASE, code);
        xcb_flush(m_x);
        return pressed;
    }

    // The top-level windows on screen now.
    QList<xcb_window_t> viewableWindows() const
    {
        QList<xcb_window_t> viewable;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr);
        if (!tree)
            return viewable;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes
                = xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, children[i]), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                viewable.append(children[i]);
            std::free(attributes);
        }
        std::free(tree);
        return viewable;
    }

    void moveTo(QPoint to)
    {
        xcb_test_fake_input(m_x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(to.x()), int16_t(to.y()), 0);
        xcb_flush(m_x);
    }
    void press()
    {
        fake(XCB_BUTTON_PRESS, 1);
        xcb_flush(m_x);
    }
    // The wall-clock time of the release.
    qint64 release()
    {
        const qint64 released = QDateTime::currentMSecsSinceEpoch();
        fake(XCB_BUTTON_RELEASE, 1);
        xcb_flush(m_x);
        return released;
    }

    // Whether a window that covers the screen (the selection overlay) is on it; the overlay's
    // panels readied off the screen after launch do not count.
    bool screenCovered(QSize screen) const
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr);
        if (!tree)
            return false;
        bool covered = false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !covered; ++i) {
            xcb_get_window_attributes_reply_t* attributes
                = xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, children[i]), nullptr);
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, children[i]), nullptr);
            covered = attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && geometry->x <= 0 && geometry->y <= 0
                && geometry->x + geometry->width >= screen.width() && geometry->y + geometry->height >= screen.height();
            std::free(attributes);
            std::free(geometry);
        }
        std::free(tree);
        return covered;
    }

private:
    xcb_keycode_t keycode(xcb_keysym_t symbol) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, symbol);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    void fake(uint8_t type, uint8_t detail)
    {
        xcb_test_fake_input(m_x, type, detail, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }

    QTemporaryDir m_home;
    QProcess m_process;
    xcb_connection_t* m_x;
    xcb_key_symbols_t* m_symbols = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

} // namespace brackwen::bench
