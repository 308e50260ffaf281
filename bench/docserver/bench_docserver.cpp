// Pages per second that vellumo-docserver serves to 1, 2 and 4 concurrent
// clients, each fetching every page of the sample book over the viewer's own
// channel pool (one channel per client, so the number of clients is the
// number of requests in flight), with a cold and a warm split cache; next to
// qpdf's command line splitting the same pages one run per page, and to
// libqpdf splitting them in this process with the book parsed once.
//
// Cold: a freshly started server; the clients are logged in, then the first
// page request parses the book and every page is split. Warm: the same
// requests again on that server, every page from the split cache. Each
// figure is the median of several rounds. The server runs as its own
// process, as in a demo; the clients share the machine with it.

#include "docserver/passworddigest.h"
#include "docserver/pdfdocument.h"
#include "docserverprocess.h"
#include "remoting/channelpool.h"
#include "remoting/request.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int Rounds = 3;
const QString BookPath = QStringLiteral("/book.pdf");

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

class ServerProcess
{
public:
    bool start(const QString &configFile)
    {
        m_port = startDocServer(m_process, configFile);
        return m_port != 0;
    }

    void stop()
    {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }

    QUrl url() const { return loopbackUrl(m_port); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// Waits in the event loop until every request has finished; false if one
// failed or the time ran out.
bool waitAll(const QList<Remoting::Request *> &requests, qint64 *bytes = nullptr)
{
    QEventLoop loop;
    int open = 0;
    for (Remoting::Request *request : requests) {
        if (!request->isFinished()) {
            ++open;
            QObject::connect(request, qOverload<>(&Remoting::Request::finished), &loop, [&] {
                if (--open == 0)
                    loop.quit();
            });
        }
    }
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (open > 0)
        loop.exec();
    bool ok = true;
    for (Remoting::Request *request : requests) {
        ok = ok && request->isFinished() && request->faults().isEmpty();
        if (bytes)
            *bytes += request->result().toByteArray().size();
    }
    qDeleteAll(requests);
    return ok;
}

Remoting::Request *makeRequest(const QString &service, const QString &method, const QVariantList &arguments)
{
    auto *request = new Remoting::Request;
    request->setService(service);
    request->setMethod(method);
    for (const QVariant &argument : arguments)
        request->addParameter(argument);
    return request;
}

class Client
{
public:
    explicit Client(const QUrl &server)
    {
        m_pool.setUrl(server);
        m_pool.setMaxChannelCount(1);
    }

    bool logIn()
    {
        QList<Remoting::Request *> steps{
            makeRequest("User", "checkVersion", {13624}),
            makeRequest("User", "auth", {QStringLiteral("reader@main"), QStringLiteral("reader")})};
        for (Remoting::Request *step : steps)
            m_pool.sendRequest(step);
        return waitAll(steps);
    }

    QList<Remoting::Request *> requestAllPages(int pageCount)
    {
        QUrl book;
        book.setPath(BookPath);
        QList<Remoting::Request *> requests;
        for (quint32 page = 1; page <= quint32(pageCount); ++page) {
            requests.append(makeRequest("Document", "getPage", {book, page}));
            m_pool.sendRequest(requests.last());
        }
        return requests;
    }

private:
    Remoting::ChannelPool m_pool;
};

// Seconds for `clients` clients to fetch every page, all at once.
double fetchEverything(std::vector<std::unique_ptr<Client>> &clients, int pageCount, qint64 *bytes)
{
    QElapsedTimer timer;
    timer.start();
    QList<Remoting::Request *> requests;
    for (auto &client : clients)
        requests += client->requestAllPages(pageCount);
    if (!waitAll(requests, bytes)) {
        std::fprintf(stderr, "bench_docserver: a page request failed\n");
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

bool writeConfig(const QString &file, const QString &database)
{
    const QJsonObject config{
        {"documents", QStringLiteral(VELLUMO_SAMPLES_DIR "/documents")},
        {"database", database},
        {"rooms", QJsonArray{QJsonObject{{"name", "main"}}}},
        {"users", QJsonArray{QJsonObject{{"name", "reader"},
                                         {"room", "main"},
                                         {"password", PasswordDigest::make("reader", PasswordDigest::MinIterations)}}}},
        {"rights", QJsonObject{{"default", QJsonObject{{"readLevel", 100}}}}},
    };
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(config).toJson()) > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString book = QStringLiteral(VELLUMO_SAMPLES_DIR "/documents/book.pdf");
    QString error;
    const std::unique_ptr<PdfDocument> parsed = PdfDocument::open(book, &error);
    if (!parsed) {
        std::fprintf(stderr, "bench_docserver: %s: %s\n", qPrintable(book), qPrintable(error));
        return 1;
    }
    const int pageCount = parsed->pageCount();

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config.json"));
    if (!writeConfig(config, dir.filePath(QStringLiteral("bench.sqlite"))))
        return 1;

    std::printf("Sample book: %d pages, %.2f MB; server: %s\n", pageCount,
                QFileInfo(book).size() / 1e6, VELLUMO_DOCSERVER_EXE);
    std::printf("Every client fetches all %d pages over one channel; median of %d rounds.\n\n", pageCount, Rounds);
    std::printf("%-8s %14s %14s %12s\n", "clients", "cold pages/s", "warm pages/s", "MB per pass");

    QMap<int, double> coldRates;
    for (int clientCount : {1, 2, 4}) {
        QList<double> cold, warm;
        qint64 bytes = 0;
        for (int round = 0; round < Rounds; ++round) {
            ServerProcess server;
            if (!server.start(config)) {
                std::fprintf(stderr, "bench_docserver: the server did not start\n");
                return 1;
            }
            std::vector<std::unique_ptr<Client>> clients;
            for (int i = 0; i < clientCount; ++i) {
                clients.push_back(std::make_unique<Client>(server.url()));
                if (!clients.back()->logIn()) {
                    std::fprintf(stderr, "bench_docserver: login failed\n");
                    return 1;
                }
            }
            const int pages = clientCount * pageCount;
            bytes = 0;
            cold.append(pages / fetchEverything(clients, pageCount, &bytes));
            qint64 ignored = 0;
            warm.append(pages / fetchEverything(clients, pageCount, &ignored));
            clients.clear();
            server.stop();
        }
        coldRates.insert(clientCount, median(cold));
        std::printf("%-8d %14.0f %14.0f %12.1f\n", clientCount, median(cold), median(warm), bytes / 1e6);
    }

    // libqpdf in this process: the book parsed once, each page split alone.
    // qpdf reads objects lazily, so the first split of a page also reads
    // its objects from the file: that is the server's cold case.
    QList<double> firstSplits, laterSplits;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<PdfDocument> fresh = PdfDocument::open(book, &error);
        const double parseMs = timer.nsecsElapsed() / 1e6;
        for (QList<double> *times : {&firstSplits, &laterSplits}) {
            timer.restart();
            for (int page = 1; page <= pageCount; ++page) {
                if (fresh->extractPage(page, &error).isEmpty())
                    return 1;
            }
            times->append(timer.nsecsElapsed() / 1e6 / pageCount + (times == &firstSplits ? parseMs / pageCount : 0));
        }
    }
    std::printf("\nlibqpdf in process, book parsed once: %.2f ms per page on first split (parse shared in), "
                "%.2f ms per page split again\n",
                median(firstSplits), median(laterSplits));

    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) {
        std::printf("qpdf command line: not installed (apt-get install qpdf)\n");
        return 0;
    }
    QList<double> cliTimes;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int page = 1; page <= pageCount; ++page) {
            // What a server shelling out would run for every page request.
            QProcess split;
            split.start(qpdf, {book, "--pages", book, QString::number(page), "--",
                               dir.filePath(QStringLiteral("page.pdf"))});
            if (!split.waitForFinished(30000) || split.exitCode() != 0) {
                std::fprintf(stderr, "bench_docserver: qpdf failed on page %d\n", page);
                return 1;
            }
        }
        cliTimes.append(timer.nsecsElapsed() / 1e6 / pageCount);
    }
    const double cliMs = median(cliTimes);
    std::printf("qpdf command line, one run per page: %.1f ms per page (%.0f pages/s)\n", cliMs, 1000 / cliMs);
    // For scale: the command line splitting the whole book in one run.
    QList<double> wholeBook;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QProcess split;
        split.start(qpdf, {book, "--split-pages", dir.filePath(QStringLiteral("split-%d.pdf"))});
        if (!split.waitForFinished(60000) || split.exitCode() != 0)
            return 1;
        wholeBook.append(timer.nsecsElapsed() / 1e6 / pageCount);
    }
    std::printf("qpdf command line, whole book in one run (--split-pages): %.2f ms per page\n", median(wholeBook));
    std::printf("server on a cold cache against the command line's one run per page:");
    for (auto it = coldRates.cbegin(); it != coldRates.cend(); ++it)
        std::printf(" %d client(s) %.0fx%s", it.key(), it.value() / (1000 / cliMs),
                    it.key() == coldRates.lastKey() ? "\n" : ",");
    return 0;
}
