/*
 * Builds one rich-text string from the releases and lays it out between a heading and a closing
 * button. The constructor calls the static html() once, with the palette the widget has at that
 * moment, so the colours are written into the text and do not follow a later palette change. The
 * button runs the callback it was given; closing a window is left to the caller.
 */
#include "KestrinKit/KestrinChangelog/WhatsNewView.h"

#include "KestrinKit/KestrinChangelog/ChangelogText.h"
#include "KestrinKit/KestrinChangelog/InlineMarkdown.h"
#include "KestrinKit/KestrinChangelog/OfflineTextBrowser.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextFrame>
#include <QVBoxLayout>

namespace kestrin {

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

QString WhatsNewView::html(const QList<ChangelogRelease>& releases, const QPalette& palette)
{
    // name() gives the #rrggbb form, which fits straight into a style attribute; any transparency
    // of the palette colour is lost.
    const QString secondary = palette.color(QPalette::PlaceholderText).name();
    if (releases.isEmpty())
        return QStringLiteral("<p style=\"color:%1\">").arg(secondary) + escaped(changelogText("Nothing here yet.")) + QStringLiteral("</p>");
    QString html;
    for (qsizetype r = 0; r < releases.size(); ++r) {
        const ChangelogRelease& release = releases[r];
        // The 18-pixel gap stands between releases, so the first one (r == 0) gets none.
        html += QStringLiteral("<p style=\"margin-top:%1px;margin-bottom:0\">").arg(r == 0 ? 0 : 18);
        html += QStringLiteral("<span style=\"font-size:14pt;font-weight:600\">")
            + escaped(changelogText("Version %1").arg(release.version.value_or(QStringLiteral("—")))) + QStringLiteral("</span>");
        if (release.date)
            html += QStringLiteral("&nbsp;&nbsp;<span style=\"font-size:12pt;color:%1\">").arg(secondary)
                + escaped(*release.date) + QStringLiteral("</span>");
        html += QStringLiteral("</p>");
        for (const ChangelogSection& section : release.sections) {
            html += QStringLiteral("<p style=\"margin-top:8px;margin-bottom:3px;font-size:12pt;font-weight:500;color:%1\">")
                        .arg(secondary)
                + escaped(section.title) + QStringLiteral("</p>");
            // A table with the bullet in a column of its own keeps the wrapped lines of an item
            // clear of the bullet.
            html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
            for (const QString& item : section.items) {
                // arg() fills the template before the item is appended, so a "%1" inside an item
                // stays as written.
                html += QStringLiteral("<tr><td style=\"color:%1;padding-right:6px;padding-bottom:3px\">•</td>"
                                       "<td style=\"font-size:13pt;padding-bottom:3px\">")
                            .arg(secondary)
                    + InlineMarkdown::toHtml(item) + QStringLiteral("</td></tr>");
            }
            html += QStringLiteral("</table>");
        }
    }
    return html;
}

WhatsNewView::WhatsNewView(const QString& title, const QList<ChangelogRelease>& releases, std::function<void()> onClose,
                           QWidget* parent)
    : QWidget(parent), m_heading(new QLabel(title, this)), m_browser(new OfflineTextBrowser(this)),
      m_close(new QPushButton(changelogText("Got It"), this))
{
    setMinimumSize(380, 300);
    QFont headingFont = m_heading->font();
    headingFont.setPointSizeF(18);
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    // A title holding characters such as "<" must not be taken for rich text.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);

    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->viewport()->setAutoFillBackground(false);
    m_browser->setHtml(html(releases, palette()));
    // The padding is the text's own and scrolls with it; the scroll bar keeps to the window's
    // edge.
    QTextFrameFormat padding = m_browser->document()->rootFrame()->frameFormat();
    // setMargin() sets all four sides, so it has to come before the single ones; the top stays 0.
    // The format is changed after setHtml(), which rebuilds the document.
    padding.setMargin(0);
    padding.setLeftMargin(20);
    padding.setRightMargin(20);
    padding.setBottomMargin(12);
    m_browser->document()->rootFrame()->setFrameFormat(padding);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    // In a dialog, Return presses the default button.
    m_close->setDefault(true);
    m_close->setAutoDefault(true);
    // An empty callback is allowed: the click then does nothing, where calling it would throw.
    connect(m_close, &QPushButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 14, 14, 14);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Margins of the layouts, not of the label and the browser: a frame's own contents
    // margins are reset whenever its frame is laid out or restyled.
    auto* headingRow = new QVBoxLayout;
    headingRow->setContentsMargins(20, 20, 20, 10);
    headingRow->addWidget(m_heading);
    column->addLayout(headingRow);
    // The stretch of 1 gives spare height to the browser.
    column->addWidget(m_browser, 1);
    column->addWidget(divider);
    column->addLayout(buttons);
}

} // namespace kestrin
