#pragma once

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velquin::test {

// An HTTP server on loopback that answers one request with a canned
// response and keeps the request's head.
class FakeHttpServer {
public:
    explicit FakeHttpServer(std::string response,
                            std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : response_(std::move(response)), delay_(delay) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeHttpServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    // "200 OK" with the body and the header lines given (each ending in CR LF).
    static std::string Ok(const std::string& body, const std::string& headers = {}) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
               body;
    }

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/velquin/"; }
    // The request line, headers and body received; read after the client finished.
    const std::string& request() const { return request_; }

private:
    void Serve() {
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        char buf[4096];
        // The head, then as many body bytes as its Content-Length announces.
        size_t end = std::string::npos;
        while ((end = request_.find("\r\n\r\n")) == std::string::npos ||
               request_.size() < end + 4 + ContentLength()) {
            ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) break;
            request_.append(buf, static_cast<size_t>(n));
        }
        std::this_thread::sleep_for(delay_);
        ::send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
        ::close(client);
    }

    size_t ContentLength() const {
        std::string head = request_.substr(0, request_.find("\r\n\r\n"));
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = head.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
    }

    std::string response_;
    std::chrono::milliseconds delay_;
    std::string request_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

} // namespace velquin::test
