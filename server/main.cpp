/*
 * The stakora-server program. It reads the command line and then takes one of two paths. With
 * --add-user it stores one user and ends. Otherwise it checks each option, opens the store through
 * StakoraServer, turns on TLS when asked, listens, writes URLCFG.TXT and the demo file when asked,
 * and runs the event loop. Each kind of failure has its own exit code: 2 for a bad argument or
 * unreadable TLS files, 3 for a database that cannot be opened, 4 for a port that cannot be taken,
 * 5 for a file that cannot be written. SIGTERM and SIGINT reach the loop through a socket pair, so
 * main returns and the server is destroyed normally.
 */
#include "MoneyStore.h"
#include "StakoraServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One line from standard input; on a terminal the typing is not shown.
bool ReadSecretLine(const char *prompt, std::string &line)
{
    // Echo is turned off and a prompt shown only on a terminal; input piped from a script is read
    // as it comes, with no prompt.
    const bool tty = isatty(STDIN_FILENO);
    termios saved {};
    if (tty) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        // saved keeps the terminal's modes so they are put back after the read, also when getline
        // fails.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH throws away input typed before the change, so keys pressed ahead of the prompt
        // never become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = bool(std::getline(std::cin, line));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so a newline is printed to keep the next output on its
        // own line.
        std::fprintf(stderr, "\n");
    }
    // A line from a file with CRLF endings would otherwise keep its carriage return as the last
    // character of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return ok;
}

// Returns the process's exit code: 0 when the user was added, 2 for a bad name or no password, 3
// when the store cannot be opened or AddUser throws.
int AddUser(const QString &dbPath, const QString &name, int region)
{
    // The name is checked before any password is asked for, so a bad name fails at once.
    if (name.isEmpty() || name.contains(QLatin1Char('&')) || name.contains(QLatin1Char('='))) {
        std::fprintf(stderr, "stakora-server: a user name is not empty and holds no '&' or '='\n");
        return 2;
    }
    std::string password, again;
    if (!ReadSecretLine("Password: ", password) || password.empty()) {
        std::fprintf(stderr, "stakora-server: no password given; no user added\n");
        return 2;
    }
    // The second entry is asked for only on a terminal; piped input is taken after a single line.
    if (isatty(STDIN_FILENO) && (!ReadSecretLine("Password again: ", again) || again != password)) {
        std::fprintf(stderr, "stakora-server: the passwords differ; no user added\n");
        return 2;
    }
    // Default options: no demo data, and the store is opened directly, with no server and no
    // listener.
    ServerStore store(dbPath, ServerStore::Options());
    if (!store.IsOpen()) {
        std::fprintf(stderr, "stakora-server: cannot open database '%s': %s\n",
                     qPrintable(StoreDialects::DisplayName(dbPath)),
                     qPrintable(store.ErrorString()));
        return 3;
    }
    // Any std::exception from the store becomes exit code 3, with its message shown.
    try {
        store.AddUser(name, QString::fromStdString(password), region);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "stakora-server: user '%s' not added: %s\n", qPrintable(name),
                     e.what());
        return 3;
    }
    std::printf("user '%s' added\n", qPrintable(name));
    return 0;
}

// The signal handler writes to end 0 and a QSocketNotifier watches end 1; both stay -1 until
// socketpair succeeds.
int stopPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    // Only write() is called here, since it is async-signal-safe. The byte's value does not
    // matter: the other end only has to become readable.
    const char c = 1;
    // The result is ignored. A write that fails because the buffer is full still leaves bytes
    // waiting, so the loop is woken anyway.
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[0], &c, 1);
}

// SIGTERM (systemctl stop) and SIGINT end the event loop instead of the process, so the
// server closes as it would at the end: the request log rows of the last second are written
// and the database is closed.
void StopOnSignals(QCoreApplication &app)
{
    // When socketpair fails the handlers are never installed, so the signals keep their default
    // action and end the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, stopPipe) != 0)
        return;
    // The notifier is a child of app, so it lives as long as the event loop that it stops.
    auto *notifier = new QSocketNotifier(stopPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action
    {
    };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls cut off by the signal carry on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stakora-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The reference bookmaker server of the Stakora terminal."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port (0 picks a free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("SQLite database file (created when new), or a PostgreSQL database "
                       "postgresql://USER@HOST:PORT/NAME shared by several servers; its password "
                       "comes from PGPASSWORD or a pgpass file."),
        QStringLiteral("FILE|URL"));
    const QCommandLineOption publicUrlOption(
        QStringLiteral("public-url"),
        QStringLiteral("The address terminals are given when several servers sit behind one "
                       "address (http://HOST:PORT/)."),
        QStringLiteral("URL"));
    const QCommandLineOption bindOption(QStringLiteral("bind"),
                                        QStringLiteral("Address to listen on."),
                                        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption urlcfgOption(
        QStringLiteral("write-urlcfg"),
        QStringLiteral("Write a URLCFG.TXT for this server to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption adminOption(
        QStringLiteral("admin"),
        QStringLiteral("Answer the /__admin/ switches (faults, tax, ...) from loopback."));
    const QCommandLineOption demoOption(
        QStringLiteral("demo"),
        QStringLiteral("Seed demo users and the demo catalogue into a new database."));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"),
                                        QStringLiteral("Serve https with this PEM certificate."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"),
                                       QStringLiteral("The PEM private key of --tls-cert."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption addUserOption(
        QStringLiteral("add-user"),
        QStringLiteral("Ask for a password and add user NAME to the database, then end."),
        QStringLiteral("NAME"));
    const QCommandLineOption regionOption(QStringLiteral("region"),
                                          QStringLiteral("Region of --add-user's user."),
                                          QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption logDaysOption(
        QStringLiteral("log-days"), QStringLiteral("Days the request log is kept (default 30)."),
        QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption syncOption(
        QStringLiteral("sync"),
        QStringLiteral(
            "SQLite storage: full (default; survives a power cut), normal, or rollback."),
        QStringLiteral("MODE"), QStringLiteral("full"));
    const QCommandLineOption demoInfoOption(
        QStringLiteral("write-demo-info"),
        QStringLiteral("Write the demo's receipt numbers and payout codes to FILE."),
        QStringLiteral("FILE"));
    parser.addOptions({portOption, dbOption, bindOption, urlcfgOption, adminOption, demoOption,
                       certOption, keyOption, addUserOption, regionOption, logDaysOption,
                       syncOption, demoInfoOption, publicUrlOption});
    parser.process(app);

    // --db is checked before anything else, because --add-user needs it too.
    if (!parser.isSet(dbOption) || parser.value(dbOption).isEmpty()) {
        std::fprintf(stderr, "stakora-server: --db FILE or --db postgresql://... is required\n");
        return 2;
    }
    // --add-user ends the program here: no port, TLS or URL option is read or checked.
    if (parser.isSet(addUserOption))
        return AddUser(parser.value(dbOption), parser.value(addUserOption),
                       parser.value(regionOption).toInt());

    bool ok = false;
    // toUInt refuses text and negative numbers; 65536 parses, so the upper bound is checked
    // separately.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "stakora-server: invalid port '%s' (expected 0 to 65535)\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }
    QHostAddress address;
    if (!address.setAddress(parser.value(bindOption))) {
        std::fprintf(stderr, "stakora-server: invalid bind address '%s'\n",
                     qPrintable(parser.value(bindOption)));
        return 2;
    }
    StakoraServer::Options options;
    options.admin = parser.isSet(adminOption);
    options.store.demo = parser.isSet(demoOption);
    // ok is reused: a value that is not a number, or is 0 or negative, is refused.
    options.logRetentionDays = parser.value(logDaysOption).toInt(&ok);
    if (!ok || options.logRetentionDays < 1) {
        std::fprintf(stderr, "stakora-server: invalid --log-days '%s'\n",
                     qPrintable(parser.value(logDaysOption)));
        return 2;
    }
    if (parser.isSet(publicUrlOption)) {
        const QUrl url(parser.value(publicUrlOption), QUrl::StrictMode);
        if (!url.isValid()
            || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            || url.host().isEmpty()) {
            std::fprintf(stderr, "stakora-server: invalid --public-url '%s' (http://HOST:PORT/)\n",
                         qPrintable(parser.value(publicUrlOption)));
            return 2;
        }
        options.publicUrl = url.toString();
    }
    // Only an explicit --sync is refused for PostgreSQL. Without it, the default "full" still sets
    // options.store.storage below.
    if (parser.isSet(syncOption) && StoreDialects::IsPostgresAddress(parser.value(dbOption))) {
        std::fprintf(stderr,
                     "stakora-server: --sync is for an SQLite file; PostgreSQL's own "
                     "settings (synchronous_commit) decide\n");
        return 2;
    }
    // Lowercased, so "FULL" and "Full" are accepted as "full".
    const QString sync = parser.value(syncOption).toLower();
    if (sync == QLatin1String("full"))
        options.store.storage = ServerStore::Storage::WalFull;
    else if (sync == QLatin1String("normal"))
        options.store.storage = ServerStore::Storage::WalNormal;
    else if (sync == QLatin1String("rollback"))
        options.store.storage = ServerStore::Storage::RollbackFull;
    else {
        std::fprintf(stderr, "stakora-server: invalid --sync '%s'\n", qPrintable(sync));
        return 2;
    }
    // Giving only one of the two is refused; giving neither means plain http.
    if (parser.isSet(certOption) != parser.isSet(keyOption)) {
        std::fprintf(stderr, "stakora-server: --tls-cert and --tls-key go together\n");
        return 2;
    }

    // The constructor opens the store, and IsReady reports whether that worked.
    StakoraServer server(parser.value(dbOption), options);
    if (!server.IsReady()) {
        std::fprintf(stderr, "stakora-server: cannot open database '%s': %s\n",
                     qPrintable(StoreDialects::DisplayName(parser.value(dbOption))),
                     qPrintable(server.ErrorString()));
        return 3;
    }
    // SetTls runs before Listen, as the server requires.
    if (parser.isSet(certOption)) {
        QString error;
        if (!server.SetTls(parser.value(certOption), parser.value(keyOption), error)) {
            std::fprintf(stderr, "stakora-server: %s\n", qPrintable(error));
            return 2;
        }
    }
    // Listen returns 0 on failure; with --port 0 the port it picked shows in the ListenUrl printed
    // below.
    if (!server.Listen(address, quint16(port))) {
        std::fprintf(stderr, "stakora-server: cannot listen on %s port %u\n",
                     qPrintable(address.toString()), port);
        return 4;
    }
    // URLCFG.TXT is written only after Listen succeeded, when Port() holds the port actually in
    // use.
    if (parser.isSet(urlcfgOption) && !server.WriteUrlcfg(parser.value(urlcfgOption))) {
        std::fprintf(stderr, "stakora-server: cannot write '%s'\n",
                     qPrintable(parser.value(urlcfgOption)));
        return 5;
    }
    // a demo database with the demo user gets the demo's receipts, account and payout
    // requests; without --demo nothing of the demo is added
    if (options.store.demo) {
        // A failure to seed the demo's money is reported but does not stop the server.
        try {
            MoneyStore(server.Store()).SeedDemo();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "stakora-server: cannot add the demo's money: %s\n", e.what());
        }
    }
    if (parser.isSet(demoInfoOption)) {
        // QSaveFile replaces the file only on commit, so a failed write leaves any earlier file as
        // it was.
        QSaveFile f(parser.value(demoInfoOption));
        const QStringList lines = MoneyStore(server.Store()).DemoInfo();
        // The comma expression makes the write and ignores its result; commit() then reports
        // whether the whole save worked.
        if (!f.open(QIODevice::WriteOnly)
            || (f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()),
                !f.commit())) {
            std::fprintf(stderr, "stakora-server: cannot write '%s'\n",
                         qPrintable(parser.value(demoInfoOption)));
            return 5;
        }
    }
    // stdout is flushed below because it is block-buffered when it is not a terminal. This way a
    // parent process reading the pipe gets the address at once.
    std::printf("stakora-server listening on %s\n", qPrintable(server.ListenUrl()));
    // The second line is printed only when --public-url gives terminals an address other than the
    // one listened on.
    if (server.BaseUrl() != server.ListenUrl())
        std::printf("terminals are given %s\n", qPrintable(server.BaseUrl()));
    std::fflush(stdout);
    // The signal handlers are installed last, so until here a signal still ends the process
    // directly.
    StopOnSignals(app);
    return app.exec();
}
