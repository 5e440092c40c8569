// A web server on 127.0.0.1 for tests: it records every request it receives (request line,
// headers and whatever body arrived) and answers each with a small fixed response. Tests see what
// a page managed to send out and that what it may fetch does arrive.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scoop::testing {

class LoopbackListener {
 public:
  // Answers: a path ending in ".png" gets `png` as image/png, ".css" gets `css` as text/css,
  // anything else a 404.
  LoopbackListener(std::string png, std::string css) : png_(std::move(png)), css_(std::move(css)) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 16);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackListener() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }

  // "http://127.0.0.1:PORT"
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Everything received so far, one entry per connection (empty when it sent nothing).
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{socket_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      int connection = ::accept(socket_, nullptr, nullptr);
      if (connection < 0) continue;
      // Counted as soon as it is made, even when nothing is ever sent on it.
      size_t index;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        index = requests_.size();
        requests_.emplace_back();
      }
      std::string request = ReadRequest(connection);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < requests_.size()) requests_[index] = request;
      }
      Answer(connection, request);
      ::close(connection);
    }
  }

  // Reads the head and any body that arrives within a short while.
  static std::string ReadRequest(int connection) {
    std::string request;
    char buffer[4096];
    for (;;) {
      pollfd waiting{connection, POLLIN, 0};
      if (::poll(&waiting, 1, request.find("\r\n\r\n") == std::string::npos ? 2000 : 100) <= 0) {
        break;
      }
      ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    return request;
  }

  void Answer(int connection, const std::string& request) {
    std::string path = request.substr(0, request.find("\r\n"));
    size_t space = path.find(' ');
    path = space == std::string::npos
               ? ""
               : path.substr(space + 1, path.find(' ', space + 1) - space - 1);
    std::string type;
    std::string body;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) {
      type = "image/png";
      body = png_;
    } else if (path.size() > 4 && path.compare(path.size() - 4, 4, ".css") == 0) {
      type = "text/css";
      body = css_;
    }
    std::string head = body.empty() && type.empty()
                           ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                           : "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    std::string response = head + "Connection: close\r\n\r\n" + body;
    ::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
  }

  std::string png_;
  std::string css_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace scoop::testing
