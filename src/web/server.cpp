// SPDX-License-Identifier: MIT
// The routes of stormap-web on cpp-httplib, with its limits and the slow-client guard.
#include "web/server.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "web/connection_guard.hpp"
#include "web/map_service.hpp"
#include "web/page_assets.hpp"

namespace sm::web {

namespace {

// A request is a query of a few hundred characters; nothing is ever uploaded.
constexpr std::size_t kLongestBody = 64 * 1024;
// A station is looked up by its identifier or a word of its place's name.
constexpr std::size_t kLongestStationSearch = 40;
// Requests served on one kept-alive connection before it is closed.
constexpr std::size_t kRequestsPerConnection = 100;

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

bool IsLoopback(const std::string& address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

// The host name of a Host header, without its port.
std::string HostName(const std::string& host) {
  if (!host.empty() && host.front() == '[') return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.find(':'));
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

void Send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  if (!reply.fileName.empty()) {
    res.set_header("Content-Disposition",
                   std::string(reply.attachment ? "attachment" : "inline") + "; filename=\"" + reply.fileName + "\"");
  }
  if (reply.contentType.rfind("image/svg", 0) == 0) res.set_header("Content-Security-Policy", kFigurePolicy);
  res.set_header("Cache-Control", "no-store");
  res.set_content(reply.body, reply.contentType.c_str());
}

}  // namespace

struct WebServer::Impl {
  Impl(MapService& s, ServerSettings st) : service(s), settings(std::move(st)) {}

  MapService& service;
  ServerSettings settings;
  httplib::Server http;
  std::atomic<int> listenFd{-1};
  int port = -1;
  std::unique_ptr<ConnectionGuard> guard;

  static std::string Peer(const httplib::Request& req) { return ConnectionGuard::PeerName(req.remote_addr, req.remote_port); }

  void Routes();
  void Answer(const httplib::Request& req, httplib::Response& res, const Reply& reply) {
    Send(res, reply);
    if (guard) guard->AnswerReady(Peer(req));
  }
};

void WebServer::Impl::Routes() {
  const std::size_t connections = std::max<std::size_t>(settings.connections, 1);
  http.new_task_queue = [connections] { return new httplib::ThreadPool(connections); };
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

  const bool checkHost = IsLoopback(settings.address);
  http.set_pre_routing_handler([this, checkHost](const httplib::Request& req, httplib::Response& res) {
    if (guard) guard->RequestRead(Peer(req));
    // Served on this machine only: a page of another site that has its name point here
    // (DNS rebinding) is refused.
    if (checkHost && req.has_header("Host") && !IsLoopback(HostName(req.get_header_value("Host")))) {
      Answer(req, res, MapService::Error(403, "this server answers only requests addressed to localhost or 127.0.0.1"));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  for (const PageAsset& asset : PageAssets()) {
    http.Get(std::string(asset.path), [this, &asset](const httplib::Request& req, httplib::Response& res) {
      if (asset.contentType.rfind("text/html", 0) == 0) res.set_header("Content-Security-Policy", kPagePolicy);
      res.set_header("Cache-Control", "no-cache");
      res.set_content(std::string(asset.bytes), std::string(asset.contentType).c_str());
      if (guard) guard->AnswerReady(Peer(req));
    });
  }

  http.Get("/map", [this](const httplib::Request& req, httplib::Response& res) {
    bool hasLine = false;
    MapQuery query;
    query.line = QueryValue(req, "line", hasLine);
    if (!hasLine) {
      Answer(req, res, MapService::Error(400, "the query needs line=, the stormap command line"));
      return;
    }
    query.format = QueryValue(req, "format", "screen");
    const std::string tz = QueryValue(req, "tz", "cst");
    if (tz != "cst" && tz != "utc" && tz != "CST" && tz != "UTC") {
      Answer(req, res, MapService::Error(400, "tz= is cst or utc"));
      return;
    }
    query.utc = tz == "utc" || tz == "UTC";
    Answer(req, res, service.Map(query));
  });

  http.Get("/stations", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string prefix = QueryValue(req, "prefix", "");
    if (prefix.size() > kLongestStationSearch) {
      Answer(req, res, MapService::Error(400, "prefix= is the beginning of a station identifier or of a place name (at most 40 characters)"));
      return;
    }
    Answer(req, res, service.Stations(prefix, settings.stationLimit));
  });

  http.Get("/formats", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res, service.FormatList()); });

  // Answers the library makes itself (an unknown path, a request line too long, a malformed
  // request) are JSON errors too.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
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
  http.set_logger([this](const httplib::Request& req, const httplib::Response&) {
    if (guard) guard->AnswerSent(Peer(req));
  });
}

WebServer::WebServer(MapService& service, ServerSettings settings) : m_impl(std::make_unique<Impl>(service, std::move(settings))) {
  m_impl->Routes();
}

WebServer::~WebServer() = default;

void WebServer::AddRoute(const std::string& path, RouteHandler handler) {
  Impl* impl = m_impl.get();
  impl->http.Get(path, [impl, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    const QueryValues values = [&req](std::string_view name) -> std::optional<std::string> {
      bool found = false;
      std::string value = QueryValue(req, name, found);
      if (!found) return std::nullopt;
      return value;
    };
    impl->Answer(req, res, handler(values));
  });
}

bool WebServer::Bind(std::string& error) {
  Impl& s = *m_impl;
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
  s.guard = std::make_unique<ConnectionGuard>(s.port, s.settings.clientDeadline);
  return true;
}

int WebServer::Port() const noexcept { return m_impl->port; }

bool WebServer::Run() { return m_impl->http.listen_after_bind(); }

void WebServer::Stop() { m_impl->http.stop(); }

}  // namespace sm::web
