// An http poll URL behind a forward proxy: qelcs-remote hands tinyproxy the whole URL
// (a plain proxied request, no CONNECT) with the proxy URL's credentials, whether the
// proxy is named by --proxy or by http_proxy, and goes directly for a host that no_proxy
// lists; the target never goes through the proxy.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "e2e_host.h"
#include "e2e_support.h"
#include "e2e_target.h"

namespace {

int count(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  int found = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find(part) != std::string::npos) ++found;
  return found;
}

TEST(RemoteProxyRoute, HttpPollsGoToAForwardProxyAsWholeUrls) {
  if (std::system("command -v tinyproxy >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tinyproxy (installed by scripts/bootstrap.sh) is missing";
  e2e::temp_dir dir;
  const int callers = e2e::free_port();
  int proxy_port = e2e::free_port();
  while (proxy_port == callers) proxy_port = e2e::free_port();
  auto host = e2e::run_host({"--listener-settings-1", e2e::loopback_settings(callers)}, dir.path());
  ASSERT_TRUE(e2e::serving(callers, *host)) << host->output();
  // BasicAuth makes the proxy refuse requests without the credentials (407).
  e2e::write_file(dir.file("tinyproxy.conf"), "Port " + std::to_string(proxy_port) +
                                                  "\nListen 127.0.0.1\nTimeout 120\nAllow 127.0.0.1\n"
                                                  "LogLevel Info\nMaxClients 50\nBasicAuth qel s3cr3t\n");
  e2e::child_process proxy({"/usr/bin/env", "tinyproxy", "-d", "-c", dir.file("tinyproxy.conf")},
                           dir.file("tinyproxy.out"), dir.path());
  ASSERT_TRUE(e2e::wait_until([&] { return proxy.output().find("Accepting connections") != std::string::npos; },
                              10000)) << proxy.output();
  e2e::local_target target;
  const std::string poll = e2e::local_url(callers, "/qel/reverseConnection");
  const std::string proxy_url = "http://qel:s3cr3t@127.0.0.1:" + std::to_string(proxy_port);
  // One client, started with `variables` in its environment (only there: the test's
  // own calls must not see them), serves one caller.
  using variables = std::vector<std::pair<std::string, std::string>>;
  const auto serve_one = [&](const std::string& name, const std::vector<std::string>& extra,
                             const variables& values) {
    std::vector<std::string> args = {e2e::program_path("qelcs-remote"), "--poll", poll, "--target", target.url(),
                                     "--pollers", "1", "--max-requests", "1", "--status-interval", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const auto& [variable, value] : values) setenv(variable.c_str(), value.c_str(), 1);
    e2e::child_process remote(args, dir.file(name + ".out"), dir.path());
    for (const auto& [variable, value] : values) unsetenv(variable.c_str());
    const e2e::http_result answer = e2e::http_post(e2e::local_url(callers, "/qel"), name, {}, 30000);
    EXPECT_EQ(201, answer.status) << name << ": " << remote.output() << proxy.output();
    EXPECT_EQ("target POST /qel " + name, answer.body) << name;
    EXPECT_EQ(0, remote.wait(30000)) << remote.output();
  };
  const std::string proxied = "POST " + poll;  // tinyproxy logs each request line
  serve_one("named", {"--proxy", proxy_url}, {{"http_proxy", "http://127.0.0.1:9"}});
  const int after_named = count(proxy.output(), proxied);
  EXPECT_GE(after_named, 2) << proxy.output();  // the reset and the poll with the answer
  EXPECT_EQ(0, count(proxy.output(), "CONNECT 127.0.0.1")) << proxy.output();
  serve_one("environment", {}, {{"http_proxy", proxy_url}, {"HTTP_PROXY", "http://127.0.0.1:9"}});
  const int after_environment = count(proxy.output(), proxied);
  EXPECT_GT(after_environment, after_named) << proxy.output();
  serve_one("listed", {}, {{"http_proxy", proxy_url}, {"no_proxy", "localhost, 127.0.0.0/8"}});
  EXPECT_EQ(after_environment, count(proxy.output(), proxied)) << proxy.output();
  EXPECT_EQ(0, count(proxy.output(), "GET " + target.url())) << proxy.output();
  EXPECT_EQ(0, count(proxy.output(), "POST " + target.url())) << proxy.output();
  EXPECT_EQ(0, host->stop(SIGTERM, 30000));
}

}  // namespace
