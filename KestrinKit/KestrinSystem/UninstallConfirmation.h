#pragma once

#include <QDialog>

#include <optional>

class QCheckBox;
class QPushButton;

namespace kestrin {

// The uninstall question: a warning with the "keep my data" check box. "Uninstall" is
// never the default button, so Return cancels.
class UninstallConfirmation : public QDialog {
    Q_OBJECT

public:
    UninstallConfirmation(const QString& message, const QString& text, const QString& keepNote,
                          QWidget* parent = nullptr);

    // Runs modally: the kept-data choice when "Uninstall" closed it, else none.
    std::optional<bool> ask();

    QCheckBox* keepDataBox() const { return m_keepData; }
    QPushButton* uninstallButton() const { return m_uninstall; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QCheckBox* m_keepData = nullptr;
    QPushButton* m_uninstall = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace kestrin
