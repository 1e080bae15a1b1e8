// The proxy choice: the order of its sources, the lists it reads, the credentials it offers and the trace text.
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "checker/proxy_choice.hpp"
#include "checker/proxy_lists.hpp"
#include "checker/url_text.hpp"

namespace checker {
namespace {

// A system with the given environment, Internet settings and script answers (by script URL;
// "" is automatic detection); it notes which lookups were made, about which URL and with what
// time limit.
struct FakeSystem {
    std::map<std::string, std::string> environment;
    InternetSettings settings;
    std::map<std::string, std::optional<std::string>> answers;
    std::vector<std::string> asked;
    std::set<std::string> asked_urls;
    uint32_t longest_wait = 0;

    ProxySources sources() {
        ProxySources sources;
        sources.environment_variable = [this](const char* name) {
            const auto found = environment.find(name);
            return found == environment.end() ? std::string() : found->second;
        };
        sources.internet_settings = [this] { return settings; };
        sources.automatic_configuration = [this](const std::string& url, const std::string& script, uint32_t millis) {
            asked.push_back(script);
            asked_urls.insert(url);
            longest_wait = std::max(longest_wait, millis);
            const auto found = answers.find(script);
            return found == answers.end() ? std::nullopt : found->second;
        };
        return sources;
    }
};

CheckerConfig config_for(const std::string& url) {
    CheckerConfig config;
    config.remote_version_url = url;
    return config;
}

// "first, next... from source", "direct" for an empty entry.
std::string choice_of(const CheckerConfig& config, FakeSystem& system, const RunDeadline& deadline) {
    const ProxyChoice choice = choose_proxy(config, system.sources(), deadline);
    std::string text = choice.proxy.empty() ? "direct" : choice.proxy;
    for (const std::string& next : choice.next_proxies) {
        text += ", " + (next.empty() ? "direct" : next);
    }
    return text + " from " + choice.source;
}

std::string choice_of(const CheckerConfig& config, FakeSystem& system) {
    return choice_of(config, system, RunDeadline(config.curl_timeout_millis));
}

TEST(ProxyChoice, ConfigThenEnvironmentThenInternetSettings) {
    CheckerConfig config = config_for("https://dm.example.com/dm.json");
    FakeSystem system;
    EXPECT_EQ(choice_of(config, system), "direct from none");

    system.settings.proxy = "http=web:80;ftp=files:21";
    EXPECT_EQ(choice_of(config, system), "direct from system fixed") << "a list without an entry for https";
    system.settings.proxy = "http=web:80;socks=socks-host:1080";
    EXPECT_EQ(choice_of(config, system), "socks4://socks-host:1080 from system fixed");
    system.settings.proxy = "http=web:80;https=secure:443;socks=socks-host:1080";
    EXPECT_EQ(choice_of(config, system), "secure:443 from system fixed");
    system.settings.proxy_bypass = "<local>;*.EXAMPLE.com";
    EXPECT_EQ(choice_of(config, system), "direct from system fixed");

    system.environment = {{"HTTPS_PROXY", "http://upper:1"}, {"all_proxy", "http://all:2"}};
    EXPECT_EQ(choice_of(config, system), "http://upper:1 from environment");
    system.environment["https_proxy"] = "http://lower:3";
    EXPECT_EQ(choice_of(config, system), "http://lower:3 from environment");
    system.environment["NO_PROXY"] = "localhost, .example.com";
    EXPECT_EQ(choice_of(config, system), "direct from environment");

    config.curl_proxy = "http://configured:3128";
    EXPECT_EQ(choice_of(config, system), "http://configured:3128 from config") << "the configuration wins";
    config.curl_noproxy = "other.org";
    EXPECT_EQ(choice_of(config, system), "http://configured:3128 from config");
    config.curl_noproxy = "*";
    EXPECT_EQ(choice_of(config, system), "direct from config");
    EXPECT_TRUE(system.asked.empty()) << "no script is run while a fixed setting decides";
}

TEST(ProxyChoice, DetectionThenScriptThenFixedProxyEachPassingOnWhenItGivesNoAnswer) {
    const CheckerConfig config = config_for("https://user:secret@DM.Example.com:8443/a/dm.json?key=1#part");
    FakeSystem system;
    system.settings.auto_detect = true;
    system.settings.auto_config_url = "http://wpad.example/proxy.pac";
    system.settings.proxy = "fixed:8080";
    EXPECT_EQ(choice_of(config, system), "fixed:8080 from system fixed") << "both lookups failed";
    EXPECT_EQ(system.asked, (std::vector<std::string>{"", "http://wpad.example/proxy.pac"}));
    EXPECT_EQ(system.asked_urls, std::set<std::string>{"https://dm.example.com:8443/"})
        << "a script learns scheme, host and port only";
    EXPECT_LE(system.longest_wait, config.curl_timeout_millis);
    EXPECT_EQ(choose_proxy(config, system.sources(), RunDeadline(0)).notes,
              (std::vector<std::string>{"proxy lookup gave no answer, source: [system detection]",
                                        "proxy lookup gave no answer, source: [system script]"}));
    system.settings.proxy_bypass = "*.example.com:8443";
    EXPECT_EQ(choice_of(config, system), "direct from system fixed");
    system.settings.proxy.clear();
    EXPECT_EQ(choice_of(config, system), "direct from none");

    system.answers["http://wpad.example/proxy.pac"] = "PROXY script-proxy:3128; PROXY backup:3128; DIRECT";
    EXPECT_EQ(choice_of(config, system), "script-proxy:3128, backup:3128, direct from system script");
    system.answers["http://wpad.example/proxy.pac"] = "DIRECT";
    EXPECT_EQ(choice_of(config, system), "direct from system script") << "only a script's DIRECT means direct";
    system.answers[""] = "";
    EXPECT_EQ(choice_of(config, system), "direct from system detection") << "detection answered: go direct";
    system.answers[""] = "detected:8080";
    EXPECT_EQ(choice_of(config, system), "detected:8080 from system detection");
}

TEST(ProxyChoice, ALookupWithNoTimeLeftIsSkippedAndNoted) {
    CheckerConfig config = config_for("https://dm.example.com/dm.json");
    config.curl_timeout_millis = 1;
    FakeSystem system;
    system.settings.auto_detect = true;
    system.settings.auto_config_url = "http://wpad.example/proxy.pac";
    system.settings.proxy = "fixed:8080";
    system.answers[""] = "detected:8080";
    const RunDeadline deadline(config.curl_timeout_millis);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const ProxyChoice choice = choose_proxy(config, system.sources(), deadline);
    EXPECT_EQ(choice.proxy + " from " + choice.source, "fixed:8080 from system fixed");
    EXPECT_TRUE(system.asked.empty());
    EXPECT_EQ(choice.notes, (std::vector<std::string>{"proxy lookup skipped, no time left, source: [system detection]",
                                                      "proxy lookup skipped, no time left, source: [system script]"}));
}

// The host/list pairs of libcurl 7.88's own test of its no-proxy matcher, then some of ours, each
// decided as the curl tool of libcurl 7.88.1 decides it.
TEST(ProxyChoice, NoProxyListMatchesAsLibcurlDoes) {
    const std::string long_entry = "127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1."
                                   "127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.";
    const struct {
        const char* host;
        std::string list;
        bool matches;
    } cases[] = {
        {"www.example.com", "localhost .example.com .example.de", true},
        {"www.example.com", "localhost,.example.com,.example.de", true},
        {"www.example.com.", "localhost,.example.com,.example.de", true},
        {"example.com", "localhost,.example.com,.example.de", true},
        {"example.com.", "localhost,.example.com,.example.de", true},
        {"www.example.com", "localhost,.example.com.,.example.de", true},
        {"www.example.com", "localhost,www.example.com.,.example.de", true},
        {"example.com", "localhost,example.com,.example.de", true},
        {"example.com.", "localhost,example.com,.example.de", true},
        {"nexample.com", "localhost,example.com,.example.de", false},
        {"www.example.com", "localhost,example.com,.example.de", true},
        {"127.0.0.1", "127.0.0.1,localhost", true},
        {"127.0.0.1", "127.0.0.1,localhost,", true},
        {"127.0.0.1", "127.0.0.1/8,localhost,", true},
        {"127.0.0.1", "127.0.0.1/28,localhost,", true},
        {"127.0.0.1", "127.0.0.1/31,localhost,", true},
        {"127.0.0.1", "localhost,127.0.0.1", true},
        {"127.0.0.1", "localhost," + long_entry, false},  // 128 bytes
        {"127.0.0.1", "localhost," + long_entry.substr(0, 127), false},
        {"localhost", "localhost,127.0.0.1", true},
        {"localhost", "127.0.0.1,localhost", true},
        {"foobar", "barfoo", false},
        {"foobar", "foobar", true},
        {"192.168.0.1", "foobar", false},
        {"192.168.0.1", "192.168.0.0/16", true},
        {"192.168.0.1", "192.168.0.0/24", true},
        {"192.168.0.1", "192.168.0.0/32", false},
        {"192.168.0.1", "192.168.0.0", false},
        {"192.168.1.1", "192.168.0.0/24", false},
        {"192.168.1.1", "foo, bar, 192.168.0.0/24", false},
        {"192.168.1.1", "foo, bar, 192.168.0.0/16", true},
        {"[::1]", "foo, bar, 192.168.0.0/16", false},
        // libcurl's test hands the matcher "[::1]"; a transfer hands it "::1", compared as a name.
        {"[::1]", "foo, bar, ::1/64", false},
        {"bar", "foo, bar, ::1/64", true},
        {"BAr", "foo, bar, ::1/64", true},
        {"BAr", "foo,,,,,              bar, ::1/64", true},
        {"www.example.com", "foo, .example.com", true},
        {"www.example.com", "www2.example.com, .example.net", false},
        {"example.com", ".example.com, .example.net", true},
        {"nonexample.com", ".example.com, .example.net", false},
        // Ours: "*" only alone, no wildcards, addresses are no suffixes, "/0" is the address alone,
        // an address with a trailing dot is a name.
        {"anything.example", "*", true},
        {"anything.example", "", false},
        {"a.example.com", "*.example.com", false},
        {"a.example.com", "other, *", false},
        {"example.com.evil", "example.com", false},
        {"127.0.0.1", "0.0.1", false},
        {"10.200.3.4", "10.0.0.0/8", true},
        {"8.8.8.8", "192.168.1.77/0", false},
        {"10.0.0.1", "10.0.0.0/33, 10.0.0.0/x", false},
        {"[::1]", "::1", true},
        {"[fe80::1:2]", "fe80::/10", false},
        {"127.0.0.1.", "127.0.0.1", true},
    };
    for (const auto& each : cases) {
        // The host as the choice sees it: taken from the address.
        const std::string host = url_host(std::string("https://") + each.host + "/dm.json");
        EXPECT_EQ(no_proxy_list_matches(each.list, host), each.matches) << each.host << " in " << each.list;
    }
}

TEST(ProxyChoice, BypassListMatchesAsWindowsDoes) {
    const struct {
        const char* list;
        const char* url;
        bool matches;
    } cases[] = {
        {"<local>", "https://intranet/dm.json", true},
        {"<local>", "https://intranet.example/dm.json", false},
        {"<local>", "https://[::1]/dm.json", false},
        {"*.example.com", "https://dm.EXAMPLE.com/dm.json", true},
        {"*.example.com", "https://example.com/", false},  // exact entries are no suffixes
        {"a.test;10.*", "https://10.1.2.3/", true},
        {"a.test, b*d.test", "https://bad.test/", true},
        {"10.*", "https://110.0.0.1/", false},
        {"", "https://example.com/", false},
        {"https://*.corp", "https://dm.corp/", true},
        {"https://*.corp", "http://dm.corp/", false},
        {"http://dm.corp", "https://dm.corp/", false},
        {"dm.corp:8443", "https://dm.corp:8443/dm.json", true},
        {"dm.corp:8443", "https://dm.corp/dm.json", false},
        {"dm.corp:443", "https://dm.corp/dm.json", true},
        {"dm.corp:80", "http://dm.corp/dm.json", true},
        {"https://dm.corp:8443", "https://user:pw@dm.corp:8443/", true},
        {"dm.corp:*", "https://dm.corp:8443/", true},
        {"[::1]:8443", "https://[::1]:8443/", true},
        {"::1", "https://[::1]:8443/", true},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(bypass_list_matches(each.list, each.url), each.matches) << each.list << " for " << each.url;
    }
}

TEST(ProxyChoice, ProxyListsGiveTheEntriesForHttpsInOrder) {
    using Entries = std::vector<std::string>;
    const struct {
        const char* list;
        Entries proxies;
    } cases[] = {
        {"proxy:3128", {"proxy:3128"}},
        {"ftp=f:21 http=h:80;HTTPS=s:443", {"s:443"}},
        {"http=h:80;ftp=f:21", {}},
        {"http=h:80;socks=s:1080", {"socks4://s:1080"}},
        {"https=;http=h:80", {}},
        {"  ", {}},
        {"a:1;b:2", {"a:1", "b:2"}},
        {"PROXY a:1; PROXY b:2; DIRECT", {"a:1", "b:2", ""}},
        {"DIRECT", {""}},
        {"HTTPS a:1;SOCKS b:2; socks5 c:3;SOCKS4 d:4", {"https://a:1", "socks4://b:2", "socks5://c:3", "socks4://d:4"}},
        {"PROXY http://a:1; PROXY", {"http://a:1"}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(https_proxies_from_list(each.list), each.proxies) << each.list;
    }
    EXPECT_EQ(script_question_url("https://user:pw@DM.Example.com/a/b.json?k=v#f"), "https://dm.example.com/");
    EXPECT_EQ(script_question_url("http://[::1]:8080/dm.json"), "http://[::1]:8080/");
}

// The credentials offered to a proxy that asks for them, and with which methods.
TEST(ProxyChoice, ProxyAuthenticationGivesCredentialsOnlyToTheProxyTheUserNamed) {
    using Credentials = ProxyAuth::Credentials;
    CheckerConfig configured;
    configured.curl_proxy_username = "me";
    configured.curl_proxy_password = "secret";
    const CheckerConfig unconfigured;
    const struct {
        const char* proxy;
        const char* source;
        const CheckerConfig& config;
        bool single_sign_on;
        Credentials credentials;
        unsigned long methods;
    } cases[] = {
        {"proxy:3128", "config", configured, true, Credentials::configured, CURLAUTH_ANY},
        {"proxy:3128", "environment", configured, true, Credentials::logon, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM},
        {"proxy:3128", "environment", configured, false, Credentials::none, 0},
        {"proxy:3128", "system script", configured, false, Credentials::none, 0},
        {"proxy:3128", "system detection", configured, true, Credentials::logon, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM},
        {"proxy:3128", "system fixed", configured, true, Credentials::logon, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM},
        {"http://u:p@proxy:3128", "environment", unconfigured, true, Credentials::in_address, CURLAUTH_ANY},
        {"http://u:p@proxy:3128", "config", unconfigured, false, Credentials::in_address, CURLAUTH_ANY},
        {"http://u:p@proxy:3128", "system fixed", unconfigured, false, Credentials::none, 0},
        {"http://u:p@proxy:3128", "system script", configured, true, Credentials::logon,
         CURLAUTH_NEGOTIATE | CURLAUTH_NTLM},
        {"proxy:3128", "system detection", unconfigured, true, Credentials::logon, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM},
        {"proxy:3128", "environment", unconfigured, true, Credentials::logon, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM},
        {"proxy:3128", "system fixed", unconfigured, false, Credentials::none, 0},
        {"", "none", configured, true, Credentials::none, 0},
    };
    for (const auto& each : cases) {
        const ProxyAuth auth = proxy_auth_for(each.proxy, each.source, each.config, each.single_sign_on);
        EXPECT_EQ(auth.credentials, each.credentials) << each.proxy << " from " << each.source;
        EXPECT_EQ(auth.methods, each.methods) << each.proxy << " from " << each.source;
    }
}

TEST(ProxyChoice, UrlsAndTheTraceText) {
    EXPECT_EQ(url_host("https://user:pw@DM.Example.com:8443/a@b?x"), "dm.example.com");
    EXPECT_EQ(url_host("https://[::1]:443/dm.json"), "::1");
    EXPECT_EQ(url_host("dm.example.com"), "dm.example.com");

    EXPECT_EQ(proxy_event({"", "none"}), "EVENT_PROXY direct, source: [none]");
    EXPECT_EQ(proxy_event({"http://u:p@127.0.0.1:3128", "environment"}),
              "EVENT_PROXY http://127.0.0.1:3128, source: [environment]");
}

}  // namespace
}  // namespace checker
