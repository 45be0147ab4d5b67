#include "Extensions/Storage.h"

#include "Extensions/Error.h"
#include "Extensions/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Storage {

namespace {

const QString kProductFolder = QStringLiteral("Pallwyn");

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString homePath()
{
    return withoutTrailingSlash(QDir::homePath());
}

bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

QStringList subfolders(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Hidden entries are left out by default; links are not folders of their own.
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    std::stable_sort(names.begin(), names.end(), codePointLess);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : names)
        paths.append(withoutTrailingSlash(folder) + QLatin1Char('/') + name);
    return paths;
}

[[noreturn]] void throwFolderError(const QString &path, int error)
{
    throw Error(QStringLiteral("POSIX"), error,
                QStringLiteral("The folder “%1” could not be created: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

bool isDirectory(const QByteArray &path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

QString pallwynRoot()
{
    const QVariant stored = userDefaults()->value(QStringLiteral("storageRoot"));
    if (stored.typeId() == QMetaType::QString) {
        const QString path = stored.toString();
        if (!path.isEmpty())
            return withoutTrailingSlash(QDir::isAbsolutePath(path) ? path : QDir::current().filePath(path));
    }
    return homePath() + QStringLiteral("/Documents/") + kProductFolder;
}

QString storageRootDisplay()
{
    const QString root = pallwynRoot();
    const QString home = homePath();
    // Only a whole folder name matches: with home /home/al, /home/alice stays as it is.
    if (home != QLatin1String("/") && (root == home || root.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + root.mid(home.size());
    return root;
}

std::optional<QString> pathRelativeToRoot(const QString &path)
{
    QString root = pallwynRoot();
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    if (!path.startsWith(root))
        return std::nullopt;
    return path.mid(root.size());
}

QStringList allTopicDirectories()
{
    return subfolders(pallwynRoot() + QStringLiteral("/sessions"));
}

QStringList allDataTopicDirectories()
{
    return subfolders(pallwynRoot() + QStringLiteral("/data"));
}

QStringList sessionDirectories(const QString &in)
{
    return subfolders(in);
}

QString safeguardStorageRoot(const QString &chosen)
{
    const QString home = homePath();
    const QString standardized = QDir::cleanPath(chosen);
    for (const QString &risky : {home, home + QStringLiteral("/Desktop"), home + QStringLiteral("/Documents"),
                                 home + QStringLiteral("/Downloads")})
        if (standardized == QDir::cleanPath(risky))
            return standardized + QLatin1Char('/') + kProductFolder;
    return chosen;
}

void ensureDirectoryExists(const QString &at)
{
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(at) ? at : QDir::current().filePath(at));
    if (isDirectory(QFile::encodeName(path)))
        return;
    // Make each missing folder from the top down, so the reason of the first failure is kept.
    qsizetype next = 1;
    while (next <= path.size()) {
        qsizetype end = path.indexOf(QLatin1Char('/'), next);
        if (end < 0)
            end = path.size();
        const QByteArray prefix = QFile::encodeName(path.left(end));
        if (::mkdir(prefix.constData(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST)
                throwFolderError(path, error);
            if (!isDirectory(prefix))
                throwFolderError(path, ENOTDIR);
        }
        next = end + 1;
    }
}

QString randomSuffix(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned alphabetSize = 36;
    constexpr unsigned acceptedBelow = 256 - 256 % alphabetSize; // 252: no modulo bias
    QString suffix;
    suffix.reserve(std::max(length, 0));
    while (suffix.size() < length) {
        const quint32 random = QRandomGenerator::system()->generate();
        for (int shift = 0; shift < 32 && suffix.size() < length; shift += 8) {
            const unsigned byte = (random >> shift) & 0xff;
            if (byte < acceptedBelow)
                suffix.append(QLatin1Char(alphabet[byte % alphabetSize]));
        }
    }
    return suffix;
}

QString sanitizePathComponent(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('/'), QLatin1Char('-'));
    result.replace(QLatin1Char('\\'), QLatin1Char('-'));
    result = result.trimmed();
    while (result.startsWith(QLatin1Char('.')))
        result.remove(0, 1);
    return result.isEmpty() ? QStringLiteral("Untitled") : result;
}

} // namespace Storage
