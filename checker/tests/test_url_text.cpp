// Tests of the URL parts the checker reads and of texts cleaned of the run's secrets.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checker/url_text.hpp"
#include "support/secret_cleaner.hpp"

using namespace checker;

namespace {

TEST(UrlText, UserInfoEndsAtTheLastAt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://user:secret@proxy:3128/", "http://proxy:3128/"},
        {"user:secret@proxy:3128", "proxy:3128"},
        {"http://me:S3cret/x@127.0.0.1:9", "http://127.0.0.1:9"},
        {"http://me:a?b#c@proxy:3128", "http://proxy:3128"},
        {"http://me:p@ss@proxy:3128", "http://proxy:3128"},
        {"https://dm.example.com/dm.json", "https://dm.example.com/dm.json"},
        {"proxy:3128", "proxy:3128"},
        {"", ""},
    };
    for (const auto& [address, shown] : cases) {
        EXPECT_EQ(without_user_info(address), shown) << address;
    }
    EXPECT_EQ(url_scheme("HTTPS://dm.example.com/"), "https");
    EXPECT_EQ(url_scheme("dm.example.com/dm.json"), "http");
}

TEST(UrlText, FileNameIsTheLastPathSegment) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://dm.example.com/feeds/dm.json", "dm.json"},
        {"https://dm.example.com/dm.json?channel=8#latest", "dm.json"},
        {"https://dm.example.com/dm.json#x/y", "dm.json"},
        {"https://dm.example.com/feeds/", ""},
        {"https://dm.example.com", ""},
        {"https://dm.example.com?x=/y", ""},
        {"https://me:p/w@dm.example.com", ""},
        {"dm.example.com/dm.json", "dm.json"},
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(url_file_name(url), name) << url;
    }
}

TEST(SecretCleaner, RemovesUserInfoAndHidesSecretsInEveryForm) {
    SecretCleaner cleaner;
    hide_user_info(cleaner, "htp://me:S3cret/x@127.0.0.1:9");
    hide_user_info(cleaner, "http://u:p%2F%23w@proxy:3128");
    hide_user_info(cleaner, "https://dm.example.com/dm.json");
    hide_user_info(cleaner, "");
    cleaner.hide("K/e y#1");
    cleaner.hide("");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Unsupported proxy scheme for 'htp://me:S3cret/x@127.0.0.1:9'", "Unsupported proxy scheme for 'htp://127.0.0.1:9'"},
        {"password S3cret/x alone", "password (hidden) alone"},
        {"EVENT_PROXY http://u:p%2F%23w@proxy:3128", "EVENT_PROXY http://proxy:3128"},
        {"decoded p/#w, lower case p%2f%23w", "decoded (hidden), lower case (hidden)"},
        {"key K/e y#1, encoded K%2Fe%20y%231", "key (hidden), encoded (hidden)"},
        {"https://dm.example.com/dm.json stays", "https://dm.example.com/dm.json stays"},
    };
    for (const auto& [text, cleaned] : cases) {
        EXPECT_EQ(cleaner.clean(text), cleaned) << text;
    }
}

}  // namespace
