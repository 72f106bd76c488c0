#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The platform string list: lines of text, NAME=value access with a case-insensitive
// first-match lookup (kept in an index so that a lookup does not scan), load and save.
class TStringList
{
public:
    TStringList() = default;
    virtual ~TStringList() = default;

    int Count() const { return int(m_lines.size()); }
    const QString &operator[](int i) const { return m_lines.at(i); }
    const QString &Strings(int i) const { return m_lines.at(i); }
    const QStringList &Lines() const { return m_lines; }

    void Add(const QString &line);
    void AddStrings(const TStringList &other);
    void Insert(int index, const QString &line);
    void Delete(int index);
    void Clear();

    // Lines joined with CR LF, each line followed by CR LF.
    QString Text() const;
    // Splits on CR LF, LF or CR; a trailing line break adds no empty line.
    void SetText(const QString &text);

    // Everything before the first '=' of line i; empty when the line has none.
    QString Names(int i) const;
    // Everything after the first '=' of line i.
    QString ValueFromIndex(int i) const;
    // Value of the first line whose name matches (case-insensitive); empty when none.
    QString Values(const QString &name) const;
    // Index of the first line named name, or -1.
    int IndexOfName(const QString &name) const;
    // Replaces the first line named name, or appends one.
    void SetValue(const QString &name, const QString &value);

    // UTF-8 files; LoadFromFile raises Exception when the file cannot be read.
    void LoadFromFile(const QString &path);
    void SaveToFile(const QString &path) const;

private:
    void invalidate() { m_indexValid = false; }
    void buildIndex() const;

    // A name as a view into its line, hashed and compared without regard to case, so that
    // indexing a long reply allocates nothing per line.
    struct NameKey
    {
        QStringView name;
        friend bool operator==(const NameKey &a, const NameKey &b)
        {
            return a.name.compare(b.name, Qt::CaseInsensitive) == 0;
        }
        static size_t hashName(QStringView name, size_t seed) noexcept;
        friend size_t qHash(const NameKey &key, size_t seed = 0) noexcept
        {
            return hashName(key.name, seed);
        }
    };
    void indexLine(int i) const;

    QStringList m_lines;
    mutable QHash<NameKey, int> m_index; // name -> first line with it
    mutable bool m_indexValid = false;
};
