/*
 * Runs a loopback HTTP test server. The constructor binds a port and starts an acceptor thread,
 * which starts one Serve thread per connection. Serve reads each request with ReadRequest, records
 * it, asks the script for a reply, and then waits, sends, hangs or drops as the reply says.
 * m_mutex guards the recorded requests and connection counts. m_stopped with m_stopping wakes
 * every delay, hang and pause when the destructor runs.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace {

// Lowercases through unsigned char, so bytes above 0x7F never reach std::tolower as negative
// values.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// False when the client has gone.
bool SendAll(int client, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. A partial
        // send loops on with the rest.
        const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
    // The colon is part of the match, so asking for "Host" does not match a "Hostname:" line.
    const std::string wanted = Lower(name) + ":";
    for (const std::string& line : headerLines) {
        if (Lower(line.substr(0, wanted.size())) == wanted) {
            const std::size_t start = line.find_first_not_of(' ', wanted.size());
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

std::string RecordedRequest::Target() const {
    const std::size_t first = requestLine.find(' ');
    const std::size_t last = requestLine.rfind(' ');
    // Needs two distinct spaces. "GET /a?b HTTP/1.1" gives "/a?b", while a line with one space or
    // none gives "".
    if (first == std::string::npos || last == first) return "";
    return requestLine.substr(first + 1, last - first - 1);
}

// Reads until the header block is complete and Content-Length bytes of body have arrived;
// bytes past them stay in `pending` for the next request on the connection. False when the
// client has gone or the server stops.
bool LoopbackServer::ReadRequest(int client, std::string& pending, RecordedRequest& request) {
    std::string& data = pending;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t bodyLength = 0;
    while (true) {
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::size_t lineStart = 0;
                const std::string head = data.substr(0, headerEnd);
                // Uses <= so that the last line, which has no CRLF of its own inside head, is also
                // taken. Each step jumps past a two-byte CRLF.
                while (lineStart <= head.size()) {
                    std::size_t lineEnd = head.find("\r\n", lineStart);
                    if (lineEnd == std::string::npos) lineEnd = head.size();
                    const std::string line = head.substr(lineStart, lineEnd - lineStart);
                    // The first line read becomes the request line. This relies on Serve clearing
                    // `request` between requests on one connection.
                    if (request.requestLine.empty()) {
                        request.requestLine = line;
                    } else {
                        request.headerLines.push_back(line);
                    }
                    lineStart = lineEnd + 2;
                }
                const std::string length = request.Header("Content-Length");
                bodyLength = length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10);
            }
        }
        // The request is complete once the header, the 4-byte CRLFCRLF and the body are buffered.
        // With headerEnd 40 and Content-Length 10, 54 bytes are needed.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + bodyLength) {
            request.body = data.substr(headerEnd + 4, bodyLength);
            data.erase(0, headerEnd + 4 + bodyLength);
            return true;
        }
        pollfd readable{client, POLLIN, 0};
        // Polls in 50 ms slices, so a silent client still lets the thread notice m_stopping.
        if (::poll(&readable, 1, 50) == 0) {
            if (m_stopping) return false;
            continue;
        }
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

LoopbackServer::LoopbackServer(Script script, bool keepAlive)
    : m_script(std::move(script)), m_keepAlive(keepAlive) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0) {
        throw std::runtime_error("loopback server cannot listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so a thread that has checked the predicate but not yet started
        // waiting cannot miss the notify.
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_acceptor.join();
    ::close(m_listener);
    // The acceptor was the only writer of m_connections and has been joined, so the vector no
    // longer changes.
    for (std::thread& connection : m_connections) connection.join();
}

std::string LoopbackServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<RecordedRequest> LoopbackServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int LoopbackServer::Connections() const {
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

int LoopbackServer::PeakConnections() const {
    std::lock_guard lock(m_mutex);
    return m_peakOpen;
}

std::string LoopbackServer::KeepAliveResponse(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string LoopbackServer::Response(const std::string& status, const std::string& body,
                                     const std::vector<std::string>& headerLines) {
    std::string response = "HTTP/1.1 " + status + "\r\n";
    for (const std::string& line : headerLines) response += line + "\r\n";
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    return response + body;
}

void LoopbackServer::AcceptLoop() {
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(m_mutex);
        ++m_accepted;
        // The open count rises here and falls at the end of Serve, so the peak is the most
        // connections served at once.
        m_peakOpen = std::max(m_peakOpen, ++m_open);
        m_connections.emplace_back([this, client] { Serve(client); });
    }
}

void LoopbackServer::Serve(int client) {
    std::string pending;
    RecordedRequest request;
    while (ReadRequest(client, pending, request)) {
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the script runs, so Requests() shows the request even when the reply
            // hangs.
            m_requests.push_back(request);
        }
        const ScriptedReply reply = m_script(request);
        std::unique_lock lock(m_mutex);
        // True when the delay ended because the server is stopping; nothing is sent then.
        const bool stopped =
            m_stopped.wait_for(lock, std::chrono::milliseconds(reply.delayMilliseconds),
                               [this] { return m_stopping.load(); });
        if (reply.action == ScriptedReply::Action::Hang) {
            // Hang holds the connection without a reply until the destructor sets m_stopping.
            m_stopped.wait(lock, [this] { return m_stopping.load(); });
        }
        // Released before sending, so a slow send does not block other connections or the
        // counters.
        lock.unlock();
        if (!stopped && reply.action == ScriptedReply::Action::Send) {
            if (reply.pauseMilliseconds > 0) {
                SendInPieces(client, reply);
            } else {
                (void)SendAll(client, reply.bytes);
            }
        }
        // Drop, Hang or a stop closes the connection even with keep-alive.
        if (!m_keepAlive || stopped || reply.action != ScriptedReply::Action::Send) break;
        // Cleared because ReadRequest fills requestLine only when it is empty and appends to
        // headerLines.
        request = {};
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    std::lock_guard lock(m_mutex);
    --m_open;
}

void LoopbackServer::SendInPieces(int client, const ScriptedReply& reply) {
    const std::string_view bytes = reply.bytes;
    const std::size_t piece = std::max<std::size_t>(1, reply.pieceBytes);
    for (std::size_t sent = 0; sent < bytes.size(); sent += piece) {
        if (!SendAll(client, bytes.substr(sent, piece))) return;
        std::unique_lock lock(m_mutex);
        if (m_stopped.wait_for(lock, std::chrono::milliseconds(reply.pauseMilliseconds),
                               [this] { return m_stopping.load(); })) {
            return;
        }
    }
}
