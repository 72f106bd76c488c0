// Every server procedure through the dispatcher, with a terminal logged on: the query
// values and the body come from the input, the body enciphered with the session's keys
// when the procedure takes a secure post, so the handlers see the bytes themselves.
// Findings: a crash or sanitizer report, a reply line holding CR or LF, a reply without
// STATUS, or STATUS 90 (a handler that failed on input instead of refusing it).
#include "Procedures.h"
#include "StakoraServer.h"
#include "cipher/WebSafeProcs.h"
#include "config/ProcedureKeys.h"
#include "platform/StringList.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Terminal
{
    TWebSafeProcs procs;
    QString session = QStringLiteral("0");
    QString clientKey = QStringLiteral("0");
    QString token = QStringLiteral("99999999");
    QString Cookie() const { return QString::asprintf("SID%06d", session.toInt()) + clientKey; }
};

std::unique_ptr<QTemporaryDir> dir;
std::unique_ptr<StakoraServer> server;
Terminal terminal;

ProcRequest Make(const QString &key, bool post, const QString &query, const QByteArray &body)
{
    ProcRequest r;
    r.key = key;
    r.post = post;
    r.query = QUrlQuery(query);
    r.body = body;
    return r;
}

void Accept(const ProcReply &reply)
{
    const QString d = reply.Value(QStringLiteral("DATA2"));
    if (d.isEmpty())
        return;
    terminal.clientKey = terminal.procs.GetClientKey();
    terminal.token
        = terminal.procs.NextToken(QString::number(d.toLongLong() - terminal.session.toLongLong()));
}

void LogOn()
{
    const ProcReply time
        = server->Serve(Make(QStringLiteral("KPXGETTIME"), false, QString(), QByteArray()));
    QString ck, sk;
    terminal.procs.MakeKeys(ck, sk);
    terminal.clientKey = ck;
    const QString text = QStringLiteral("username=demo&password=demo&SEQ=")
        + time.Value(QStringLiteral("SERVTIME")) + QStringLiteral("&CKey=") + ck
        + QStringLiteral("&SKey=") + sk;
    int count = 0;
    const QByteArray cipher = terminal.procs.Encipher(text.toUtf8(), count);
    // the logon reply is enciphered: read it the terminal's way
    QByteArray encoded;
    ProcReply reply = server->Serve(
        Make(QStringLiteral("KPXLOGIN"), true, QStringLiteral("DATA0=%1").arg(count), cipher),
        &encoded);
    terminal.session = reply.Value(QStringLiteral("DATA1"));
    if (reply.Value(QStringLiteral("STATUS")) != QLatin1String("0"))
        std::abort();
    Accept(reply);
}

} // namespace

// Qt's SQL and application objects are not torn down at exit in an order that is safe
// after the fuzzer's own statics; the process ends without static destructors (findings
// are reported before this runs).
void EndWithoutDestructors()
{
    std::_Exit(0);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/fuzz-server-XXXXXX"));
    StakoraServer::Options options = StakoraServer::TestOptions();
    options.store.storage = ServerStore::Storage::WalNormal;
    server = std::make_unique<StakoraServer>(dir->path() + QStringLiteral("/server.db"), options);
    if (!server->IsReady())
        std::abort();
    LogOn();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // registered after the first use of Qt's statics, so it runs before their destructors
    static const int registered = std::atexit(EndWithoutDestructors);
    (void)registered;
    if (size < 2 || size > 16 * 1024)
        return 0;
    const QList<ProcedureEntry> &table = Procedures();
    const int pick = data[0] % (table.size() + 1);
    const uint8_t mode = data[1];
    const QString key
        = pick < table.size() ? QString::fromLatin1(table[pick].key) : QStringLiteral("KPXNOSUCH");
    const QByteArray rest(reinterpret_cast<const char *>(data) + 2, qsizetype(size) - 2);
    const qsizetype split = rest.indexOf('\0');
    const QByteArray queryBytes = split < 0 ? rest : rest.left(split);
    const QByteArray body = split < 0 ? QByteArray() : rest.mid(split + 1);

    // the session's cookie and current token first (mode bit 0 leaves them out), then the
    // input's own values
    QString query;
    if (!(mode & 1))
        query = QStringLiteral("DATA1=") + terminal.Cookie() + QStringLiteral("&DATA2=")
            + terminal.token + QStringLiteral("&DATA4=") + terminal.token + QLatin1Char('&');
    query += QString::fromUtf8(queryBytes);
    const bool post = mode & 2;
    QByteArray sent = body;
    if (post && (mode & 4) && !body.isEmpty()) {
        int count = 0;
        sent = terminal.procs.Encipher(body, count);
        query = QStringLiteral("DATA0=%1&").arg(count) + query;
    }
    QByteArray encoded;
    const ProcReply reply = server->Serve(Make(key, post, query, sent), &encoded);
    if (!reply.raw) {
        for (const QString &line : reply.lines)
            if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
                std::abort();
        const QString status = reply.Value(QStringLiteral("STATUS"));
        if (status.isEmpty() || status == QLatin1String("90"))
            std::abort();
    }
    Accept(reply);
    // a logout or a replayed logon ends the session: log on again for the next input
    if (key == QLatin1String("KPXLOGOUT") || key == QLatin1String("KPXLOGIN"))
        LogOn();
    return 0;
}
