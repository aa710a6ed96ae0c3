/*
 * Serves canned HTTP responses on the loopback interface, with delays, redirects and broken-off
 * transfers on request. The constructor opens the socket and starts one thread, which accepts
 * connections in turn and answers each from the table of responses by path. Tests fill that table
 * and read the request counts from their own thread, so a mutex guards both. Waits on the server
 * thread are kept short or bounded so that the destructor can join it.
 */
#include "depth3d/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace lumo::test {

namespace {

// send() may take just part of the data, so the loop moves on by the amount taken. MSG_NOSIGNAL
// turns a client that has hung up into an error return, where SIGPIPE would by default end the
// test process.
bool sendAll(int connection, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(connection, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname() reads back for baseUrl().
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_socket, 16) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_socket);
        // Tells the destructor that there is no socket left to close.
        m_socket = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The flag goes up before the join, since the loops on the thread end by it. The socket is
    // closed after the join because run() polls it until then.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

QString LoopbackHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void LoopbackHttpServer::serve(const std::string& path, QByteArray body) {
    Response response;
    // The size has to be read before the body is moved away on the next line.
    response.contentLength = body.size();
    response.body = std::move(body);
    setResponse(path, std::move(response));
}

void LoopbackHttpServer::setResponse(const std::string& path, Response response) {
    std::lock_guard lock(m_mutex);
    m_responses[path] = std::move(response);
}

int LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

int LoopbackHttpServer::requestCount(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_counts.find(path);
    return found == m_counts.end() ? 0 : found->second;
}

void LoopbackHttpServer::run() {
    while (!m_stopping) {
        pollfd listening{m_socket, POLLIN, 0};
        // accept4() alone could block until the next client. Waking every 20 ms lets the loop
        // notice m_stopping.
        if (::poll(&listening, 1, 20) <= 0)
            continue;
        const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Answered on this same thread, so a slow response keeps later clients waiting in the
        // listen queue.
        answer(connection);
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    }
}

void LoopbackHttpServer::answer(int connection) {
    std::string request;
    char buffer[4096];
    // The headers may arrive in several reads, so data is collected up to the blank line that ends
    // them, or until 64 KiB are reached.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd readable{connection, POLLIN, 0};
        // A client that stays silent for two seconds is dropped, so it cannot hold the thread for
        // good.
        if (::poll(&readable, 1, 2000) <= 0)
            return;
        const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0)
            return;
        request.append(buffer, size_t(received));
    }
    // "GET <path> HTTP/1.1"
    const size_t pathStart = request.find(' ');
    // If the first space is missing, pathStart + 1 wraps round to 0, which is harmless because the
    // check below rejects the request.
    const size_t pathEnd = request.find(' ', pathStart + 1);
    if (pathStart == std::string::npos || pathEnd == std::string::npos)
        return;
    const std::string path = request.substr(pathStart + 1, pathEnd - pathStart - 1);

    Response response;
    {
        // The response is copied under the lock and sent without it, so tests can change responses
        // or read counts during a slow transfer. Requests are counted before anything is sent,
        // those for unknown paths included.
        std::lock_guard lock(m_mutex);
        ++m_total;
        ++m_counts[path];
        const auto found = m_responses.find(path);
        if (found != m_responses.end()) {
            response = found->second;
        } else {
            response.status = 404;
            response.body = "not found";
            response.contentLength = response.body.size();
        }
    }
    if (response.delay.count() > 0)
        pause(response.delay);

    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    // The announced length is set apart from the body and may differ from it. Without one, the
    // closing connection marks the end.
    if (response.contentLength)
        head += "Content-Length: " + std::to_string(*response.contentLength) + "\r\n";
    if (!response.location.isEmpty())
        head += "Location: " + response.location.toStdString() + "\r\n";
    head += "\r\n";
    if (!sendAll(connection, head.data(), head.size()))
        return;
    qint64 bodySize = response.body.size();
    // The header keeps its length: with 1000 bytes announced and cutAfter at 400, the client sees
    // the connection close 600 bytes early.
    if (response.cutAfter)
        bodySize = std::min(bodySize, *response.cutAfter);
    // In pieces, so the client sees the transfer progress.
    const qint64 piece = std::max<qint64>(1, response.pieceSize);
    // The last piece may be shorter: 10 bytes in pieces of 4 go out as 4, 4 and 2.
    for (qint64 offset = 0; offset < bodySize && !m_stopping; offset += piece) {
        if (offset > 0 && response.pieceDelay.count() > 0)
            pause(response.pieceDelay);
        if (!sendAll(connection, response.body.constData() + offset, size_t(std::min(piece, bodySize - offset))))
            return;
    }
}

// Sleeps in steps of 20 ms, so that a long delay does not hold up the destructor.
void LoopbackHttpServer::pause(std::chrono::milliseconds duration) const {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!m_stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace lumo::test
