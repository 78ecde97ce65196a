#include "Tarnwick/Core/Images/HeifLayout.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <climits>

namespace tarnwick::HeifLayout {

namespace {

// Big-endian numbers off the front of some bytes; once a read runs past the end, every
// later read gives 0 and ok() is false.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    bool ok() const { return m_ok; }
    QByteArrayView rest() const { return m_bytes.sliced(m_at); }

    quint64 number(int size)
    {
        if (m_bytes.size() - m_at < size) {
            m_ok = false;
            m_at = m_bytes.size();
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | uchar(m_bytes[m_at + i]);
        m_at += size;
        return value;
    }

    QByteArrayView bytes(qsizetype size)
    {
        if (m_bytes.size() - m_at < size) {
            m_ok = false;
            m_at = m_bytes.size();
            return {};
        }
        m_at += size;
        return m_bytes.sliced(m_at - size, size);
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

struct Box {
    QByteArrayView type;
    QByteArrayView body;
};

// The next box of a sequence; nothing at the end or when its header does not hold together.
std::optional<Box> nextBox(Reader& boxes)
{
    const QByteArrayView rest = boxes.rest();
    Reader header(rest);
    quint64 size = header.number(4);
    const QByteArrayView type = header.bytes(4);
    qsizetype headerSize = 8;
    if (size == 1) {
        size = header.number(8);
        headerSize = 16;
    } else if (size == 0) {
        size = quint64(rest.size()); // to the end
    }
    if (!header.ok() || size < quint64(headerSize) || size > quint64(rest.size()))
        return std::nullopt;
    boxes.bytes(qsizetype(size));
    return Box{type, rest.sliced(headerSize, qsizetype(size) - headerSize)};
}

// The body of a full box after its version and flags.
QByteArrayView afterVersion(QByteArrayView body, int& version)
{
    Reader reader(body);
    version = int(reader.number(1));
    reader.bytes(3);
    return reader.rest();
}

struct Location {
    int method = 0; // 0: in the file, 1: in the item data box
    quint64 base = 0;
    QList<std::pair<quint64, quint64>> extents; // offset, length (0: to the end)
};

bool isNumberSize(quint64 size)
{
    return size == 0 || size == 4 || size == 8;
}

std::optional<QHash<quint64, Location>> readLocations(QByteArrayView iloc)
{
    int version = 0;
    Reader reader(afterVersion(iloc, version));
    const quint64 sizes = reader.number(1);
    const quint64 moreSizes = reader.number(1);
    const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15), baseSize = int(moreSizes >> 4);
    const int indexSize = version == 1 || version == 2 ? int(moreSizes & 15) : 0;
    if (version > 2 || !isNumberSize(offsetSize) || !isNumberSize(lengthSize) || !isNumberSize(baseSize)
        || !isNumberSize(indexSize))
        return std::nullopt;
    QHash<quint64, Location> locations;
    const quint64 count = reader.number(version < 2 ? 2 : 4);
    for (quint64 i = 0; i < count && reader.ok(); ++i) {
        const quint64 id = reader.number(version < 2 ? 2 : 4);
        Location location;
        location.method = version == 0 ? 0 : int(reader.number(2) & 15);
        reader.number(2); // data reference
        location.base = reader.number(baseSize);
        const quint64 extents = reader.number(2);
        // Extents of no bytes at all are one extent of the whole source.
        const bool empty = indexSize + offsetSize + lengthSize == 0;
        for (quint64 e = 0; e < (empty ? std::min<quint64>(extents, 1) : extents) && reader.ok(); ++e) {
            reader.number(indexSize);
            const quint64 offset = reader.number(offsetSize);
            location.extents.append({offset, reader.number(lengthSize)});
        }
        locations.insert(id, location);
    }
    if (!reader.ok())
        return std::nullopt;
    return locations;
}

// Item identifiers with their four-character types, from the item information box.
std::optional<QList<std::pair<quint64, QByteArrayView>>> readItemTypes(QByteArrayView iinf)
{
    int version = 0;
    Reader reader(afterVersion(iinf, version));
    reader.number(version == 0 ? 2 : 4); // entry count; the boxes themselves say as much
    if (!reader.ok())
        return std::nullopt;
    QList<std::pair<quint64, QByteArrayView>> types;
    while (const auto entry = nextBox(reader)) {
        int entryVersion = 0;
        Reader infe(afterVersion(entry->body, entryVersion));
        if (entry->type != "infe" || entryVersion < 2)
            continue; // older entries name no item type, so no picture
        const quint64 id = infe.number(entryVersion == 2 ? 2 : 4);
        infe.number(2); // protection index
        const QByteArrayView type = infe.bytes(4);
        if (!infe.ok())
            return std::nullopt;
        types.append({id, type});
    }
    if (!reader.rest().isEmpty())
        return std::nullopt;
    return types;
}

// The first bytes of an item: enough for a grid's or an overlay's header.
std::optional<QByteArray> itemHead(const Location& location, QByteArrayView file, QByteArrayView itemData)
{
    constexpr qsizetype headSize = 32;
    if (location.method > 1)
        return std::nullopt;
    const QByteArrayView source = location.method == 0 ? file : itemData;
    QByteArray head;
    for (const auto& [offset, length] : location.extents) {
        const quint64 size = quint64(source.size());
        if (location.base > size || offset > size - location.base)
            return std::nullopt;
        const quint64 start = location.base + offset;
        const quint64 available = size - start;
        if (length > available)
            return std::nullopt;
        const quint64 taken = std::min<quint64>(length == 0 ? available : length, headSize);
        head += source.sliced(qsizetype(start), qsizetype(taken));
        if (head.size() >= headSize)
            break;
    }
    return head;
}

int clampedSide(quint64 side)
{
    return int(std::min<quint64>(side, INT_MAX));
}

// A grid: version, flags, rows - 1, columns - 1, then width and height in 16 or 32 bits.
// An overlay: version, flags, four 16-bit fill values, then width and height alike.
std::optional<Composed> readComposed(QByteArrayView type, QByteArrayView head)
{
    Reader reader(head);
    reader.number(1);
    const int fieldSize = reader.number(1) & 1 ? 4 : 2;
    Composed composed;
    if (type == "grid") {
        const int rows = int(reader.number(1)) + 1;
        composed.tiles = rows * (int(reader.number(1)) + 1);
    } else {
        reader.bytes(8);
    }
    const quint64 width = reader.number(fieldSize);
    const quint64 height = reader.number(fieldSize);
    if (!reader.ok())
        return std::nullopt;
    composed.size = QSize(clampedSide(width), clampedSide(height));
    return composed;
}

// The item boxes of a file's meta box, read.
struct Items {
    QList<std::pair<quint64, QByteArrayView>> types;
    QHash<quint64, Location> locations;
    QByteArrayView idat;
};

std::optional<Items> readItems(QByteArrayView file)
{
    Reader top(file);
    std::optional<Box> meta;
    while (!meta) {
        const auto box = nextBox(top);
        if (!box)
            return std::nullopt;
        if (box->type == "meta")
            meta = box;
    }
    int version = 0;
    Reader children(afterVersion(meta->body, version));
    QByteArrayView iinf, iloc, idat;
    while (const auto box = nextBox(children)) {
        if (box->type == "iinf")
            iinf = box->body;
        else if (box->type == "iloc")
            iloc = box->body;
        else if (box->type == "idat")
            idat = box->body;
    }
    auto types = readItemTypes(iinf);
    auto locations = readLocations(iloc);
    if (!children.rest().isEmpty() || !types || !locations)
        return std::nullopt;
    return Items{std::move(*types), std::move(*locations), idat};
}

} // namespace

bool codedPicturesHaveData(QByteArrayView file)
{
    const auto items = readItems(file);
    return items && std::all_of(items->types.cbegin(), items->types.cend(), [&items](const auto& item) {
               if (item.second != "av01" && item.second != "hvc1")
                   return true;
               const auto location = items->locations.constFind(item.first);
               return location != items->locations.cend() && !location->extents.isEmpty();
           });
}

std::optional<QList<Composed>> composedPictures(QByteArrayView file)
{
    const auto items = readItems(file);
    if (!items)
        return std::nullopt;
    const auto& [types, locations, idat] = *items;
    QList<Composed> composed;
    for (const auto& [id, type] : types) {
        if (type != "grid" && type != "iovl")
            continue;
        const auto location = locations.constFind(id);
        const auto head = location == locations.cend() ? std::nullopt : itemHead(*location, file, idat);
        const auto picture = head ? readComposed(type, *head) : std::nullopt;
        if (!picture)
            return std::nullopt;
        composed.append(*picture);
    }
    return composed;
}

} // namespace tarnwick::HeifLayout
