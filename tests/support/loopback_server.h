#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What one connection sent: the request line, every header line in order, the body.
struct RecordedRequest {
    std::string requestLine;
    std::vector<std::string> headerLines;
    std::string body;

    // The value of the first header named `name` (any case), or "" when absent.
    [[nodiscard]] std::string Header(const std::string& name) const;
    // The path of the request line ("/a?b" of "GET /a?b HTTP/1.1").
    [[nodiscard]] std::string Target() const;
};

// How the server answers one request.
struct ScriptedReply {
    enum class Action { Send, Drop, Hang };
    std::string bytes;          // the raw response, status line to body
    int delayMilliseconds = 0;  // before the reply is sent
    Action action = Action::Send;
    // Above 0: the reply goes out `pieceBytes` at a time, this many milliseconds apart, until it
    // is all sent, the client has gone or the server stops (a drip, or a slow endless body).
    int pauseMilliseconds = 0;
    std::size_t pieceBytes = 1;
};

// A raw HTTP/1.1 server on 127.0.0.1 with a port of its own, for tests. Records every request
// exactly as received and answers each from a script; one request per connection, or with
// `keepAlive` as many as the client sends on it (answer those with KeepAliveResponse).
class LoopbackServer {
public:
    using Script = std::function<ScriptedReply(const RecordedRequest&)>;

    explicit LoopbackServer(Script script, bool keepAlive = false);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string Url(const std::string& path) const;
    [[nodiscard]] std::vector<RecordedRequest> Requests() const;
    // Connections accepted so far, and the most that were open at the same moment.
    [[nodiscard]] int Connections() const;
    [[nodiscard]] int PeakConnections() const;

    // A complete response with Content-Length and "Connection: close".
    static std::string Response(const std::string& status, const std::string& body,
                                const std::vector<std::string>& headerLines = {});
    // The same without "Connection: close", for a client that keeps the connection.
    static std::string KeepAliveResponse(const std::string& status, const std::string& body);

private:
    void AcceptLoop();
    void Serve(int client);
    void SendInPieces(int client, const ScriptedReply& reply);

    bool ReadRequest(int client, std::string& pending, RecordedRequest& request);

    Script m_script;
    bool m_keepAlive = false;
    int m_open = 0;  // under m_mutex, as are the two counts below
    int m_peakOpen = 0;
    int m_accepted = 0;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::vector<RecordedRequest> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};
