/*
 * Ties the history's model, actions and window together. show() builds the window if there is
 * none, starts the model and brings the window up; closing saves the frame and stops the model,
 * but keeps the window for the next show(). Moves and resizes of the visible window save the frame
 * too.
 */
#include "Tarnwick/History/HistoryWindowController.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "KestrinKit/KestrinSystem/WindowKeys.h"
#include "Tarnwick/History/HistoryGrid.h"
#include "Tarnwick/History/HistoryView.h"
#include "Tarnwick/History/HistoryWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonValue>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace tarnwick {

namespace {

// The preview box of the widest tile, in pixels of the primary screen, within the cap.
int previewPixels()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1;
    // The 12 is the margin of 6 that a tile leaves on either side of its preview. A column of 252
    // would give 360 pixels at a ratio of 1.5, and at 2.5 the cap instead of 600.
    return std::min(HistoryPreviews::largestSide, int(std::ceil((HistoryGrid::maximumColumn - 12) * ratio)));
}

} // namespace

HistoryWindowController::HistoryWindowController(HistoryLibrary& library, CardDesktop& desktop,
                                                 kestrin::UserDefaults& defaults, HistoryActions::Perform perform,
                                                 HistoryPreviews::Decode decode, QObject* parent)
    : QObject(parent), m_defaults(defaults),
      m_model(std::make_unique<HistoryModel>(library,
                                             std::make_unique<HistoryPreviews>(std::move(decode), previewPixels()))),
      m_actions(library, desktop, std::move(perform))
{
}

// Defined here, where HistoryWindow is a complete type, as unique_ptr needs to delete it. The
// window goes before the model and actions its view refers to.
HistoryWindowController::~HistoryWindowController() = default;

void HistoryWindowController::show()
{
    if (!m_window)
        makeWindow();
    // Also runs when the window is already open, so start() must bear repeated calls.
    m_model->start();
    kestrin::AppWindows::show(m_window.get());
}

void HistoryWindowController::makeWindow()
{
    m_window = std::make_unique<HistoryWindow>();
    m_window->setObjectName(QStringLiteral("historyWindow"));
    m_window->setWindowTitle(QCoreApplication::translate("History", "History"));
    kestrin::WindowKeys::closeOnEscape(*m_window);
    m_view = new HistoryView(*m_model, m_actions, m_window.get());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    const QJsonValue saved = m_defaults.value(frameKey);
    const QByteArray frame = QByteArray::fromBase64(saved.toString().toLatin1());
    // A missing value decodes to an empty array; that, or data Qt rejects, gives the default size,
    // centred.
    if (frame.isEmpty() || !m_window->restoreGeometry(frame)) {
        m_window->resize(860, 600);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect centred(QPoint(), m_window->size());
            centred.moveCenter(screen->availableGeometry().center());
            m_window->move(centred.topLeft());
        }
    }
    // Connected after the frame is set, so restoring it writes nothing back.
    connect(m_window.get(), &HistoryWindow::frameChanged, this, [this] {
        m_defaults.setValue(frameKey, QString::fromLatin1(m_window->saveGeometry().toBase64()));
    });
    connect(m_window.get(), &HistoryWindow::closed, this, &HistoryWindowController::closed);
}

void HistoryWindowController::closed()
{
    m_defaults.setValue(frameKey, QString::fromLatin1(m_window->saveGeometry().toBase64()));
    m_model->stop();
}

} // namespace tarnwick
