#include "app/proxy_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "http/custom_http.h"

namespace {

TEST(ReadProxyAddress, ReadsTheAddressesProxiesAreGivenBy) {
  struct {
    const char* text;
    const char* host;
    std::uint16_t port;
    const char* username;
    const char* password;
  } const cases[] = {
      {"http://proxy.example:3128", "proxy.example", 3128, "", ""},
      {"http://proxy.example", "proxy.example", 1080, "", ""},
      {"http://proxy.example/", "proxy.example", 1080, "", ""},
      {"HTTP://Proxy.Example:8080/", "Proxy.Example", 8080, "", ""},
      {"proxy.example:3128", "proxy.example", 3128, "", ""},
      {"  http://10.0.0.1:65535 ", "10.0.0.1", 65535, "", ""},
      {"http://bruger:hem%40lig%3At@proxy:3128", "proxy", 3128, "bruger", "hem@lig:t"},
      {"http://bruger@proxy", "proxy", 1080, "bruger", ""},
      {"http://us%65r:a@b@proxy", "proxy", 1080, "user", "a@b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TProxyAddress> proxy = ReadProxyAddress(c.text);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->Host, c.host);
    EXPECT_EQ(proxy->Port, c.port);
    EXPECT_EQ(proxy->Username, c.username);
    EXPECT_EQ(proxy->Password, c.password);
  }
}

TEST(ReadProxyAddress, TakesNothingFromWhatItCannotReadWhole) {
  for (const char* text :
       {"", "   ", "https://proxy:3128", "socks5://proxy:1080", "http://", "http://:3128", "http://proxy:",
        "http://proxy:0", "http://proxy:65536", "http://proxy:99999999", "http://proxy:80a", "http://proxy:+80",
        "http://proxy/path", "http://proxy:3128/x", "http://proxy?x=1", "http://:pw@proxy", "http://@proxy",
        "http://user:p%zz@proxy", "http://user:pw%4@proxy", "http://us%@proxy", "http://[::1]:3128",
        "http://pro xy:3128", "http://proxy\\x"}) {
    EXPECT_FALSE(ReadProxyAddress(text)) << '"' << text << '"';
  }
}

TEST(ExemptFromProxy, MatchesHostsAndTheDomainsAboveThem) {
  struct {
    const char* host;
    const char* noProxy;
    bool exempt;
  } const cases[] = {
      {"www.korvel.dk", "www.korvel.dk", true},
      {"WWW.Korvel.DK", "www.korvel.dk", true},
      {"www.korvel.dk", "korvel.dk", true},
      {"www.korvel.dk", ".korvel.dk", true},
      {"korvel.dk", ".korvel.dk", true},
      {"notkorvel.dk", "korvel.dk", false},
      {"korvel.dk", "www.korvel.dk", false},
      {"www.korvel.dk", "*", true},
      {"www.korvel.dk", "localhost, 127.0.0.1 , korvel.dk", true},
      {"www.korvel.dk", "example.com,.org", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "0.0.1", false},
      {"www.korvel.dk", "", false},
      {"www.korvel.dk", ",, . ,", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExemptFromProxy(c.host, c.noProxy), c.exempt) << c.host << " in \"" << c.noProxy << '"';
  }
}

// Sets the proxy variables for a test and puts back what was there.
class TProxyEnvironment {
 public:
  explicit TProxyEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~TProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> saved_;
};

TEST(ConfigureProxy, TakesTheUsersProxyFromTheEnvironment) {
  struct {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* server;  // empty: a direct connection
    std::uint16_t port;
    bool basicAuthentication;
    const char* address = "http://www.korvel.dk/Downloads/";
  } const cases[] = {
      {"None", {}, "", 0, false},
      {"Proxy", {{"http_proxy", "http://proxy:3128"}}, "proxy", 3128, false},
      {"ProxyWithAUser", {{"http_proxy", "http://bruger:x@proxy"}}, "proxy", 1080, true},
      {"UpperCaseIsNotRead", {{"HTTP_PROXY", "http://proxy:3128"}}, "", 0, false},
      {"Unreadable", {{"http_proxy", "socks5://proxy:1080"}}, "", 0, false},
      {"Exempt", {{"http_proxy", "http://proxy:3128"}, {"no_proxy", ".korvel.dk"}}, "", 0, false},
      {"ExemptInUpperCase", {{"http_proxy", "http://proxy:3128"}, {"NO_PROXY", "*"}}, "", 0, false},
      {"LowerCaseExemptionsGoFirst",
       {{"http_proxy", "http://proxy:3128"}, {"no_proxy", "example.com"}, {"NO_PROXY", "*"}},
       "proxy",
       3128,
       false},
      // An https address takes the https proxy, in either case, and the
      // same exemptions.
      {"HttpsProxy",
       {{"http_proxy", "http://plain:1"}, {"https_proxy", "http://bruger:x@proxy:3128"}},
       "proxy",
       3128,
       true,
       "https://www.korvel.dk/Downloads/"},
      {"HttpsProxyInUpperCase", {{"HTTPS_PROXY", "http://proxy:8080"}}, "proxy", 8080, false,
       "HTTPS://www.korvel.dk/Downloads/"},
      {"LowerCaseHttpsProxyGoesFirst",
       {{"https_proxy", "http://proxy:8080"}, {"HTTPS_PROXY", "http://other:1"}},
       "proxy",
       8080,
       false,
       "https://www.korvel.dk/Downloads/"},
      {"HttpsTakesNoHttpProxy", {{"http_proxy", "http://proxy:3128"}}, "", 0, false,
       "https://www.korvel.dk/Downloads/"},
      {"HttpTakesNoHttpsProxy", {{"https_proxy", "http://proxy:3128"}}, "", 0, false},
      {"HttpsExempt", {{"https_proxy", "http://proxy:3128"}, {"no_proxy", "korvel.dk"}}, "", 0, false,
       "https://www.korvel.dk/Downloads/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TProxyEnvironment environment(c.environment);
    TKvHTTP client;
    ConfigureProxy(client, c.address);
    EXPECT_EQ(client.ProxyParams.ProxyServer, c.server);
    EXPECT_EQ(client.ProxyParams.ProxyPort, c.port);
    EXPECT_EQ(client.ProxyParams.BasicAuthentication, c.basicAuthentication);
    if (c.basicAuthentication) {
      EXPECT_EQ(client.ProxyParams.ProxyUsername, "bruger");
      EXPECT_EQ(client.ProxyParams.ProxyPassword, "x");
    }
  }
}

}  // namespace
