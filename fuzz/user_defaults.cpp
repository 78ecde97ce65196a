// defaults.json: a file that holds a JSON object is taken as it stands and written back
// unchanged in meaning; anything else is moved aside whole (never lost) and the defaults apply.

#include "fuzz/support/FuzzSupport.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace brackwen::fuzz;
using namespace kestrin;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The values the file stands for, as the settings store would see them.
QJsonObject valuesOf(const UserDefaults& defaults, const QStringList& keys)
{
    QJsonObject values;
    for (const QString& key : keys) {
        if (defaults.contains(key))
            values.insert(key, defaults.value(key));
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDir folder(freshScratchFolder());
    const QString path = folder.filePath(QStringLiteral("defaults.json"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const bool readable = error.error == QJsonParseError::NoError && document.isObject();
    const QStringList keys = document.object().keys() + QStringList{QStringLiteral("fuzz")};

    QJsonObject expected;
    {
        const UserDefaults defaults(path);
        if (readable) {
            expected = document.object();
            FUZZ_CHECK(valuesOf(defaults, keys) == expected);
            FUZZ_CHECK(contents(path) == bytes); // reading alone writes nothing
        } else {
            FUZZ_CHECK(valuesOf(defaults, keys).isEmpty());
            const QStringList aside = folder.entryList({QStringLiteral("defaults-unreadable-*.json")}, QDir::Files);
            FUZZ_CHECK(aside.size() == 1 && contents(folder.filePath(aside.first())) == bytes);
            FUZZ_CHECK(!QFile::exists(path));
        }
    }

    // One change makes the store write every value; the next launch reads them all back.
    {
        UserDefaults defaults(path);
        defaults.setValue(u"fuzz", QJsonValue(int(size)));
        FUZZ_CHECK(defaults.flush());
    }
    expected.insert(QStringLiteral("fuzz"), int(size));
    const UserDefaults reread(path);
    FUZZ_CHECK(valuesOf(reread, keys) == expected);
    return 0;
}
