// SPDX-License-Identifier: MIT
// The routes of stormap-web on cpp-httplib: the library serves each connection through a
// stream of ours that holds it to its limits, from a bounded queue of ours.
#include "web/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "web/connection_guard.hpp"
#include "web/map_service.hpp"
#include "web/page_assets.hpp"

namespace sm::web {

namespace {

// A request is a query of a few hundred characters; nothing is ever uploaded.
constexpr std::size_t kLongestBody = 64 * 1024;
// The longest header line the library reads (CPPHTTPLIB_HEADER_MAX_LENGTH of its build).
constexpr std::size_t kLongestHeaderLine = 8192;
// A station is looked up by its identifier or a word of its place's name.
constexpr std::size_t kLongestStationSearch = 40;
// Requests served on one kept-alive connection before it is closed.
constexpr std::size_t kRequestsPerConnection = 100;
// Bytes of a body sent in one piece: the answer is read from where it lies piece by piece.
constexpr std::size_t kPiece = 64 * 1024;

// Headers of every answer: no guessing of content types, no referrer sent on.
const httplib::Headers kDefaultHeaders = {{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}};
// The page loads only its own files, and is shown in no other site's frame.
constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self' data: blob:; object-src 'self'; frame-src 'self'; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'self'";
// A figure opened on its own runs nothing.
constexpr const char* kFigurePolicy = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; sandbox";

const char* ReasonOf(int status) {
  switch (status) {
    case 400: return "bad request";
    case 403: return "forbidden";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "the request body is too large";
    case 414: return "the request line is too long";
    case 416: return "range not satisfiable";
    case 431: return "the request headers are too large";
    case 503: return "the server is busy";
    default: return status >= 500 ? "server error" : "bad request";
  }
}

// The connection whose request this thread serves, and the one byte range it asked for (a
// request for several is answered whole, as it may be).
thread_local ClientStream* t_stream = nullptr;
thread_local std::optional<httplib::Range> t_range;

// The name of a Host header without its port, in lower case; nullopt when the header is not
// a host name or address with an optional port.
std::optional<std::string> HostName(const std::string& host) {
  std::string name;
  std::string_view rest;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string::npos) return std::nullopt;
    name = host.substr(0, close + 1);
    rest = std::string_view(host).substr(close + 1);
  } else {
    const std::size_t colon = host.find(':');
    name = host.substr(0, colon);
    rest = colon == std::string::npos ? std::string_view() : std::string_view(host).substr(colon);
  }
  if (!rest.empty() && (rest.front() != ':' || rest.find_first_not_of("0123456789", 1) != std::string_view::npos)) {
    return std::nullopt;
  }
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

// The Host names under which a browser on this machine reaches the address the server
// listens on, when it is a loopback address: "localhost" for 127.0.0.1 and ::1, and the
// address itself as a browser writes it. Empty for any other address (a server of a network
// answers every name).
std::vector<std::string> LoopbackNames(int listenFd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const in_addr ip = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
    if ((ntohl(ip.s_addr) >> 24) != 127) return {};
    ::inet_ntop(AF_INET, &ip, text, sizeof text);
    if (ntohl(ip.s_addr) == INADDR_LOOPBACK) return {"localhost", text};
    return {text};
  }
  if (address.ss_family == AF_INET6) {
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&ip)) {
      const std::uint32_t v4 = (std::uint32_t{ip.s6_addr[12]} << 24) | (std::uint32_t{ip.s6_addr[13]} << 16) |
                               (std::uint32_t{ip.s6_addr[14]} << 8) | ip.s6_addr[15];
      if ((v4 >> 24) != 127) return {};
      const in_addr four{htonl(v4)};
      ::inet_ntop(AF_INET, &four, text, sizeof text);
      if (v4 == INADDR_LOOPBACK) return {"localhost", text};
      return {text};
    }
    if (!IN6_IS_ADDR_LOOPBACK(&ip)) return {};
    return {"localhost", "[::1]"};
  }
  return {};
}

template <class Duration>
void SplitSeconds(Duration d, time_t& sec, time_t& usec) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  sec = static_cast<time_t>(us / 1000000);
  usec = static_cast<time_t>(us % 1000000);
}

// The value of the first name= of the request's query, everything after its first '=' (a line
// holds '=' of its own, and a script may send those unencoded), decoded by the library; empty
// and found false when there is none.
std::string QueryValue(const httplib::Request& req, std::string_view name, bool& found) {
  found = false;
  const std::string_view target(req.target);
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = target.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t equals = pair.find('=');
    if (httplib::detail::decode_url(std::string(pair.substr(0, equals)), true) == name) {
      found = true;
      return equals == std::string_view::npos ? std::string()
                                              : httplib::detail::decode_url(std::string(pair.substr(equals + 1)), true);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

std::string QueryValue(const httplib::Request& req, std::string_view name, const std::string& fallback) {
  bool found = false;
  std::string value = QueryValue(req, name, found);
  return found ? value : fallback;
}

// The body of an answer read from where it lies: its size, and a reader of the bytes at an
// offset (the number read, 0 or less when there are none).
struct Body {
  std::size_t size = 0;
  std::function<ssize_t(std::size_t offset, char* buffer, std::size_t length)> read;
};

ssize_t CopyOut(std::string_view text, std::size_t offset, char* buffer, std::size_t length) {
  if (offset >= text.size()) return 0;
  const std::size_t n = std::min(length, text.size() - offset);
  std::memcpy(buffer, text.data() + offset, n);
  return static_cast<ssize_t>(n);
}

// A text that lasts as long as the program (a file of the page).
Body ViewBody(std::string_view text) {
  return {text.size(), [text](std::size_t offset, char* buffer, std::size_t length) {
            return CopyOut(text, offset, buffer, length);
          }};
}

// A text of the answer, held until it is sent.
Body OwnedBody(const std::string& text) {
  auto held = std::make_shared<const std::string>(text);
  return {held->size(), [held](std::size_t offset, char* buffer, std::size_t length) {
            return CopyOut(*held, offset, buffer, length);
          }};
}

// Sends body as the answer of status: the byte range the request asked for (206), or 416
// with the size when it lies beyond the body, or the whole.
void SendBody(httplib::Response& res, int status, Body body, const std::string& contentType) {
  res.status = status;
  std::size_t first = 0, length = body.size;
  if (status == 200 && t_range) {
    const auto [from, to] = *t_range;
    const auto size = static_cast<ssize_t>(body.size);
    ssize_t begin = from, end = to;
    if (from < 0) {  // the last to bytes
      begin = std::max<ssize_t>(0, size - to);
      end = size - 1;
    } else if (to < 0 || to >= size) {
      end = size - 1;
    }
    if (from >= size || begin > end || size == 0) {
      const Reply refused = MapService::Error(416, "the range asked for lies beyond the " + std::to_string(size) + " bytes");
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      res.set_content(refused.body, refused.contentType.c_str());
      return;
    }
    first = static_cast<std::size_t>(begin);
    length = static_cast<std::size_t>(end - begin + 1);
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(begin) + "-" + std::to_string(end) + "/" +
                                        std::to_string(size));
  }
  if (length == 0) {
    res.set_content("", contentType.c_str());
    return;
  }
  res.set_content_provider(length, contentType,
                           [body = std::move(body), first](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
                             thread_local std::vector<char> piece(kPiece);
                             const ssize_t n = body.read(first + offset, piece.data(), std::min(wanted, piece.size()));
                             return n > 0 && sink.write(piece.data(), static_cast<std::size_t>(n));
                           });
}

void Send(httplib::Response& res, const Reply& reply) {
  if (!reply.fileName.empty()) {
    res.set_header("Content-Disposition",
                   std::string(reply.attachment ? "attachment" : "inline") + "; filename=\"" + reply.fileName + "\"");
  }
  if (reply.contentType.rfind("image/svg", 0) == 0) res.set_header("Content-Security-Policy", kFigurePolicy);
  res.set_header("Cache-Control", "no-store");
  if (reply.status >= 400) {
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
    return;
  }
  if (reply.file == nullptr) {
    SendBody(res, reply.status, OwnedBody(reply.body), reply.contentType);
    return;
  }
  std::shared_ptr<const ReplyFile> file = reply.file;
  SendBody(res, reply.status,
           {file->Size(), [file](std::size_t offset, char* buffer, std::size_t length) { return file->Read(offset, buffer, length); }},
           reply.contentType);
}

// A whole answer written straight to a connection the library does not serve (one refused at
// once, or one whose request head could not be read): a JSON error, and the connection ends.
void WriteRawAnswer(int socket, int status, const std::string& message) {
  const Reply reply = MapService::Error(status, message);
  const char* phrase = status == 503 ? "Service Unavailable" : status == 431 ? "Request Header Fields Too Large" : "Error";
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + phrase + "\r\n";
  for (const auto& [name, value] : kDefaultHeaders) answer += name + ": " + value + "\r\n";
  answer += "Content-Type: " + reply.contentType + "\r\nContent-Length: " + std::to_string(reply.body.size()) +
            "\r\nConnection: close\r\n";
  if (status == 503) answer += "Retry-After: 1\r\n";
  answer += "\r\n" + reply.body;
  // Never waits for the client: an answer that does not fit its buffers now is lost with it.
  (void)::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(socket, SHUT_WR);
  // What the client sent is taken, so that closing does not reset the connection under the answer.
  std::array<char, 4096> sink{};
  for (int i = 0; i < 16 && ::recv(socket, sink.data(), sink.size(), MSG_DONTWAIT) > 0; ++i) {
  }
}

}  // namespace

/// The library's server, serving each connection through our stream.
class HttpServer final : public httplib::Server {
 public:
  HttpServer(ConnectionLimits limits, std::chrono::milliseconds keepAlive, int stopFd)
      : m_limits(limits), m_keepAlive(keepAlive), m_stopFd(stopFd) {}

  [[nodiscard]] bool Stopping() const noexcept { return svr_sock_ == INVALID_SOCKET; }

 protected:
  bool process_and_close_socket(socket_t sock) override {
    if (ConnectionQueue::Refusing()) {
      WriteRawAnswer(sock, 503,
                     Stopping() ? "the server is stopping"
                                : "the server is busy: every connection it serves at once is taken; try again shortly");
      ::close(sock);
      return false;
    }
    ClientStream stream(sock, m_limits, m_stopFd, ConnectionQueue::AcceptedAt());
    t_stream = &stream;
    bool ok = true;
    for (std::size_t left = keep_alive_max_count_; left > 0 && !Stopping(); --left) {
      if (!stream.WaitForRequest(m_keepAlive)) break;
      bool closed = false;
      t_range.reset();
      // The library answers several ranges in one multipart answer that it builds whole in
      // memory; the range asked for is taken here and applied to the answer as it is sent.
      ok = process_request(stream, left == 1, closed, [](httplib::Request& req) {
        if (req.ranges.size() == 1) t_range = req.ranges.front();
        req.ranges.clear();
      });
      if (!ok && stream.HeadTooLarge() && !stream.Answered()) {
        WriteRawAnswer(sock, 431, ReasonOf(431));
      }
      if (!ok || closed || stream.Broken() || stream.HeadTooLarge() || stream.ClosingAfterAnswer()) break;
    }
    t_stream = nullptr;
    t_range.reset();
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

 private:
  ConnectionLimits m_limits;
  std::chrono::milliseconds m_keepAlive;
  int m_stopFd;
};

struct WebServer::Impl {
  Impl(MapService& s, ServerSettings st)
      : service(s),
        settings(std::move(st)),
        stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        http({settings.ioTimeout, settings.clientDeadline}, settings.keepAlive, stopFd) {}
  ~Impl() {
    if (stopFd >= 0) ::close(stopFd);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  MapService& service;
  ServerSettings settings;
  int stopFd;
  HttpServer http;
  std::atomic<int> listenFd{-1};
  int port = -1;
  // The Host names the server answers (empty: every one).
  std::vector<std::string> hostNames;

  void Routes();
};

void WebServer::Impl::Routes() {
  const std::size_t connections = std::max<std::size_t>(settings.connections, 1);
  const std::size_t waiting = settings.waitingConnections;
  http.new_task_queue = [connections, waiting] { return new ConnectionQueue(connections, waiting); };
  http.set_socket_options([this](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
    listenFd = sock;
  });
  time_t sec = 0, usec = 0;
  SplitSeconds(settings.ioTimeout, sec, usec);
  http.set_read_timeout(sec, usec);
  http.set_write_timeout(sec, usec);
  http.set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(settings.keepAlive).count())));
  http.set_keep_alive_max_count(kRequestsPerConnection);
  http.set_payload_max_length(kLongestBody);
  http.set_default_headers(kDefaultHeaders);

  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Served on this machine only: a page of another site that has its name point here
    // (DNS rebinding) is refused. Only the names of the address listened on are taken.
    if (!hostNames.empty() && req.has_header("Host")) {
      const std::optional<std::string> name =
          req.get_header_value_count("Host") == 1 ? HostName(req.get_header_value("Host")) : std::nullopt;
      if (!name || std::find(hostNames.begin(), hostNames.end(), *name) == hostNames.end()) {
        std::string names;
        for (const std::string& n : hostNames) names += (names.empty() ? "" : " or ") + n;
        Send(res, MapService::Error(403, "this server answers only requests addressed to " + names));
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  for (const PageAsset& asset : PageAssets()) {
    http.Get(std::string(asset.path), [&asset](const httplib::Request&, httplib::Response& res) {
      if (asset.contentType.rfind("text/html", 0) == 0) res.set_header("Content-Security-Policy", kPagePolicy);
      res.set_header("Cache-Control", "no-cache");
      SendBody(res, 200, ViewBody(asset.bytes), std::string(asset.contentType));
    });
  }

  http.Get("/map", [this](const httplib::Request& req, httplib::Response& res) {
    bool hasLine = false;
    MapQuery query;
    query.line = QueryValue(req, "line", hasLine);
    if (!hasLine) {
      Send(res, MapService::Error(400, "the query needs line=, the stormap command line"));
      return;
    }
    query.format = QueryValue(req, "format", "screen");
    const std::string tz = QueryValue(req, "tz", "cst");
    if (tz != "cst" && tz != "utc" && tz != "CST" && tz != "UTC") {
      Send(res, MapService::Error(400, "tz= is cst or utc"));
      return;
    }
    query.utc = tz == "utc" || tz == "UTC";
    Send(res, service.Map(query));
  });

  http.Get("/stations", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string prefix = QueryValue(req, "prefix", "");
    if (prefix.size() > kLongestStationSearch) {
      Send(res, MapService::Error(400, "prefix= is the beginning of a station identifier or of a place name (at most 40 characters)"));
      return;
    }
    Send(res, service.Stations(prefix, settings.stationLimit));
  });

  http.Get("/formats", [this](const httplib::Request&, httplib::Response& res) { Send(res, service.FormatList()); });

  // Answers the library makes itself (an unknown path, a request line too long, a malformed
  // request, a head beyond its limits) are JSON errors too.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
    if (t_stream != nullptr) {
      // A head beyond our limits, or a line beyond the library's own (it says 400 for that).
      if (t_stream->HeadTooLarge() || (res.status == 400 && t_stream->LongestHeadLine() > kLongestHeaderLine)) {
        res.status = 431;
      }
      // A request that could not be read whole leaves nothing after it that can be trusted.
      if (res.status == 400 || res.status == 413 || res.status == 414 || res.status == 431) t_stream->CloseAfterAnswer();
    }
    std::string message = ReasonOf(res.status);
    if (res.status == 404) message = "no such page: the pages are /, /map, /stations, /formats, /outlines, /start and /history";
    const Reply reply = MapService::Error(res.status, message);
    res.set_content(reply.body, reply.contentType.c_str());
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    const Reply reply = MapService::Error(500, "internal error: " + what);
    res.status = 500;
    res.set_content(reply.body, reply.contentType.c_str());
  });
}

WebServer::WebServer(MapService& service, ServerSettings settings) : m_impl(std::make_unique<Impl>(service, std::move(settings))) {
  m_impl->Routes();
}

WebServer::~WebServer() = default;

void WebServer::AddRoute(const std::string& path, RouteHandler handler) {
  m_impl->http.Get(path, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    const QueryValues values = [&req](std::string_view name) -> std::optional<std::string> {
      bool found = false;
      std::string value = QueryValue(req, name, found);
      if (!found) return std::nullopt;
      return value;
    };
    Send(res, handler(values));
  });
}

bool WebServer::Bind(std::string& error) {
  Impl& s = *m_impl;
  if (s.stopFd < 0) {
    error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  if (s.settings.port == 0) {
    s.port = s.http.bind_to_any_port(s.settings.address);
  } else {
    s.port = s.http.bind_to_port(s.settings.address, s.settings.port) ? s.settings.port : -1;
  }
  if (s.port < 0) {
    error = "cannot listen on " + s.settings.address + " port " + std::to_string(s.settings.port) + ": " +
            std::strerror(errno);
    return false;
  }
  // The library listens with a short backlog; many clients that connect at once are kept
  // waiting to be accepted rather than refused.
  if (s.listenFd >= 0) ::listen(s.listenFd, SOMAXCONN);
  // The address as bound, however --listen was written (a name, a number, hexadecimal).
  s.hostNames = LoopbackNames(s.listenFd);
  return true;
}

int WebServer::Port() const noexcept { return m_impl->port; }

std::string WebServer::Address() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  char text[INET6_ADDRSTRLEN] = {};
  if (::getsockname(m_impl->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return m_impl->settings.address;
  if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    return text;
  }
  ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  return std::string("[") + text + "]";
}

bool WebServer::Run() { return m_impl->http.listen_after_bind(); }

void WebServer::Stop() {
  // Every connection's waits end at once; then the library stops accepting and ends its threads.
  const std::uint64_t one = 1;
  if (m_impl->stopFd >= 0) (void)!::write(m_impl->stopFd, &one, sizeof one);
  m_impl->http.stop();
}

}  // namespace sm::web
