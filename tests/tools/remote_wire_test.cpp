// The remote client's HTTP/1.1 wire code and route choice, without a network: responses
// arriving in pieces, every body framing, interim and bodiless responses, broken
// responses; request heads; which proxy an http URL takes and how its requests look.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "http_endpoint.h"
#include "http_wire.h"

namespace {

using qelcs_remote::response_reader;
using progress = response_reader::progress;

// Feeds `response` one byte at a time; the progress after the last byte (and, for a
// response that ends with the connection, after the close).
progress feed(response_reader& reader, std::string& in, const std::string& response, bool close_at_end,
              bool head_request = false) {
  reader.start(head_request);
  in.clear();
  progress last = progress::more;
  for (const char c : response) {
    in.push_back(c);
    last = reader.parse(in, false);
    if (last != progress::more) return last;
  }
  return close_at_end ? reader.parse(in, true) : last;
}

TEST(RemoteWire, ResponsesInPiecesWithEveryFraming) {
  response_reader reader;
  std::string in;
  // Content-Length, headers in order with repeats, names as received.
  ASSERT_EQ(progress::done, feed(reader, in,
                                 "HTTP/1.1 201 Created\r\nSet-Cookie: a=1\r\nset-cookie:  b=2 \r\n"
                                 "Content-Length: 5\r\n\r\nhello", false));
  EXPECT_EQ(201, reader.status());
  EXPECT_EQ("hello", reader.body(in));
  ASSERT_EQ(3u, reader.header_count());
  EXPECT_EQ("set-cookie", reader.header_name(in, 1));
  EXPECT_EQ("b=2", reader.header_value(in, 1));
  EXPECT_EQ("a=1", reader.header(in, "SET-COOKIE"));
  EXPECT_TRUE(reader.keep_alive());
  EXPECT_EQ(in.size(), reader.consumed());
  // Chunked, with an extension and trailers; an interim 100 before it is skipped.
  ASSERT_EQ(progress::done, feed(reader, in,
                                 "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "3;x=y\r\nabc\r\n0A\r\n0123456789\r\n0\r\nX-Trailer: t\r\n\r\n", false));
  EXPECT_EQ(200, reader.status());
  EXPECT_EQ("abc0123456789", reader.body(in));
  EXPECT_EQ(in.size(), reader.consumed());
  // No length: the body runs to the end of the connection, which is not kept.
  EXPECT_EQ(progress::more, feed(reader, in, "HTTP/1.0 200 OK\r\n\r\nto the end", false));
  EXPECT_EQ(progress::done, reader.parse(in, true));
  EXPECT_EQ("to the end", reader.body(in));
  EXPECT_FALSE(reader.keep_alive());
  // HEAD, 204 and 304 have no body whatever their headers say.
  EXPECT_EQ(progress::done, feed(reader, in, "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n", false, true));
  EXPECT_EQ("", reader.body(in));
  EXPECT_EQ(progress::done, feed(reader, in, "HTTP/1.1 204 No Content\r\nContent-Length: 99\r\n\r\n", false));
  EXPECT_EQ(progress::done, feed(reader, in, "HTTP/1.1 304 Not Modified\r\nETag: x\r\n\r\n", false));
  // Keep-alive: HTTP/1.1 unless "close"; HTTP/1.0 only with "keep-alive".
  feed(reader, in, "HTTP/1.1 200 OK\r\nConnection: Keep-Alive, close\r\nContent-Length: 0\r\n\r\n", false);
  EXPECT_FALSE(reader.keep_alive());
  feed(reader, in, "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n", false);
  EXPECT_TRUE(reader.keep_alive());
}

TEST(RemoteWire, BrokenResponsesFail) {
  response_reader reader;
  std::string in;
  EXPECT_EQ(progress::failed, feed(reader, in, "SSH-2.0-OpenSSH\r\n\r\n", false));
  EXPECT_EQ(progress::failed, feed(reader, in, "HTTP/1.1 200 OK\r\nno colon\r\n\r\n", false));
  EXPECT_EQ(progress::failed, feed(reader, in, "HTTP/1.1 200 OK\r\n folded: x\r\n\r\n", false));
  EXPECT_EQ(progress::failed, feed(reader, in, "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false));
  EXPECT_EQ(progress::failed, feed(reader, in, "HTTP/1.1 101 Switching Protocols\r\n\r\n", false));
  EXPECT_EQ(progress::failed,
            feed(reader, in, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false));
  EXPECT_EQ(progress::failed,
            feed(reader, in, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false));
  // Cut short by the end of the connection: in the head, in the body, before anything.
  EXPECT_EQ(progress::failed, feed(reader, in, "HTTP/1.1 200 OK\r\nContent-", true));
  EXPECT_EQ(progress::failed, feed(reader, in, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", true));
  EXPECT_EQ(progress::failed, feed(reader, in, "", true));
  EXPECT_NE(std::string(""), reader.error());
}

TEST(RemoteWire, HostileBytesEndInAnAnswerOrAFailureNeverOutsideTheBuffer) {
  // Pieces of responses glued at random (a fixed seed): whatever comes, the reader says
  // done, more or failed, and what it hands out lies within what it was given.
  const char* pieces[] = {"HTTP/1.1 200 OK\r\n", "HTTP/1.0 100 Continue\r\n\r\n", "Content-Length: 3\r\n",
                          "Transfer-Encoding: chunked\r\n", "\r\n", "abc", "0\r\n\r\n", "5\r\nhel",
                          "lo\r\n", "X: y\r\n", ":\r\n", "HTTP/1.1 2", "ffffffffffffffff\r\n", "\n", " ",
                          "Content-Length: 99999999999999999\r\n", "HTTP/1.1 304 x\r\n"};
  unsigned long long state = 0x9e3779b97f4a7c15ULL;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  response_reader reader;
  for (int round = 0; round < 3000; ++round) {
    std::string response;
    const int count = static_cast<int>(next() % 8);
    for (int i = 0; i < count; ++i) response += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    std::string in;
    const progress result = feed(reader, in, response, next() % 2 == 0, next() % 5 == 0);
    if (result != progress::done) continue;
    EXPECT_LE(reader.consumed(), in.size()) << response;
    for (std::size_t i = 0; i < reader.header_count(); ++i)
      EXPECT_LE(reader.header_value(in, i).data() + reader.header_value(in, i).size(), in.data() + in.size());
    EXPECT_LE(reader.body(in).size(), in.size()) << response;
  }
}

TEST(RemoteWire, RequestHeadsStateTheirLengthOnlyWhenTheyHaveABodyOrMethodsThatSendOne) {
  std::string head;
  qelcs_remote::write_request_head(head, "GET", "/qel/x?y=1", "h:8080", "Accept: */*\r\n", 0);
  EXPECT_EQ("GET /qel/x?y=1 HTTP/1.1\r\nHost: h:8080\r\nAccept: */*\r\n\r\n", head);
  head.clear();
  qelcs_remote::write_request_head(head, "POST", "/qel", "h", "", 0, "Basic dTpw");
  EXPECT_EQ("POST /qel HTTP/1.1\r\nHost: h\r\nProxy-Authorization: Basic dTpw\r\nContent-Length: 0\r\n\r\n", head);
  head.clear();
  qelcs_remote::write_request_head(head, "DELETE", "/qel", "h", "", 3);
  EXPECT_NE(std::string::npos, head.find("Content-Length: 3\r\n"));
}

TEST(RemoteWire, RoutesOfHttpAndHttpsUrls) {
  using qelcs_remote::no_proxy_matches;
  EXPECT_TRUE(no_proxy_matches("*", "anything"));
  EXPECT_TRUE(no_proxy_matches("example.com", "a.example.com"));
  EXPECT_TRUE(no_proxy_matches(" .example.com,other", "EXAMPLE.com."));
  EXPECT_FALSE(no_proxy_matches("example.com", "badexample.com"));
  EXPECT_TRUE(no_proxy_matches("10.0.0.0/8, ::1", "10.1.2.3"));
  EXPECT_TRUE(no_proxy_matches("10.0.0.0/8, ::1", "[::1]"));
  EXPECT_FALSE(no_proxy_matches("10.0.0.0/8", "11.0.0.1"));
  EXPECT_FALSE(no_proxy_matches("", "host"));

  qelcs_remote::tls_options named;
  named.proxy = "http://user:pa%3Ass@proxy:3128";
  qelcs_remote::http_endpoint endpoint;
  std::string error;
  ASSERT_TRUE(make_endpoint("http://Host:8080/qel/reverseConnection?a=b", named, endpoint, error)) << error;
  EXPECT_EQ("/qel/reverseConnection?a=b", endpoint.path);
  EXPECT_TRUE(endpoint.absolute_form);  // a plain forward proxy takes the whole URL
  EXPECT_EQ("Basic dXNlcjpwYTpzcw==", endpoint.proxy_authorization);  // user:pa:ss
  ASSERT_TRUE(make_endpoint("https://host/qel", named, endpoint, error));
  EXPECT_FALSE(endpoint.absolute_form);  // a CONNECT tunnel
  EXPECT_EQ("host", endpoint.authority);
  // The environment: http_proxy (lower case only) unless no_proxy names the host.
  qelcs_remote::tls_options environment;
  environment.proxy_from_environment = true;
  setenv("HTTP_PROXY", "http://wrong:1", 1);
  ASSERT_TRUE(make_endpoint("http://127.0.0.1:9/", environment, endpoint, error));
  EXPECT_FALSE(endpoint.absolute_form);
  EXPECT_EQ("", endpoint.proxy);
  setenv("http_proxy", "http://proxy:3128", 1);
  ASSERT_TRUE(make_endpoint("http://127.0.0.1:9/", environment, endpoint, error));
  EXPECT_TRUE(endpoint.absolute_form);
  EXPECT_EQ("http://proxy:3128", endpoint.proxy);
  setenv("no_proxy", "127.0.0.0/8", 1);
  ASSERT_TRUE(make_endpoint("http://127.0.0.1:9/", environment, endpoint, error));
  EXPECT_FALSE(endpoint.absolute_form);
  EXPECT_TRUE(endpoint.proxy_decided);  // libcurl is told: no proxy
  unsetenv("HTTP_PROXY");
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  EXPECT_FALSE(make_endpoint("ftp://host/", named, endpoint, error));
  EXPECT_FALSE(make_endpoint("not a url", named, endpoint, error));
}

}  // namespace
