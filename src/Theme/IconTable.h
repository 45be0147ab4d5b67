#pragma once

#include <QHash>
#include <QString>
#include <optional>

// The icons the views draw, read once from the table the build copies into the resources
// (:/lucide/symbols.txt): which Lucide icon stands for each symbol name, and which are drawn
// filled. The icons themselves are :/lucide/<id>.svg. Main thread only.
class IconTable
{
public:
    struct Entry
    {
        QString lucideId;
        bool filled = false;
    };

    // The symbol every unknown name and id is drawn as.
    static QString fallbackSymbol() { return QStringLiteral("questionmark.circle"); }

    static const IconTable &shared();

    // The Lucide icon for a symbol name; nothing for a name the table does not hold.
    std::optional<Entry> symbol(const QString &name) const;

    // The SVG text of a Lucide icon; nothing when the resources hold no icon of that id.
    static std::optional<QByteArray> lucideSvg(const QString &id);

private:
    IconTable();

    QHash<QString, Entry> m_symbols;
};
