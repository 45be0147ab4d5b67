#include "Theme/IconTable.h"

#include <QFile>
#include <QRegularExpression>

IconTable::IconTable()
{
    QFile table(QStringLiteral(":/lucide/symbols.txt"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QRegularExpression spaces(QStringLiteral("\\s+"));
    while (!table.atEnd()) {
        const QStringList fields = QString::fromUtf8(table.readLine()).trimmed().split(spaces);
        if (fields.size() >= 3 && fields.at(0) == QLatin1String("map"))
            m_symbols.insert(fields.at(1), Entry{fields.at(2), fields.value(3) == QLatin1String("filled")});
    }
}

const IconTable &IconTable::shared()
{
    static const IconTable table;
    return table;
}

std::optional<IconTable::Entry> IconTable::symbol(const QString &name) const
{
    const auto found = m_symbols.constFind(name);
    if (found == m_symbols.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QByteArray> IconTable::lucideSvg(const QString &id)
{
    // An id is a plain name; anything that could leave the icon folder is no id of the set.
    static const QRegularExpression plainId(QStringLiteral("^[a-z0-9-]+$"));
    if (!plainId.match(id).hasMatch())
        return std::nullopt;
    QFile icon(QStringLiteral(":/lucide/%1.svg").arg(id));
    if (!icon.open(QIODevice::ReadOnly))
        return std::nullopt;
    return icon.readAll();
}
