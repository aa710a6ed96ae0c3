#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lumo::test {

// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for download tests: one
// thread, one connection at a time, each answered and closed. Paths not set
// answer 404.
class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        // The Content-Length sent; none sends no length (the body ends with the
        // connection).
        std::optional<qint64> contentLength;
        // Close the connection after this many body bytes.
        std::optional<qint64> cutAfter;
        QByteArray location;  // for redirects
        std::chrono::milliseconds delay{0};       // before answering
        std::chrono::milliseconds pieceDelay{0};  // between pieces of the body
        qint64 pieceSize = 64 * 1024;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool isListening() const { return m_socket >= 0; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // A 200 answer with `body` and its length.
    void serve(const std::string& path, QByteArray body);
    void setResponse(const std::string& path, Response response);

    int requestCount() const;
    int requestCount(const std::string& path) const;

private:
    void run();
    void answer(int connection);
    // Sleeps, cut short when the server stops.
    void pause(std::chrono::milliseconds duration) const;

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Response> m_responses;
    std::map<std::string, int> m_counts;
    int m_total = 0;
    std::thread m_thread;
};

}  // namespace lumo::test
