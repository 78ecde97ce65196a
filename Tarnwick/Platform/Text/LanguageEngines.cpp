/*
 * Keeps a pool of Tesseract engines for each language code and lends them out one caller at a
 * time. know() and read() pick the codes of the wanted script from a list such as "rus+eng",
 * borrow an engine through take() and return it through giveBack(). The free lists, the failed and
 * prepared codes and the count of loaded engines share one mutex. It is held only for bookkeeping,
 * so loading, recognising and unloading run outside it.
 */
#include "Tarnwick/Platform/Text/LanguageEngines.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <tesseract/baseapi.h>

namespace tarnwick {

using ScriptFollowing::Script;

LanguageEngines::LanguageEngines(QString folder) : m_folder(std::move(folder)) { }

// Defaulted here, where TessBaseAPI is a complete type: the header only declares it, and the
// pointers to it need its destructor.
LanguageEngines::~LanguageEngines() = default;

Script LanguageEngines::scriptOf(const QString& code)
{
    const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::ISO639Part2);
    if (language == QLocale::AnyLanguage)
        return Script::none;
    switch (QLocale(language).script()) {
    case QLocale::LatinScript:
        return Script::latin;
    case QLocale::CyrillicScript:
        return Script::cyrillic;
    default:
        return Script::none;
    }
}

// For "rus+eng", "rus" sets cyrillic and "eng" sets latin, so the answer is true; "eng+deu" sets
// latin alone and gives false.
bool LanguageEngines::mixScripts(const QString& languages)
{
    bool latin = false;
    bool cyrillic = false;
    for (const QString& code : languages.split(QLatin1Char('+'))) {
        latin = latin || scriptOf(code) == Script::latin;
        cyrillic = cyrillic || scriptOf(code) == Script::cyrillic;
    }
    return latin && cyrillic;
}

void LanguageEngines::prepare(const QString& languages)
{
    for (const QString& code : languages.split(QLatin1Char('+'))) {
        if (scriptOf(code) == Script::none)
            continue;
        // Every worker warms up at once: one engine ahead is enough, the rest come when asked.
        {
            // The code is marked before its engine loads, so a second worker skips it meanwhile.
            // The lock must end before take(), which locks the same non-recursive mutex.
            const std::lock_guard lock(m_lock);
            if (!m_prepared.insert(code).second)
                continue;
        }
        giveBack(code, take(code));
    }
}

int LanguageEngines::freeEngines(const QString& code)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_free.find(code);
    return found == m_free.end() ? 0 : int(found->second.size());
}

int LanguageEngines::loadedEngines()
{
    const std::lock_guard lock(m_lock);
    return m_loaded;
}

int LanguageEngines::release()
{
    // Swapped out so that the engines are destroyed on return, after the lock has gone. Engines in
    // use are not in m_free: they stay counted and come back to it later. With three loaded and
    // one in use, two go and m_loaded becomes 1.
    std::map<QString, std::vector<EnginePointer>> unloading;
    {
        const std::lock_guard lock(m_lock);
        unloading.swap(m_free);
        m_prepared.clear();
        for (const auto& [code, engines] : unloading)
            m_loaded -= int(engines.size());
    }
    int count = 0;
    for (const auto& [code, engines] : unloading)
        count += int(engines.size());
    return count;
}

bool LanguageEngines::know(const QString& languages, Script script, const QString& word)
{
    const QByteArray utf8 = word.toUtf8();
    for (const QString& code : languages.split(QLatin1Char('+'))) {
        if (scriptOf(code) != script)
            continue;
        // A language that cannot be loaded gives null and counts as not knowing the word; the next
        // one is still asked.
        EnginePointer engine = take(code);
        const bool known = engine && engine->IsValidWord(utf8.constData());
        giveBack(code, std::move(engine));
        if (known)
            return true;
    }
    return false;
}

std::optional<ScriptFollowing::Reading> LanguageEngines::read(const QString& languages, Script script,
                                                              const QImage& word)
{
    for (const QString& code : languages.split(QLatin1Char('+'))) {
        if (scriptOf(code) != script)
            continue;
        // Only a failed load moves on to the next language. Once an engine is had, its result is
        // final, even when recognition fails.
        EnginePointer engine = take(code);
        if (!engine)
            continue;
        // One line: a word's picture has no layout to find, and punctuation stays with it.
        engine->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        // One byte per pixel, so the picture must be 8-bit; the stride accounts for padded rows.
        engine->SetImage(word.constBits(), word.width(), word.height(), 1, int(word.bytesPerLine()));
        std::optional<ScriptFollowing::Reading> reading;
        if (engine->Recognize(nullptr) == 0) {
            const std::unique_ptr<char[]> text(engine->GetUTF8Text());
            // One word: a gap the engine finds within it (after a dot, in monospaced print) is none.
            reading = ScriptFollowing::Reading{QString::fromUtf8(text.get()).remove(QRegularExpression(QStringLiteral("\\s"))),
                                               float(engine->MeanTextConf())};
        }
        // Drops the picture and results before the engine goes back, while keeping its loaded
        // language data.
        engine->Clear();
        giveBack(code, std::move(engine));
        return reading;
    }
    return std::nullopt;
}

LanguageEngines::EnginePointer LanguageEngines::take(const QString& code)
{
    {
        const std::lock_guard lock(m_lock);
        if (m_failed.count(code))
            return nullptr;
        std::vector<EnginePointer>& free = m_free[code];
        if (!free.empty()) {
            EnginePointer engine = std::move(free.back());
            free.pop_back();
            return engine;
        }
    }
    // Loaded without the lock, so workers that find none free can load engines of the same
    // language side by side.
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = QFile::encodeName(m_folder + QLatin1Char('/'));
    if (engine->Init(path.constData(), code.toLatin1().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
        const std::lock_guard lock(m_lock);
        // Remembered for good, since release() leaves m_failed alone: later calls return null
        // without another attempt.
        m_failed.insert(code);
        return nullptr;
    }
    engine->SetVariable("tessedit_do_invert", "0");
    const std::lock_guard lock(m_lock);
    ++m_loaded;
    return engine;
}

void LanguageEngines::giveBack(const QString& code, EnginePointer engine)
{
    if (!engine)
        return;
    const std::lock_guard lock(m_lock);
    m_free[code].push_back(std::move(engine));
}

} // namespace tarnwick
