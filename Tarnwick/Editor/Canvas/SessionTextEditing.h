#pragma once

#include "Tarnwick/Editor/Canvas/TextEditing.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tarnwick {

class EditorSession;

// The session's side of typing into a text mark: which mark is open, the live text while it
// is typed, and the one "Text" step (or the removal of a label left blank) when it ends. The
// typing widget over the canvas follows began() and ended() and hands every change to
// setString().
//
// Main thread only.
class SessionTextEditing : public QObject, public TextEditing {
    Q_OBJECT

public:
    explicit SessionTextEditing(EditorSession& session, QObject* parent = nullptr);
    ~SessionTextEditing() override;

    bool isOpen() const override { return m_editing.has_value(); }
    // Nothing unless the document holds a text mark with that id; an open edit ends first.
    void begin(const QUuid& id, const AnnotationDocument& before) override;
    void finish() override;

    // The mark being typed into.
    std::optional<QUuid> editingID() const;
    // The text as typed so far.
    QString string() const;
    // A live change of the text, without an undo step.
    void setString(const QString& string);

signals:
    void began(const QUuid& id);
    void ended();

private:
    struct Editing {
        QUuid id;
        AnnotationDocument before;
        QString string;
    };

    EditorSession& m_session;
    std::optional<Editing> m_editing;
};

} // namespace tarnwick
