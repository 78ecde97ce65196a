#pragma once

#include <QString>
#include <QStringView>

namespace kestrin {

// One line of inline Markdown as rich text for a QTextBrowser: **bold**, *italic* and
// _italic_, ~~strikethrough~~, `code` and [links](https://…). Block syntax is not read;
// markers without their closing partner stay as written; everything else is escaped, so
// the text can bring no markup of its own. Linear in the length of the text.
class InlineMarkdown {
public:
    InlineMarkdown() = delete;

    static QString toHtml(QStringView text);
};

} // namespace kestrin
