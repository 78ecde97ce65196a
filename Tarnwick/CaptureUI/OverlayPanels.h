#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <vector>

class QScreen;
class QWidget;

namespace kestrin {
class FloatingPanel;
}

namespace tarnwick {

class OffscreenShow;

// The selection overlay's full-screen panels, kept hidden between selections. Making a
// panel costs a window and a screen-sized backing store whose memory must be faulted in
// on the first paint (about 100 ms for a 4K screen on a loaded machine); a kept panel
// shows the next selection at once. Any change of the screens drops them. At rest a kept
// panel may give its backing store's memory back (rest()), keeping its window: the panel
// that is taken next gets the memory again at once rather than a fault at a time. Main thread.
class OverlayPanels final : public QObject {
    Q_OBJECT

public:
    struct LaterDeleter {
        void operator()(kestrin::FloatingPanel* panel) const;
    };
    using Panel = std::unique_ptr<kestrin::FloatingPanel, LaterDeleter>;

    OverlayPanels();
    ~OverlayPanels() override;

    // A hidden panel covering the screen: a kept one when there is one, else a new one.
    Panel take(QScreen* screen);
    // Hides the panel, drops its content and keeps it for the next selection.
    void giveBack(Panel panel);
    // Makes and keeps a panel for each screen that has none, its window made, its backing
    // store touched and shown once off the screen (OffscreenShow), so that the first
    // selection is as quick as later ones.
    void prepare(const QList<QScreen*>& screens);
    // Readies the screen's panel (a kept one, else a new one) with `content` in it while it
    // is up off the screen, so that what the content paints for a selection (fonts, glyphs,
    // drawing paths) is loaded then too; the content is deleted once the panel is hidden
    // again. A panel already up off the screen is left as it is, and the content deleted.
    void prepare(QScreen* screen, std::unique_ptr<QWidget> content);

    // Gives the memory of the kept panels' backing stores back to the system, where it is
    // shared memory (MIT-SHM), but for a panel still up off the screen.
    void rest();
    // Gives the kept panels their memory back now (each of them would get it when taken).
    void wake();

    qsizetype keptCount() const { return qsizetype(m_kept.size()); }
    // Kept panels whose memory went at rest.
    qsizetype restingCount() const;
    // Whether a prepared panel is still up off the screen.
    bool isShowingOffscreen() const;

private:
    struct Kept {
        QPointer<QScreen> screen;
        QRect geometry;
        Panel panel;
        // After the panel: it goes first, and puts the panel back while the panel lives.
        std::unique_ptr<OffscreenShow> offscreen;
        // Its backing store's memory went (rest()).
        bool released = false;
    };

    std::vector<Kept>::iterator kept(QScreen* screen);
    static void wake(Kept& kept);
    static Panel make(QScreen* screen);
    static std::unique_ptr<OffscreenShow> showOffscreen(kestrin::FloatingPanel& panel);
    static void prime(kestrin::FloatingPanel& panel);

    std::vector<Kept> m_kept;
};

} // namespace tarnwick
