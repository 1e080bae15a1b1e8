"""Command-line answers, configuration loading, delete mode and local-file failures."""

import json
import os
import re
import unittest

from checker_runner import CheckerTestCase, to_checker_path

USAGE_START = "Usage: checker [-dh] [-c|--config=config.json]"
# A download that fails before any network activity: the option is rejected by the setter.
OVERFLOW_SETTINGS = {"remote_version_url": "https://127.0.0.1:9/dm.json", "curl_connecttimeout_millis": 2147483648}
OVERFLOW_MESSAGE = re.escape("Error setting option: [156], to invalid overflow value: [2147483648]")


class CommandLineTest(CheckerTestCase):
    def test_help_and_usage_touch_nothing(self):
        stored = self.workspace.store_version(3)
        cases = [(["-h", "--delete"], True), (["--usage", "-h"], True), (["--usage"], False)]
        for arguments, full_help in cases:
            with self.subTest(arguments):
                result = self.workspace.run(*arguments)
                self.assertEqual((result.returncode, result.stdout), (0, ""))
                self.assertTrue(result.stderr.startswith("Usage: checker"), result.stderr)
                self.assertEqual("Path to config file" in result.stderr, full_help)
                self.assertEqual(self.workspace.version_file.read_bytes(), stored)

    def test_bad_command_lines(self):
        cases = [
            (["extra.json"], "ERROR: invalid arguments specified: extra.json"),
            (["one", "two"], "ERROR: invalid arguments specified: one two"),
            (["--", "--delete"], "ERROR: invalid arguments specified: --delete"),
            (["--bogus", "stray"], "ERROR: unknown option: --bogus"),
            (["-?"], "ERROR: unknown option: -?"),
            (["--config"], "ERROR: missing argument: --config"),
        ]
        for arguments, first_line in cases:
            with self.subTest(arguments):
                result = self.workspace.run(*arguments)
                self.assertEqual((result.returncode, result.stdout), (1, ""))
                self.assertEqual(result.stderr.split("\n")[0], first_line)
                self.assertTrue(result.stderr.split("\n")[1].startswith(USAGE_START))
                self.assertEqual(list(self.workspace.data_home.iterdir()), [])


class ConfigurationAndDeleteTest(CheckerTestCase):
    def test_missing_default_config_next_to_the_executable(self):
        folder = self.workspace.root / "program"
        result = self.workspace.run(command=self.workspace.copy_checker(folder))
        expected = to_checker_path(folder / "config.json")
        self.assert_failure_line(result, re.escape(f"Cannot open file: [{expected}], with mode: [r], error: [") + ".*")
        self.assertEqual(list(self.workspace.data_home.iterdir()), [])

    def test_broken_configs_stop_the_run_before_anything_happens(self):
        cases = [
            ("[]", re.escape("Cannot extract 'featuredArtifact' from DM response")),
            ("null", re.escape("Invalid 'non-object' JSON specified")),
            ('{"vendor_name": "a", "vendor_name": "b"}', r"Error parsing JSON: kind: \[duplicate object key\] line: .*"),
            ("{" + " " * 32768 + "}", r"Error parsing JSON:.*callback error: \[Read limit exceeded: \[32768\].*"),
            # jansson's own text would quote the password.
            ('{\n  "curl_proxy_password": "Tr0ub4dor&3\n"}',
             re.escape("Error parsing JSON: kind: [invalid syntax] line: [2] column: [") +
             r"\d+\] position: \[\d+\], callback error: \[\]"),
            # A protection that is switched on by a value of the wrong kind stops the run.
            ('{"metadata_max_age_days": "30"}', re.escape("Invalid config value, key: [metadata_max_age_days], "
                                                          "error: [not a whole number from 1 to 4294967294]")),
        ]
        stored = self.workspace.store_version(3)
        for text, pattern in cases:
            with self.subTest(text[:40]):
                config = self.workspace.write_config(text)
                for arguments in ([], ["--delete"]):
                    self.assert_failure_line(self.workspace.run(*arguments, config=config), pattern)
                    self.assertEqual(self.workspace.version_file.read_bytes(), stored)

    def test_relative_config_path_is_taken_from_the_working_directory(self):
        self.workspace.write_config({"vendor_name": "elsewhere"}, name="settings/config.json")
        folder = self.workspace.update_folder(vendor="elsewhere")
        folder.mkdir(parents=True)
        (folder / "version.json").write_text("{}")
        result = self.workspace.run("--delete", "--config", "settings/config.json", cwd=self.workspace.root)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertFalse(folder.parent.parent.exists())

    def test_delete_mode(self):
        config = self.workspace.write_config({"system_trace_enable": True})
        result = self.workspace.run("--delete", config=config)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

        self.workspace.store_version(3)
        self.workspace.trace_file.write_text("{}")
        (self.workspace.update_folder() / "choice.json").write_text('{"skipped_version_number": 3}')
        self.workspace.state_file.write_text("{}")
        (self.workspace.update_folder() / "check_state.json.1.1.00000000000000ff.tmp").write_text("{")
        other = self.workspace.update_folder().parent / "other.txt"
        other.write_text("kept")
        result = self.workspace.run("--delete", config=config)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertFalse(self.workspace.update_folder().exists())
        self.assertTrue(other.exists())

    def test_setter_failure_is_reported_with_the_stored_number_and_traced(self):
        self.workspace.store_version(9)
        config = self.workspace.write_config({**OVERFLOW_SETTINGS, "system_trace_enable": True})
        result = self.workspace.run(config=config)
        self.assert_failure_line(result, OVERFLOW_MESSAGE, 9)
        self.assertEqual(result.stdout, f"Trace written, path: [{to_checker_path(self.workspace.trace_file)}]\n")
        events = list(json.loads(self.workspace.trace_file.read_text()).values())
        self.assertEqual(events[-1], "ERROR: " + OVERFLOW_MESSAGE.replace("\\", ""))

    def test_tracing_needs_true_and_a_trace_that_cannot_be_written_is_silent(self):
        self.workspace.store_version(9)
        config = self.workspace.write_config({**OVERFLOW_SETTINGS, "system_trace_enable": 1})
        self.assert_failure_line(self.workspace.run(config=config), OVERFLOW_MESSAGE, 9)
        self.assertFalse(self.workspace.trace_file.exists())

        self.workspace.trace_file.mkdir()
        config = self.workspace.write_config({**OVERFLOW_SETTINGS, "system_trace_enable": True})
        result = self.workspace.run(config=config)
        self.assert_failure_line(result, OVERFLOW_MESSAGE, 9)
        self.assertEqual(result.stdout, "")


REFUSE_LIBRARY = os.environ.get("REFUSE_CURL_OPTION_LIBRARY")


@unittest.skipUnless(REFUSE_LIBRARY, "needs the preloadable stand-in that makes libcurl refuse an option")
class SecretsTest(CheckerTestCase):
    def run_with_refused_option(self, option, settings, environment):
        self.workspace.environment.update(environment)
        self.workspace.environment.update(
            LD_PRELOAD=REFUSE_LIBRARY, CHECKER_TEST_REFUSED_OPTION=str(option),
            # The sanitizer build's runtime would otherwise insist on being loaded first.
            ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
        config = self.workspace.write_config({"remote_version_url": "https://127.0.0.1:9/dm.json",
                                              "system_trace_enable": True, **settings})
        return self.workspace.run(config=config)

    def test_a_refused_secret_is_never_shown_or_traced(self):
        proxy_settings = {"curl_proxy": "http://127.0.0.1:9", "curl_proxy_username": "me",
                          "curl_proxy_password": "Secret-Phrase-1"}
        cases = [
            ("key pass phrase", 10026, {"curl_ssl_keypasswd": "Secret-Phrase-1"}, {}, "(hidden)"),
            ("proxy password", 10176, proxy_settings, {}, "(hidden)"),
            ("address with a password", 10002, {"remote_version_url": "https://me:Secret-Phrase-1@127.0.0.1:9/dm.json"},
             {}, "https://127.0.0.1:9/dm.json"),
            ("proxy address with a password", 10004, {}, {"https_proxy": "http://me:Secret-Phrase-1@127.0.0.1:9"},
             "http://127.0.0.1:9"),
        ]
        for name, option, settings, environment, shown in cases:
            with self.subTest(name):
                result = self.run_with_refused_option(option, settings, environment)
                self.assert_failure_line(result, re.escape(f"Error setting option: [{option}], to value: [{shown}]"), 0)
                trace = self.workspace.trace_file.read_text()
                self.assertIn("EVENT_URL https://127.0.0.1:9/dm.json", trace)
                for output in (result.stdout, result.stderr, trace):
                    self.assertNotIn("Secret-Phrase-1", output)

if __name__ == "__main__":
    unittest.main()
