#pragma once

#include <QTextBrowser>

namespace kestrin {

// A text browser that loads nothing: no image, style sheet or page from the network or the
// disk, whatever the text names. A link the user clicks opens in the desktop's browser when
// it is a web or mail address.
class OfflineTextBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit OfflineTextBrowser(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;
};

} // namespace kestrin
