/*
 * Keeps the lines of a TStringList together with a lazily built hash from a line's name to its
 * first line. Appending keeps the hash current, while Insert, Delete and replacing a line only
 * mark it stale, and the next IndexOfName rebuilds it from all lines. The hash keys are views into
 * the stored lines, so any change to a line that a key points into must mark the hash stale.
 */
#include "StringList.h"

#include "Exceptions.h"

#include <QFile>
#include <QSaveFile>

size_t TStringList::NameKey::hashName(QStringView name, size_t seed) noexcept
{
    // An FNV-style mix over folded characters: ASCII is lowercased directly, other characters are
    // case-folded, so names equal under NameKey's case-insensitive compare hash alike.
    size_t h = seed ^ 0x9e3779b9u;
    for (const QChar c : name) {
        char16_t u = c.unicode();
        if (u < 0x80) {
            if (u >= 'A' && u <= 'Z')
                u = char16_t(u + ('a' - 'A'));
        } else {
            u = QChar::toCaseFolded(u);
        }
        h = (h ^ u) * 0x100000001b3ull;
    }
    return h;
}

void TStringList::indexLine(int i) const
{
    const QString &line = m_lines.at(i);
    const int eq = line.indexOf(QLatin1Char('='));
    // A line starting with '=' has no name and is not indexed.
    if (eq > 0) {
        const NameKey key {QStringView(line).left(eq)};
        if (!m_index.contains(key)) // the first line with a name wins
            m_index.insert(key, i);
    }
}

void TStringList::Add(const QString &line)
{
    m_lines.append(line);
    // An appended line can never displace an earlier line with the same name, so a valid index
    // only gains an entry.
    if (m_indexValid)
        indexLine(int(m_lines.size()) - 1);
}

void TStringList::AddStrings(const TStringList &other)
{
    for (const QString &line : other.m_lines)
        Add(line);
}

void TStringList::Insert(int index, const QString &line)
{
    m_lines.insert(index, line);
    // Inserting shifts the indexes of the following lines, so the index is stale.
    invalidate();
}

void TStringList::Delete(int index)
{
    m_lines.removeAt(index);
    invalidate();
}

void TStringList::Clear()
{
    m_lines.clear();
    m_index.clear();
    m_indexValid = false;
}

QString TStringList::Text() const
{
    QString out;
    for (const QString &line : m_lines) {
        out += line;
        // The last line is followed by CR LF too; an empty list gives an empty string.
        out += QLatin1String("\r\n");
    }
    return out;
}

void TStringList::SetText(const QString &text)
{
    Clear();
    const int n = int(text.size());
    m_lines.reserve(text.count(QLatin1Char('\n')) + 1);
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            m_lines.append(text.mid(start, i - start));
            // CR LF counts as one break while a lone CR or LF each ends a line: "a\r\n\r\nb" gives
            // "a", "" and "b".
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Text after the last break becomes a line; a trailing break adds none.
    if (start < n)
        m_lines.append(text.mid(start));
}

QString TStringList::Names(int i) const
{
    const QString &line = m_lines.at(i);
    const int eq = line.indexOf(QLatin1Char('='));
    return eq > 0 ? line.left(eq) : QString();
}

QString TStringList::ValueFromIndex(int i) const
{
    const QString &line = m_lines.at(i);
    const int eq = line.indexOf(QLatin1Char('='));
    // "=x" gives "x", while a line without '=' gives an empty string.
    return eq >= 0 ? line.mid(eq + 1) : QString();
}

void TStringList::buildIndex() const
{
    m_index.clear();
    m_index.reserve(m_lines.size());
    for (int i = 0; i < m_lines.size(); ++i)
        indexLine(i);
    m_indexValid = true;
}

int TStringList::IndexOfName(const QString &name) const
{
    if (!m_indexValid)
        buildIndex();
    // -1 when no line has that name.
    return m_index.value(NameKey {QStringView(name)}, -1);
}

QString TStringList::Values(const QString &name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringList::SetValue(const QString &name, const QString &value)
{
    const int i = IndexOfName(name);
    if (i < 0) {
        // Add keeps a valid index current.
        Add(name + QLatin1Char('=') + value);
    } else {
        // The line is rewritten with the caller's spelling of the name.
        m_lines[i] = name + QLatin1Char('=') + value;
        invalidate(); // the index holds views into the replaced line
    }
}

void TStringList::LoadFromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    // The whole file is read and decoded as UTF-8.
    SetText(QString::fromUtf8(f.readAll()));
}

void TStringList::SaveToFile(const QString &path) const
{
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed save
    // leaves the old file in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(Text().toUtf8()) < 0 || !f.commit())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
}
