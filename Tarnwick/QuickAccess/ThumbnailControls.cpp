/*
 * Lays a dark veil with two labelled buttons and four corner icons over a card. The constructor
 * makes the buttons once, and configure() then sets texts, symbols and availability for the item's
 * state and ends in place(), which also runs on each resize. The class connects no clicks itself:
 * the owner takes the buttons through the accessors and does so once.
 */
#include "Tarnwick/QuickAccess/ThumbnailControls.h"

#include "Tarnwick/QuickAccess/QuickAccessText.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace tarnwick {

namespace {

constexpr int inset = 6;
constexpr int pillWidth = 120;
constexpr int pillSpacing = 8;

const QString pillStyle = QStringLiteral(
    "QPushButton { color: white; background: rgba(255,255,255,46); border: 1px solid rgba(255,255,255,60);"
    " border-radius: 14px; padding: 5px 10px; font-weight: 600; }"
    "QPushButton:hover { background: rgba(255,255,255,80); }");
const QString iconStyle = QStringLiteral(
    "QToolButton { background: rgba(0,0,0,110); border: 1px solid rgba(255,255,255,50); border-radius: 12px; }"
    "QToolButton:hover { background: rgba(0,0,0,170); }");

} // namespace

ThumbnailControls::ThumbnailControls(QWidget* parent)
    : QWidget(parent)
    , m_copy(pill())
    , m_save(pill())
    , m_close(icon(QStringLiteral("xmark")))
    , m_trash(icon(QStringLiteral("trash")))
    , m_edit(icon(QStringLiteral("pencil.tip.crop.circle")))
    , m_pin(icon(QStringLiteral("pin")))
    , m_editSymbol(QStringLiteral("pencil.tip.crop.circle"))
{
    // Gives the buttons texts, tooltips and a place before the owner knows anything about the
    // item.
    configure(false, false);
}

QPushButton* ThumbnailControls::pill()
{
    auto* button = new QPushButton(this);
    button->setStyleSheet(pillStyle);
    button->setFixedWidth(pillWidth);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

QToolButton* ThumbnailControls::icon(const QString& symbol)
{
    auto* button = new QToolButton(this);
    button->setStyleSheet(iconStyle);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(14, 14));
    button->setIcon(SymbolIcon::icon(symbol, Qt::white, SymbolIcon::Weight::bold));
    return button;
}

void ThumbnailControls::setIcon(QToolButton* button, const QString& symbol, const QString& text)
{
    // An icon button has no text of its own, so the same words serve as tooltip and as the name a
    // screen reader speaks.
    button->setIcon(SymbolIcon::icon(symbol, Qt::white, SymbolIcon::Weight::bold));
    button->setToolTip(text);
    button->setAccessibleName(text);
}

void ThumbnailControls::configure(bool isSaved, bool isVideo, bool inHistory)
{
    // Save and Edit are not switched here: saving is open to items outside the history, and the
    // view decides about editing when the pointer enters.
    m_copy->setEnabled(inHistory);
    m_trash->setEnabled(inHistory);
    m_pin->setEnabled(inHistory);
    m_copy->setText(quickAccessText("Copy"));
    m_save->setText(isSaved ? quickAccessText("Show in Folder") : quickAccessText("Save"));
    m_copy->setAccessibleName(m_copy->text());
    m_save->setAccessibleName(m_save->text());
    m_editSymbol = isVideo ? QStringLiteral("scissors") : QStringLiteral("pencil.tip.crop.circle");
    setIcon(m_close, QStringLiteral("xmark"), quickAccessText("Close"));
    setIcon(m_trash, QStringLiteral("trash"), quickAccessText("Move to Trash"));
    setIcon(m_edit, m_editSymbol, isVideo ? quickAccessText("Edit Video") : quickAccessText("Annotate"));
    setIcon(m_pin, QStringLiteral("pin"), quickAccessText("Pin"));
    // Hidden rather than disabled, as a recording cannot be pinned from here; the other corners
    // keep their places.
    m_pin->setHidden(isVideo);
    place();
}

void ThumbnailControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An alpha of 115 out of 255 lets the picture show through; the buttons paint above it.
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.45 * 255)));
}

void ThumbnailControls::resizeEvent(QResizeEvent*)
{
    place();
}

void ThumbnailControls::place()
{
    // Copy's height serves both pills. In an overlay of 200 by 150 with pills 30 high, they stand
    // at x 40, Copy at y 41 and Save at y 79.
    const int pillHeight = m_copy->sizeHint().height();
    const int top = (height() - 2 * pillHeight - pillSpacing) / 2;
    const int left = (width() - pillWidth) / 2;
    m_copy->setGeometry(left, top, pillWidth, pillHeight);
    m_save->setGeometry(left, top + pillHeight + pillSpacing, pillWidth, pillHeight);
    const int side = m_close->width();
    m_close->move(inset, inset);
    // With the same 200 by 150 the trash icon, 24 wide, sits at x 170 and the edit icon at (170,
    // 120).
    m_trash->move(width() - inset - side, inset);
    m_edit->move(width() - inset - side, height() - inset - side);
    m_pin->move(inset, height() - inset - side);
}

} // namespace tarnwick
