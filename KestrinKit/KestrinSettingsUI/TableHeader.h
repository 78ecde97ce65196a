#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace kestrin {

// The column titles above a table: small secondary labels 12 pixels apart, inset 14 on the
// sides and 7 above and below. A column with a width has exactly that width; the others
// share what is left.
class TableHeader : public QWidget {
    Q_OBJECT

public:
    struct Column {
        QString title;
        std::optional<int> width;
    };

    explicit TableHeader(const QList<Column>& columns, QWidget* parent = nullptr);

    const QList<QLabel*>& labels() const { return m_labels; }

private:
    QList<QLabel*> m_labels;
};

} // namespace kestrin
