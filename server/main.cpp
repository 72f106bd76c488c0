#include "MoneyStore.h"
#include "StakoraServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSaveFile>
#include <cstdio>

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
        QStringLiteral("SQLite database file (created with demo data when new)."),
        QStringLiteral("FILE"));
    const QCommandLineOption bindOption(QStringLiteral("bind"),
                                        QStringLiteral("Address to listen on."),
                                        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption urlcfgOption(
        QStringLiteral("write-urlcfg"),
        QStringLiteral("Write a URLCFG.TXT for this server to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption demoInfoOption(
        QStringLiteral("write-demo-info"),
        QStringLiteral("Write the demo's receipt numbers and payout codes to FILE."),
        QStringLiteral("FILE"));
    parser.addOptions({portOption, dbOption, bindOption, urlcfgOption, demoInfoOption});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "stakora-server: invalid port '%s' (expected 0 to 65535)\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }
    if (!parser.isSet(dbOption) || parser.value(dbOption).isEmpty()) {
        std::fprintf(stderr, "stakora-server: --db FILE is required\n");
        return 2;
    }
    QHostAddress address;
    if (!address.setAddress(parser.value(bindOption))) {
        std::fprintf(stderr, "stakora-server: invalid bind address '%s'\n",
                     qPrintable(parser.value(bindOption)));
        return 2;
    }

    StakoraServer server(parser.value(dbOption));
    if (!server.IsReady()) {
        std::fprintf(stderr, "stakora-server: cannot open database '%s': %s\n",
                     qPrintable(parser.value(dbOption)), qPrintable(server.ErrorString()));
        return 3;
    }
    if (!server.Listen(address, quint16(port))) {
        std::fprintf(stderr, "stakora-server: cannot listen on %s port %u\n",
                     qPrintable(address.toString()), port);
        return 4;
    }
    if (parser.isSet(urlcfgOption) && !server.WriteUrlcfg(parser.value(urlcfgOption))) {
        std::fprintf(stderr, "stakora-server: cannot write '%s'\n",
                     qPrintable(parser.value(urlcfgOption)));
        return 5;
    }
    // a database with the demo user gets the demo's receipts, account and payout requests
    try {
        MoneyStore(server.Store()).SeedDemo();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "stakora-server: cannot add the demo's money: %s\n", e.what());
    }
    if (parser.isSet(demoInfoOption)) {
        QSaveFile f(parser.value(demoInfoOption));
        const QStringList lines = MoneyStore(server.Store()).DemoInfo();
        if (!f.open(QIODevice::WriteOnly)
            || (f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()), !f.commit())) {
            std::fprintf(stderr, "stakora-server: cannot write '%s'\n",
                         qPrintable(parser.value(demoInfoOption)));
            return 5;
        }
    }
    std::printf("stakora-server listening on %s\n", qPrintable(server.BaseUrl()));
    std::fflush(stdout);
    return app.exec();
}
