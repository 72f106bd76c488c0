#pragma once

// The built stakora-server program, started by the tests that need it as a process.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

inline QString ServerProgram()
{
    return QStringLiteral(STAKORA_BINARY_DIR "/server/stakora-server");
}

// Reads the program's standard output until it has printed lines whole lines (or ~20 s).
inline QByteArray ReadOutputLines(QProcess &p, int lines = 1)
{
    QByteArray out;
    for (int i = 0; i < 200 && out.count('\n') < lines; ++i) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    return out;
}

// Starts the program with args and reads the port of its first line; 0 when it did not
// come up.
inline quint16 StartProgram(QProcess &p, const QStringList &args)
{
    p.start(ServerProgram(), args);
    if (!p.waitForStarted(5000))
        return 0;
    const QByteArray first = ReadOutputLines(p);
    const QByteArray line = first.left(first.indexOf('\n')).trimmed();
    if (!line.startsWith("stakora-server listening on "))
        return 0;
    return quint16(line.mid(line.lastIndexOf(':') + 1).chopped(1).toUInt());
}
