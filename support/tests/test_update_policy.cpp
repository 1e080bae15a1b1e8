// The policy in force: machine over user value by value, values of the wrong type or range ignored.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/update_policy.hpp"

using namespace checker;

namespace {

RegistryValue dword(uint32_t number) {
    RegistryValue value;
    value.type = RegistryValue::Type::dword;
    value.number = number;
    return value;
}

RegistryValue text(const std::string& content) {
    RegistryValue value;
    value.type = RegistryValue::Type::text;
    value.text = content;
    return value;
}

RegistryValue other() {
    return RegistryValue{};
}

using FakeRegistry = std::map<std::pair<RegistryRoot, std::string>, RegistryValue>;

UpdatePolicy policy_of(const FakeRegistry& registry) {
    return read_update_policy([&registry](RegistryRoot root, const std::string& name) -> std::optional<RegistryValue> {
        const auto found = registry.find({root, name});
        return found == registry.end() ? std::nullopt : std::optional<RegistryValue>(found->second);
    });
}

constexpr RegistryRoot machine = RegistryRoot::machine;
constexpr RegistryRoot user = RegistryRoot::user;

}  // namespace

TEST(UpdatePolicy, KeyPathNamesTheVendor) {
    EXPECT_EQ(policy_key_path("quorvane"), "SOFTWARE\\Policies\\quorvane\\UpdateNotifier");
}

TEST(UpdatePolicy, PrecedenceAndValidityValueByValue) {
    struct Case {
        const char* name;
        FakeRegistry registry;
        bool check_for_updates;
        bool show_notifications;
        std::optional<std::string> update_check_url;
        bool allow_user_choices;
        std::vector<std::string> trace_lines;
    };
    const std::vector<Case> cases = {
        {"nothing set", {}, true, true, std::nullopt, true,
         {"EVENT_POLICY CheckForUpdates not configured", "EVENT_POLICY ShowNotifications not configured",
          "EVENT_POLICY UpdateCheckUrl not configured", "EVENT_POLICY AllowUserChoices not configured",
          "EVENT_POLICY CheckIntervalMinutes not configured"}},
        {"user values only",
         {{{user, "CheckForUpdates"}, dword(0)}, {{user, "UpdateCheckUrl"}, text("https://user.example/dm")},
          {{user, "AllowUserChoices"}, dword(0)}},
         false, true, "https://user.example/dm", false,
         {"EVENT_POLICY CheckForUpdates 0, source: [HKCU]", "EVENT_POLICY ShowNotifications not configured",
          "EVENT_POLICY UpdateCheckUrl set, source: [HKCU]", "EVENT_POLICY AllowUserChoices 0, source: [HKCU]",
          "EVENT_POLICY CheckIntervalMinutes not configured"}},
        {"machine wins per value, the user's other values still apply",
         {{{machine, "CheckForUpdates"}, dword(1)}, {{user, "CheckForUpdates"}, dword(0)},
          {{user, "ShowNotifications"}, dword(0)},
          {{machine, "UpdateCheckUrl"}, text("https://machine.example/dm")},
          {{user, "UpdateCheckUrl"}, text("https://user.example/dm")},
          {{machine, "AllowUserChoices"}, dword(1)}, {{user, "AllowUserChoices"}, dword(0)}},
         true, false, "https://machine.example/dm", true,
         {"EVENT_POLICY CheckForUpdates 1, source: [HKLM]", "EVENT_POLICY ShowNotifications 0, source: [HKCU]",
          "EVENT_POLICY UpdateCheckUrl set, source: [HKLM]", "EVENT_POLICY AllowUserChoices 1, source: [HKLM]",
          "EVENT_POLICY CheckIntervalMinutes not configured"}},
        {"wrong types and out-of-range switches count as not set, the user's valid value then applies",
         {{{machine, "CheckForUpdates"}, dword(2)}, {{user, "CheckForUpdates"}, dword(0)},
          {{machine, "ShowNotifications"}, text("0")}, {{user, "ShowNotifications"}, dword(0xFFFFFFFF)},
          {{machine, "UpdateCheckUrl"}, dword(1)}, {{user, "UpdateCheckUrl"}, other()}},
         false, true, std::nullopt, true,
         {"EVENT_POLICY CheckForUpdates ignored, source: [HKLM], reason: [a DWORD other than 0 or 1: 2]",
          "EVENT_POLICY CheckForUpdates 0, source: [HKCU]",
          "EVENT_POLICY ShowNotifications ignored, source: [HKLM], reason: [not a DWORD]",
          "EVENT_POLICY ShowNotifications ignored, source: [HKCU], reason: [a DWORD other than 0 or 1: 4294967295]",
          "EVENT_POLICY ShowNotifications not configured",
          "EVENT_POLICY UpdateCheckUrl ignored, source: [HKLM], reason: [not a text (REG_SZ)]",
          "EVENT_POLICY UpdateCheckUrl ignored, source: [HKCU], reason: [not a text (REG_SZ)]",
          "EVENT_POLICY UpdateCheckUrl not configured", "EVENT_POLICY AllowUserChoices not configured",
          "EVENT_POLICY CheckIntervalMinutes not configured"}},
        {"the address is never traced (it may carry a password)",
         {{{machine, "UpdateCheckUrl"}, text("https://name:secret@mirror.example/dm")}}, true, true,
         "https://name:secret@mirror.example/dm", true,
         {"EVENT_POLICY CheckForUpdates not configured", "EVENT_POLICY ShowNotifications not configured",
          "EVENT_POLICY UpdateCheckUrl set, source: [HKLM]", "EVENT_POLICY AllowUserChoices not configured",
          "EVENT_POLICY CheckIntervalMinutes not configured"}},
    };
    for (const Case& test : cases) {
        const UpdatePolicy policy = policy_of(test.registry);
        EXPECT_EQ(policy.check_for_updates, test.check_for_updates) << test.name;
        EXPECT_EQ(policy.show_notifications, test.show_notifications) << test.name;
        EXPECT_EQ(policy.update_check_url, test.update_check_url) << test.name;
        EXPECT_EQ(policy.allow_user_choices, test.allow_user_choices) << test.name;
        EXPECT_EQ(policy.trace_lines, test.trace_lines) << test.name;
    }
}

TEST(UpdatePolicy, CheckIntervalMinutesFromZeroToThirtyDays) {
    const struct {
        const char* name;
        FakeRegistry registry;
        std::optional<uint32_t> minutes;
        std::string line;
    } cases[] = {
        {"machine", {{{machine, "CheckIntervalMinutes"}, dword(43200)}}, 43200,
         "EVENT_POLICY CheckIntervalMinutes 43200, source: [HKLM]"},
        {"zero checks at every run", {{{user, "CheckIntervalMinutes"}, dword(0)}}, 0,
         "EVENT_POLICY CheckIntervalMinutes 0, source: [HKCU]"},
        {"above thirty days", {{{machine, "CheckIntervalMinutes"}, dword(43201)}}, std::nullopt,
         "EVENT_POLICY CheckIntervalMinutes ignored, source: [HKLM], reason: [a DWORD above 43200: 43201]"},
        {"not a DWORD", {{{machine, "CheckIntervalMinutes"}, text("60")}}, std::nullopt,
         "EVENT_POLICY CheckIntervalMinutes ignored, source: [HKLM], reason: [not a DWORD]"},
    };
    for (const auto& test : cases) {
        const UpdatePolicy policy = policy_of(test.registry);
        EXPECT_EQ(policy.check_interval_minutes, test.minutes) << test.name;
        EXPECT_NE(std::find(policy.trace_lines.begin(), policy.trace_lines.end(), test.line), policy.trace_lines.end())
            << test.name;
    }
}
