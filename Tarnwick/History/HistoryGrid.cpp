/*
 * Shows captures as a scrolling grid of tiles grouped by day, with the current day's header pinned
 * at the top. The layout step copies the model's days and time zone and works out one section per
 * day; painting, hit testing and accessibility then read that copy, so their indexes agree until
 * the next layout. Positions are kept in content coordinates, and the scroll value is subtracted
 * to reach the viewport. Painting also finds out which tiles are visible and asks the model for
 * missing previews, whose arrival triggers another paint. Clicks change the model's selection,
 * while opening, menus and deletion leave as signals.
 */
#include "Tarnwick/History/HistoryGrid.h"

#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/HistoryTile.h"
#include "Tarnwick/SharedUI/PaintedAccessible.h"

#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <limits>
#include <mutex>

namespace tarnwick {

namespace {

// Used both to measure the header in relayout() and to draw it in paintEvent(), so that the text
// fits the height reserved for it.
QFont headlineFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::Bold);
    return font;
}

// Every tile of every day is an element, in the grid's order.
class HistoryGridAccessible final : public PaintedAccessible {
public:
    explicit HistoryGridAccessible(HistoryGrid* grid) : PaintedAccessible(grid, QAccessible::Grouping) { }

    // The grid counts in qsizetype but accessibility in int, so the count is capped instead of
    // wrapping to a negative number.
    int elementCount() const override { return int(std::min<qsizetype>(grid()->tileCount(), std::numeric_limits<int>::max())); }
    QAccessible::Role elementRole(int) const override { return QAccessible::Button; }
    QString elementText(int index, QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return {};
        const std::optional<HistoryGrid::Tile> tile = grid()->tile(index);
        return tile ? HistoryTile::accessibleText(tile->item, grid()->zone()) : QString();
    }
    QRect elementRect(int index) const override
    {
        const std::optional<HistoryGrid::Tile> tile = grid()->tile(index);
        // Tile rectangles are relative to the viewport; adding its position makes them relative to
        // the grid widget.
        return tile ? tile->rect.translated(grid()->viewport()->pos()) : QRect();
    }
    QAccessible::State elementState(int index) const override
    {
        QAccessible::State state;
        const std::optional<HistoryGrid::Tile> tile = grid()->tile(index);
        if (!tile)
            return state;
        state.selectable = true;
        state.selected = model().selection().contains(tile->item.id());
        // Tiles scrolled out of sight remain elements and are just marked as off screen.
        state.offscreen = !tile->rect.intersects(grid()->viewport()->rect());
        return state;
    }
    QStringList elementActions(int) const override { return {QAccessibleActionInterface::pressAction()}; }
    void doElementAction(int index, const QString&) override
    {
        if (const std::optional<HistoryGrid::Tile> tile = grid()->tile(index))
            grid()->open(tile->item);
    }
    // The point arrives in screen coordinates. Gaps, margins and headers give null, and the check
    // against elementCount() keeps the narrowing to int in range.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint point = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        const std::optional<qsizetype> index = grid()->tileIndexAt(point);
        return index && *index < elementCount() ? child(int(*index)) : nullptr;
    }

private:
    HistoryGrid* grid() const { return static_cast<HistoryGrid*>(widget()); }
    HistoryModel& model() const { return grid()->model(); }
};

// Qt offers each factory the class name along with the object; null for other classes lets Qt go
// on looking. The cast relies on the name having matched.
QAccessibleInterface* makeHistoryGridAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1StringView(HistoryGrid::staticMetaObject.className()))
        return new HistoryGridAccessible(static_cast<HistoryGrid*>(object));
    return nullptr;
}

} // namespace

HistoryGrid::HistoryGrid(HistoryModel& model, QWidget* parent) : QAbstractScrollArea(parent), m_model(model)
{
    static std::once_flag accessible;
    // Factories are registered for the whole process, so a single registration serves all grids.
    std::call_once(accessible, [] { QAccessible::installFactory(makeHistoryGridAccessible); });
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Window);
    verticalScrollBar()->setSingleStep(40);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(&m_model, &HistoryModel::daysChanged, this, [this] {
        relayout();
        viewport()->update();
    });
    // A selection changes no geometry, so a repaint is enough and no layout is needed.
    connect(&m_model, &HistoryModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    // Another search or filter shows its results from the top; a reload keeps the place.
    connect(&m_model, &HistoryModel::queryChanged, this, [this] { verticalScrollBar()->setValue(0); });
    connect(&m_model, &HistoryModel::filterChanged, this, [this] { verticalScrollBar()->setValue(0); });
    // Previews of tiles outside the last paint cause no repaint; they are picked up when their
    // tiles scroll into view.
    connect(&m_model, &HistoryModel::previewChanged, this, [this](const QUuid& id) {
        if (m_shown.contains(id))
            viewport()->update();
    });
    // The timer only triggers repaints, and paintEvent() starts and stops it. The spinner's angle
    // comes from the clock, so late ticks do not slow its turn.
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    m_spinnerClock.start();
    m_symbols = HistoryTile::Symbols::make(palette(), devicePixelRatioF());
    // Sets the column count and sizes that hit testing divides by, before any event can arrive.
    relayout();
}

int HistoryGrid::headerHeight() const
{
    return m_headerHeight;
}

int HistoryGrid::rowHeight() const
{
    return m_rowHeight;
}

// Rebuilds all geometry from the font, the viewport's width and the model's days. It must run
// again whenever one of these changes, since the other methods use the stored results.
void HistoryGrid::relayout()
{
    // The extra 12 are the 6 above and 6 below that paintEvent() trims off when it draws the
    // header text.
    m_headerHeight = QFontMetrics(headlineFont(font())).height() + 12;
    m_rowHeight = HistoryTile::height();
    const int available = std::max(1, viewport()->width() - 2 * margin);
    // A row of n columns has only n - 1 gaps, so one gap is added to the available width before
    // dividing. With a minimum of 200 and a spacing of 10, a width of 830 gives 840 / 210 = 4
    // columns, and the next line makes each (830 - 30) / 4 = 200 wide.
    m_columns = std::max(1, (available + spacing) / (minimumColumn + spacing));
    m_columnWidth = std::max(1, (available - spacing * (m_columns - 1)) / m_columns);
    m_sections.clear();
    m_zone = m_model.zone();
    // The sections refer to days by index, so they need this copy: the model's own list may change
    // before the next layout.
    m_days = m_model.days();
    const QList<HistoryDay>& days = m_days;
    m_sections.reserve(days.size());
    const int header = headerHeight();
    const int row = rowHeight();
    int top = 0;
    qsizetype first = 0;
    for (qsizetype i = 0; i < days.size(); ++i) {
        // Rounds up so that a partly filled row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
        // rows.
        const int rows = int((days[i].items.size() + m_columns - 1) / m_columns);
        // Gaps lie between rows, so 3 rows have 2 of them.
        const int height = header + rows * row + std::max(0, rows - 1) * spacing;
        m_sections.append(Section{i, first, top, height, rows});
        top += height + sectionSpacing;
        // The running total gives each section the grid-wide index of its first tile, which tile()
        // searches by.
        first += days[i].items.size();
    }
    // The loop leaves a section gap below the last day; it is replaced by the bottom margin.
    m_contentHeight = days.isEmpty() ? 0 : top - sectionSpacing + margin;
    verticalScrollBar()->setPageStep(viewport()->height());
    // When the content has shrunk, setRange() also pulls the scroll value back into the new range.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

// Takes an index within the day and answers in content coordinates, so callers subtract the scroll
// value themselves. A tile is never wider than maximumColumn and is centred in its column: a 300
// wide column with a limit of 260 leaves 20 on either side.
QRect HistoryGrid::tileContentRect(const Section& section, qsizetype index) const
{
    const int row = int(index / m_columns);
    const int column = int(index % m_columns);
    const int width = std::min(m_columnWidth, maximumColumn);
    const int x = margin + column * (m_columnWidth + spacing) + (m_columnWidth - width) / 2;
    const int y = section.top + headerHeight() + row * (rowHeight() + spacing);
    return QRect(x, y, width, rowHeight());
}

// Finds the last section that starts at or above the given height. With tops at 0, 400 and 900, a
// height of 450 finds the 900 as the first later one and steps back to index 1. The gap below a
// day thus belongs to that day, and heights above the first section give 0. Without sections it
// also gives 0, so callers check for an empty list first.
qsizetype HistoryGrid::sectionAt(int contentY) const
{
    const auto after = std::upper_bound(m_sections.cbegin(), m_sections.cend(), contentY,
                                        [](int y, const Section& s) { return y < s.top; });
    return std::max<qsizetype>(0, (after - m_sections.cbegin()) - 1);
}

void HistoryGrid::paintEvent(QPaintEvent*)
{
    // The days are grouped by local date, so a changed time zone calls for new sections before
    // anything is drawn.
    if (m_model.zone() != m_zone)
        relayout();
    QPainter painter(viewport());
    const int scroll = verticalScrollBar()->value();
    const int height = viewport()->height();
    const QList<HistoryDay>& days = m_days;
    const QPalette& colours = palette();
    const HistoryPreviews& previews = m_model.previews();
    // Taken in the layout's zone, so that the day titles compare dates of the same calendar.
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(m_zone).date();
    // Runs from 0 up to just under 1 once a second.
    const double phase = double(m_spinnerClock.elapsed() % 1000) / 1000.0;
    QSet<QUuid> shown;
    QList<CaptureItem> wanted;
    bool loading = false;

    if (m_sections.isEmpty())
        return;
    const QFont headline = headlineFont(font());
    for (qsizetype s = sectionAt(scroll); s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        if (section.top - scroll > height)
            break;
        const HistoryDay& day = days[section.day];
        // Skips rows that lie wholly above the viewport. With scroll 500, section top 100, header
        // 30 and a row step of 120, (500 - 130) / 120 = 3, so drawing begins at the fourth row. A
        // section starting further down gives a negative value, which becomes 0.
        const int firstRow = std::max(0, (scroll - section.top - headerHeight()) / (rowHeight() + spacing));
        for (qsizetype i = qsizetype(firstRow) * m_columns; i < day.items.size(); ++i) {
            const QRect rect = tileContentRect(section, i).translated(0, -scroll);
            // Tiles run from top to bottom, so the first one below the viewport ends this day.
            if (rect.top() > height)
                break;
            if (rect.bottom() < 0)
                continue;
            const CaptureItem& item = day.items[i];
            shown.insert(item.id());
            painter.setFont(font());
            const QImage* preview = previews.preview(item.id());
            const HistoryTile::Preview state = previewState(item.id());
            // A tile without a decoded preview is both queued for loading and a reason to keep the
            // spinner turning.
            if (state == HistoryTile::Preview::loading) {
                loading = true;
                wanted.append(item);
            }
            HistoryTile::paint(painter, rect, item, preview, state, m_model.selection().contains(item.id()), colours,
                               m_symbols, m_zone, phase);
        }
        // The header: at its place, or pinned at the top until the next day pushes it away.
        int headerTop = section.top - scroll;
        // Once the day's own place has scrolled away, the header sticks at 0 until the day's end
        // reaches it. With the end at 400, a header of 30 and scroll 380, 400 - 380 - 30 = -10, so
        // it has been pushed 10 out of view. It is drawn after the tiles so that they slide
        // beneath it.
        if (headerTop < 0)
            headerTop = std::min(0, section.top + section.height - scroll - headerHeight());
        const QRect header(0, headerTop, viewport()->width(), headerHeight());
        painter.fillRect(header, colours.color(QPalette::Window));
        painter.setFont(headline);
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(header.adjusted(margin, 6, -margin, -6), Qt::AlignVCenter | Qt::AlignLeft,
                         HistoryTile::dayTitle(day.date, today));
    }
    // Later headers were painted over the pinned one's place: paint the pinned one last.
    const qsizetype pinned = sectionAt(scroll);
    const Section& top = m_sections[pinned];
    // A top that is still in view means that the header already stands at its natural place.
    if (top.top - scroll < 0) {
        const int headerTop = std::min(0, top.top + top.height - scroll - headerHeight());
        const QRect header(0, headerTop, viewport()->width(), headerHeight());
        painter.fillRect(header, colours.color(QPalette::Window));
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(header.adjusted(margin, 6, -margin, -6), Qt::AlignVCenter | Qt::AlignLeft,
                         HistoryTile::dayTitle(days[top.day].date, today));
    }
    painter.end();

    // Asked after the paint: the decodes of tiles scrolled away are dropped first.
    if (shown != m_shown) {
        // Remembered for the previewChanged handler, which repaints only for tiles in this set.
        m_shown = std::move(shown);
        m_model.previews().keepOnly(m_shown);
    }
    // An item is asked for again at each paint until its preview has arrived or proved unreadable.
    for (const CaptureItem& item : std::as_const(wanted))
        m_model.loadPreview(item);
    // Changed only on a difference: starting a running QTimer again would restart its interval at
    // each paint.
    if (loading != m_spinner.isActive())
        loading ? m_spinner.start() : m_spinner.stop();
}

void HistoryGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A move to a screen of another pixel ratio comes with a resize.
    m_symbols = HistoryTile::Symbols::make(palette(), devicePixelRatioF());
    relayout();
}

// The whole viewport is redrawn, because the pinned header stays put while the tiles move;
// shifting the old pixels would drag it along.
void HistoryGrid::scrollContentsBy(int, int)
{
    viewport()->update();
}

HistoryTile::Preview HistoryGrid::previewState(const QUuid& id) const
{
    const HistoryPreviews& previews = m_model.previews();
    if (previews.preview(id))
        return HistoryTile::Preview::shown;
    if (previews.isUnreadable(id))
        return HistoryTile::Preview::unreadable;
    // Neither decoded nor given up on, so still to come; paintEvent() requests tiles in this
    // state.
    return HistoryTile::Preview::loading;
}

std::optional<CaptureItem> HistoryGrid::itemAt(const QPoint& point) const
{
    const std::optional<qsizetype> index = tileIndexAt(point);
    const std::optional<Tile> under = index ? tile(*index) : std::nullopt;
    if (!under)
        return std::nullopt;
    return under->item;
}

qsizetype HistoryGrid::tileCount() const
{
    if (m_sections.isEmpty())
        return 0;
    // The last section's first index already counts the tiles of the earlier days, so no summing
    // is needed.
    return m_sections.last().first + m_days[m_sections.last().day].items.size();
}

// Takes an index across all days and returns the item with its rectangle in the viewport. With
// first indexes 0, 5 and 9, index 6 lands in the second section as its item 1.
std::optional<HistoryGrid::Tile> HistoryGrid::tile(qsizetype index) const
{
    if (index < 0 || index >= tileCount())
        return std::nullopt;
    const auto after = std::upper_bound(m_sections.cbegin(), m_sections.cend(), index,
                                        [](qsizetype i, const Section& s) { return i < s.first; });
    // Never steps before the list: the first section starts at index 0 and negative indexes were
    // turned away above.
    const Section& section = *(after - 1);
    const qsizetype inDay = index - section.first;
    return Tile{m_days[section.day].items[inDay],
                tileContentRect(section, inDay).translated(0, -verticalScrollBar()->value())};
}

// Works out row and column by division instead of trying the tiles one by one, then checks the
// result against the real rectangle. The index it returns counts across all days, as tile()
// expects.
std::optional<qsizetype> HistoryGrid::tileIndexAt(const QPoint& point) const
{
    if (m_sections.isEmpty())
        return std::nullopt;
    const int y = point.y() + verticalScrollBar()->value();
    const Section& section = m_sections[sectionAt(y)];
    const int inRows = y - section.top - headerHeight();
    if (inRows < 0)
        return std::nullopt;
    const int row = inRows / (rowHeight() + spacing);
    // A point in the left margin is first counted as column 0; the rectangle check below turns it
    // away.
    const int column = std::max(0, point.x() - margin) / (m_columnWidth + spacing);
    if (row >= section.rows || column >= m_columns)
        return std::nullopt;
    const qsizetype index = qsizetype(row) * m_columns + column;
    const QList<CaptureItem>& items = m_days[section.day].items;
    // The last row of a day may be only partly filled.
    if (index >= items.size())
        return std::nullopt;
    // The division assigns gaps to the tile before them, and a narrowed tile does not fill its
    // column, so the point must lie in the tile itself.
    if (!tileContentRect(section, index).contains(point.x(), y))
        return std::nullopt;
    return section.first + index;
}

// Searches all days in order, since the layout keeps no index by id. The rectangle may lie outside
// the viewport, and an id not in the current days gives nothing.
std::optional<QRect> HistoryGrid::tileRect(const QUuid& id) const
{
    for (const Section& section : m_sections) {
        const QList<CaptureItem>& items = m_days[section.day].items;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].id() == id)
                return tileContentRect(section, i).translated(0, -verticalScrollBar()->value());
        }
    }
    return std::nullopt;
}

void HistoryGrid::scrollToItem(const QUuid& id)
{
    if (const std::optional<QRect> rect = tileRect(id)) {
        const int scroll = verticalScrollBar()->value();
        // The pinned header covers the top of the viewport, so a tile must clear it to be seen.
        // With scroll 200, tile top 10 and a header of 30, the new value is 180 and the tile moves
        // down to 30.
        if (rect->top() < headerHeight())
            verticalScrollBar()->setValue(scroll + rect->top() - headerHeight());
        else if (rect->bottom() > viewport()->height())
            verticalScrollBar()->setValue(scroll + rect->bottom() - viewport()->height() + margin);
    }
}

// With Ctrl the item is toggled, which can leave nothing selected; otherwise it replaces the whole
// selection. The change is made on a copy and handed to the model, whose selectionChanged signal
// brings the repaint.
void HistoryGrid::select(const CaptureItem& item, Qt::KeyboardModifiers modifiers)
{
    QSet<QUuid> selection = m_model.selection();
    if (modifiers & Qt::ControlModifier) {
        // remove() returns false when the id was not selected, which is the case for adding it.
        if (!selection.remove(item.id()))
            selection.insert(item.id());
    } else {
        selection = {item.id()};
    }
    m_model.setSelection(selection);
}

void HistoryGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The empty space between tiles leaves the selection as it is.
    if (const std::optional<CaptureItem> item = itemAt(event->position().toPoint()))
        select(*item, event->modifiers());
}

void HistoryGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const std::optional<CaptureItem> item = itemAt(event->position().toPoint())) {
        // The first click selected it, unless the press came as part of the double-click.
        if (!m_model.selection().contains(item->id()))
            select(*item, event->modifiers());
        emit openRequested(*item);
    }
}

// The selection is left alone here. The screen position is passed on because popup menus are
// placed in screen coordinates.
void HistoryGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint point = viewport()->mapFromGlobal(event->globalPos());
    if (const std::optional<CaptureItem> item = itemAt(point))
        emit menuRequested(*item, event->globalPos());
}

// Tooltip requests reach the viewport, not the grid itself, so they are caught here; returning
// true marks them as handled.
bool HistoryGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showToolTip(help->pos(), help->globalPos());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The preview's state is part of the question, since the hint may depend on whether the image
// could be read. Without a hint under the pointer, one still showing is hidden.
void HistoryGrid::showToolTip(const QPoint& point, const QPoint& globalPoint)
{
    const std::optional<qsizetype> index = tileIndexAt(point);
    const std::optional<Tile> shown = index ? tile(*index) : std::nullopt;
    const std::optional<HistoryTile::ToolTip> hint =
        shown ? HistoryTile::toolTip(shown->rect, font(), shown->item, previewState(shown->item.id()), point)
              : std::nullopt;
    // Shown while the pointer stays on the symbol.
    if (hint)
        QToolTip::showText(globalPoint, hint->text, viewport(), hint->area);
    else
        QToolTip::hideText();
}

void HistoryGrid::keyPressEvent(QKeyEvent* event)
{
    // Backspace is the key labelled Delete on some keyboards.
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        // Carries no items: the receiver has to take them from the model's selection, which may be
        // empty.
        emit deleteRequested();
        return;
    }
    // Other keys go to the base class, which handles scrolling by keyboard.
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace tarnwick
