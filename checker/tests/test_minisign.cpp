// Minisign text forms: which keys and signature files are taken, key ids, timestamps, and the
// checks that refuse a signature before any cryptography.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "checker/metadata_signature.hpp"
#include "checker/minisign.hpp"
#include "support/tests/failure_of.hpp"

namespace checker {
namespace {

std::string base64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); index += 3) {
        uint32_t group = static_cast<uint8_t>(bytes[index]) << 16;
        group |= index + 1 < bytes.size() ? static_cast<uint8_t>(bytes[index + 1]) << 8 : 0;
        group |= index + 2 < bytes.size() ? static_cast<uint8_t>(bytes[index + 2]) : 0;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += index + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        text += index + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

const std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";
const std::string signature_line = base64("ED" + key_id + std::string(64, 's'));
const std::string global_line = base64(std::string(64, 'g'));

std::string signature_file(const std::string& signature, const std::string& trusted = "trusted comment: t",
                           const std::string& global = global_line, const std::string& ending = "\n") {
    return "untrusted comment: u" + ending + signature + ending + trusted + ending + global + ending;
}

TEST(MinisignParse, SignatureFiles) {
    const struct {
        std::string text;
        std::string failure;  // the start of the message; "" when the file is taken
    } cases[] = {
        {signature_file(signature_line), ""},
        {signature_file(signature_line, "trusted comment: a", global_line, "\r\n"), ""},
        {signature_file(signature_line) + "\n\n", ""},
        {signature_file(signature_line) + "fifth line\n", "Signature is not four lines, lines: [5]"},
        {signature_file(signature_line).substr(std::string("untrusted comment: u\n").size()),
         "Signature is not four lines, lines: [3]"},
        {"untrusted: u\n" + signature_line + "\ntrusted comment: t\n" + global_line, "Signature lacks its untrusted"},
        {signature_file(signature_line, "trusted comment:t"), "Signature lacks its trusted comment line"},
        {signature_file(signature_line, "Trusted comment: t"), "Signature lacks its trusted comment line"},
        {signature_file(base64("Ed" + key_id + std::string(64, 's'))), "Signature of an unsupported algorithm: [Ed]"},
        {signature_file(base64("\x01Z" + key_id + std::string(64, 's'))),
         "Signature of an unsupported algorithm: [?Z]"},
        {signature_file(base64("ED" + key_id + std::string(63, 's'))), "Signature has the wrong length, bytes: [73]"},
        {signature_file(base64("ED" + key_id + std::string(67, 's'))), "Signature has the wrong length, bytes: [77]"},
        {signature_file(signature_line.substr(1)), "Signature is not base64, error: [length not"},
        {signature_file("!" + signature_line.substr(1)), "Signature is not base64, error: [character outside"},
        {signature_file(signature_line.substr(0, 98) + "B="), "Signature is not base64, error: [spare bits set]"},
        {signature_file(signature_line, "trusted comment: t", base64(std::string(65, 'g'))),
         "Global signature has the wrong length, bytes: [65]"},
        {signature_file(signature_line, "trusted comment: t", global_line.substr(0, 86) + "=A"),
         "Global signature is not base64"},
        {"", "Signature is not four lines, lines: [0]"},
    };
    for (const auto& test : cases) {
        const std::string failure = support_test::failure_of([&] { parse_minisign_signature(test.text); });
        if (test.failure.empty()) {
            EXPECT_EQ(failure, "") << test.text;
        } else {
            EXPECT_EQ(failure.rfind(test.failure, 0), 0U) << test.text << "\n" << failure;
        }
    }
    const MinisignSignature parsed = parse_minisign_signature(signature_file(signature_line, "trusted comment: a\tb"));
    EXPECT_EQ(std::string(parsed.key_id.begin(), parsed.key_id.end()), key_id);
    EXPECT_EQ(parsed.signature[63], 's');
    EXPECT_EQ(parsed.trusted_comment, "a\tb");
    EXPECT_EQ(parsed.global_signature[0], 'g');
}

TEST(MinisignParse, PublicKeys) {
    const struct {
        std::string text;
        std::string failure;
    } cases[] = {
        {base64("Ed" + key_id + std::string(32, 'k')), ""},
        {base64("ED" + key_id + std::string(32, 'k')), "Public key of an unknown algorithm: [ED]"},
        {base64("Ed" + key_id + std::string(31, 'k')), "Public key has the wrong length, bytes: [41]"},
        {base64("Ed" + key_id + std::string(32, 'k')) + "\n", "Public key is not base64"},
        {" " + base64("Ed" + key_id + std::string(32, 'k')).substr(1), "Public key is not base64"},
        {"", "Public key is not base64"},
    };
    for (const auto& test : cases) {
        const std::string failure = support_test::failure_of([&] { parse_minisign_public_key(test.text); });
        if (test.failure.empty()) {
            EXPECT_EQ(failure, "") << test.text;
        } else {
            EXPECT_EQ(failure.rfind(test.failure, 0), 0U) << test.text << "\n" << failure;
        }
    }
    // minisign named this key 32D6A1AE2E29203 in its public key file.
    const std::string minisign_key = "RWQDkuLiGmotAzxbxMauYJxhU6v8tlgtRwJlD/DrI0OxSZWjSREUDPnR";
    EXPECT_EQ(minisign_key_id_text(parse_minisign_public_key(minisign_key).key_id), "32D6A1AE2E29203");
}

TEST(MinisignParse, FieldsOfTheTrustedComment) {
    EXPECT_EQ(trusted_comment_timestamp("timestamp:1796841968\tfile:dm.json\thashed"), 1796841968U);
    EXPECT_EQ(trusted_comment_timestamp("file:dm.json\ttimestamp:5"), 5U);
    EXPECT_EQ(trusted_comment_timestamp("timestamp:9999999999999999999"), 9999999999999999999U);
    for (const char* none : {"", "file:dm.json", "timestamp:", "timestamp:12a", "timestamp:-1", "timestamp: 1",
                             "timestamp:99999999999999999999", "xtimestamp:1", "file:timestamp:1"}) {
        EXPECT_FALSE(trusted_comment_timestamp(none).has_value()) << none;
    }
    const std::vector<std::pair<std::string, std::optional<std::string>>> files = {
        {"timestamp:1\tfile:dm.json\thashed", "dm.json"},
        {"file:a b.json", "a b.json"},
        {"file:", ""},
        {"file:first\tfile:second", "first"},
        {"timestamp:1\thashed", std::nullopt},
        {"xfile:dm.json\tfile", std::nullopt},
    };
    for (const auto& [comment, file] : files) {
        EXPECT_EQ(trusted_comment_field(comment, "file"), file) << comment;
    }
}

TEST(MetadataSignature, RefusedBeforeAnySignatureIsChecked) {
    const std::string other_key = base64("Ed" + std::string(8, '\xff') + std::string(32, 'k'));
    const struct {
        std::vector<std::string> keys;
        std::string signature;
        std::string failure;
    } cases[] = {
        {{other_key}, signature_file(signature_line), "metadata signed by an unknown key, key id: [807060504030201]"},
        {{other_key, "not a key"},
         signature_file(signature_line),
         "metadata public key cannot be read, key: [not a key]"},
        {{other_key}, "<html>", "metadata signature cannot be read, error: [Signature is not four lines"},
    };
    for (const auto& test : cases) {
        CheckerConfig config;
        config.metadata_public_keys = test.keys;
        Tracer tracer(true);
        const std::string failure = support_test::failure_of(
            [&] { check_metadata_signature(config, test.signature, Blake2bDigest{}, 0, tracer); });
        EXPECT_EQ(failure.rfind(test.failure, 0), 0U) << failure;
        // Whoever serves the signature writes its trusted comment: no key vouched for it here.
        const char* event = nullptr;
        json_t* text = nullptr;
        json_object_foreach(tracer.events().get(), event, text) {
            EXPECT_EQ(std::string(json_string_value(text)).find("trusted comment"), std::string::npos) << event;
        }
    }
}

TEST(MetadataSignature, AddressDefaultsBesideTheDocument) {
    const std::vector<std::pair<std::string, std::string>> defaults = {
        {"https://example.invalid/dm.json", "https://example.invalid/dm.json.minisig"},
        {"https://example.invalid/dm.json?channel=8&x=1", "https://example.invalid/dm.json.minisig?channel=8&x=1"},
        {"https://example.invalid/dm.json#latest", "https://example.invalid/dm.json.minisig"},
        {"https://example.invalid/dm.json?channel=8#latest", "https://example.invalid/dm.json.minisig?channel=8"},
        {"https://me:a?b#c@example.invalid/dm.json", "https://me:a?b#c@example.invalid/dm.json.minisig"},
    };
    for (const auto& [document, signature] : defaults) {
        CheckerConfig config;
        config.remote_version_url = document;
        EXPECT_EQ(metadata_signature_url(config), signature) << document;
        config.metadata_signature_url = "https://example.invalid/signatures/dm";
        EXPECT_EQ(metadata_signature_url(config), "https://example.invalid/signatures/dm");
    }
}

}  // namespace
}  // namespace checker
