/*
 * Shows the search field above one list that holds the header, the gaps and the section rows, and
 * ties both to the navigation model. Typing sends the query to the model, and selecting a row
 * sends its section; changes in the model come back through queryChanged and syncSelection.
 * Section rows are told apart by the key stored under sectionRole, which the header and the gaps
 * lack. m_syncing keeps a selection that came from the model from being sent back to it.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsSidebar.h"

#include "KestrinKit/KestrinSettingsUI/AppHeader.h"
#include "KestrinKit/KestrinSettingsUI/IconTile.h"
#include "KestrinKit/KestrinSettingsUI/KitText.h"
#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSystem/WindowKeys.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrin {

namespace {

// Roles from Qt::UserRole up are free for an application's own item data.
constexpr int sectionRole = Qt::UserRole + 1;

} // namespace

SettingsSidebar::SettingsSidebar(SettingsNavigation* navigation, const QList<QList<SettingsSectionInfo>>& blocks,
                                 const QString& headerSubtitle, QWidget* footer, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_search(new QLineEdit)
    , m_list(new QListWidget)
    , m_header(new AppHeader(headerSubtitle))
    , m_footer(footer)
{
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_search->setPlaceholderText(kitText("Search settings…"));
    m_search->setClearButtonEnabled(true);
    m_search->setText(navigation->query());
    WindowKeys::clearOnEscape(*m_search);

    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(22, 22));
    m_list->setSpacing(1);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // List and viewport leave their background unfilled so that the colour painted in paintEvent
    // shows through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setFont(SettingsStyle::font(13));

    // The header: a row that nothing selects, 6 pixels above the first group.
    auto* headerItem = new QListWidgetItem(m_list);
    headerItem->setFlags(Qt::NoItemFlags);
    m_header->setContentsMargins(6, 4, 6, 6);
    // A list row does not take its height from the widget set on it, so the hint is copied, after
    // the margins that count towards it are set.
    headerItem->setSizeHint(m_header->sizeHint());
    m_list->setItemWidget(headerItem, m_header);

    const qreal ratio = devicePixelRatioF();
    for (int b = 0; b < blocks.size(); ++b) {
        // Gaps stand between blocks only: three blocks get two, and the first block follows the
        // header directly.
        if (b > 0) {
            auto* gap = new QListWidgetItem(m_list);
            gap->setFlags(Qt::NoItemFlags);
            gap->setSizeHint(QSize(0, 10));
        }
        for (const SettingsSectionInfo& section : blocks[b]) {
            // Making an item with the list as its parent appends it, so the order of these loops
            // is the order of the rows.
            auto* item = new QListWidgetItem(QIcon(IconTile::pixmap(section.symbol, section.tint, 22, ratio)),
                                             section.title, m_list);
            item->setData(sectionRole, section.key);
            item->setSizeHint(QSize(0, 30));
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(m_search);
    layout->addSpacing(6);
    layout->addWidget(m_list, 1);
    if (m_footer) {
        // Pinned under the list, outside its scrolling content.
        auto* pinned = new QWidget;
        auto* around = new QVBoxLayout(pinned);
        around->setContentsMargins(10, 10, 10, 10);
        around->addWidget(m_footer, 0, Qt::AlignHCenter);
        layout->addWidget(pinned);
    }

    // textEdited is not emitted by setText, so a query written here from the model does not go
    // back to it.
    connect(m_search, &QLineEdit::textEdited, navigation, &SettingsNavigation::setQuery);
    connect(navigation, &SettingsNavigation::queryChanged, this, [this](const QString& query) {
        // setText moves the cursor to the end even when the text is equal, which would disturb
        // someone typing in the middle of the query.
        if (m_search->text() != query)
            m_search->setText(query);
    });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_syncing)
            return;
        // A selection that has become empty is not passed on to the model.
        if (const auto section = selectedSection())
            m_navigation->setSelection(*section);
    });
    connect(navigation, &SettingsNavigation::selectionChanged, this, &SettingsSidebar::syncSelection);
    connect(navigation, &SettingsNavigation::currentChanged, this, &SettingsSidebar::syncSelection);
    syncSelection();
}

QListWidgetItem* SettingsSidebar::itemOf(const QString& section) const
{
    // The header and the gaps give an empty key, so an empty section would match them; the test of
    // the flags keeps them out.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(sectionRole).toString() == section && m_list->item(i)->flags() != Qt::NoItemFlags)
            return m_list->item(i);
    return nullptr;
}

void SettingsSidebar::syncSelection()
{
    // The list emits itemSelectionChanged during the calls below, so the flag has to be up before
    // them and down only afterwards.
    m_syncing = true;
    const auto selected = m_navigation->selection();
    // Nothing selected in the model and a section without a row here end the same way, with the
    // list's selection cleared.
    QListWidgetItem* item = selected ? itemOf(*selected) : nullptr;
    if (item) {
        m_list->setCurrentItem(item);
        item->setSelected(true);
    } else {
        m_list->clearSelection();
    }
    m_syncing = false;
}

void SettingsSidebar::showOnly(const std::optional<QSet<QString>>& sections)
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const QString key = item->data(sectionRole).toString();
        // The header and the gaps have no key and stay visible during a search.
        if (key.isEmpty())
            continue;
        // No set shows every section, while an empty set hides them all.
        item->setHidden(sections && !sections->contains(key));
    }
}

// Goes by what showOnly has hidden, in list order; rows scrolled out of view still count.
QStringList SettingsSidebar::shownSections() const
{
    QStringList shown;
    for (int i = 0; i < m_list->count(); ++i) {
        const QString key = m_list->item(i)->data(sectionRole).toString();
        if (!key.isEmpty() && !m_list->item(i)->isHidden())
            shown.append(key);
    }
    return shown;
}

std::optional<QString> SettingsSidebar::selectedSection() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // The header and the gaps cannot be selected, having no item flags, so the selected row has a
    // key.
    return selected.first()->data(sectionRole).toString();
}

// The rectangle is in the coordinates of the list's viewport, not the sidebar's, and is empty for
// an unknown or hidden section.
QRect SettingsSidebar::rowRect(const QString& section) const
{
    QListWidgetItem* item = itemOf(section);
    if (!item || item->isHidden())
        return {};
    return m_list->visualItemRect(item);
}

void SettingsSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SettingsStyle::sidebarBackground(palette()));
}

} // namespace kestrin
