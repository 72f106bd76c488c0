// The reference server under the load of a shop's terminals, on 127.0.0.1 only: N client
// threads each log on, then place and confirm bets (a three-leg accumulator, enciphered and
// sequenced, then its confirmation) as fast as the server answers, for a fixed time.
// Prints requests/s, confirmed bets/s and the p50 and p99 latency of a request for each N
// and each storage mode of the server, all in one run:
//   rollback  the first server's settings: rollback journal, synchronous=FULL
//   full      write-ahead log, synchronous=FULL (the server's settings)
//   normal    write-ahead log, synchronous=NORMAL (for comparison; not power-cut safe)
//   pg1, pg2  PostgreSQL, with one or two servers on the one database; a terminal sends
//             each bet to the next server in turn, as behind one address. Needs a cluster
//             of scripts/pg-test-cluster.sh (start it --durable to compare with full):
//             --pg-cluster DIR, or STAKORA_TEST_PG_DIR=DIR.
//
//   bench_server_load [--seconds S] [--clients 1,20,200] [--modes rollback,full,normal]
//                     [--pace MS] [--pg-cluster DIR]
//
// Without --pace every terminal sends its next request as soon as the last is answered, so
// the server is saturated and, with N requests always waiting, the mean latency is N
// divided by the throughput (200 terminals at 1,000 requests/s wait 200 ms). With --pace MS
// a terminal starts a bet every MS milliseconds, as a shop's terminals do with operators
// between bets; requests/s is then the load offered (2 * N * 1000 / MS) as long as the
// server keeps up, and the latency is that of a server that is not saturated.
//
// With --client URL it is instead a client of a running stakora-server (the durability
// script, tests/tools/durability.sh): --clients N threads for --seconds S betting on the
// three outcomes of --outcomes A,B,C, riding out a
// server that disappears and comes back, writing one line per confirmation it received to
// --record FILE: bet id, receipt number, transaction number.
#include "BettingStore.h"
#include "Procedures.h"
#include "StakoraServer.h"
#include "TestEnv.h"
#include "cipher/WebSafeProcs.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct HttpReply
{
    bool ok = false; // a whole reply arrived
    int status = 0;
    std::string head;
    std::string body;
};

// One request on its own connection to 127.0.0.1:port; the server closes it after the reply.
HttpReply Http(quint16 port, const std::string &method, const std::string &target,
               const std::string &body = std::string())
{
    HttpReply r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return r;
    timeval tv {30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return r;
    }
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (method == "POST")
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return r;
        }
        sent += size_t(n);
    }
    std::string all;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        all.append(buffer, size_t(n));
    }
    ::close(fd);
    const size_t end = all.find("\r\n\r\n");
    if (end == std::string::npos || all.size() < 12)
        return r;
    r.head = all.substr(0, end);
    r.body = all.substr(end + 4);
    r.status = std::atoi(all.c_str() + 9);
    const size_t cl = r.head.find("Content-Length: ");
    r.ok = cl == std::string::npos
        || std::strtoull(r.head.c_str() + cl + 16, nullptr, 10) == r.body.size();
    return r;
}

std::string PercentDecode(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string Value(const std::string &text, const std::string &name)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, name.size() + 1, name + "=") == 0)
            return line.substr(name.size() + 1);
        at = end + 1;
    }
    return std::string();
}

// The terminal's side of one session.
struct Terminal
{
    quint16 port = 0;
    TWebSafeProcs procs;
    std::string session = "0";
    std::string clientKey = "0";
    std::string token = "99999999";
    std::vector<double> *latencies = nullptr; // ms of each timed request
    bool timing = false;
    long requests = 0;

    std::string Cookie() const
    {
        char b[32];
        std::snprintf(b, sizeof b, "SID%06d", std::atoi(session.c_str()));
        return b + clientKey;
    }

    HttpReply Call(const std::string &method, const std::string &target,
                   const std::string &body = std::string())
    {
        const auto t0 = Clock::now();
        HttpReply r = Http(port, method, target, body);
        if (timing) {
            latencies->push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            ++requests;
        }
        return r;
    }

    void Accept(const std::string &text)
    {
        const std::string d = Value(text, "DATA2");
        if (d.empty())
            return;
        clientKey = procs.GetClientKey().toStdString();
        token = procs.NextToken(QString::number(std::stoll(d) - std::stoll(session))).toStdString();
    }

    bool LogOn()
    {
        const HttpReply time = Call("GET", "/gettime.asp?DATA1=SID0000000");
        const std::string seq = Value(time.body, "SERVTIME");
        if (!time.ok || seq.empty())
            return false;
        QString ck, sk;
        procs.MakeKeys(ck, sk);
        clientKey = ck.toStdString();
        const QString text = QStringLiteral("username=demo&password=demo&SEQ=")
            + QString::fromStdString(seq) + QStringLiteral("&CKey=") + ck + QStringLiteral("&SKey=")
            + sk;
        int count = 0;
        const QByteArray cipher = procs.Encipher(text.toUtf8(), count);
        const HttpReply r
            = Call("POST", "/login.asp?DATA0=" + std::to_string(count), cipher.toStdString());
        if (!r.ok || r.status != 200)
            return false;
        const std::string encoded = PercentDecode(r.body);
        int blocks = int(encoded.size() / 256);
        const std::string plain
            = procs.Decipher(QByteArray::fromStdString(encoded), blocks).toStdString();
        if (Value(plain, "STATUS") != "0")
            return false;
        session = Value(plain, "DATA1");
        Accept(plain);
        return true;
    }

    // Places the bet and confirms it; the confirmation's values, or empty on any failure.
    bool PlaceAndConfirm(const std::string &bet, std::string &betId, std::string &receipt,
                         std::string &transNumber)
    {
        int count = 0;
        const QByteArray cipher = procs.Encipher(QByteArray::fromStdString(bet), count);
        const HttpReply placed = Call("POST",
                                      "/placebet.asp?DATA0=" + std::to_string(count)
                                          + "&DATA2=" + token + "&DATA1=" + Cookie(),
                                      cipher.toStdString());
        if (!placed.ok || placed.status != 200)
            return false;
        const std::string reply = PercentDecode(placed.body);
        if (Value(reply, "STATUS") != "0")
            return false;
        Accept(reply);
        if (Value(reply, "ERROR") != "0")
            return false;
        betId = Value(reply, "BETID");
        receipt = Value(reply, "RECEIPT");
        const HttpReply confirmed = Call(
            "GET", "/confirmbet.asp?DATA1=" + Cookie() + "&Data3=" + betId + "&DATA4=" + token);
        if (!confirmed.ok || confirmed.status != 200 || Value(confirmed.body, "ERRCODE") != "0")
            return false;
        transNumber = Value(confirmed.body, "TRANSNUM");
        return !transNumber.empty();
    }
};

// A three-leg accumulator of 2.00 on the first outcome of three open fixtures.
std::string BetText(const std::vector<int> &outcomes)
{
    std::string t = "BET_TYPE=35000\r\n";
    for (int i = 1; i <= 3; ++i)
        t += "BET_TYPE_" + std::to_string(i) + "=1\r\n";
    t += "LC=35000\r\nCT=35000\r\nMC=3\r\nMM=3;2.00\r\nMS=2.00\r\n";
    for (int i = 1; i <= 3; ++i)
        t += "OBJID_" + std::to_string(i) + "=" + std::to_string(outcomes[size_t(i - 1)]) + "\r\nM"
            + std::to_string(i) + "=" + std::to_string(i) + ";0.00;1\r\n";
    return t;
}

// The server in a thread of its own with its own event loop.
class ServerThread : public QThread
{
public:
    ServerThread(const QString &db, ServerStore::Storage storage) : m_db(db), m_storage(storage) { }

    quint16 port = 0;
    std::vector<int> outcomes;
    std::mutex mutex;
    std::condition_variable ready;
    bool started = false;

protected:
    void run() override
    {
        StakoraServer::Options options = StakoraServer::TestOptions();
        options.store.storage = m_storage;
        StakoraServer server(m_db, options);
        const quint16 p = server.IsReady() ? server.Listen() : 0;
        std::vector<int> ids;
        if (p) {
            BettingStore store(server.Store());
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (const auto &league : store.Leagues())
                if (league.name == QLatin1String("English Premier"))
                    for (const auto &f : store.Fixtures(league.id))
                        if (f.kickOff > now && ids.size() < 3)
                            ids.push_back(f.outcomes.first().id);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            port = p;
            outcomes = ids;
            started = true;
        }
        ready.notify_all();
        if (p)
            exec();
        server.FlushRequestLog();
    }

private:
    QString m_db;
    ServerStore::Storage m_storage;
};

struct Figures
{
    double requestsPerSecond = 0;
    double betsPerSecond = 0;
    double p50 = 0;
    double p99 = 0;
    long failures = 0;
};

double Percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(i), v.end());
    return v[i];
}

// instances > 0: that many servers on a new PostgreSQL database, else one on an SQLite file
Figures RunLoad(ServerStore::Storage storage, int instances, int clients, int seconds, int paceMs)
{
    Figures f;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/stakora-load-XXXXXX"));
    QString database = dir.path() + QStringLiteral("/server.db");
    if (instances > 0) {
        database = NewPostgresDatabase();
        if (database.isEmpty()) {
            std::fprintf(stderr, "no PostgreSQL test cluster (--pg-cluster DIR)\n");
            return f;
        }
    }
    std::vector<std::unique_ptr<ServerThread>> servers;
    std::vector<quint16> ports;
    for (int i = 0; i < std::max(1, instances); ++i) {
        servers.push_back(std::make_unique<ServerThread>(database, storage));
        ServerThread &server = *servers.back();
        server.start();
        {
            std::unique_lock<std::mutex> lock(server.mutex);
            server.ready.wait(lock, [&] { return server.started; });
        }
        ports.push_back(server.port);
    }
    auto stopServers = [&] {
        for (auto &server : servers) {
            server->quit();
            server->wait();
        }
    };
    if (std::count(ports.begin(), ports.end(), quint16(0)) > 0
        || servers.front()->outcomes.size() < 3) {
        std::fprintf(stderr, "the server did not start\n");
        stopServers();
        return f;
    }
    const std::string bet = BetText(servers.front()->outcomes);

    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::vector<long> requests(size_t(clients), 0), bets(size_t(clients), 0),
        failures(size_t(clients), 0);
    std::atomic<int> loggedOn {0};
    std::atomic<bool> go {false};
    Clock::time_point end;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Terminal t;
            size_t turn = size_t(c);
            t.port = ports[turn % ports.size()];
            t.latencies = &latencies[size_t(c)];
            while (!t.LogOn())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++loggedOn;
            while (!go)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            t.timing = true;
            std::string id, receipt, trans;
            // paced terminals start at spread moments, then one bet every paceMs
            auto next = Clock::now() + std::chrono::milliseconds(paceMs ? (c * 7919) % paceMs : 0);
            while (Clock::now() < end) {
                if (paceMs) {
                    std::this_thread::sleep_until(next);
                    next += std::chrono::milliseconds(paceMs);
                    if (Clock::now() >= end)
                        break;
                }
                t.port = ports[++turn % ports.size()];
                if (t.PlaceAndConfirm(bet, id, receipt, trans)) {
                    ++bets[size_t(c)];
                } else {
                    ++failures[size_t(c)];
                    t.timing = false;
                    while (!t.LogOn() && Clock::now() < end)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    t.timing = true;
                }
            }
            requests[size_t(c)] = t.requests;
        });
    }
    while (loggedOn < clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = Clock::now();
    end = start + std::chrono::seconds(seconds);
    go = true;
    for (auto &t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stopServers();

    std::vector<double> all;
    long totalRequests = 0, totalBets = 0;
    for (int c = 0; c < clients; ++c) {
        all.insert(all.end(), latencies[size_t(c)].begin(), latencies[size_t(c)].end());
        totalRequests += requests[size_t(c)];
        totalBets += bets[size_t(c)];
        f.failures += failures[size_t(c)];
    }
    f.requestsPerSecond = double(totalRequests) / elapsed;
    f.betsPerSecond = double(totalBets) / elapsed;
    f.p50 = Percentile(all, 0.50);
    f.p99 = Percentile(all, 0.99);
    return f;
}

// Client of a running server for the durability script.
int RunClients(quint16 port, int clients, int seconds, const std::string &record,
               const std::vector<int> &outcomes)
{
    const std::string bet = BetText(outcomes);
    std::ofstream out(record, std::ios::app);
    std::mutex outMutex;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<long> confirmed {0}, failed {0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            Terminal t;
            t.port = port;
            bool loggedOn = false;
            while (Clock::now() < end) {
                if (!loggedOn) {
                    loggedOn = t.LogOn();
                    if (!loggedOn) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        continue;
                    }
                }
                std::string id, receipt, trans;
                if (t.PlaceAndConfirm(bet, id, receipt, trans)) {
                    ++confirmed;
                    std::lock_guard<std::mutex> lock(outMutex);
                    out << id << ' ' << receipt << ' ' << trans << '\n';
                    out.flush();
                } else {
                    // the server went away or the session lost its step: start again
                    ++failed;
                    loggedOn = false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    std::printf("confirmations received: %ld, failed exchanges: %ld\n", confirmed.load(),
                failed.load());
    return 0;
}

std::vector<int> ParseList(const std::string &text)
{
    std::vector<int> v;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = text.find(',', at);
        v.push_back(std::atoi(text.substr(at, comma - at).c_str()));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    std::vector<int> counts {1, 20, 200};
    std::vector<std::string> modes {"rollback", "full", "normal"};
    std::string clientUrl, record = "confirmations.txt";
    std::vector<int> outcomes;
    int clientThreads = 8;
    int paceMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--seconds")
            seconds = std::max(1, std::atoi(value.c_str()));
        else if (name == "--clients") {
            counts = ParseList(value);
            clientThreads = counts.front();
        } else if (name == "--modes") {
            modes.clear();
            size_t at = 0;
            while (at <= value.size()) {
                const size_t comma = value.find(',', at);
                modes.push_back(value.substr(at, comma - at));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
        } else if (name == "--client")
            clientUrl = value;
        else if (name == "--pace")
            paceMs = std::max(0, std::atoi(value.c_str()));
        else if (name == "--record")
            record = value;
        else if (name == "--outcomes")
            outcomes = ParseList(value);
        else if (name == "--pg-cluster")
            qputenv("STAKORA_TEST_PG_DIR", QByteArray::fromStdString(value));
    }
    if (!clientUrl.empty()) {
        // only 127.0.0.1: "http://127.0.0.1:PORT/"
        const size_t colon = clientUrl.rfind(':');
        if (clientUrl.rfind("http://127.0.0.1:", 0) != 0 || colon == std::string::npos
            || outcomes.size() != 3) {
            std::fprintf(stderr, "--client takes http://127.0.0.1:PORT/ and --outcomes A,B,C\n");
            return 2;
        }
        return RunClients(quint16(std::atoi(clientUrl.c_str() + colon + 1)), clientThreads, seconds,
                          record, outcomes);
    }

    std::printf("stakora-server under load: %d s per run, 127.0.0.1, one request per "
                "connection; a bet is a place and a confirm (two requests); %s\n",
                seconds,
                paceMs
                    ? ("each terminal starts a bet every " + std::to_string(paceMs) + " ms").c_str()
                    : "terminals send as fast as they are answered");
    std::printf("%-9s %8s %12s %10s %9s %9s %9s\n", "storage", "clients", "requests/s", "bets/s",
                "p50 ms", "p99 ms", "failed");
    for (const int n : counts) {
        for (const std::string &mode : modes) {
            ServerStore::Storage storage = ServerStore::Storage::WalFull;
            int instances = 0;
            if (mode == "rollback")
                storage = ServerStore::Storage::RollbackFull;
            else if (mode == "normal")
                storage = ServerStore::Storage::WalNormal;
            else if (mode.rfind("pg", 0) == 0)
                instances = std::max(1, std::atoi(mode.c_str() + 2));
            const Figures f = RunLoad(storage, instances, n, seconds, paceMs);
            std::printf("%-9s %8d %12.1f %10.1f %9.2f %9.2f %9ld\n", mode.c_str(), n,
                        f.requestsPerSecond, f.betsPerSecond, f.p50, f.p99, f.failures);
            std::fflush(stdout);
        }
    }
    return 0;
}
