#include "quote_sim.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Service = QuoteSimulator::Service;
using Failure = QuoteSimulator::Failure;

// A plain client socket to the simulator, reading with a 10 s limit per read.
class Client {
public:
    explicit Client(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    [[nodiscard]] bool connected() const { return m_connected; }
    void Send(const std::string& bytes) { (void)!::send(m_fd, bytes.data(), bytes.size(), 0); }

    // One whole response (headers and the Content-Length body); empty when the connection
    // ended or timed out first.
    std::string ReadResponse() {
        while (true) {
            const std::size_t headEnd = m_in.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::size_t length = m_in.find("Content-Length: ");
                const std::size_t body =
                    length < headEnd ? std::stoul(m_in.substr(length + 16)) : 0;
                if (m_in.size() >= headEnd + 4 + body) {
                    std::string response = m_in.substr(0, headEnd + 4 + body);
                    m_in.erase(0, headEnd + 4 + body);
                    return response;
                }
            }
            if (!ReadMore()) return {};
        }
    }

    // True when the server closed the connection (nothing more arrives).
    bool Closed() {
        while (ReadMore()) {
        }
        return m_eof;
    }
    [[nodiscard]] const std::string& Unread() const { return m_in; }
    // Whether bytes have arrived that were not read yet, without waiting.
    bool HasPending() {
        char byte = 0;
        return !m_in.empty() || ::recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) > 0;
    }

private:
    bool ReadMore() {
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            m_in.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        m_eof = got == 0;
        return false;
    }

    int m_fd;
    bool m_connected = false;
    bool m_eof = false;
    std::string m_in;
};

std::string Get(const std::string& target, const char* version = "HTTP/1.1") {
    return "GET " + target + " " + version + "\r\nHost: 127.0.0.1\r\n\r\n";
}

class QuoteSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simulator.Start()); }
    QuoteSimulator simulator;
};

// Two requests sent back to back on one connection are both answered, in order, and the
// connection stays open for more.
TEST_F(QuoteSimulatorTest, KeepAliveAnswersPipelinedRequestsInOrder) {
    Client client(simulator.port());
    ASSERT_TRUE(client.connected());
    client.Send(Get("/600519/") + Get("/fund/ajax/gmfund/valuation/valuationnav.htm?jjdm=000961"));
    const std::string first = client.ReadResponse();
    const std::string second = client.ReadResponse();
    EXPECT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first;
    EXPECT_NE(first.find("贵州茅台(600519)"), std::string::npos) << first;
    EXPECT_NE(second.find("con_value"), std::string::npos) << second;
    client.Send(Get("/ad/gx.html"));
    EXPECT_EQ(client.ReadResponse().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(simulator.Counts().peakOpen, 1);
    EXPECT_EQ(simulator.RequestCount(Service::StockPage), 1);
    EXPECT_EQ(simulator.RequestCount(Service::FundValuation), 1);
}

// Without keep-alive (HTTP/1.0) the connection closes after the answer; an unknown path is 404.
TEST_F(QuoteSimulatorTest, Http10ClosesAfterTheAnswerAndUnknownPathsAre404) {
    Client client(simulator.port());
    client.Send(Get("/no/such/page", "HTTP/1.0"));
    EXPECT_EQ(client.ReadResponse().rfind("HTTP/1.1 404 ", 0), 0u);
    EXPECT_TRUE(client.Closed());
}

// A request waiting out its latency holds up no other: the quick one sent after it on another
// connection is answered first.
TEST_F(QuoteSimulatorTest, ASlowRequestHoldsUpNoOther) {
    simulator.SetBehaviour(Service::FundEstimate, {1000, Failure::None});
    Client slow(simulator.port());
    Client quick(simulator.port());
    slow.Send(Get("/data/funddataforgznew.aspx?fc=000961"));
    quick.Send(Get("/spService/600050/Header/realHeader"));
    EXPECT_NE(quick.ReadResponse().find("\"xj\":"), std::string::npos);
    EXPECT_FALSE(slow.HasPending());  // still waiting out its latency
    EXPECT_NE(slow.ReadResponse().find("jsonpgz({"), std::string::npos);
}

// Stop closes every connection: a hanging request gets no answer, and so does one still
// waiting out its latency.
TEST_F(QuoteSimulatorTest, StopClosesHangingAndWaitingRequests) {
    simulator.SetBehaviour(Service::Notice, {0, Failure::Hang});
    simulator.SetBehaviour(Service::StockQuote, {60000, Failure::None});
    Client hanging(simulator.port());
    Client waiting(simulator.port());
    hanging.Send(Get("/ad/gx.html"));
    waiting.Send(Get("/spService/600050/Header/realHeader"));
    for (int i = 0; i < 5000 && simulator.Counts().requests < 2; ++i) usleep(1000);
    ASSERT_EQ(simulator.Counts().requests, 2);
    simulator.Stop();
    EXPECT_TRUE(hanging.Closed());
    EXPECT_TRUE(waiting.Closed());
    EXPECT_TRUE(hanging.Unread().empty());
    EXPECT_TRUE(waiting.Unread().empty());
    EXPECT_EQ(simulator.Counts().answered, 0);
}

// A reset promises a body that never comes.
TEST_F(QuoteSimulatorTest, ResetEndsTheConnectionShortOfThePromisedBody) {
    simulator.SetBehaviour(Service::FundProfile, {0, Failure::Reset});
    Client client(simulator.port());
    client.Send(Get("/fund/000961/index.htm?source=aladdin"));
    EXPECT_TRUE(client.ReadResponse().empty());
    EXPECT_TRUE(client.Closed());
    EXPECT_NE(client.Unread().find("Content-Length: 1000\r\n\r\n"), std::string::npos);
    EXPECT_EQ(simulator.Counts().answered, 0);
}

// Many connections at once, each with a request waiting out its latency, are all answered.
TEST_F(QuoteSimulatorTest, HundredsOfWaitingConnectionsAreAllAnswered) {
    simulator.SetLatencyForAll(100);
    constexpr int kConnections = 500;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kConnections; ++i) {
        clients.push_back(std::make_unique<Client>(simulator.port()));
        clients.back()->Send(Get("/spService/600519/Header/realHeader"));
    }
    int answered = 0;
    for (auto& client : clients) answered += client->ReadResponse().empty() ? 0 : 1;
    EXPECT_EQ(answered, kConnections);
    EXPECT_EQ(simulator.Counts().peakOpen, kConnections);
}

}  // namespace
