#pragma once

#include "KestrinKit/KestrinUpdates/UpdatePresenting.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestrin {

// The update windows on the desktop: a message for "up to date" and for failures, the
// update dialog for an offer. One window at a time; a new one replaces the last.
class LiveUpdatePresenter final : public UpdatePresenting {
public:
    // `reveal` shows a file in the file manager; without one its folder is opened.
    explicit LiveUpdatePresenter(std::function<void(const QString& path)> reveal = {});
    ~LiveUpdatePresenter() override;

    void showUpToDate(const QString& currentVersion) override;
    void showFailure(const UpdateError& error) override;
    void offer(const UpdateOffer& offer, const QString& currentVersion, std::function<void()> finished) override;

    QWidget* window() const { return m_window; }

private:
    void present(QWidget* window);

    std::function<void(const QString& path)> m_reveal;
    QPointer<QWidget> m_window;
};

} // namespace kestrin
