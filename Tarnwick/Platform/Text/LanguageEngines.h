#pragma once

#include "Tarnwick/Platform/Text/ScriptFollowing.h"

#include <QImage>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace tarnwick {

// Engines of each single recognition language, for settling the script of words that the
// engine reading all the languages at once wrote in the wrong one: their dictionaries, and a
// second reading of a word by the languages of one script alone. An engine is loaded when
// one is asked for and none is free (a tenth of a second and some 10 MB), the first ahead by
// prepare(); several workers settling their bands at once each get one. release() lets the
// free ones go when reading has stopped for a while. Thread-safe.
class LanguageEngines {
public:
    explicit LanguageEngines(QString folder);
    ~LanguageEngines();
    LanguageEngines(const LanguageEngines&) = delete;
    LanguageEngines& operator=(const LanguageEngines&) = delete;

    // The script a language (an engine's language code, "rus") is written in.
    static ScriptFollowing::Script scriptOf(const QString& code);
    // Whether the languages (an engine's language list, "rus+eng") mix Latin and Cyrillic.
    static bool mixScripts(const QString& languages);

    // Loads an engine of each language that writes in Latin or Cyrillic, once.
    void prepare(const QString& languages);

    // Engines of the language loaded and not in use now.
    int freeEngines(const QString& code);
    // Engines loaded now, in use or not.
    int loadedEngines();

    // Unloads the engines not in use; the next prepare() loads one of each language ahead
    // again. Answers how many were unloaded.
    int release();

    // Whether one of the languages written in the script knows the word.
    bool know(const QString& languages, ScriptFollowing::Script script, const QString& word);

    // The word in a picture of dark ink on white (with some white around it) as the first of
    // the languages written in the script reads it alone, as one word; nothing when none can.
    std::optional<ScriptFollowing::Reading> read(const QString& languages, ScriptFollowing::Script script,
                                                 const QImage& word);

private:
    using EnginePointer = std::unique_ptr<tesseract::TessBaseAPI>;

    // A free engine of the language, taken from the free ones or loaded; null when the
    // language cannot be loaded. Handed back with giveBack().
    EnginePointer take(const QString& code);
    void giveBack(const QString& code, EnginePointer engine);

    const QString m_folder;
    std::mutex m_lock;
    std::map<QString, std::vector<EnginePointer>> m_free;
    std::set<QString> m_failed;
    std::set<QString> m_prepared;
    int m_loaded = 0;
};

} // namespace tarnwick
